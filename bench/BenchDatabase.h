#pragma once

#include "BenchUser.h"
#include "data/DemoDatabase.h"
#include "shell/Common.h"
#include "shell/Settings.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <tuple>

// The customer whose POs the sheet benches print.
inline const QString kBenchCustomerCode = QStringLiteral("B01");
inline const QString kBenchCustomerName = QStringLiteral("ベンチ商事");

// A bench's start in a temporary folder of its own: its user folders there
// (useOwnUserFolders) and the tool's globals set up over them. False when the folder
// could not be made.
inline bool startBenchIn(const QTemporaryDir& dir) {
    if (!dir.isValid())
        return false;
    useOwnUserFolders(dir.path());
    InitGlobals(QStringLiteral("tavlo-bench"));
    return true;
}

// Where a bench with its own folder root keeps its database and sheet folder.
inline QString benchDatabase(const QString& root) {
    return root + QStringLiteral("/bench.db");
}
inline QString benchSheetFolder(const QString& root) {
    return root + QStringLiteral("/sheets");
}

// A demo database in root holding count POs of lines lines each, numbered from 1 (the
// bench's customer's), and the settings that print from it: sheets saved in the sheet
// folder in root, on printer (empty: none).
inline Status useBenchDatabase(const QString& root, int count, int lines,
                               const QString& printer = QString()) {
    const QString db = benchDatabase(root);
    const QString sheets = benchSheetFolder(root);
    QDir().mkpath(sheets);
    Status s = DemoDatabase::createSchema(db);
    if (s)
        s = DemoDatabase::addSyntheticPOs(db, count, lines, kBenchCustomerCode, kBenchCustomerName,
                                          1);
    for (const auto& [section, key, value] :
         {std::tuple{"SERVER", "NAME", QStringLiteral("sqlite:") + db},
          std::tuple{"DIRSET", "POPATH", sheets}, std::tuple{"PRINTER", "Defprinter", printer}})
        if (s)
            s = WriteSetting(QString::fromLatin1(section), QString::fromLatin1(key), value);
    return s;
}
