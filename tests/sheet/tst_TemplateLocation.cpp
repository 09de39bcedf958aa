/*
 * Checks which path is chosen for the workbook template, given the folder the program runs from.
 * One test compares the candidate list for fixed paths. The other is driven by a data table: for
 * each row it builds a temporary prefix, lets make() put a file, a folder or nothing at both
 * candidate places, and then asks find() which one wins.
 */
#include "sheet/TemplateLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The template beside the executable wins over the installation's data folder; with
// neither, the place beside the executable is named.
class TestTemplateLocation : public QObject {
    Q_OBJECT

private slots:
    void looksBesideTheExecutableThenInTheDataFolder() {
        // The data folder hangs off the parent of the executable's folder, so /opt/po/usr/bin
        // leads to /opt/po/usr/share/tavlo. The order of the list is the order of preference.
        QCOMPARE(TemplateLocation::candidates(QStringLiteral("/opt/po/usr/bin")),
                 QStringList({QStringLiteral("/opt/po/usr/bin/XLSDEF/MST_PO.xls"),
                              QStringLiteral("/opt/po/usr/share/tavlo/XLSDEF/MST_PO.xls")}));
        // The folder as the application reports it may end in a separator.
        QCOMPARE(TemplateLocation::candidates(QStringLiteral("/opt/po/usr/bin/")).first(),
                 QStringLiteral("/opt/po/usr/bin/XLSDEF/MST_PO.xls"));
    }

    void findsTheFirstPlaceThatHoldsAFile_data() {
        QTest::addColumn<QString>("beside"); // "file", "dir" or "" (nothing)
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("expected"); // relative to the prefix

        const QString besidePath = QStringLiteral("bin/XLSDEF/MST_PO.xls");
        const QString installedPath = QStringLiteral("share/tavlo/XLSDEF/MST_PO.xls");
        QTest::newRow("build tree or portable copy") << "file"
                                                     << "" << besidePath;
        QTest::newRow("installed") << ""
                                   << "file" << installedPath;
        QTest::newRow("both: the copy beside wins") << "file"
                                                    << "file" << besidePath;
        QTest::newRow("a folder of the name is no template") << "dir"
                                                             << "file" << installedPath;
        QTest::newRow("neither: the place beside is named") << ""
                                                            << "" << besidePath;
        QTest::newRow("only folders: the place beside is named") << "dir"
                                                                 << "dir" << besidePath;
    }

    void findsTheFirstPlaceThatHoldsAFile() {
        QFETCH(QString, beside);
        QFETCH(QString, installed);
        QFETCH(QString, expected);
        // A fresh prefix for each row, so that a file made for one row cannot satisfy the next.
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        // Made in every row, because make() creates nothing for an empty kind and find() should
        // still be given a folder that exists.
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
        make(prefix.filePath(QStringLiteral("bin/XLSDEF/MST_PO.xls")), beside);
        make(prefix.filePath(QStringLiteral("share/tavlo/XLSDEF/MST_PO.xls")), installed);

        // Strings are compared, not files, so the expected path is cleaned to the form find()
        // returns.
        QCOMPARE(TemplateLocation::find(prefix.filePath(QStringLiteral("bin"))),
                 QDir::cleanPath(prefix.filePath(expected)));
    }

private:
    static void make(const QString& path, const QString& kind) {
        if (kind.isEmpty())
            return;
        if (kind == QLatin1String("dir")) {
            // Creates a folder that itself bears the name MST_PO.xls, so a mere test for existence
            // would pick it wrongly.
            QVERIFY(QDir().mkpath(path));
            return;
        }
        // Only the parent folders are made here; the last part of the path has to become a file.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("template");
    }
};

QTEST_GUILESS_MAIN(TestTemplateLocation)
#include "tst_TemplateLocation.moc"
