#pragma once

#include "Result.h"

#include <QString>

class Connection;

// Process-wide state shared by every window and operation.
extern QString gAppName;
extern QString gProvider;
extern qint16 gConnected;
extern QString gServerName;
extern QString gDBName;
extern QString gUserID;
extern QString gPassword;
extern QString gTblPOH;
extern QString gTblPOM;

// The one shared connection, created on first use.
Connection& gCon();

// Fills the shared state; argv0 is the executable as started, so a renamed copy
// gets settings of its own.
void InitGlobals(const QString& argv0);

// Opens gCon from the settings unless it is open already.
Status DBOpen();
// Closes gCon if it is open.
Status DBClose();

// Opens the shared connection for one operation and closes it on every path out.
class ScopedDB {
public:
    ScopedDB() : m_status(DBOpen()) {}
    ~ScopedDB() { DBClose(); }
    ScopedDB(const ScopedDB&) = delete;
    ScopedDB& operator=(const ScopedDB&) = delete;
    const Status& status() const { return m_status; }
    bool isOk() const { return m_status.isOk(); }

private:
    Status m_status;
};
