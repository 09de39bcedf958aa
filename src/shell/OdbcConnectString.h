#pragma once

#include "shell/Result.h"

#include <QString>

// A login over ODBC as the settings give it, for SQL Server through FreeTDS or, with a
// driver named "PostgreSQL...", for PostgreSQL through psqlODBC.
struct OdbcLogin {
    QString driver;
    QString dataSource; // host, "host,port" or "host\instance"
    QString catalog;
    QString user;
    QString password;
};

// The ODBC connection string of a login: the one place where values from the settings
// become attributes of a string the driver parses, so every value is either refused
// or written so that it cannot end early and add attributes of its own.
class OdbcConnectString {
public:
    enum class PasswordIn { Clear, Hidden };

    // A value that cannot be written safely is a failure (ErrorCode::ConnectionValue)
    // naming the setting, never showing the password. Hidden puts "***" where the
    // password goes, and then the password's characters never enter the result at all.
    static Result<QString> build(const OdbcLogin& login, PasswordIn passwordIn);
};
