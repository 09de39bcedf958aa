#include "shell/Common.h"

#include "shell/Database.h"
#include "shell/Log.h"
#include "shell/MessageText.h"
#include "shell/Settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/prctl.h>
#include <sys/stat.h>

QString gAppName;
QString gProvider;
qint16 gConnected = 0;
QString gServerName;
QString gDBName;
QString gUserID;
QString gPassword;
QString gTblPOH;
QString gTblPOM;

Connection& gCon() {
    // Lives until the process ends; reopened as often as needed.
    static Connection* connection = new Connection();
    return *connection;
}

void InitGlobals(const QString& argv0) {
    gProvider = QStringLiteral("SQLOLEDB");
    gConnected = 0;
    // The name as started (not the resolved link target), so a copy or a link under
    // another name keeps settings of its own.
    gAppName = QFileInfo(argv0).completeBaseName();
    // The base name is empty for an empty argv0 and for a name whose only dot leads it, such as
    // ".tavlo".
    if (gAppName.isEmpty()) {
        gAppName = QStringLiteral("tavlo");
    }
    gTblPOH = QStringLiteral("TBL_PO_H");
    gTblPOM = QStringLiteral("TBL_PO_M");
}

namespace {

// The four connection settings, read afresh into the shared state and set on con.
Status configureFromSettings(Connection& con) {
    const struct {
        SettingKey key;
        QString* target;
    } reads[] = {
        {SettingKey::ServerName, &gServerName},
        {SettingKey::DbName, &gDBName},
        {SettingKey::UserId, &gUserID},
        {SettingKey::Password, &gPassword},
    };
    for (const auto& r : reads) {
        Result<QString> v = ReadSetting(r.key);
        if (!v) {
            return v.status();
        }
        QString previous = *r.target;
        *r.target = v.value();
        if (r.target == &gPassword && !previous.isSharedWith(gPassword)) {
            // The previous password's characters, shared with the connection's properties.
            WipeText(previous);
        }
    }
    con.setConnectionTimeout(30);
    con.setProvider(gProvider);
    con.setProperty(QStringLiteral("Data Source"), gServerName);
    con.setProperty(QStringLiteral("Initial Catalog"), gDBName);
    con.setProperty(QStringLiteral("USER ID"), gUserID);
    con.setProperty(QStringLiteral("Password"), gPassword);
    return Status::ok();
}

Status openConfigured(Connection& con) {
    Status s = con.open();
    if (!s) {
        // The server and database as set; never the user's password or the driver's
        // connection string.
        qCWarning(lcDb).noquote() << QStringLiteral("cannot connect to server \"%1\", database "
                                                    "\"%2\": error %3: %4")
                                         .arg(Displayed(gServerName), Displayed(gDBName))
                                         .arg(s.number())
                                         .arg(DisplayedMessage(s.description()));
    }
    return s;
}

} // namespace

Status DBOpen() {
    if (gConnected != 0) {
        return Status::ok();
    }
    Connection& con = gCon();
    if (Status s = configureFromSettings(con); !s) {
        return s;
    }
    if (Status s = openConfigured(con); !s) {
        return s;
    }
    gConnected = 1;
    return Status::ok();
}

Status DBOpenOwn(Connection& con) {
    if (Status s = configureFromSettings(con); !s) {
        return s;
    }
    con.setOdbcDriverForTesting(gCon().odbcDriver());
    return openConfigured(con);
}

void DBClose() {
    if (gConnected == 1) {
        gCon().close();
        gConnected = 0;
    }
}

void KeepSecretsOutOfCoreDumps() {
    static bool done = false;
    // Set only on success, so a failed call is repeated when the next password arrives.
    if (!done)
        done = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

// Writes through constData() because data() would detach a shared text and zero only the new copy.
// explicit_bzero is used since a plain memset before the release could be optimized away.
void WipeText(QString& text) {
    // Only characters of our own heap: a literal's or raw data's capacity is 0.
    if (text.capacity() > 0 && !text.isEmpty())
        ::explicit_bzero(const_cast<QChar*>(text.constData()),
                         static_cast<size_t>(text.size()) * sizeof(QChar));
    text = QString();
}

void WipeBytes(QByteArray& bytes) {
    if (bytes.capacity() > 0 && !bytes.isEmpty())
        ::explicit_bzero(const_cast<char*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    bytes = QByteArray();
}

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

// Makes every missing folder of dir, from the top down, each 0700: the base directory
// rules ask that of a ~/.config or ~/.local/share the application has to create, and a
// parent made with the umask's mode would let others look into it. A folder already
// there keeps its mode; one made by someone else in the meantime is fine too.
bool makeMissingFolders(const QString& dir) {
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    QStringList missing;
    for (QString at = clean; !QFileInfo::exists(at); at = QFileInfo(at).absolutePath()) {
        if (at == QDir::rootPath())
            break;
        missing.prepend(at);
    }
    for (const QString& folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    if (QFileInfo(clean).isDir())
        return true;
    errno = ENOTDIR;
    return false;
}

} // namespace

Status MakePrivateFolder(const QString& dir) {
    const bool isNew = !QFileInfo::exists(dir);
    if (!makeMissingFolders(dir)) {
        const int error = errno; // the one of the mkdir(2) that failed
        return Status::fail(error, QStringLiteral("フォルダー「%1」を作成できません").arg(dir));
    }
    const QByteArray name = QFile::encodeName(dir);
    struct stat st {};
    bool ok = ::stat(name.constData(), &st) == 0;
    if (ok) {
        const mode_t mode = isNew ? 0700 : (st.st_mode & 07700);
        ok = (st.st_mode & 07777) == mode || ::chmod(name.constData(), mode) == 0;
    }
    if (!ok) {
        const int error = errno;
        return Status::fail(error, QStringLiteral("フォルダー「%1」の権限を設定できません（%2）")
                                       .arg(dir, SystemErrorText(error)));
    }
    return Status::ok();
}
