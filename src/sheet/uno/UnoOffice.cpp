#include "sheet/uno/UnoOffice.h"

#include "sheet/uno/OfficeLink.h"
#include "sheet/uno/OfficePipe.h"
#include "sheet/uno/OfficeSeed.h"
#include "sheet/uno/OfficeStart.h"
#include "sheet/uno/OfficeWorkFolder.h"
#include "sheet/uno/UnoDocument.h"
#include "sheet/uno/UnoValues.h"
#include "shell/Log.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/implbase1.hxx>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

using namespace UnoValues;

namespace {

// Answers every question the office might ask while loading with "abort", so that
// nothing waits for a person.
class NoQuestions : public cppu::WeakImplHelper1<css::task::XInteractionHandler> {
public:
    void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override {
        const auto continuations = request->getContinuations();
        for (sal_Int32 i = 0; i < continuations.getLength(); ++i) {
            Reference<css::task::XInteractionAbort> abort(continuations[i], UNO_QUERY);
            if (abort.is()) {
                abort->select();
                return;
            }
        }
    }
};

class UnoOfficeImpl : public UnoOffice {
public:
    explicit UnoOfficeImpl(UnoOfficeOptions options) : m_options(std::move(options)) {}
    ~UnoOfficeImpl() override { shutdown(); }

    Status start() override {
        std::lock_guard lock(m_mutex);
        return startLocked();
    }

    // Neither waits for a start under way in the background: "not yet".
    bool isRunning() override {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        return m_link && !m_link->lost && m_link->process.running();
    }

    qint64 pid() override {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return -1;
        if (!m_link || !m_link->process.running())
            return -1;
        return m_link->process.pid();
    }

    Result<int> openDocumentCount() override {
        std::lock_guard lock(m_mutex);
        if (!m_link || m_link->lost)
            return 0;
        int count = 0;
        Status s = m_link->call(QStringLiteral("開いている文書の数え上げ"), [&] {
            // Every document the office holds, with or without a window; the
            // desktop lists only those with one.
            Reference<css::container::XEnumerationAccess> documents(
                m_link->context->getValueByName(
                    "/singletons/com.sun.star.frame.theGlobalEventBroadcaster"),
                UNO_QUERY_THROW);
            auto e = documents->createEnumeration();
            while (e->hasMoreElements()) {
                e->nextElement();
                ++count;
            }
        });
        if (!s)
            return s;
        return count;
    }

    Result<std::unique_ptr<OfficeDocument>> openDocument(const QString& path, int sheets) override {
        std::lock_guard lock(m_mutex);
        if (Status s = startLocked(); !s)
            return s;
        if (m_options.preparedFromSheets > 0 && sheets >= m_options.preparedFromSheets) {
            auto prepared = preparedFormLocked(path);
            if (!prepared)
                return prepared.error();
            if (!prepared->isEmpty()) {
                auto doc = loadLocked(path, *prepared, kPreparedFilter);
                if (doc)
                    return std::unique_ptr<OfficeDocument>(std::move(doc).value());
                if (m_link && m_link->lost)
                    return doc.error();
                // A prepared form that no longer loads is made again next time; this
                // workbook is filled from the file itself.
                QFile::remove(*prepared);
            }
        }
        auto doc = loadLocked(path, path, OUString());
        if (!doc)
            return doc.error();
        return std::unique_ptr<OfficeDocument>(std::move(doc).value());
    }

    void abandonStart() override { m_abandoned = true; }

    void shutdown() override {
        std::lock_guard lock(m_mutex);
        if (!m_link)
            return;
        auto link = std::move(m_link);
        if (!link->lost && link->process.running()) {
            link->callTimeout = m_options.shutdownTimeout;
            bool ending = false;
            // A failed call leaves ending false, as a refusal does: the office is killed.
            link->call(QStringLiteral("表計算ソフトの終了"),
                       [&] { ending = link->desktop->terminate(); })
                .ignore();
            // A refused terminate() would only make us wait for nothing.
            if (ending && link->process.waitExit(m_options.shutdownTimeout))
                qCInfo(lcOffice) << "office ended";
            else if (!link->lost)
                qCWarning(lcOffice).nospace()
                    << "office did not end when asked within "
                    << m_options.shutdownTimeout.count() / 1000.0 << " s; killing it";
        }
        link->lostReason = QStringLiteral("%1は終了しています。").arg(officeName());
        link->end();
        link->desktop.clear();
        link->context.clear();
    }

private:
    static inline const OUString kPreparedFilter = "OpenDocument Spreadsheet Flat XML";

