#pragma once

#include "data/DemoDatabase.h"
#include "shell/Common.h"
#include "shell/Connection.h"
#include "shell/Settings.h"

#include <QString>
#include <QStringList>

// The PostgreSQL of scripts/start-postgres.sh (TAVLO_PG_PORT, its administrator's
// password in TAVLO_PG_ADMIN_PASSWORD), reached through psqlODBC as the tool reaches
// SQL Server through FreeTDS.
namespace PgTestServer {

inline constexpr const char* kDriver = "PostgreSQL Unicode";

// 0 when no server was started for the tests.
inline int port() {
    return qEnvironmentVariableIntValue("TAVLO_PG_PORT");
}

// A statement as the server's administrator, in database.
inline Status admin(const QString& sql, const QString& database = QStringLiteral("postgres")) {
    Connection c;
    c.setProvider(QStringLiteral("SQLOLEDB"));
    c.setOdbcDriverForTesting(QString::fromLatin1(kDriver));
    c.setProperty(QStringLiteral("Data Source"), QStringLiteral("127.0.0.1,%1").arg(port()));
    c.setProperty(QStringLiteral("Initial Catalog"), database);
    c.setProperty(QStringLiteral("USER ID"), QStringLiteral("postgres"));
    c.setProperty(QStringLiteral("Password"), qEnvironmentVariable("TAVLO_PG_ADMIN_PASSWORD"));
    Status s = c.open();
    if (s)
        s = c.execute(sql);
    return s;
}

// The type an office's server gives a column of the two PO tables.
inline QString columnType(const QString& column) {
    if (column == QStringLiteral("PO発行日") || column == QStringLiteral("希望納期"))
        return QStringLiteral("date");
    if (column == QStringLiteral("伝票抽出") || column == QStringLiteral("PO行"))
        return QStringLiteral("int");
    if (QStringList{"運賃請求", "ロス率", "ロス請求の有無", "数量", "下代", "上代"}.contains(
            column))
        return QStringLiteral("numeric(18,4)");
    return QStringLiteral("varchar(200)");
}

// A fresh database with both PO tables (any of that name dropped first), owned by
// owner when one is given, PO番号 indexed as an office's key.
inline Status createPODatabase(const QString& name, const QString& owner = {}) {
    if (Status s = admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)); !s)
        return s;
    if (Status s = admin(QStringLiteral("CREATE DATABASE %1 %2 ENCODING 'UTF8'")
                             .arg(name, owner.isEmpty() ? QString() : "OWNER " + owner));
        !s)
        return s;
    for (const auto& [table, columns] :
         {std::pair{QStringLiteral("TBL_PO_H"), DemoDatabase::headerColumns()},
          std::pair{QStringLiteral("TBL_PO_M"), DemoDatabase::lineColumns()}}) {
        QStringList defs;
        for (const QString& c : columns)
            defs << c + QLatin1Char(' ') + columnType(c);
        for (const QString& sql :
             {QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs.join(QStringLiteral(", "))),
              QStringLiteral("CREATE INDEX %1_PO ON %1 (PO番号)").arg(table),
              owner.isEmpty() ? QString()
                              : QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(table, owner)})
            if (!sql.isEmpty())
                if (Status s = admin(sql, name); !s)
                    return s;
    }
    return Status::ok();
}

// Points this process's settings at database as user, and the shared connection at
// psqlODBC.
inline Status use(const QString& database, const QString& user, const QString& password) {
    gCon().setOdbcDriverForTesting(QString::fromLatin1(kDriver));
    for (const auto& [section, key, value] :
         {std::tuple{"SERVER", "NAME", QStringLiteral("127.0.0.1,%1").arg(port())},
          std::tuple{"DATABASE", "DBNAME", database}, std::tuple{"SERVER", "USERID", user},
          std::tuple{"SERVER", "PASSWORD", password}})
        if (Status s = WriteSetting(QString::fromLatin1(section), QString::fromLatin1(key), value);
            !s)
            return s;
    return Status::ok();
}

} // namespace PgTestServer
