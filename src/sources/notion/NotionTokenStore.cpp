/*
 * Holds a Notion token in memory and three identifiers in the defaults, and announces changes to
 * both by signals. The identifier setters only write the defaults; the callback registered in the
 * constructor then runs refresh(), which compares them with the values last announced. Token
 * changes pass through setToken(), whose generation counter lets a suspended load() see that it
 * was overtaken. Saving the secret is a separate call.
 */
#include "sources/notion/NotionTokenStore.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "platform/Observable.h"

#include <QPointer>

namespace velled {

// The initialisers call workspaceId() and its siblings, which read m_defaults, so m_defaults must
// stay declared before the cached fields.
NotionTokenStore::NotionTokenStore(Defaults& defaults, LocalSecretStore secrets, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_secrets(std::move(secrets))
    , m_workspaceId(workspaceId())
    , m_workspaceName(workspaceName())
    , m_ownerUserId(ownerUserId())
{
    m_defaults.follow(this, {workspaceIdKey, workspaceNameKey, ownerUserIdKey}, [this] { refresh(); });
}

std::optional<QString> NotionTokenStore::workspaceId() const { return m_defaults.stringValue(workspaceIdKey); }

std::optional<QString> NotionTokenStore::workspaceName() const { return m_defaults.stringValue(workspaceNameKey); }

std::optional<QString> NotionTokenStore::ownerUserId() const { return m_defaults.stringValue(ownerUserIdKey); }

void NotionTokenStore::refresh()
{
    if (setIfChanged(m_workspaceId, workspaceId()))
        emit workspaceIdChanged();
    if (setIfChanged(m_workspaceName, workspaceName()))
        emit workspaceNameChanged();
    if (setIfChanged(m_ownerUserId, ownerUserId()))
        emit ownerUserIdChanged();
}

// No value removes the key instead of storing an empty string. No signal is sent from here; that
// is left to refresh().
void NotionTokenStore::store(const QString& key, const std::optional<QString>& value)
{
    if (value)
        m_defaults.setValue(key, *value);
    else
        m_defaults.remove(key);
}

QCoro::Task<void> NotionTokenStore::load()
{
    // The store may be destroyed while the read is suspended, so no member may be touched after
    // the co_await until this pointer is checked.
    QPointer<NotionTokenStore> self(this);
    // Taken before suspending: if it is 0 here and setToken() runs meanwhile, the counter is 1 and
    // the value read is dropped.
    const quint64 generation = m_tokenGeneration;
    auto read = m_secrets.read(secretKey);
    const std::optional<QString> stored = co_await std::move(read);
    if (!self)
        co_return;
    if (generation == m_tokenGeneration && stored)
        setToken(stored);
    // Also reached when nothing was stored or the value was dropped: loaded means the read is
    // over, not that a token exists.
    m_loaded = true;
    emit loaded();
}

void NotionTokenStore::setToken(std::optional<QString> token)
{
    // Counts even when the token is equal to the old one, so setting the same value also outranks
    // a running load().
    ++m_tokenGeneration;
    if (setIfChanged(m_token, std::move(token)))
        emit tokenChanged();
}

void NotionTokenStore::setWorkspaceId(std::optional<QString> value) { store(workspaceIdKey, value); }

void NotionTokenStore::setWorkspaceName(std::optional<QString> value) { store(workspaceNameKey, value); }

void NotionTokenStore::setOwnerUserId(std::optional<QString> value) { store(ownerUserIdKey, value); }

QCoro::Task<void> NotionTokenStore::saveToken(QString token)
{
    // The copy lives in the coroutine frame, so the write and the error path need no member after
    // the suspension.
    const LocalSecretStore secrets = m_secrets;
    try {
        auto write = secrets.write(std::move(token), secretKey);
        co_await std::move(write);
    } catch (const LocalSecretStoreError& error) {
        log::error(logNotion(), QStringLiteral("token save failed: ") + error.description());
    }
}

void NotionTokenStore::clear()
{
    // The secret store runs its calls in order, so a later save still wins.
    [[maybe_unused]] auto removal = m_secrets.remove(secretKey);
    m_defaults.remove(workspaceIdKey);
    m_defaults.remove(workspaceNameKey);
    m_defaults.remove(ownerUserIdKey);
    // Raises the generation as well, so a load() still waiting cannot bring the removed token
    // back.
    setToken(std::nullopt);
    emit cleared();
}

bool NotionTokenStore::clearIfCurrent(const QString& usedToken)
{
    // isConnected() comes first because it guards the dereference. A late failure of a request
    // sent with token A leaves a newer token B alone.
    if (!isConnected() || *m_token != usedToken)
        return false;
    clear();
    return true;
}

} // namespace velled