    // The workbook at path (a copy of the template) in a form that grows cheaply with
    // its sheets, kept per content in the work folder: made once by loading the file,
    // checking its format, dropping the formats of the columns it does not use and
    // saving it in the office's own format. Empty when it cannot be made (the file
    // itself is used then); a file the office cannot use as a template is an error.
    Result<QString> preparedFormLocked(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file))
            return QString();
        // Only a complete form is ever left under its name: a failed save removes it.
        const QString prepared = m_work.path() + QStringLiteral("/prepared/") +
                                 QString::fromLatin1(hash.result().toHex()) +
                                 QStringLiteral(".fods");
        if (QFileInfo::exists(prepared))
            return prepared;
        auto doc = loadLocked(path, path, OUString());
        if (!doc)
            return doc.error();
        Status s = m_link->call(QStringLiteral("ブック %1 の下準備").arg(path),
                                [&] { (*doc)->dropUnusedColumnFormats(); });
        if (s && !QDir().mkpath(m_work.path() + QStringLiteral("/prepared")))
            s = Status::fail(ErrorCode::Office, QStringLiteral("作業フォルダーを作れません。"));
        if (s)
            s = (*doc)->storeCopyAs(prepared, kPreparedFilter);
        (*doc)->close();
        if (!s) {
            QFile::remove(prepared);
            if (m_link && m_link->lost)
                return s.error();
            return QString();
        }
        return prepared;
    }

    // Loads a copy of source hidden; its store() saves to path. With a filter the
    // source is a prepared form loaded with that filter, and the workbook is saved in
    // the expected format; without, the source must load in the expected format.
    Result<std::unique_ptr<UnoDocument>> loadLocked(const QString& path, const QString& sourcePath,
                                                    const OUString& preparedFilter) {
        const auto workCopy = workCopyLocked(path, sourcePath);
        if (!workCopy)
            return workCopy.error();
        const QString what = QStringLiteral("ブック %1 の読み込み").arg(path);
        const bool prepared = !preparedFilter.isEmpty();
        const auto component = loadHiddenLocked(
            what, *workCopy, prepared ? preparedFilter : toOU(m_options.expectedFilter));
        if (!component) {
            QFile::remove(*workCopy);
            return component.error();
        }
        OUString filter;
        Status s = m_link->call(what, [&] {
            const auto args = Reference<css::frame::XModel>(*component, UNO_QUERY_THROW)->getArgs();
            for (sal_Int32 i = 0; i < args.getLength(); ++i)
                if (args[i].Name == "FilterName")
                    args[i].Value >>= filter;
        });
        auto doc =
            std::make_unique<UnoDocument>(m_link, *component, path, *workCopy,
                                          prepared ? toOU(m_options.expectedFilter) : filter);
        if (!s)
            return s;
        if (prepared ? filter != preparedFilter : toQ(filter) != m_options.expectedFilter) {
            doc->close();
            return Error{
                ErrorCode::Template,
                QStringLiteral("ブック %1 は %2 形式として読み込めません（読み込み形式: %3）。")
                    .arg(path, prepared ? toQ(preparedFilter) : m_options.expectedFilter,
                         toQ(filter))};
        }
        if (s = m_link->call(what, [&] { doc->beginFilling(); }); !s)
            return s;
        return doc;
    }

    // The copy of source the office works on, under a unique name of its own: a lock
    // file left by a killed office then never sits beside the user's files, and never
    // makes a later load come back empty. A missing or empty source is no workbook.
    Result<QString> workCopyLocked(const QString& path, const QString& sourcePath) {
        const QFileInfo source(sourcePath);
        if (!source.isFile())
            return Error{ErrorCode::Template,
                         QStringLiteral("ブック %1 が見つかりません。").arg(path)};
        // The office takes an empty file for a new, empty workbook of the format its
        // name says; that is no template.
        if (source.size() == 0)
            return Error{ErrorCode::Template,
                         QStringLiteral("ブック %1 は空のファイルです。").arg(path)};
        const QString workCopy =
            QStringLiteral("%1/doc-%2.%3")
                .arg(m_work.documentsPath())
                .arg(++m_documentCounter)
                .arg(source.suffix().isEmpty() ? QStringLiteral("xls") : source.suffix());
        QFile::remove(workCopy);
        if (!QFile::copy(sourcePath, workCopy))
            return Error{ErrorCode::Template,
                         QStringLiteral("ブック %1 を読み込めません。").arg(path)};
        return workCopy;
    }

    // The workbook at workCopy loaded with filter as a bare document, without a
    // window: the hidden window and view the desktop would give it cost more than
    // half of each load, write, copy and close, and nothing here shows or selects
    // anything. The format is named, so no detection runs and a file in another
    // format fails to load; a document whose load failed is closed again.
    Result<Reference<css::lang::XComponent>>
    loadHiddenLocked(const QString& what, const QString& workCopy, const OUString& filter) {
        Reference<css::lang::XComponent> component;
        Reference<css::frame::XLoadable> model;
        Status s = m_link->call(
            what,
            [&] {
                Sequence<css::beans::PropertyValue> args(7);
                auto* a = args.getArray();
                a[0] = prop("URL", Any(fileUrl(workCopy)));
                a[1] = prop("FilterName", Any(filter));
                a[2] = prop("Hidden", Any(true));
                a[3] = prop("ReadOnly", Any(false));
                a[4] = prop("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE));
                a[5] = prop("UpdateDocMode", Any(css::document::UpdateDocMode::NO_UPDATE));
                a[6] = prop("InteractionHandler",
                            Any(Reference<css::task::XInteractionHandler>(new NoQuestions)));
                model.set(m_link->context->getServiceManager()->createInstanceWithContext(
                              "com.sun.star.sheet.SpreadsheetDocument", m_link->context),
                          UNO_QUERY_THROW);
                model->load(args);
                component.set(model, UNO_QUERY_THROW);
            },
            ErrorCode::Template);
        if (!s) {
            // A document whose load failed stays in the office until it is closed.
            if (model.is() && !m_link->lost) {
                const Status closed = m_link->call(QStringLiteral("ブックを閉じる処理"), [&] {
                    Reference<css::util::XCloseable>(model, UNO_QUERY_THROW)->close(true);
                });
                // The load's own failure is the one to tell.
                if (!closed && !m_link->lost)
                    m_link->lose(closed.description()).ignore();
            }
            return s;
        }
        if (!component.is())
            return Error{ErrorCode::Template,
                         QStringLiteral("%1に失敗しました: %2が文書を返しませんでした。")
                             .arg(what, officeName())};
        return component;
    }

    bool startCancelled() const {
        return m_abandoned || (m_options.cancelled && m_options.cancelled());
    }

    // The work folder and the profile in it, once for this object: a copy of the
    // seed when there is one, so that the office need not set up a profile first.
    Status prepareProfileLocked() {
        if (m_work.isMade())
            return Status::ok();
        if (Status s = m_work.make(m_options.workParent); !s)
            return s;
        m_instanceSocket =
            OfficePipe::socketPath(OfficePipe::instancePipeName(m_work.profileUrl()));
        if (!m_options.seedFolder.isEmpty() &&
            OfficeSeed(m_options.seedFolder, m_options.program).copyInto(m_work.profilePath()))
            qCInfo(lcOffice).noquote() << "office profile copied from" << m_options.seedFolder;
        return Status::ok();
    }

    Status startLocked() {
        if (m_link && !m_link->lost && m_link->process.running())
            return Status::ok();
        if (m_link) {
            m_link->end();
            m_link.reset();
        }
        if (Status s = prepareProfileLocked(); !s)
            return s;
        auto link = OfficeStart(m_options, m_work, m_instanceSocket, [this] {
                        return startCancelled();
                    }).run();
        if (!link)
            return link.status();
        m_link = std::move(link).value();
        return Status::ok();
    }

    UnoOfficeOptions m_options;
    std::recursive_mutex m_mutex;
    // Before the link: the folder goes only after the office that uses it.
    OfficeWorkFolder m_work;
    std::shared_ptr<OfficeLink> m_link;
    QString m_instanceSocket;
    int m_documentCounter = 0;
    std::atomic<bool> m_abandoned{false};
};

} // namespace

std::unique_ptr<UnoOffice> MakeUnoOffice(const UnoOfficeOptions& options) {
    return std::make_unique<UnoOfficeImpl>(options);
}
