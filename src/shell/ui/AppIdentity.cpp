/*
 * Builds the window icon from the PNG files embedded under one resource folder and sets it, with
 * the desktop entry id, for the whole application.
 */
#include "shell/ui/AppIdentity.h"

#include <QApplication>
#include <QDirIterator>

QIcon AppIcon() {
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons/hicolor"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}

void InstallAppIdentity() {
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppId));
    QApplication::setWindowIcon(AppIcon());
}
