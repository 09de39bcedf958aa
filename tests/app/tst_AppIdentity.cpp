#include "shell/ui/AppIdentity.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <QtTest>

#include <algorithm>

// The windows carry the tool's icon, embedded in the program, and tell the desktop
// which entry they belong to; the entry, the metadata and the icon in the source tree
// are named after the same id.
class TestAppIdentity : public QObject {
    Q_OBJECT

private slots:
    void windowsCarryTheIconInEverySize() {
        InstallAppIdentity();
        QCOMPARE(QGuiApplication::desktopFileName(), QString::fromLatin1(kAppId));

        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QIcon icon = window.windowIcon();
        QVERIFY(!icon.isNull());
        QList<QSize> sizes = icon.availableSizes();
        std::sort(sizes.begin(), sizes.end(),
                  [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
        const QList<QSize> expected{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
        QCOMPARE(sizes, expected);
        for (const QSize& size : expected) {
            const QImage image = icon.pixmap(size).toImage();
            QCOMPARE(image.size(), size);
            // Drawn, not blank: the corners are clear, the middle is not.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QVERIFY(qAlpha(image.pixel(size.width() / 2, size.height() / 2)) > 0);
        }
    }

    void theDesktopFilesAreNamedAfterTheId() {
        const QString base =
            QStringLiteral(TAVLO_SOURCE_DIR "/data/") + QString::fromLatin1(kAppId);
        for (const char* suffix : {".desktop", ".metainfo.xml", ".svg"})
            QVERIFY2(QFile::exists(base + QLatin1String(suffix)), qPrintable(base + suffix));

        QFile entry(base + QStringLiteral(".desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        const QList<QByteArray> lines = entry.readAll().split('\n');
        QVERIFY(lines.contains(QByteArray("Icon=") + kAppId));
        QVERIFY(lines.contains(QByteArray("Exec=tavlo")));

        QFile metainfo(base + QStringLiteral(".metainfo.xml"));
        QVERIFY(metainfo.open(QIODevice::ReadOnly | QIODevice::Text));
        const QByteArray xml = metainfo.readAll();
        QVERIFY(xml.contains(QByteArray("<id>") + kAppId + "</id>"));
        QVERIFY(xml.contains(QByteArray("<launchable type=\"desktop-id\">") + kAppId +
                             ".desktop</launchable>"));
    }
};

QTEST_MAIN(TestAppIdentity)
#include "tst_AppIdentity.moc"
