// "フォルダを開く" asks the desktop for a file manager and nothing else: the file
// managers' D-Bus interface when one offers it (here a stand-in on a private session
// bus), otherwise xdg-open when the desktop names an application for folders (here
// stand-in scripts first on PATH), with its output kept from the tool's terminal;
// false when there is neither.

#include "shell/ui/FolderOpener.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// The file-manager interface as a file manager offers it, on a connection of its own.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowFolders(const QStringList& uris, const QString&) { shown << uris; }
};

void writeScript(const QString& path, const QByteArray& body) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class FolderOpenerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_path;

    // xdg-mime names handler for folders (none when empty); xdg-open notes what it
    // was given and where its output went, then writes screen codes as a terminal
    // browser would.
    void desktop(const QByteArray& handler) {
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        writeScript(bin + QStringLiteral("/xdg-mime"),
                    handler.isEmpty() ? "exit 0\n" : "echo " + handler + "\n");
        writeScript(bin + QStringLiteral("/xdg-open"),
                    "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                    "printf '%s\\n%s\\n' \"$1\" \"$fds\" >\"$0.tmp\" && mv \"$0.tmp\" \"" +
                        m_dir.filePath(QStringLiteral("opened")).toLocal8Bit() +
                        "\"\nprintf '\\033[?1049h\\033[2J'; printf '\\033[H' >&2\n");
        qputenv("PATH", bin.toLocal8Bit() + ':' + m_path);
    }
    QStringList opened() {
        const QString path = m_dir.filePath(QStringLiteral("opened"));
        if (!QTest::qWaitFor([&] { return QFile::exists(path); }, 5000))
            return {};
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QStringList lines =
            QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        f.remove();
        return lines;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_path = qgetenv("PATH");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "the test runs in a D-Bus session of its own");
    }
    void cleanup() {
        qputenv("PATH", m_path);
        QFile::remove(m_dir.filePath(QStringLiteral("opened")));
    }

    void withoutAFileManagerNothingIsOpened() {
        desktop(QByteArray());
        QVERIFY(!ShowInFileManager(m_dir.path()));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("opened"))));
    }

    void theDesktopsFolderApplicationOpensItWithoutReachingTheTerminal() {
        desktop("fm.desktop");
        QVERIFY(ShowInFileManager(m_dir.path()));
        const QStringList got = opened();
        QCOMPARE(got, (QStringList{m_dir.path(), QStringLiteral("/dev/null"),
                                   QStringLiteral("/dev/null"), QStringLiteral("/dev/null")}));
    }

    // A file manager on the bus is asked first, and xdg-open is not run.
    void aFileManagerOnTheBusIsAskedFirst() {
        desktop("fm.desktop");
        QDBusConnection fm =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fm"));
        FakeFileManager manager;
        QVERIFY(fm.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                  QDBusConnection::ExportAllSlots));
        QVERIFY(fm.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        const QString folder = m_dir.path() + QStringLiteral("/フォルダ 1");
        QDir().mkpath(folder);
        QVERIFY(ShowInFileManager(folder));
        QVERIFY(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 5000));
        QCOMPARE(manager.shown, QStringList{QUrl::fromLocalFile(folder).toString()});
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("opened"))));
        fm.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
    }
};

QTEST_GUILESS_MAIN(FolderOpenerTest)
#include "tst_FolderOpener.moc"
