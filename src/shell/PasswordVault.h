#pragma once

#include "shell/Result.h"

#include <QString>
#include <QStringList>

#include <chrono>

// Protects the stored database password: AES-256-GCM under a per-user key that lives
// in the user's keyring or, where no keyring is reachable, in a key file readable by
// the user alone. The clear password only ever exists in memory.
class PasswordVault {
public:
    // Whether a stored value carries the mark of the protected form.
    static bool isProtected(const QString& stored);

    // The protected form of a clear password. Empty text stays empty text: there is
    // nothing to hide, and no key is created for it.
    static Result<QString> protect(const QString& clear);

    // The clear password from a stored value. An unmarked value is a password kept in
    // clear by an earlier installation and comes back unchanged. A marked value that
    // cannot be decrypted is ErrorCode::PasswordUnreadable, never garbage.
    static Result<QString> reveal(const QString& stored);

    // Where the key is kept when no keyring is used.
    static QString keyFilePath();

    // The message shown when a stored password cannot be decrypted.
    static QString unreadableMessage();
    // The message when it cannot be decrypted because there is no key file and the
    // keyring cannot be reached (locked, or no session bus): with the way to the key
    // file, which an account that runs without a login needs.
    static QString unreachableKeyMessage();

    // How long one keyring call may take before the keyring counts as unreachable.
    static void setKeyringTimeout(std::chrono::milliseconds timeout);

    // Where the key sits in a Secret Service keyring, as attribute and value pairs (what
    // secret-tool takes): the entry kept now, and the one earlier versions kept, which
    // is still read.
    static QStringList keyringAttributes();
    static QStringList legacyKeyringAttributes();
};
