#include "PasswordVault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// Where the key is looked for, and why in this order:
//  1. The key file, when it exists. Once a key had to go to the file (no keyring was
//     reachable at the time) the file stays the key's home, even on a later run that
//     does reach a keyring; otherwise a keyring that comes and goes would split the
//     password between two keys.
//  2. The user's keyring through the Secret Service, when a session bus is there.
//  3. Neither: reading has nothing to decrypt with; writing creates a key in the
//     keyring when it is reachable, else in the key file.
// Reading tries the file key and then the keyring key, so a value written under either
// stays readable; the authentication tag tells a wrong key from the right one.

namespace {

constexpr char kMark[] = "enc1:";
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kPadBlock = 16;
// Binds the ciphertext to the one entry it protects.
constexpr char kAssociatedData[] = "tavlo SERVER/PASSWORD enc1";

constexpr char kSchemaName[] = "org.tavlo.PasswordKey";
constexpr char kAttribute[] = "application";
constexpr char kAttributeValue[] = "tavlo";

std::chrono::milliseconds gKeyringTimeout{5000};

const SecretSchema* keySchema() {
    static const SecretSchema schema = {
        kSchemaName,
        SECRET_SCHEMA_NONE,
        {{kAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

std::optional<QByteArray> randomBytes(int count) {
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        return std::nullopt;
    return bytes;
}

// nonce | ciphertext | tag. The clear text is padded to a multiple of 16 bytes so the
// stored form does not give away the exact length of the password.
std::optional<QByteArray> seal(const QByteArray& key, const QByteArray& clear) {
    const auto nonce = randomBytes(kNonceSize);
    if (!nonce)
        return std::nullopt;
    QByteArray padded = clear;
    const int pad = kPadBlock - (clear.size() % kPadBlock);
    padded.append(QByteArray(pad, static_cast<char>(pad)));

    QByteArray out(kNonceSize + padded.size() + kTagSize, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(o, nonce->constData(), kNonceSize);

    bool ok = false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    int total = 0;
    if (ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx, nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), o) == 1 &&
        EVP_EncryptUpdate(ctx, nullptr, &len,
                          reinterpret_cast<const unsigned char*>(kAssociatedData),
                          static_cast<int>(sizeof(kAssociatedData) - 1)) == 1 &&
        EVP_EncryptUpdate(ctx, o + kNonceSize, &len,
                          reinterpret_cast<const unsigned char*>(padded.constData()),
                          static_cast<int>(padded.size())) == 1) {
        total = len;
        if (EVP_EncryptFinal_ex(ctx, o + kNonceSize + total, &len) == 1) {
            total += len;
            ok = total == padded.size() && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize,
                                                               o + kNonceSize + total) == 1;
        }
    }
    EVP_CIPHER_CTX_free(ctx);
    wipe(padded);
    if (!ok)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> unseal(const QByteArray& key, const QByteArray& sealed) {
    const int cipherSize = static_cast<int>(sealed.size()) - kNonceSize - kTagSize;
    if (key.size() != kKeySize || cipherSize < kPadBlock || cipherSize % kPadBlock != 0)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    QByteArray padded(cipherSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(padded.data());
    QByteArray tag = sealed.right(kTagSize);

    bool ok = false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    if (ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx, nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), in) == 1 &&
        EVP_DecryptUpdate(ctx, nullptr, &len,
                          reinterpret_cast<const unsigned char*>(kAssociatedData),
                          static_cast<int>(sizeof(kAssociatedData) - 1)) == 1 &&
        EVP_DecryptUpdate(ctx, p, &len, in + kNonceSize, cipherSize) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1) {
        int last = 0;
        // The tag is checked here; nothing decrypted is used unless it matches.
        ok = EVP_DecryptFinal_ex(ctx, p + len, &last) == 1 && len + last == cipherSize;
    }
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        wipe(padded);
        return std::nullopt;
    }
    const int pad = static_cast<unsigned char>(padded.back());
    if (pad < 1 || pad > kPadBlock) {
        wipe(padded);
        return std::nullopt;
    }
    for (int i = padded.size() - pad; i < padded.size(); ++i) {
        if (static_cast<unsigned char>(padded[i]) != pad) {
            wipe(padded);
            return std::nullopt;
        }
    }
    QByteArray clear = padded.left(padded.size() - pad);
    wipe(padded);
    return clear;
}

// ---- key file ----

enum class FileKeyState { Missing, Valid, Invalid, Unreadable };

struct FileKey {
    FileKeyState state = FileKeyState::Missing;
    QByteArray key;
    QString problem;
};

FileKey readKeyFile() {
    FileKey result;
    const QString path = PasswordVault::keyFilePath();
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.state = FileKeyState::Unreadable;
        result.problem = file.errorString();
        return result;
    }
    QByteArray bytes = file.read(kKeySize + 1);
    if (bytes.size() == kKeySize) {
        result.state = FileKeyState::Valid;
        result.key = bytes;
    } else {
        // Truncated or foreign content: no value can be decrypted with it.
        result.state = FileKeyState::Invalid;
        wipe(bytes);
    }
    return result;
}

// A new folder is the owner's alone; an existing one loses what group and others could
// do, but the owner keeps exactly the rights they gave themselves.
bool makePrivateDir(const QString& dir, QString* problem) {
    const bool isNew = !QFileInfo::exists(dir);
    if (!QDir().mkpath(dir)) {
        *problem = QStringLiteral("フォルダー「%1」を作成できません").arg(dir);
        return false;
    }
    const QByteArray name = QFile::encodeName(dir);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 ||
        ::chmod(name.constData(), isNew ? 0700 : (st.st_mode & 07700)) != 0) {
        *problem = QStringLiteral("フォルダー「%1」の権限を設定できません（%2）")
                       .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

enum class KeyFileWrite { Created, AlreadyThere, Failed };

// Publishes a fully written key under the final name in one step, so a concurrent
// reader never sees half a key and two first writers cannot both win.
KeyFileWrite writeKeyFile(const QByteArray& key, bool replace, QString* problem) {
    const QString path = PasswordVault::keyFilePath();
    if (!makePrivateDir(QFileInfo(path).absolutePath(), problem))
        return KeyFileWrite::Failed;
    QByteArray tmpl = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return KeyFileWrite::Failed;
    }
    bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, key.constData(), kKeySize) == kKeySize &&
                   ::fsync(fd) == 0;
    if (!written)
        *problem = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    const QByteArray target = QFile::encodeName(path);
    KeyFileWrite outcome = KeyFileWrite::Failed;
    if (written) {
        if (replace) {
            if (::rename(tmpl.constData(), target.constData()) == 0)
                return KeyFileWrite::Created;
            *problem = QString::fromLocal8Bit(std::strerror(errno));
        } else if (::link(tmpl.constData(), target.constData()) == 0) {
            outcome = KeyFileWrite::Created;
        } else if (errno == EEXIST) {
            outcome = KeyFileWrite::AlreadyThere;
        } else {
            *problem = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ::unlink(tmpl.constData());
    return outcome;
}

// ---- keyring ----

bool sessionBusConfigured() {
    // Without an address GLib would try to autolaunch a bus through X11; a missing bus
    // simply means no keyring here.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

struct AsyncOutcome {
    GAsyncResult* result = nullptr;
};

void onAsyncDone(GObject*, GAsyncResult* result, gpointer data) {
    static_cast<AsyncOutcome*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean onAsyncTimeout(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

// Runs one asynchronous GLib call on a private main context and gives up after the
// keyring time-out. The callback is dispatched only from that context, which nobody
// iterates after we leave, so an abandoned call can never touch our stack.
template <typename Start> GAsyncResult* runWithTimeout(Start start) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    AsyncOutcome outcome;
    bool timedOut = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(gKeyringTimeout.count()));
    g_source_set_callback(timer, onAsyncTimeout, &timedOut, nullptr);
    g_source_attach(timer, context);

    start(cancellable, &outcome);
    while (!outcome.result && !timedOut)
        g_main_context_iteration(context, TRUE);

    g_source_destroy(timer);
    g_source_unref(timer);
    if (!outcome.result)
        g_cancellable_cancel(cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    g_object_unref(cancellable);
    return outcome.result;
}

// The session bus, kept for the life of the process. GLib would end the whole process
// when the bus goes away; a vanished keyring must only mean "no keyring".
GDBusConnection* sessionBus() {
    static GDBusConnection* bus = nullptr;
    if (!sessionBusConfigured())
        return nullptr;
    if (bus && !g_dbus_connection_is_closed(bus))
        return bus;
    GAsyncResult* result = runWithTimeout(
        [](GCancellable* c, AsyncOutcome* o) { g_bus_get(G_BUS_TYPE_SESSION, c, onAsyncDone, o); });
    if (!result)
        return nullptr;
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_finish(result, &error);
    g_object_unref(result);
    if (!connection) {
        g_clear_error(&error);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    if (bus)
        g_object_unref(bus);
    bus = connection;
    return bus;
}

enum class KeyringState { Unreachable, Missing, Found };

struct KeyringKey {
    KeyringState state = KeyringState::Unreachable;
    QByteArray key;
};

KeyringKey lookupKeyring() {
    KeyringKey found;
    if (!sessionBus())
        return found;
    GAsyncResult* result = runWithTimeout([](GCancellable* c, AsyncOutcome* o) {
        secret_password_lookup(keySchema(), c, onAsyncDone, o, kAttribute, kAttributeValue,
                               nullptr);
    });
    if (!result)
        return found;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(result, &error);
    g_object_unref(result);
    if (error) {
        g_clear_error(&error);
        return found;
    }
    found.state = KeyringState::Missing;
    if (secret) {
        QByteArray encoded(secret);
        secret_password_free(secret);
        auto decoded =
            QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        wipe(encoded);
        if (decoded && decoded.decoded.size() == kKeySize) {
            found.state = KeyringState::Found;
            found.key = decoded.decoded;
        }
        wipe(decoded.decoded);
    }
    return found;
}

bool storeKeyring(const QByteArray& key) {
    if (!sessionBus())
        return false;
    QByteArray encoded = key.toBase64();
    GAsyncResult* result = runWithTimeout([&encoded](GCancellable* c, AsyncOutcome* o) {
        secret_password_store(keySchema(), SECRET_COLLECTION_DEFAULT,
                              "Tavlo: key of the stored database password", encoded.constData(), c,
                              onAsyncDone, o, kAttribute, kAttributeValue, nullptr);
    });
    wipe(encoded);
    if (!result)
        return false;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_finish(result, &error);
    g_object_unref(result);
    g_clear_error(&error);
    return stored;
}

Error keyProblem(const QString& detail) {
    return Error{ErrorCode::SettingsWrite,
                 QStringLiteral("パスワードを保存できません。暗号化の鍵を用意できません（%1）。")
                     .arg(detail)};
}

Result<QByteArray> keyForWriting() {
    FileKey fileKey = readKeyFile();
    if (fileKey.state == FileKeyState::Valid)
        return fileKey.key;
    if (fileKey.state == FileKeyState::Unreadable)
        return keyProblem(QStringLiteral("鍵ファイル「%1」を読み取れません: %2")
                              .arg(PasswordVault::keyFilePath(), fileKey.problem));

    // A damaged key file cannot decrypt anything, so replacing it loses nothing.
    const bool replaceFile = fileKey.state == FileKeyState::Invalid;
    if (!replaceFile) {
        KeyringKey keyringKey = lookupKeyring();
        if (keyringKey.state == KeyringState::Found)
            return keyringKey.key;
        if (keyringKey.state == KeyringState::Missing) {
            auto created = randomBytes(kKeySize);
            if (!created)
                return keyProblem(QStringLiteral("乱数を得られません"));
            if (storeKeyring(*created))
                return *created;
        }
    }

    auto created = randomBytes(kKeySize);
    if (!created)
        return keyProblem(QStringLiteral("乱数を得られません"));
    QString problem;
    switch (writeKeyFile(*created, replaceFile, &problem)) {
    case KeyFileWrite::Created:
        return *created;
    case KeyFileWrite::AlreadyThere: {
        // Another instance created the file first; its key is the one to share.
        FileKey winner = readKeyFile();
        if (winner.state == FileKeyState::Valid)
            return winner.key;
        return keyProblem(
            QStringLiteral("鍵ファイル「%1」が壊れています").arg(PasswordVault::keyFilePath()));
    }
    case KeyFileWrite::Failed:
        break;
    }
    return keyProblem(QStringLiteral("鍵ファイル「%1」を作成できません: %2")
                          .arg(PasswordVault::keyFilePath(), problem));
}

} // namespace

bool PasswordVault::isProtected(const QString& stored) {
    return stored.startsWith(QLatin1String(kMark));
}

Result<QString> PasswordVault::protect(const QString& clear) {
    if (clear.isEmpty())
        return QString();
    Result<QByteArray> key = keyForWriting();
    if (!key)
        return key.error();
    QByteArray clearBytes = clear.toUtf8();
    auto sealed = seal(*key, clearBytes);
    wipe(clearBytes);
    wipe(key.value());
    if (!sealed)
        return keyProblem(QStringLiteral("暗号化に失敗しました"));
    return QLatin1String(kMark) + QString::fromLatin1(sealed->toBase64());
}

Result<QString> PasswordVault::reveal(const QString& stored) {
    if (!isProtected(stored))
        return stored;
    const Error unreadable{ErrorCode::PasswordUnreadable, unreadableMessage()};
    auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(sizeof(kMark)) - 1).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return unreadable;

    FileKey fileKey = readKeyFile();
    if (fileKey.state == FileKeyState::Valid) {
        auto clear = unseal(fileKey.key, decoded.decoded);
        wipe(fileKey.key);
        if (clear) {
            QString text = QString::fromUtf8(*clear);
            wipe(*clear);
            return text;
        }
    }
    KeyringKey keyringKey = lookupKeyring();
    if (keyringKey.state == KeyringState::Found) {
        auto clear = unseal(keyringKey.key, decoded.decoded);
        wipe(keyringKey.key);
        if (clear) {
            QString text = QString::fromUtf8(*clear);
            wipe(*clear);
            return text;
        }
    }
    return unreadable;
}

QString PasswordVault::keyFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tavlo/password.key");
}

QString PasswordVault::unreadableMessage() {
    return QStringLiteral("保存されているパスワードを読み取れません。"
                          "「環境設定」でパスワードを入力し直してください。");
}

void PasswordVault::setKeyringTimeout(std::chrono::milliseconds timeout) {
    gKeyringTimeout = timeout;
}

std::chrono::milliseconds PasswordVault::keyringTimeout() {
    return gKeyringTimeout;
}

const char* PasswordVault::keyringSchemaName() {
    return kSchemaName;
}

const char* PasswordVault::keyringAttributeName() {
    return kAttribute;
}

const char* PasswordVault::keyringAttributeValue() {
    return kAttributeValue;
}
