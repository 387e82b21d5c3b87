/*
 * Passes keyring calls on to a backend that a service factory makes on first need. The read, write
 * and remove calls start with backend() and answer with noKeyring() when it gives nothing;
 * otherwise they await the backend's task and return its reply unchanged.
 */
#include "platform/SystemKeyring.h"

#include "platform/ServiceFactories.h"

namespace velled {

namespace {

KeyringReply noKeyring()
{
    KeyringReply reply;
    reply.outcome = KeyringReply::Outcome::Unavailable;
    reply.error = QStringLiteral("the keyring is not available to Velled");
    return reply;
}

} // namespace

SystemKeyring::SystemKeyring() = default;

SystemKeyring::~SystemKeyring() = default;

KeyringBackend* SystemKeyring::backend()
{
    // The flag is set before the attempt, so a failed one is not repeated: later calls keep
    // getting null for the life of this object.
    if (!m_tried) {
        m_tried = true;
        const ServiceFactories* factories = serviceFactories();
        if (factories && factories->makeSystemKeyring)
            m_backend.reset(factories->makeSystemKeyring());
    }
    return m_backend.get();
}

QCoro::Task<KeyringReply> SystemKeyring::read(QString service, QString account)
{
    KeyringBackend* keyring = backend();
    if (!keyring)
        co_return noKeyring();
    auto call = keyring->read(std::move(service), std::move(account));
    co_return co_await std::move(call);
}

QCoro::Task<KeyringReply> SystemKeyring::write(QString service, QString account, QByteArray secret)
{
    KeyringBackend* keyring = backend();
    if (!keyring)
        co_return noKeyring();
    auto call = keyring->write(std::move(service), std::move(account), std::move(secret));
    co_return co_await std::move(call);
}

QCoro::Task<KeyringReply> SystemKeyring::remove(QString service, QString account)
{
    KeyringBackend* keyring = backend();
    if (!keyring)
        co_return noKeyring();
    auto call = keyring->remove(std::move(service), std::move(account));
    co_return co_await std::move(call);
}

} // namespace velled
