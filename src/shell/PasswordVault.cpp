#include "shell/PasswordVault.h"

#include "shell/Common.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>
#include <QWaitCondition>

#include <qt6keychain/keychain.h>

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
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// Where the key is looked for, and why in this order:
//  1. The key file, when it exists. Once a key had to go to the file (no keyring was
//     reachable at the time) the file stays the key's home, even on a later run that
//     does reach a keyring; otherwise a keyring that comes and goes would split the
//     password between two keys.
//  2. The user's keyring through QtKeychain (the Secret Service; KWallet on a KDE
//     desktop), when a session bus is there; then the Secret Service entry in which
//     earlier versions kept it.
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

std::chrono::milliseconds gKeyringTimeout{5000};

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

enum class KeyFileWrite { Created, AlreadyThere };

// Publishes a fully written key under the final name in one step, so a concurrent
// reader never sees half a key and two first writers cannot both win.
Result<KeyFileWrite> writeKeyFile(const QByteArray& key, bool replace) {
    const auto failed = [](int error) { return Error{error, SystemErrorText(error)}; };
    const QString path = PasswordVault::keyFilePath();
    if (Status s = MakePrivateFolder(QFileInfo(path).absolutePath()); !s)
        return s;
    QByteArray tmpl = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return failed(errno);
    bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, key.constData(), kKeySize) == kKeySize &&
                   ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    const QByteArray target = QFile::encodeName(path);
    Result<KeyFileWrite> outcome = failed(writeError);
    if (written) {
        if (replace) {
            if (::rename(tmpl.constData(), target.constData()) == 0)
                return KeyFileWrite::Created;
            outcome = failed(errno);
        } else if (::link(tmpl.constData(), target.constData()) == 0) {
            outcome = KeyFileWrite::Created;
        } else if (errno == EEXIST) {
            outcome = KeyFileWrite::AlreadyThere;
        } else {
            outcome = failed(errno);
        }
    }
    ::unlink(tmpl.constData());
    return outcome;
}

// ---- keyring ----

// The key's entry, kept through QtKeychain (in a Secret Service keyring: the attributes
// server=tavlo, user=password-key). One key for every application name.
constexpr char kKeychainService[] = "tavlo";
constexpr char kKeychainKey[] = "password-key";

// Where earlier versions kept the key in the Secret Service. It is still read, and its
// key copied to the entry above, so a password saved by them still opens; the entry
// itself is left for an earlier version that may still run beside this one.
constexpr char kLegacySchemaName[] = "org.tavlo.PasswordKey";
constexpr char kLegacyAttribute[] = "application";
constexpr char kLegacyAttributeValue[] = "tavlo";

