#include "shell/OdbcConnectString.h"

#include "shell/Common.h"
#include "shell/MessageText.h"

#include <QRegularExpression>

#include <optional>

namespace {

// Braced ODBC values cannot carry '}' through FreeTDS; refuse them instead of
// letting a value end early and add attributes of its own.
std::optional<Error> unbraceable(const QString& label, const QString& value) {
    if (value.contains(QLatin1Char('}'))) {
        return Error{
            ErrorCode::ConnectionValue,
            QStringLiteral("接続設定の「%1」に使えない文字「}」が含まれています。").arg(label)};
    }
    if (value.contains(QChar(0))) {
        return Error{ErrorCode::ConnectionValue,
                     QStringLiteral("接続設定の「%1」に使えない文字が含まれています。").arg(label)};
    }
    return std::nullopt;
}

Result<QString> braced(const QString& label, const QString& value) {
    if (auto problem = unbraceable(label, value)) {
        return *problem;
    }
    return QStringLiteral("{") + value + QStringLiteral("}");
}

} // namespace

Result<QString> OdbcConnectString::build(const OdbcLogin& login, PasswordIn passwordIn) {
    const QString& driver = login.driver;
    const QString& source = login.dataSource;
    QString host = source;
    QString port;
    // "host,port" as SQL Server clients write it; "host\instance" goes through as is.
    const int comma = source.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        host = source.left(comma).trimmed();
        port = source.mid(comma + 1).trimmed();
        bool ok = false;
        const int n = port.toInt(&ok);
        if (!ok || n <= 0 || n > 65535) {
            return Error{ErrorCode::ConnectionValue,
                         QStringLiteral("サーバー名「%1」のポート番号が正しくありません。")
                             .arg(Displayed(source))};
        }
    }
    const bool postgres = driver.startsWith(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive);
    if (postgres && port.isEmpty()) {
        port = QStringLiteral("5432");
    }
    // A server name is a host (with an optional instance after '\\'): it goes in
    // unbraced, since not every driver reads braces there, so nothing else may pass.
    static const QRegularExpression hostChars(QStringLiteral("^[A-Za-z0-9._:\\\\-]*$"));
    if (!hostChars.match(host).hasMatch()) {
        return Error{ErrorCode::ConnectionValue,
                     QStringLiteral("サーバー名「%1」に使えない文字が含まれています。")
                         .arg(Displayed(source))};
    }
    Result<QString> hostV(host);
    // psqlODBC reads braces only around the password; elsewhere a value must hold
    // nothing that could end it.
    auto plainOrBraced = [postgres](const QString& label, const QString& value) -> Result<QString> {
        if (!postgres) {
            return braced(label, value);
        }
        static const QRegularExpression unsafe(QStringLiteral("[;{}\\x00]"));
        if (value.contains(unsafe)) {
            return Error{
                ErrorCode::ConnectionValue,
                QStringLiteral("接続設定の「%1」に使えない文字が含まれています。").arg(label)};
        }
        return value;
    };
    auto dbV = plainOrBraced(QStringLiteral("データベース名"), login.catalog);
    auto userV = plainOrBraced(QStringLiteral("ユーザーID"), login.user);
    const QString& password = login.password;
    const std::optional<Error> pwProblem = unbraceable(QStringLiteral("パスワード"), password);
    auto drvV = braced(QStringLiteral("ドライバー"), driver);
    for (const auto* r : {&hostV, &dbV, &userV}) {
        if (!*r) {
            return r->error();
        }
    }
    if (pwProblem) {
        return *pwProblem;
    }
    if (!drvV) {
        return drvV.error();
    }
    QString head = QStringLiteral("DRIVER=") + drvV.value() + QStringLiteral(";SERVER=") +
                   hostV.value() + QStringLiteral(";");
    if (!port.isEmpty()) {
        head += QStringLiteral("PORT=") + port + QStringLiteral(";");
    }
    head += QStringLiteral("DATABASE=") + dbV.value() + QStringLiteral(";UID=") + userV.value() +
            QStringLiteral(";PWD=");
    // The string must end in ';', or the driver sees a NUL after the last value.
    const QString tail =
        postgres ? QStringLiteral(";") : QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8;");
    if (passwordIn == PasswordIn::Hidden) {
        return head + QStringLiteral("***") + tail;
    }
    // One buffer of the final size: no partial copy holding the password is left behind
    // in freed memory, and the one copy can be wiped once the connection is open.
    QString connect;
    connect.reserve(head.size() + password.size() + 2 + tail.size());
    connect.append(head).append(QLatin1Char('{')).append(password).append(QLatin1Char('}'));
    connect.append(tail);
    return connect;
}
