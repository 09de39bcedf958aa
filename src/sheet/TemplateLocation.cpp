/*
 * Builds two template paths from the executable's folder and picks the first that is a file.
 */
#include "sheet/TemplateLocation.h"

#include <QDir>
#include <QFileInfo>

namespace TemplateLocation {

QStringList candidates(const QString& executableDir) {
    const QString file = QStringLiteral("XLSDEF/MST_PO.xls");
    // cleanPath folds the "..": /opt/x/bin gives /opt/x/share/tavlo/XLSDEF/MST_PO.xls as the
    // second place.
    return {QDir::cleanPath(executableDir + QLatin1Char('/') + file),
            QDir::cleanPath(executableDir + QStringLiteral("/../share/tavlo/") + file)};
}

QString find(const QString& executableDir) {
    const QStringList places = candidates(executableDir);
    for (const QString& place : places) {
        if (QFileInfo(place).isFile())
            return place;
    }
    return places.first();
}

} // namespace TemplateLocation
