#pragma once

#include <QString>
#include <QStringList>

// Where the PO sheet template is, for an executable in executableDir: beside it in
// XLSDEF/ (the build tree, or a copy carried about with its XLSDEF folder), else in
// the data folder of the installation the executable belongs to, <prefix>/share/tavlo
// beside <prefix>/bin. Both relative to the executable, so an installation works
// wherever it was unpacked.
namespace TemplateLocation {

// The places looked at, in order.
QStringList candidates(const QString& executableDir);

// The first of the candidates that is a file; when none is, the first, which a
// message then names as the place where the template belongs.
QString find(const QString& executableDir);

} // namespace TemplateLocation
