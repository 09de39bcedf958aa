#include "shell/Log.h"

Q_LOGGING_CATEGORY(lcDb, "tavlo.db", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOffice, "tavlo.office", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrint, "tavlo.print", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "tavlo.settings", QtInfoMsg)

void QuietLogsForCommandLine() {
    // Rules from QT_LOGGING_RULES are applied after these, so they still win.
    QLoggingCategory::setFilterRules(QStringLiteral("tavlo.*.info=false"));
}
