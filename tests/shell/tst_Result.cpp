#include "shell/Result.h"

#include <QTest>

#include <memory>

// Built with the library's own checks on: a look into an empty optional aborts here
// instead of reading whatever lies in its storage.
#ifndef _GLIBCXX_ASSERTIONS
#error "this test must be built with _GLIBCXX_ASSERTIONS"
#endif

class ResultTest : public QObject {
    Q_OBJECT

private slots:
    // The conversion every "if (!s) return s;" in a function giving a Result relies on,
    // and the one it must survive when the status it is handed is OK.
    void fromStatus() {
        const Result<QString> failed(Status::fail(ErrorCode::Office, QStringLiteral("落ちた")));
        QVERIFY(!failed);
        QCOMPARE(failed.error().number, ErrorCode::Office);
        QCOMPARE(failed.error().description, QStringLiteral("落ちた"));
        QCOMPARE(failed.status().number(), ErrorCode::Office);
        QCOMPARE(failed.status().description(), QStringLiteral("落ちた"));

        // An OK status has no value to give: the result holds none and claims no success.
        const Result<std::unique_ptr<int>> empty(Status::ok());
        QVERIFY(!empty.isOk());
        QCOMPARE(empty.error().number, 0);
        QVERIFY(empty.error().description.isEmpty());
        QVERIFY(!empty.status().isOk());
    }

    void valueAndStatus() {
        Result<QString> got(QStringLiteral("PO-1"));
        QVERIFY(got);
        QCOMPARE(*got, QStringLiteral("PO-1"));
        QVERIFY(got.status().isOk());
        QCOMPARE(got.status().number(), 0);
        QCOMPARE(std::move(got).value(), QStringLiteral("PO-1"));
    }
};

QTEST_APPLESS_MAIN(ResultTest)
#include "tst_Result.moc"
