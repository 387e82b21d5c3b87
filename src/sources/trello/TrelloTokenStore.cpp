/*
 * Keeps the Trello token in memory beside its stored secret, and the account's name and member id
 * in the defaults alone. Identity changes travel through the defaults: the setters write there,
 * and the follow callback compares with the last announced values before it signals. Token changes
 * are signalled directly by load(), setToken() and clear(), which share a flag that tells a late
 * secret read it has been overtaken.
 */
#include "sources/trello/TrelloTokenStore.h"

#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "files/LocalSecretStore.h"
#include "files/Log.h"
#include "platform/Observable.h"

#include <QPointer>

namespace velled {

TrelloTokenStore::TrelloTokenStore(LocalSecretStore& secrets, Defaults& defaults, WriteFeedbackStore& feedback,
                                   QObject* parent)
    : QObject(parent)
    , m_secrets(secrets)
    , m_defaults(defaults)
    , m_feedback(feedback)
    , m_handle(handle())
    , m_userId(userId())
{
    m_defaults.follow(this, {handleKey, userIdKey}, [this] { refresh(); });
}

std::optional<QString> TrelloTokenStore::handle() const { return m_defaults.stringValue(handleKey); }

std::optional<QString> TrelloTokenStore::userId() const { return m_defaults.stringValue(userIdKey); }

void TrelloTokenStore::refresh()
{
    if (setIfChanged(m_handle, handle()))
        emit handleChanged();
    if (setIfChanged(m_userId, userId()))
        emit userIdChanged();
}

QCoro::Task<void> TrelloTokenStore::load()
{
    QPointer<TrelloTokenStore> self(this);
    m_tokenSetSinceLoad = false;
    auto read = m_secrets.read(secretKey);
    const std::optional<QString> stored = co_await std::move(read);
    // The store may have been destroyed during the wait, and a token set or cleared meanwhile is
    // newer than the one just read.
    if (!self || self->m_tokenSetSinceLoad)
        co_return;
    if (setIfChanged(self->m_token, stored))
        emit self->tokenChanged();
}

void TrelloTokenStore::setToken(const std::optional<QString>& token)
{
    m_tokenSetSinceLoad = true;
    if (setIfChanged(m_token, token))
        emit tokenChanged();
}

void TrelloTokenStore::setIdentity(const std::optional<QString>& handle, const std::optional<QString>& userId)
{
    if (handle && !handle->isEmpty())
        m_defaults.setValue(handleKey, *handle);
    else
        m_defaults.remove(handleKey);
    if (userId && !userId->isEmpty())
        m_defaults.setValue(userIdKey, *userId);
    else
        m_defaults.remove(userIdKey);
}

void TrelloTokenStore::clear()
{
    [[maybe_unused]] auto removal = m_secrets.remove(secretKey);
    m_defaults.remove(handleKey);
    m_defaults.remove(userIdKey);
    // Raised here too, so a load() still waiting cannot bring the forgotten token back.
    m_tokenSetSinceLoad = true;
    if (setIfChanged(m_token, std::nullopt))
        emit tokenChanged();
}

void TrelloTokenStore::handleUnauthorized(const QString& tokenUsed)
{
    // If a request sent with token A gets its 401 after token B was set, B stays.
    if (!isConnected() || *m_token != tokenUsed)
        return;
    clear();
    m_feedback.post(connectionLost);
    log::notice(logTrello(), QStringLiteral("401 received — token cleared, banner posted"));
}

} // namespace velled
