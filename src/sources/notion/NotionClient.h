#pragma once

#include "platform/Http.h"
#include "sources/notion/NotionModels.h"
#include "sources/notion/NotionTodoSources.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velled {

// The one error of every Notion client operation. Its description never holds the
// token or a request URL.
class NotionError : public std::exception {
public:
    enum class Kind {
        http,      // an answer outside 200-299: status code and body text
        decode,    // a success answer that is not the expected record
        network,   // no HTTP answer: the transport failed or timed out
        invalidId, // an id that is not a Notion id; nothing was sent
    };

    static NotionError http(int statusCode, QString body);
    static NotionError decode(QString reason);
    static NotionError network(int networkErrorCode, QString reason);
    static NotionError invalidId();

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_status; }
    const QString& body() const { return m_text; }
    int networkErrorCode() const { return m_networkCode; }
    // "Notion API 404: <body>", "Decode error: …", "Network error: …".
    QString description() const;
    // A transport failure of the kind an offline machine gives.
    bool isOffline() const;
    const char* what() const noexcept override;

private:
    NotionError(Kind kind, int status, QString text, int networkCode);
    Kind m_kind;
    int m_status = 0;
    QString m_text;
    int m_networkCode = 0;
    QByteArray m_what;
};

// One item of a bulleted tree (a done-note line and the lines nested under it).
struct NotionBulletNode {
    QString body;
    QList<NotionBulletNode> children;
    bool operator==(const NotionBulletNode&) const = default;
};

// The gateway to the Notion REST API (version 2022-06-28) for one operation: build one
// from the token just read, await its calls, drop it. It owns its own network session,
// created on first use; the client must outlive the calls awaited on it (keep it in the
// awaiting coroutine's frame). All calls run on the GUI thread's event loop and may
// overlap. Nothing is retried.
//
// Every request carries "Authorization: Bearer <token>", "Notion-Version" and
// "Content-Type: application/json"; it is given up when no data arrives for 15 s, and
// after 30 s in all. Redirects are not followed. Ids that go into a path must have the
// shape of a Notion id and are encoded as one segment; any other id fails with
// `invalidId` before anything is sent. A 401 answer throws `http` 401 and then, on a
// later turn of the event loop, calls the unauthorized handler with the token the
// request used.
//
// The API's limits are kept by the writes: at most 100 children per request (longer
// lists go in chained requests), rich text in pieces of at most 2,000 characters, and at
// most two levels of nesting per request (deeper bullets are appended to the block
// created for their parent).
class NotionClient {
public:
    static inline const QString apiVersion = QStringLiteral("2022-06-28");
    static constexpr int requestIdleTimeoutMs = 15'000;
    static constexpr int requestTotalTimeoutMs = 30'000;
    static constexpr int maxChildrenPerRequest = 100;
    static constexpr int maxTextLength = 2000;
    static constexpr int maxNestingPerRequest = 2;

    using SearchResult = NotionPage;
    using BlockSummary = NotionBlock;
    using DatabaseSummary = NotionDatabaseSummary;
    using DatabaseDetail = NotionDatabaseDetail;
    using UnauthorizedHandler = std::function<void(const QString& usedToken)>;
    using StatusKind = NotionTodoSources::StatusKind;

    // The public API address, "https://api.notion.com/v1".
    static QUrl defaultApiBase();

    using Request = HttpRequest;

    NotionClient(QString token, QUrl apiBase, UnauthorizedHandler onUnauthorized = {});
    ~NotionClient();
    NotionClient(const NotionClient&) = delete;
    NotionClient& operator=(const NotionClient&) = delete;

    const QString& token() const { return m_token; }

    // ---- core ----
    // `path` begins with "/" and is already encoded (build id segments with idSegment).
    Request makeRequest(const QString& path, const QByteArray& method) const;
    static void setJsonBody(Request& request, const QJsonObject& body);
    // The id as one encoded path segment; throws invalidId for anything else.
    static QString idSegment(const QString& id);
    // The answer body of a 2xx answer; every failure thrown as NotionError.
    QCoro::Task<QByteArray> send(Request request);
    QCoro::Task<void> sendDiscardingBody(Request request);
    QCoro::Task<NotionList<NotionBlock>> getBlockList(QString path, QList<QPair<QString, QString>> query);

    // ---- reads ----
    // One request: pages only, most recently edited first.
    QCoro::Task<QList<NotionPage>> searchPages(QString query, int pageSize);
    // Up to 10 requests of 100.
    QCoro::Task<QList<NotionDatabaseSummary>> listDatabases();
    QCoro::Task<NotionDatabaseDetail> getDatabase(QString databaseId);
    // Rows whose status is one of `statuses` (no status filter when empty) and, with an
    // owner property and a non-empty user id, whose owner column contains that user.
    QCoro::Task<QList<NotionPage>> queryDatabase(QString databaseId, QString statusProperty, StatusKind statusKind,
                                                 QStringList statuses, std::optional<QString> ownerProperty,
                                                 std::optional<QString> ownerUserId, int pageSize, int maxPages);
    // The block's direct children, up to maxPages requests of 100.
    QCoro::Task<QList<NotionBlock>> blockChildren(QString blockId, int maxPages);
    // The person behind the token (the owner of an integration's bot).
    QCoro::Task<std::optional<QString>> fetchOwnerUserId();

    // ---- writes ----
    // The new page's id.
    QCoro::Task<QString> createPage(QString databaseId, QString titleProperty, QString title,
                                    std::optional<QString> ownerProperty, std::optional<QString> ownerUserId);
    QCoro::Task<void> setPageStatus(QString pageId, QString statusProperty, StatusKind statusKind, QString status);
    // Trimmed, non-empty titles as unticked to-dos at the end of the block; nothing is
    // sent when none is left.
    QCoro::Task<void> appendTodos(QString blockId, QStringList titles);
    // A heading_3 and the to-dos after it, at the same level; nothing without a title.
    QCoro::Task<void> appendTodoTree(QString blockId, QString heading, QStringList titles);
    // The new to-do's id, or an empty string when the answer names none.
    QCoro::Task<QString> insertTodoAfter(QString parentId, QString title, bool checked,
                                         std::optional<QString> afterId);
    QCoro::Task<void> setTodoChecked(QString blockId, bool checked);
    QCoro::Task<void> appendBulletsAfter(QString parentId, QList<NotionBulletNode> nodes,
                                         std::optional<QString> afterId);
    QCoro::Task<void> deleteBlock(QString blockId);

    // Block shapes, as sent.
    static QJsonArray richText(const QString& text);
    static QJsonObject todoBlock(const QString& title, bool checked = false);
    static QJsonObject headingBlock(const QString& text);
    // The node with its subtree down to `levels` nesting levels.
    static QJsonObject bulletBlock(const NotionBulletNode& node, int levels = maxNestingPerRequest);

private:
    HttpClient& http();
    // Appends blocks under `parentId` in requests of at most 100, chained with "after"
    // when `afterId` is given; returns the ids of the blocks created, in order.
    QCoro::Task<QStringList> appendChildren(QString parentId, QList<QJsonObject> blocks,
                                            std::optional<QString> afterId);

    QString m_token;
    QUrl m_apiBase;
    UnauthorizedHandler m_onUnauthorized;
    std::unique_ptr<HttpClient> m_http;
};

} // namespace velled
