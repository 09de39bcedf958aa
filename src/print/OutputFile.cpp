/*
 * Puts a finished file at a path the user chose by building it in a work folder inside the
 * destination folder and moving it over the name as the last step. check and write share one
 * route: placeOf splits the path, openFolder opens the folder, and replaceable judges what stands
 * at the name. check ends by proving that a work folder can be made; write goes through the whole
 * route again, because the folder may have changed since, and hands the permissions found by
 * replaceable to the new file.
 */
#include "print/OutputFile.h"

#include "sheet/files/SharedFolder.h"
#include "shell/MessageText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace OutputFile {

namespace {

QString shown(const QString& path) {
    return Displayed(QDir::toNativeSeparators(path));
}

// The folder out goes into and its name there; the folder itself may be reached
// through a link, since the user chose it.
struct Place {
    QString folder;
    QString name;
};

// A relative path is resolved against the current directory: with /home/u as that directory,
// "out/a.pdf" gives the folder /home/u/out and the name a.pdf. A path ending in a slash gives an
// empty name, which replaceable turns away.
Place placeOf(const QString& out) {
    const QFileInfo info(out);
    return {info.absolutePath(), info.fileName()};
}

Result<SharedFolder> openFolder(const QString& folder, const Kind& kind) {
    auto opened = SharedFolder::open(folder);
    if (!opened) {
        const int err = int(opened.error().number);
        // Both numbers mean that the path leads to no folder, so they share one message under the
        // kind's own code. Other failures keep their errno and the system's text.
        if (err == ENOENT || err == ENOTDIR)
            return Error{kind.code, QStringLiteral("%1の出力先フォルダ「%2」がありません。")
                                        .arg(kind.word, shown(folder))};
        return Error{err, QStringLiteral("%1の出力先フォルダ「%2」を開けません: %3")
                              .arg(kind.word, shown(folder), SharedFolder::errorText(err))};
    }
    return opened;
}

Error cannotCreate(const QString& folder, const Error& why, const Kind& kind) {
    return Error{why.number, QStringLiteral("%1の出力先フォルダ「%2」にファイルを作れません: %3")
                                 .arg(kind.word, shown(folder), why.description)};
}

// What the file takes over from the old file at out, seen without following a link;
// a failure where that may not be replaced.
Result<std::optional<SharedFolder::Permissions>> replaceable(const SharedFolder& folder,
                                                             const QString& out, const Kind& kind) {
    const QString name = placeOf(out).name;
    const QFileInfo info(out);
    const auto old = folder.entry(name);
    // A name with nothing at it is no failure here; it comes back as Kind::Missing. Only a lookup
    // that itself failed ends in this branch.
    if (!old)
        return Error{old.error().number, QStringLiteral("%1ファイル「%2」を調べられません: %3")
                                             .arg(kind.word, shown(out), old.error().description)};
    // Following the link only to word the refusal; nothing is written through it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        (old->kind != SharedFolder::Entry::Kind::File && info.isDir()))
        return Error{kind.code,
                     QStringLiteral("「%1」はフォルダです。%2のファイル名を指定してください。")
                         .arg(shown(out), kind.word)};
    switch (old->kind) {
    // Success with an empty optional: the file may be written, but there are no permissions to
    // take over.
    case SharedFolder::Entry::Kind::Missing:
    case SharedFolder::Entry::Kind::Link:
        return std::optional<SharedFolder::Permissions>();
    case SharedFolder::Entry::Kind::Other:
        return Error{kind.code,
                     QStringLiteral("「%1」は通常のファイルではないため、%2で置き換えられません。")
                         .arg(shown(out), kind.word)};
    case SharedFolder::Entry::Kind::File:
        break;
    }
    // A rename needs write permission on the folder, not on the file it replaces, so the system
    // would let a read-only file be replaced. This test is what keeps it.
    if (!old->writable)
        return Error{kind.code,
                     QStringLiteral("%1ファイル「%2」は書き込みが禁止されているため、置き"
                                    "換えられません。")
                         .arg(kind.word, shown(out))};
    return old->kept();
}

} // namespace

Status check(const QString& out, const Kind& kind) {
    if (out.isEmpty())
        return Status::fail(kind.code,
                            QStringLiteral("%1の出力先が指定されていません。").arg(kind.word));
    const Place at = placeOf(out);
    auto folder = openFolder(at.folder, kind);
    if (!folder)
        return folder.status();
    if (auto keep = replaceable(*folder, out, kind); !keep)
        return keep.status();
    // Made and removed again: the folder takes what the file will come through.
    if (auto work = folder->makeWorkFolder(); !work)
        return Status::fail(cannotCreate(at.folder, work.error(), kind));
    return Status::ok();
}

Status write(QIODevice& source, const QString& out, const Kind& kind) {
    const Place at = placeOf(out);
    auto folder = openFolder(at.folder, kind);
    if (!folder)
        return folder.status();
    const auto keep = replaceable(*folder, out, kind);
    if (!keep)
        return keep.status();
    auto work = folder->makeWorkFolder();
    if (!work)
        return Status::fail(cannotCreate(at.folder, work.error(), kind));
    if (Status s = work.value().createFile(at.name, source, *keep); !s)
        return Status::fail(s.error().number, QStringLiteral("%1ファイル「%2」を書き込めません: %3")
                                                  .arg(kind.word, shown(out), s.description()));
    // The file already bears its final name in the work folder, so the same name is given twice.
    // Until this call succeeds, whatever stood at out is still there.
    if (Status s = work.value().moveOut(at.name, at.name); !s)
        return Status::fail(s.error().number,
                            QStringLiteral("%1ファイル「%2」を置き換えられません: %3")
                                .arg(kind.word, shown(out), s.description()));
    return Status::ok();
}

} // namespace OutputFile
