#pragma once

#include "core/TaskCandidate.h"
#include "sources/notion/NotionClient.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace velled {

class Clock;
class NotionTokenStore;
class WriteFeedbackStore;

// The page candidates last built by the pages source: one entry, fresh for 60 s.
class NotionPageCandidatesCache {
public:
    static constexpr qint64 ttlMs = 60'000;

    explicit NotionPageCandidatesCache(Clock& clock) : m_clock(clock) {}

    // The entry's list when its key is `key` and it is younger than 60 s.
    std::optional<QList<TaskCandidate>> lookup(const QString& key) const;
    void store(const QString& key, QList<TaskCandidate> candidates);
    void clear() { m_entry.reset(); }

private:
    struct Entry {
        QString key;
        qint64 cachedAtMs = 0;
        QList<TaskCandidate> candidates;
    };
    Clock& m_clock;
    std::optional<Entry> m_entry;
};

// Where every Notion operation starts: it builds a client from the current token, reacts
// to a 401 for the whole program, and holds the pages source's candidate cache, which
// disconnecting empties. One per process, built by the application; the onboarding and
// settings panes use it too:
//
//   auto client = api.client();          // null while not connected
//   if (client) {
//       const auto databases = co_await client->listDatabases();
//       const auto schema = co_await client->getDatabase(id);   // schema.statusProperty()
//   }
//
// Keep the client in the awaiting coroutine's frame until its calls are done.
class NotionApi final : public QObject {
    Q_OBJECT

public:
    static inline const QString connectionLost = QStringLiteral("Notion connection lost — reconnect in Sources");

    // `feedback` may be null (no notice). The base address is the API's own unless given.
    NotionApi(NotionTokenStore& tokens, Clock& clock, WriteFeedbackStore* feedback, QUrl apiBase = {},
              QObject* parent = nullptr);

    // VELLED_NOTION_API_URL when it holds an https address, or an http one on a loopback
    // host (for runs against a local server); otherwise the public API.
    static QUrl apiBaseFromEnvironment();

    const QUrl& apiBase() const { return m_apiBase; }
    NotionTokenStore& tokens() const { return m_tokens; }

    // A client for the current token; null when there is none.
    std::unique_ptr<NotionClient> client() const;
    // A client for a token read earlier.
    std::unique_ptr<NotionClient> client(const QString& token) const;

    // A request made with `usedToken` was answered 401: disconnect, once, and only when
    // that token is still the stored one.
    void handleUnauthorized(const QString& usedToken);

    // The to-dos under a database page or a to-do block that are not ticked, in block
    // order (the first 500 children); empty without a token, for an id that is not a
    // Notion id, or when the read fails. For the start-task popover's subgoals.
    QCoro::Task<QList<NotionPreloadedTodo>> openTodosUnder(QString blockId);

    NotionPageCandidatesCache& pageCache() { return m_pageCache; }
    void invalidatePageCache() { m_pageCache.clear(); }

private:
    NotionTokenStore& m_tokens;
    QPointer<WriteFeedbackStore> m_feedback;
    QUrl m_apiBase;
    NotionPageCandidatesCache m_pageCache;
};

} // namespace velled
