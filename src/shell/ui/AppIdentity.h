#pragma once

#include <QIcon>

// How the desktop knows the tool: the id of its desktop entry, which is also the
// name of its icon in the icon theme, and the icon itself, embedded in the program so
// that the windows show it when started from the build tree too.
inline constexpr const char* kAppId = "io.github.tavlo.Tavlo";

// The icon, in every size it was rendered in.
QIcon AppIcon();
// Names the desktop entry (so that a desktop groups the windows under it) and gives
// every window the icon. Call once, after the QApplication exists.
void InstallAppIdentity();