const SecretSchema* legacySchema() {
    static const SecretSchema schema = {kLegacySchemaName,
                                        SECRET_SCHEMA_NONE,
                                        {{kLegacyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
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

bool sessionBusConfigured() {
    // Without an address the bus libraries would try to autolaunch a bus through X11; a
    // missing bus simply means no keyring here.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

enum class KeyringState { Unreachable, Missing, Found };

struct KeyringKey {
    KeyringState state = KeyringState::Unreachable;
    QByteArray key;
};

// One keyring call, shared between the caller, who waits for it no longer than the
// keyring time-out, and the keyring thread, which may finish it later or never.
class KeyringCall {
public:
    void finish(KeyringState state, QByteArray key = QByteArray()) {
        QMutexLocker lock(&m_mutex);
        if (m_abandoned || m_finished) {
            wipe(key);
            return;
        }
        m_result = KeyringKey{state, std::move(key)};
        m_finished = true;
        m_done.wakeAll();
    }

    KeyringKey wait(std::chrono::milliseconds timeout) {
        QMutexLocker lock(&m_mutex);
        const QDeadlineTimer deadline(timeout);
        while (!m_finished && m_done.wait(&m_mutex, deadline)) {
        }
        if (!m_finished) {
            m_abandoned = true;
            return KeyringKey{};
        }
        return std::move(m_result);
    }

private:
    QMutex m_mutex;
    QWaitCondition m_done;
    bool m_finished = false;
    bool m_abandoned = false;
    KeyringKey m_result;
};

using KeyringWork = std::function<void(const std::shared_ptr<KeyringCall>&)>;

// Keyring calls run on a thread of their own. QtKeychain finishes a job on the event
// loop of the thread that started it, and that loop here runs nothing of the windows;
// a keyring that does not answer keeps only this thread waiting. The thread lives as
// long as the process: an abandoned call may still be waiting when all else has ended.
QObject* keyringThread() {
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("tavlo-keyring"));
        thread->start();
        auto* object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

KeyringKey onKeyringThread(KeyringWork work) {
    auto call = std::make_shared<KeyringCall>();
    QMetaObject::invokeMethod(
        keyringThread(), [call, work = std::move(work)] { work(call); }, Qt::QueuedConnection);
    return call->wait(gKeyringTimeout);
}

// GLib ends the whole process when the session bus it shares (libsecret talks through
// it) goes away; a vanished keyring must only mean "no keyring". On the keyring thread.
bool keepBusLossHarmless() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!bus)
        return false;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    return true;
}

QByteArray decodedKey(const QByteArray& encoded) {
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == kKeySize)
        return decoded.decoded;
    wipe(decoded.decoded);
    return QByteArray();
}

void readKeychain(const std::shared_ptr<KeyringCall>& call) {
    if (!keepBusLossHarmless())
        return call->finish(KeyringState::Unreachable);
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(kKeychainService));
    job->setKey(QLatin1String(kKeychainKey));
    QObject::connect(job, &QKeychain::Job::finished, job, [call](QKeychain::Job* done) {
        if (done->error() == QKeychain::EntryNotFound)
            return call->finish(KeyringState::Missing);
        if (done->error() != QKeychain::NoError)
            return call->finish(KeyringState::Unreachable);
        QByteArray key = static_cast<QKeychain::ReadPasswordJob*>(done)->binaryData();
        if (key.size() != kKeySize) {
            // Not a key of ours: nothing can be decrypted with it.
            wipe(key);
            return call->finish(KeyringState::Missing);
        }
        call->finish(KeyringState::Found, std::move(key));
    });
    job->start();
}

void writeKeychain(const std::shared_ptr<KeyringCall>& call, const QByteArray& key) {
    if (!keepBusLossHarmless())
        return call->finish(KeyringState::Unreachable);
    auto* job = new QKeychain::WritePasswordJob(QLatin1String(kKeychainService));
    job->setKey(QLatin1String(kKeychainKey));
    job->setBinaryData(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [call](QKeychain::Job* done) {
        call->finish(done->error() == QKeychain::NoError ? KeyringState::Found
                                                         : KeyringState::Unreachable);
    });
    job->start();
}

void readLegacyEntry(const std::shared_ptr<KeyringCall>& call) {
    if (!keepBusLossHarmless())
        return call->finish(KeyringState::Unreachable);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(legacySchema(), nullptr, &error, kLegacyAttribute,
                                                kLegacyAttributeValue, nullptr);
    if (error) {
        // A bus without a Secret Service can hold no entry of an earlier version; any
        // other failure may hide one, so no new key may be made in its place.
        const bool noService = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN);
        g_clear_error(&error);
        return call->finish(noService ? KeyringState::Missing : KeyringState::Unreachable);
    }
    if (!secret)
        return call->finish(KeyringState::Missing);
    QByteArray encoded(secret);
    secret_password_free(secret);
    QByteArray key = decodedKey(encoded);
    wipe(encoded);
    if (key.isEmpty())
        return call->finish(KeyringState::Missing);
    call->finish(KeyringState::Found, std::move(key));
}

