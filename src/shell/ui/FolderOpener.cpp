/*
 * Asks the session bus for a file manager first and falls back to a detached xdg-open. Each route
 * reports whether its request went out, not whether a window appeared. The D-Bus route therefore
 * ends the search as soon as its message is queued.
 */
#include "shell/ui/FolderOpener.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

// Serves as both the service name and the interface name of the call.
const QString kService = QStringLiteral("org.freedesktop.FileManager1");

bool showOverDBus(const QString& folder) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names)
        return false;
    // A failed query yields false here, which leads on to the second check.
    bool offered = names->isServiceRegistered(kService).value();
    if (!offered) {
        // A file manager that is not running still counts if the bus can start it; the call below
        // then does so.
        const QDBusReply<QStringList> startable =
            names->call(QStringLiteral("ListActivatableNames"));
        offered = startable.isValid() && startable.value().contains(kService);
    }
    if (!offered)
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                       kService, QStringLiteral("ShowFolders"));
    call << QStringList{QUrl::fromLocalFile(folder).toString()} << QString();
    // Not waited for: a file manager that is slow to start must not hold the window.
    return bus.send(call);
}

// The application the desktop opens folders with; empty when it names none.
QString folderHandler() {
    QProcess query;
    query.setStandardInputFile(QProcess::nullDevice());
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("inode/directory")});
    // False on a timeout or when xdg-mime cannot be started. The caller is held for up to five
    // seconds.
    if (!query.waitForFinished(5000)) {
        query.kill();
        // Reaps the killed process before its QProcess is destroyed.
        query.waitForFinished();
        return QString();
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return QString();
    // Trimming drops the newline, so blank output counts as no handler.
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

bool showWithXdgOpen(const QString& folder) {
    if (folderHandler().isEmpty())
        return false;
    QProcess open;
    open.setProgram(QStringLiteral("xdg-open"));
    open.setArguments({folder});
    open.setStandardInputFile(QProcess::nullDevice());
    open.setStandardOutputFile(QProcess::nullDevice());
    open.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the opener outlives this local QProcess.
    return open.startDetached();
}

} // namespace

bool ShowInFileManager(const QString& folder) {
    // The second route runs only if the first returns false, so the folder is not opened twice.
    return showOverDBus(folder) || showWithXdgOpen(folder);
}
