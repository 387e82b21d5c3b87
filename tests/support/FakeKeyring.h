#pragma once

#include "files/KeyringBackend.h"

#include <QCoroTimer>
#include <QHash>
#include <QPair>

#include <chrono>

namespace velled::test {

// An in-memory keyring. It answers on a later turn of the event loop, as a real one
// does, and can play an absent or a refusing keyring.
class FakeKeyring final : public KeyringBackend {
public:
    using Outcome = KeyringReply::Outcome;

    // Unavailable or Failed makes every call fail that way; Ok answers normally.
    Outcome mode = Outcome::Ok;
    // Fail only writes (a locked collection that still lets reads through).
    bool failWrites = false;
    QHash<QPair<QString, QString>, QByteArray> items;
    int calls = 0;
    // While set, every call waits, as a keyring does while it asks the user to unlock it.
    bool held = false;

    QCoro::Task<KeyringReply> read(QString service, QString account) override
    {
        co_await answerLater();
        if (mode != Outcome::Ok)
            co_return failure();
        const auto it = items.constFind({service, account});
        if (it == items.constEnd())
            co_return KeyringReply{Outcome::NotFound, {}, {}};
        co_return KeyringReply{Outcome::Ok, *it, {}};
    }

    QCoro::Task<KeyringReply> write(QString service, QString account, QByteArray secret) override
    {
        co_await answerLater();
        if (mode != Outcome::Ok || failWrites)
            co_return failure(failWrites ? Outcome::Failed : mode);
        items.insert({service, account}, secret);
        co_return KeyringReply{Outcome::Ok, {}, {}};
    }

    QCoro::Task<KeyringReply> remove(QString service, QString account) override
    {
        co_await answerLater();
        if (mode != Outcome::Ok)
            co_return failure();
        if (!items.remove({service, account}))
            co_return KeyringReply{Outcome::NotFound, {}, {}};
        co_return KeyringReply{Outcome::Ok, {}, {}};
    }

private:
    QCoro::Task<void> answerLater()
    {
        ++calls;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        while (held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }

    KeyringReply failure(std::optional<Outcome> outcome = {}) const
    {
        return KeyringReply{outcome.value_or(mode), {}, QStringLiteral("the keyring said no")};
    }
};

} // namespace velled::test
