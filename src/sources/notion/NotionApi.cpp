/*
 * Builds Notion clients from the stored token and looks after what outlives a single client: the
 * reaction to a 401 and the one-entry candidate cache. A client calls back with the token it used,
 * and that token is cleared only if it is still the stored one. The token store's cleared signal
 * empties the cache.
 */
#include "sources/notion/NotionApi.h"

#include "core/WriteFeedbackStore.h"
#include "files/Log.h"
#include "platform/Clock.h"
#include "platform/Http.h"
#include "sources/notion/NotionTokenStore.h"

namespace velled {

std::optional<QList<TaskCandidate>> NotionPageCandidatesCache::lookup(const QString& key) const
{
    if (!m_entry || m_entry->key != key)
        return std::nullopt;
    // An entry exactly 60,000 ms old is already stale. The age comes from the monotonic clock, so
    // setting the system time does not change it.
    if (m_clock.monotonicMs() - m_entry->cachedAtMs >= ttlMs)
        return std::nullopt;
    return m_entry->candidates;
}

void NotionPageCandidatesCache::store(const QString& key, QList<TaskCandidate> candidates)
{
    m_entry = Entry{key, m_clock.monotonicMs(), std::move(candidates)};
}

NotionApi::NotionApi(NotionTokenStore& tokens, Clock& clock, WriteFeedbackStore* feedback, QUrl apiBase,
                     QObject* parent)
    : QObject(parent)
    , m_tokens(tokens)
    , m_feedback(feedback)
    , m_apiBase(apiBase.isEmpty() ? NotionClient::defaultApiBase() : std::move(apiBase))
    , m_pageCache(clock)
{
    // Candidates built under one token must not be served under the next.
    connect(&m_tokens, &NotionTokenStore::cleared, this, [this] { m_pageCache.clear(); });
}

QUrl NotionApi::apiBaseFromEnvironment()
{
    const QString value = qEnvironmentVariable("VELLED_NOTION_API_URL");
    if (value.isEmpty())
        return NotionClient::defaultApiBase();
    // Strict parsing refuses a malformed address instead of repairing it. A query or user info is
    // refused because requests replace only the path of this base.
    const QUrl url(value, QUrl::StrictMode);
    const bool loopback = isLoopbackHost(url.host());
    // The token travels in a header: never in the clear beyond this machine.
    if (url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery()
        && (url.scheme() == u"https" || (url.scheme() == u"http" && loopback)))
        return url;
    log::error(logNotion(), QStringLiteral("VELLED_NOTION_API_URL ignored: not https or a loopback http address"));
    return NotionClient::defaultApiBase();
}

std::unique_ptr<NotionClient> NotionApi::client() const
{
    if (!m_tokens.token())
        return nullptr;
    return client(*m_tokens.token());
}

std::unique_ptr<NotionClient> NotionApi::client(const QString& token) const
{
    // A client may outlive this object; a 401 arriving after that is dropped. The cast is needed
    // because the handler changes state that this const method does not.
    QPointer<NotionApi> self(const_cast<NotionApi*>(this));
    return std::make_unique<NotionClient>(token, m_apiBase, [self](const QString& usedToken) {
        if (self)
            self->handleUnauthorized(usedToken);
    });
}

QCoro::Task<QList<NotionPreloadedTodo>> NotionApi::openTodosUnder(QString blockId)
{
    const std::unique_ptr<NotionClient> reader = client();
    if (!reader || blockId.isEmpty())
        co_return {};
    QList<NotionBlock> blocks;
    try {
        auto read = reader->blockChildren(blockId, 5);
        blocks = co_await std::move(read);
    } catch (...) {
        // A failure on a later page also gives up the pages read before it, as blocks is assigned
        // only after the whole read.
        co_return {};
    }
    QList<NotionPreloadedTodo> open;
    for (const NotionPreloadedTodo& todo : preloadedTodos(blocks)) {
        if (!todo.checked)
            open.append(todo);
    }
    co_return open;
}

void NotionApi::handleUnauthorized(const QString& usedToken)
{
    // When two requests with the same token are both answered 401, the second finds the token gone
    // and stops here, so the notice is posted once.
    if (!m_tokens.clearIfCurrent(usedToken))
        return;
    if (m_feedback)
        m_feedback->post(connectionLost);
    log::notice(logNotion(), QStringLiteral("401 received — token cleared, banner posted"));
}

} // namespace velled
