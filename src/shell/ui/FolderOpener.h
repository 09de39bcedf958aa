#pragma once

#include <QString>

// Shows a folder in the desktop's file manager, and only in one: through the file
// managers' own D-Bus interface (org.freedesktop.FileManager1) when a file manager
// offers it, otherwise with xdg-open when the desktop names an application for
// folders. False when there is neither: the desktop's general opener would fall
// through to a web browser, perhaps one that runs in the terminal. Nothing the opener
// writes reaches the tool's own terminal.
bool ShowInFileManager(const QString& folder);
