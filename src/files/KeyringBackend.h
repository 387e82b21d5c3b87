#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace velled {

// What a keyring answers. Unavailable: no keyring service could be reached at all (no
// session bus, no daemon); Failed: one answered but refused or broke (locked, denied).
struct KeyringReply {
    enum class Outcome { Ok, NotFound, Unavailable, Failed };

    Outcome outcome = Outcome::Failed;
    QByteArray secret; // set for a successful read only
    QString error;     // the backend's description; never holds the secret

    bool ok() const { return outcome == Outcome::Ok; }
};

// A store of secrets addressed by (service, account). Calls may take as long as the user
// needs to answer an unlock prompt, so they are tasks and never block the GUI thread.
// Implementations answer every call, and may be destroyed only once no call is pending.
class KeyringBackend {
public:
    virtual ~KeyringBackend() = default;

    virtual QCoro::Task<KeyringReply> read(QString service, QString account) = 0;
    virtual QCoro::Task<KeyringReply> write(QString service, QString account, QByteArray secret) = 0;
    virtual QCoro::Task<KeyringReply> remove(QString service, QString account) = 0;
};

} // namespace velled
