#pragma once

#include <QString>

#include <QCoroTask>

#include <chrono>

#include <expected>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velled {

class KeyringBackend;

class LocalSecretStoreError : public std::runtime_error {
public:
    enum class Kind {
        IoFailed,    // the secrets folder could not be prepared
        WriteFailed, // the secret file could not be written; the previous one is kept
    };

    LocalSecretStoreError(Kind kind, const QString& description);

    Kind kind() const { return m_kind; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// The program's access tokens ("notionAccessToken", "trelloAccessToken").
//
// A secret goes to the system keyring (service "Velled", account = the key). Only when
// the keyring does not take it is it kept in a file of its own in the secrets folder
// (0700, re-set on every access; file 0600), and a later write that the keyring takes
// removes that file. Reading looks at the file first, since it exists only when it holds
// the newest value, and then at the keyring. Older versions kept the Notion token in the
// keyring under this same service and account, so read() finds it there: never delete
// that item after reading it, it is where write() keeps the token.
//
// Keyring calls can wait for an unlock prompt: await the tasks, never block on them.
// Operations of one store run one after another in the order they were called, so a
// delete issued while a write still waits for the keyring wins. Share one instance.
// Secrets never appear in logs or error texts.
class LocalSecretStore {
public:
    static QString service() { return QStringLiteral("Velled"); }
    // $XDG_DATA_HOME/Velled/secrets
    static QString defaultFolder();
    // The key with every "/" and then every "." replaced by "_".
    static QString fileNameFor(const QString& key);

    // A null keyring keeps every secret in its file.
    explicit LocalSecretStore(std::shared_ptr<KeyringBackend> keyring, QString folder = defaultFolder());
    ~LocalSecretStore();
    LocalSecretStore(const LocalSecretStore&) = default;
    LocalSecretStore& operator=(const LocalSecretStore&) = default;

    // The secret, trimmed of white space at both ends; nothing when neither the file nor
    // the keyring holds one (a file that is unreadable or not UTF-8 counts as none).
    QCoro::Task<std::optional<QString>> read(QString key) const;
    // Throws LocalSecretStoreError when the keyring did not take the secret and the
    // file could not be written either.
    QCoro::Task<void> write(QString value, QString key) const;
    // Removes the file and the keyring item; every failure is ignored.
    QCoro::Task<void> remove(QString key) const;

    // The key's file in the secrets folder, after preparing the folder.
    std::expected<QString, LocalSecretStoreError> fileFor(const QString& key) const;

    // True when no operation runs or waits.
    bool isIdle() const;
    // Runs the event loop until every operation started so far has finished, or `limit`
    // has passed: for quitting, so a token being saved is not cut off.
    void waitUntilIdle(std::chrono::milliseconds limit) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace velled