KeyringKey lookupKeyring() {
    if (!sessionBusConfigured())
        return KeyringKey{};
    KeyringKey found = onKeyringThread(readKeychain);
    if (found.state != KeyringState::Missing)
        return found;
    KeyringKey legacy = onKeyringThread(readLegacyEntry);
    if (legacy.state == KeyringState::Found) {
        // Copied once, so the next run finds it at once; a failed copy costs nothing.
        onKeyringThread([key = legacy.key](const std::shared_ptr<KeyringCall>& call) {
            writeKeychain(call, key);
        });
    }
    return legacy;
}

bool storeKeyring(const QByteArray& key) {
    if (!sessionBusConfigured())
        return false;
    return onKeyringThread([key](const std::shared_ptr<KeyringCall>& call) {
               writeKeychain(call, key);
           }).state == KeyringState::Found;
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
    const Result<KeyFileWrite> written = writeKeyFile(*created, replaceFile);
    if (!written)
        return keyProblem(QStringLiteral("鍵ファイル「%1」を作成できません: %2")
                              .arg(PasswordVault::keyFilePath(), written.error().description));
    if (*written == KeyFileWrite::Created)
        return *created;
    // Another instance created the file first; its key is the one to share.
    FileKey winner = readKeyFile();
    if (winner.state == FileKeyState::Valid)
        return winner.key;
    return keyProblem(
        QStringLiteral("鍵ファイル「%1」が壊れています").arg(PasswordVault::keyFilePath()));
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

    // The key is wiped whether it opens the value or not.
    const auto openWith = [&decoded](QByteArray& key) -> std::optional<QString> {
        auto clear = unseal(key, decoded.decoded);
        wipe(key);
        if (!clear)
            return std::nullopt;
        QString text = QString::fromUtf8(*clear);
        wipe(*clear);
        return text;
    };
    FileKey fileKey = readKeyFile();
    if (fileKey.state == FileKeyState::Valid) {
        if (auto text = openWith(fileKey.key))
            return *text;
    }
    KeyringKey keyringKey = lookupKeyring();
    if (keyringKey.state == KeyringState::Found) {
        if (auto text = openWith(keyringKey.key))
            return *text;
    }
    // No key file, and a keyring out of reach: the key was saved while a keyring was
    // there (a desktop session), and this run has none or a locked one (a timer at
    // night, a login over ssh). Entering the password again only helps where the
    // keyring is; the key file serves everywhere.
    if (fileKey.state == FileKeyState::Missing && keyringKey.state == KeyringState::Unreachable)
        return Error{ErrorCode::PasswordUnreadable, unreachableKeyMessage()};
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

QString PasswordVault::unreachableKeyMessage() {
    return QStringLiteral("保存されているパスワードを読み取れません。暗号化の鍵が鍵ファイル「%1」"
                          "になく、キーリングにも届きません（ロックされているか、セッションバスが"
                          "ありません）。ログインして「環境設定」でパスワードを入力し直すか、"
                          "ログインせずに動かすアカウント（夜間の印刷など）では、キーリングを"
                          "使わずに鍵ファイルへ鍵を置いてください: "
                          "env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR "
                          "tavlo settings set SERVER PASSWORD"
                          "（/usr/share/doc/tavlo/nightly-print.md を参照）。")
        .arg(keyFilePath());
}

void PasswordVault::setKeyringTimeout(std::chrono::milliseconds timeout) {
    gKeyringTimeout = timeout;
}

QStringList PasswordVault::keyringAttributes() {
    return {QStringLiteral("server"), QLatin1String(kKeychainService), QStringLiteral("user"),
            QLatin1String(kKeychainKey)};
}

QStringList PasswordVault::legacyKeyringAttributes() {
    return {QStringLiteral("xdg:schema"), QLatin1String(kLegacySchemaName),
            QLatin1String(kLegacyAttribute), QLatin1String(kLegacyAttributeValue)};
}
