#pragma once

#include "shell/Result.h"

#include <QByteArray>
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
// Closes gCon if it is open; closing cannot fail.
void DBClose();
// Opens con, a connection of the caller's own beside gCon (one that must stay open
// while gCon is opened and closed), from the settings read afresh as DBOpen reads them.
Status DBOpenOwn(Connection& con);

// From the moment a password is about to enter memory the process writes no core dump
// and no other process of the user may read its memory. It stays so until it ends:
// freed memory and the database drivers' own buffers may still hold the password.
void KeepSecretsOutOfCoreDumps();

// The text of a system error number (an errno value).
QString SystemErrorText(int error);

// Makes dir, with its parents, the user's alone: a new folder gets 0700; an existing one
// loses what group and others may do, while its owner keeps exactly the rights they gave
// themselves. A failure carries the system's error number and names the folder.
Status MakePrivateFolder(const QString& dir);

// Overwrites the characters of a text that held a password or a connection string, in
// place (every copy sharing them sees zeros), and empties it.
void WipeText(QString& text);
void WipeBytes(QByteArray& bytes);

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
