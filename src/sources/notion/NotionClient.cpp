/*
 * Turns Notion operations into HTTP requests, awaits the answers and decodes them, reporting
 * failures as NotionError. An operation builds its request with makeRequest, adds a body or query,
 * and hands it to send, which applies the overall time limit, the status check and the 401
 * callback. Ids that go into a path pass through idSegment first, so a bad one stops the call
 * before a request leaves. Longer reads follow cursors up to a page limit, and block writes are
 * split into batches, each placed after the one before. Nothing is retried or rolled back: when a
 * write of several requests fails, what the earlier ones created stays.
 */
#include "sources/notion/NotionClient.h"

#include "core/SourceError.h"
#include "files/FileIO.h"
#include "sources/notion/NotionId.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>


namespace velled {

// ---- NotionError ----

NotionError::NotionError(Kind kind, int status, QString text, int networkCode)
    : m_kind(kind)
    , m_status(status)
    , m_text(std::move(text))
    , m_networkCode(networkCode)
    , m_what(description().toUtf8())
{
}

// The status is 0 for kinds other than http, and the network code is 0 for kinds other than
// network, so look at the kind before using either.
NotionError NotionError::http(int statusCode, QString body) { return {Kind::http, statusCode, std::move(body), 0}; }
NotionError NotionError::decode(QString reason) { return {Kind::decode, 0, std::move(reason), 0}; }
NotionError NotionError::network(int networkErrorCode, QString reason)
{
    return {Kind::network, 0, std::move(reason), networkErrorCode};
}
NotionError NotionError::invalidId() { return {Kind::invalidId, 0, {}, 0}; }

QString NotionError::description() const
{
    switch (m_kind) {
    // The text is the server's answer as send left it, with the token already replaced.
    case Kind::http: return QStringLiteral("Notion API ") + QString::number(m_status) + QStringLiteral(": ") + m_text;
    case Kind::decode: return QStringLiteral("Decode error: ") + m_text;
    case Kind::network: return QStringLiteral("Network error: ") + m_text;
    case Kind::invalidId: return QStringLiteral("Not a Notion id — nothing was sent");
    }
    return {};
}

bool NotionError::isOffline() const
{
    // The network code means something only for the network kind. Which codes count as offline is
    // left to TransportError, so that rule is kept in one place.
    return m_kind == Kind::network && TransportError(m_networkCode, m_text).isOffline();
}

// The bytes are made in the constructor, so nothing is allocated here and the pointer stays valid
// as long as the error does.
const char* NotionError::what() const noexcept { return m_what.constData(); }

// ---- core ----

namespace {

// Qt's own error strings name the URL; ours do not.
QString transportText(QNetworkReply::NetworkError code, bool timedOut)
{
    // The flag goes before the code, so a request that ran out of time reads as a timeout whatever
    // code came with it.
    if (timedOut)
        return QStringLiteral("The request timed out.");
    switch (code) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("Could not connect to the server.");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("The network connection was lost.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case QNetworkReply::TimeoutError:
    // Qt also reports a transfer that was aborted for taking too long as cancelled, so both codes
    // share one text.
    case QNetworkReply::OperationCanceledError: return QStringLiteral("The request timed out.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("A secure connection to the server could not be made.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("The Internet connection appears to be offline.");
    // The number is kept so that a code without its own text can still be looked up in Qt's enum.
    default: return QStringLiteral("The request failed (code %1).").arg(int(code));
    }
}

QJsonObject textItem(const QString& content)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                       {QStringLiteral("text"), QJsonObject{{QStringLiteral("content"), content}}}};
}

// Serves database searches too: the value is the kind of object wanted, "page" or "database".
QJsonObject pageFilter(const QString& value)
{
    return QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("property"), QStringLiteral("object")}};
}

// Newest edits come first, so when a page limit cuts a listing short, what is lost is what was
// edited longest ago.
QJsonObject lastEditedSort()
{
    return QJsonObject{{QStringLiteral("direction"), QStringLiteral("descending")},
                       {QStringLiteral("timestamp"), QStringLiteral("last_edited_time")}};
}

// Unwraps a decoder's result or throws its error text as a decode error, so callers can use the
// value at once.
template <typename T>
T decoded(notionjson::Decoded<T>&& result)
{
    if (!result)
        throw NotionError::decode(result.error());
    return std::move(*result);
}

// The key has to match the property's type in the database: Notion treats select and status as
// different types, both in a query filter and in a page update.
QString statusKey(NotionTodoSources::StatusKind kind)
{
    return kind == NotionTodoSources::StatusKind::select ? QStringLiteral("select") : QStringLiteral("status");
}

// Drops titles that are blank once trimmed. The result may be empty, and the callers test for that
// before they send.
QStringList cleanTitles(const QStringList& titles)
{
    QStringList kept;
    for (const QString& title : titles) {
        const QString trimmed = title.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept;
}

// Whether the node's subtree fits one request under a block: no deeper than `levels`
// below it and no list of children longer than the limit.
bool fitsInOneRequest(const NotionBulletNode& node, int levels)
{
    if (node.children.isEmpty())
        return true;
    // Each step down uses up one level, and a leaf fits even at 0. With levels 1, a node whose
    // children are leaves fits; if one of them has a child of its own, that one is checked with
    // levels 0 and the whole node fails.
    if (levels <= 0 || node.children.size() > NotionClient::maxChildrenPerRequest)
        return false;
    return std::all_of(node.children.begin(), node.children.end(),
                       [levels](const NotionBulletNode& child) { return fitsInOneRequest(child, levels - 1); });
}

} // namespace

QUrl NotionClient::defaultApiBase() { return QUrl(QStringLiteral("https://api.notion.com/v1")); }

NotionClient::NotionClient(QString token, QUrl apiBase, UnauthorizedHandler onUnauthorized)
    : m_token(std::move(token))
    , m_apiBase(std::move(apiBase))
    , m_onUnauthorized(std::move(onUnauthorized))
{
}

NotionClient::~NotionClient() = default;

HttpClient& NotionClient::http()
{
    // Made at the first request and reused for the later ones, so a client that sends nothing
    // never creates one.
    if (!m_http)
        m_http = makeHttpClient();
    return *m_http;
}

QString NotionClient::idSegment(const QString& id)
{
    // The id becomes part of a path, where a slash or dots could lead to another endpoint. What is
    // not a Notion id is therefore refused, not just escaped.
    if (!isNotionId(id))
        throw NotionError::invalidId();
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

NotionClient::Request NotionClient::makeRequest(const QString& path, const QByteArray& method) const
{
    QUrl url = m_apiBase;
    QString basePath = url.path(QUrl::FullyEncoded);
    // The paths passed in begin with a slash. A base path of "/v1/" is cut to "/v1", so "/search"
    // gives "/v1/search" and not a double slash.
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    // Both parts are percent-encoded already; strict mode takes them as they are, without encoding
    // the percent signs again.
    url.setPath(basePath + path, QUrl::StrictMode);

    Request request;
    request.url = url;
    request.headers = {
        {"Authorization", "Bearer " + m_token.toUtf8()},
        {"Notion-Version", apiVersion.toLatin1()},
        {"Content-Type", "application/json"},
    };
    request.stallTimeoutMs = requestIdleTimeoutMs;
    // Following a redirect could carry the token to another host. A 3xx answer comes back as it
    // is, and send turns it into an http error.
    request.redirects = HttpRequest::Redirects::none;
    request.method = method;
    return request;
}

void NotionClient::setJsonBody(Request& request, const QJsonObject& body)
{
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<QByteArray> NotionClient::send(Request request)
{
    // Copies kept in the coroutine's frame: after the await below, the redaction and the posted
    // callback use these and not the client's members. They also name the token this request was
    // really sent with.
    const QString usedToken = m_token;
    const UnauthorizedHandler onUnauthorized = m_onUnauthorized;
    // The idle limit is the request's stall timeout; this one bounds the whole answer.
    request.totalTimeoutMs = requestTotalTimeoutMs;
    auto sent = http().send(std::move(request));
    const HttpReply reply = co_await std::move(sent);
    const QByteArray& body = reply.body;
    if (!reply.status) {
        // Without a status there was no HTTP answer. If no network error was given either, it is
        // reported as a protocol failure, so a network error never carries the code for "no
        // error".
        const auto code = reply.networkError == QNetworkReply::NoError ? QNetworkReply::ProtocolFailure
                                                                      : QNetworkReply::NetworkError(reply.networkError);
        throw NotionError::network(int(code), transportText(code, reply.timedOut));
    }
    const int status = *reply.status;
    // Redirects are not followed, so a 3xx status counts as a failure like 4xx and 5xx.
    if (status < 200 || status > 299) {
        const std::optional<QString> text = files::decodeUtf8(body);
        if (status == 401 && onUnauthorized) {
            // After the caller has seen the error, on a later turn of the event loop.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [onUnauthorized, usedToken] { onUnauthorized(usedToken); },
                Qt::QueuedConnection);
        }
        // The placeholder is for a body that does not decode as UTF-8. An empty token is kept out
        // of the replacement below, because an empty search string matches between all characters.
        QString shown = text.value_or(QStringLiteral("<no body>"));
        // Never show the token, whatever the server echoes.
        if (!usedToken.isEmpty())
            shown.replace(usedToken, QStringLiteral("<redacted>"));
        throw NotionError::http(status, shown);
    }
    co_return body;
}

// For writes whose answer is not needed. A bad status still throws, but the body is not decoded,
// so an unexpected answer cannot turn a write that went through into an error.
QCoro::Task<void> NotionClient::sendDiscardingBody(Request request)
{
    auto sent = send(std::move(request));
    co_await std::move(sent);
}

QCoro::Task<NotionList<NotionBlock>> NotionClient::getBlockList(QString path, QList<QPair<QString, QString>> query)
{
    Request request = makeRequest(path, "GET");
    QUrl url = request.url;
    QUrlQuery items;
    // QUrlQuery expects encoded text. Without this, an "&" inside a cursor would begin a new
    // parameter; encoded, "a&b" travels as "a%26b".
    for (const auto& [name, value] : query)
        items.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(items.query(QUrl::FullyEncoded), QUrl::StrictMode);
    request.url = url;
    auto sent = send(std::move(request));
    const QByteArray body = co_await std::move(sent);
    co_return decoded(notionjson::blockList(body));
}

// ---- reads ----

QCoro::Task<QList<NotionPage>> NotionClient::searchPages(QString query, int pageSize)
{
    // Asks once and does not follow the cursor, so the result is at most one page: the matches
    // edited last.
    Request request = makeRequest(QStringLiteral("/search"), "POST");
    setJsonBody(request, QJsonObject{{QStringLiteral("query"), query},
                                     {QStringLiteral("page_size"), pageSize},
                                     {QStringLiteral("filter"), pageFilter(QStringLiteral("page"))},
                                     {QStringLiteral("sort"), lastEditedSort()}});
    auto sent = send(std::move(request));
    const QByteArray body = co_await std::move(sent);
    co_return decoded(notionjson::pageList(body)).results;
}

QCoro::Task<QList<NotionDatabaseSummary>> NotionClient::listDatabases()
{
    QList<NotionDatabaseSummary> all;
    std::optional<QString> cursor;
    // Ten requests of 100 give at most 1,000 databases; those beyond are left out without an
    // error. A request that fails throws, and the databases collected so far are lost with it.
    for (int requests = 1; requests <= 10; ++requests) {
        QJsonObject body{{QStringLiteral("page_size"), 100},
                         {QStringLiteral("filter"), pageFilter(QStringLiteral("database"))},
                         {QStringLiteral("sort"), lastEditedSort()}};
        if (cursor)
            body.insert(QStringLiteral("start_cursor"), *cursor);
        Request request = makeRequest(QStringLiteral("/search"), "POST");
        setJsonBody(request, body);
        auto sent = send(std::move(request));
        const QByteArray answer = co_await std::move(sent);
        auto page = decoded(notionjson::databaseList(answer));
        all.append(page.results);
        // An empty cursor ends the loop like a missing one.
        if (!page.hasMore.value_or(false) || !page.nextCursor || page.nextCursor->isEmpty())
            break;
        cursor = page.nextCursor;
    }
    co_return all;
}

QCoro::Task<NotionDatabaseDetail> NotionClient::getDatabase(QString databaseId)
{
    Request request = makeRequest(QStringLiteral("/databases/") + idSegment(databaseId), "GET");
    auto sent = send(std::move(request));
    const QByteArray body = co_await std::move(sent);
    co_return decoded(notionjson::databaseDetail(body));
}

QCoro::Task<QList<NotionPage>> NotionClient::queryDatabase(QString databaseId, QString statusProperty,
                                                           StatusKind statusKind, QStringList statuses,
                                                           std::optional<QString> ownerProperty,
                                                           std::optional<QString> ownerUserId, int pageSize,
                                                           int maxPages)
{
    const QString path = QStringLiteral("/databases/") + idSegment(databaseId) + QStringLiteral("/query");
    // Holds what is the same in every request; each round copies it and adds only the cursor, as a
    // cursor belongs to the query that produced it. The page size is held within 1 to 100: 250
    // becomes 100, and 0 becomes 1.
    QJsonObject fixed{{QStringLiteral("page_size"), std::clamp(pageSize, 1, 100)}};
    std::optional<QJsonObject> statusCondition;
    // An empty list means no condition on the status, not a query that matches nothing.
    if (!statuses.isEmpty()) {
        QJsonArray any;
        for (const QString& status : statuses) {
            any.append(QJsonObject{{QStringLiteral("property"), statusProperty},
                                   {statusKey(statusKind), QJsonObject{{QStringLiteral("equals"), status}}}});
        }
        statusCondition = QJsonObject{{QStringLiteral("or"), any}};
    }
    std::optional<QJsonObject> ownerCondition;
    if (ownerProperty && ownerUserId && !ownerUserId->isEmpty()) {
        ownerCondition = QJsonObject{{QStringLiteral("property"), *ownerProperty},
                                     {QStringLiteral("people"), QJsonObject{{QStringLiteral("contains"), *ownerUserId}}}};
    }
    // With statuses A and B and an owner, the filter is (A or B) and owner. A single condition
    // goes in without the "and" around it, and with neither the filter is left out, so all rows
    // match.
    if (statusCondition && ownerCondition)
        fixed.insert(QStringLiteral("filter"),
                     QJsonObject{{QStringLiteral("and"), QJsonArray{*statusCondition, *ownerCondition}}});
    else if (statusCondition)
        fixed.insert(QStringLiteral("filter"), *statusCondition);
    else if (ownerCondition)
        fixed.insert(QStringLiteral("filter"), *ownerCondition);

    QList<NotionPage> rows;
    std::optional<QString> cursor;
    // The result is capped at maxPages times the page size: 3 pages of 50 give at most 150 rows,
    // even if Notion has more. With maxPages 0 nothing is sent and the list is empty.
    for (int requests = 1; requests <= maxPages; ++requests) {
        QJsonObject body = fixed;
        if (cursor)
            body.insert(QStringLiteral("start_cursor"), *cursor);
        Request request = makeRequest(path, "POST");
        setJsonBody(request, body);
        auto sent = send(std::move(request));
        const QByteArray answer = co_await std::move(sent);
        auto page = decoded(notionjson::pageList(answer));
        rows.append(std::move(page.results));
        if (!page.hasMore.value_or(false) || !page.nextCursor || page.nextCursor->isEmpty())
            break;
        cursor = page.nextCursor;
    }
    co_return rows;
}

// Reads one level only: children of the returned blocks are not fetched. Blocks come in the order
// Notion lists them, page after page.
QCoro::Task<QList<NotionBlock>> NotionClient::blockChildren(QString blockId, int maxPages)
{
    const QString path = QStringLiteral("/blocks/") + idSegment(blockId) + QStringLiteral("/children");
    QList<NotionBlock> blocks;
    std::optional<QString> cursor;
    for (int requests = 1; requests <= maxPages; ++requests) {
        QList<QPair<QString, QString>> query{{QStringLiteral("page_size"), QStringLiteral("100")}};
        if (cursor)
            query.append({QStringLiteral("start_cursor"), *cursor});
        auto read = getBlockList(path, query);
        auto page = co_await std::move(read);
        blocks.append(std::move(page.results));
        if (!page.hasMore.value_or(false) || !page.nextCursor || page.nextCursor->isEmpty())
            break;
        cursor = page.nextCursor;
    }
    co_return blocks;
}

QCoro::Task<std::optional<QString>> NotionClient::fetchOwnerUserId()
{
    auto sent = send(makeRequest(QStringLiteral("/users/me"), "GET"));
    const QByteArray body = co_await std::move(sent);
    const NotionMe me = decoded(notionjson::me(body));
    // An integration's token answers as a bot, and the person behind it is the bot's owner. A bot
    // owned by a workspace has no such person, so there is no id to give.
    if (me.type == u"bot") {
        if (me.ownerType == u"user")
            co_return me.ownerUserId;
        co_return std::nullopt;
    }
    // Not a bot: the token's user is the person.
    co_return me.id;
}

// ---- writes ----

QJsonArray NotionClient::richText(const QString& text)
{
    QJsonArray items;
    qsizetype start = 0;
    // Runs at least once, so an empty text still gives one item with empty content. If the limit
    // were 4, a text of 10 units would become pieces of 4, 4 and 2; joined, the pieces are the
    // whole text again.
    do {
        // Lengths count UTF-16 units. With a limit of 4 and a pair at units 3 and 4 of a 5-unit
        // text, the pieces are 3 and 2 units long. The test for more than one unit keeps the
        // length above 0, without which the loop would never end.
        qsizetype length = std::min<qsizetype>(maxTextLength, text.size() - start);
        // Never split a surrogate pair.
        if (start + length < text.size() && length > 1 && text.at(start + length - 1).isHighSurrogate())
            --length;
        items.append(textItem(text.mid(start, length)));
        start += length;
    } while (start < text.size());
    return items;
}

QJsonObject NotionClient::todoBlock(const QString& title, bool checked)
{
    return QJsonObject{{QStringLiteral("object"), QStringLiteral("block")},
                       {QStringLiteral("type"), QStringLiteral("to_do")},
                       {QStringLiteral("to_do"), QJsonObject{{QStringLiteral("rich_text"), richText(title)},
                                                             {QStringLiteral("checked"), checked}}}};
}

QJsonObject NotionClient::headingBlock(const QString& text)
{
    return QJsonObject{{QStringLiteral("object"), QStringLiteral("block")},
                       {QStringLiteral("type"), QStringLiteral("heading_3")},
                       {QStringLiteral("heading_3"), QJsonObject{{QStringLiteral("rich_text"), richText(text)}}}};
}

// Writes the node with at most `levels` levels of children below it. Deeper ones are left out
// without notice: with 0 only the node's own text is written, and the caller has to send the
// children itself.
QJsonObject NotionClient::bulletBlock(const NotionBulletNode& node, int levels)
{
    QJsonObject content{{QStringLiteral("rich_text"), richText(node.body)}};
    if (!node.children.isEmpty() && levels > 0) {
        QJsonArray children;
        for (const NotionBulletNode& child : node.children)
            children.append(bulletBlock(child, levels - 1));
        content.insert(QStringLiteral("children"), children);
    }
    return QJsonObject{{QStringLiteral("object"), QStringLiteral("block")},
                       {QStringLiteral("type"), QStringLiteral("bulleted_list_item")},
                       {QStringLiteral("bulleted_list_item"), content}};
}

QCoro::Task<QStringList> NotionClient::appendChildren(QString parentId, QList<QJsonObject> blocks,
                                                      std::optional<QString> afterId)
{
    const QString path = QStringLiteral("/blocks/") + idSegment(parentId) + QStringLiteral("/children");
    QStringList created;
    // An empty id counts as none, which leaves the place to Notion: the end of the parent's
    // children. The id is not checked here, so callers that pass one check it first.
    std::optional<QString> after = afterId && !afterId->isEmpty() ? afterId : std::nullopt;
    // If the limit were 100, 250 blocks would go as 100, 100 and 50. The batches are sent one
    // after another, since each needs an id from the answer before it. When one fails, the ids
    // collected so far are lost with the exception, though their blocks stay in Notion.
    for (qsizetype start = 0; start < blocks.size(); start += maxChildrenPerRequest) {
        QJsonArray batch;
        for (qsizetype i = start; i < std::min<qsizetype>(blocks.size(), start + maxChildrenPerRequest); ++i)
            batch.append(blocks.at(i));
        QJsonObject body{{QStringLiteral("children"), batch}};
        if (after)
            body.insert(QStringLiteral("after"), *after);
        Request request = makeRequest(path, "PATCH");
        setJsonBody(request, body);
        auto sent = send(std::move(request));
        const QByteArray answer = co_await std::move(sent);
        const auto list = decoded(notionjson::blockList(answer));
        for (const NotionBlock& block : list.results)
            created.append(block.id);
        // The next batch follows the last block of this one.
        if (start + maxChildrenPerRequest < blocks.size() && !list.results.isEmpty())
            after = list.results.last().id;
    }
    co_return created;
}

QCoro::Task<QString> NotionClient::createPage(QString databaseId, QString titleProperty, QString title,
                                              std::optional<QString> ownerProperty,
                                              std::optional<QString> ownerUserId)
{
    // The database id goes into the body and not into a path, so it does not pass through
    // idSegment and is checked here.
    if (!isNotionId(databaseId))
        throw NotionError::invalidId();
    QJsonObject properties{{titleProperty, QJsonObject{{QStringLiteral("title"), richText(title)}}}};
    // The owner is written only when both the property and the user are known; otherwise the
    // property is left out and the page is created without one.
    if (ownerProperty && !ownerProperty->isEmpty() && ownerUserId && !ownerUserId->isEmpty()) {
        properties.insert(*ownerProperty,
                          QJsonObject{{QStringLiteral("people"),
                                       QJsonArray{QJsonObject{{QStringLiteral("id"), *ownerUserId}}}}});
    }
    Request request = makeRequest(QStringLiteral("/pages"), "POST");
    setJsonBody(request, QJsonObject{{QStringLiteral("parent"), QJsonObject{{QStringLiteral("database_id"), databaseId}}},
                                     {QStringLiteral("properties"), properties}});
    auto sent = send(std::move(request));
    const QByteArray body = co_await std::move(sent);
    co_return decoded(notionjson::page(body)).id;
}

QCoro::Task<void> NotionClient::setPageStatus(QString pageId, QString statusProperty, StatusKind statusKind,
                                              QString status)
{
    Request request = makeRequest(QStringLiteral("/pages/") + idSegment(pageId), "PATCH");
    // The option is given by its name, under the key for the property's type. Only this property
    // is named, and Notion leaves the others of the page as they are.
    setJsonBody(request,
                QJsonObject{{QStringLiteral("properties"),
                             QJsonObject{{statusProperty, QJsonObject{{statusKey(statusKind),
                                                                       QJsonObject{{QStringLiteral("name"), status}}}}}}}});
    auto sent = sendDiscardingBody(std::move(request));
    co_await std::move(sent);
}

QCoro::Task<void> NotionClient::appendTodos(QString blockId, QStringList titles)
{
    const QStringList kept = cleanTitles(titles);
    // With nothing left to write, no request is made, and the block id is not even checked.
    if (kept.isEmpty())
        co_return;
    QList<QJsonObject> blocks;
    for (const QString& title : kept)
        blocks.append(todoBlock(title));
    auto appended = appendChildren(blockId, std::move(blocks), std::nullopt);
    co_await std::move(appended);
}

QCoro::Task<void> NotionClient::appendTodoTree(QString blockId, QString heading, QStringList titles)
{
    const QStringList kept = cleanTitles(titles);
    // Tested before the heading is added, so a heading is never written without a to-do after it.
    if (kept.isEmpty())
        co_return;
    // The heading and the to-dos become siblings under the block; the to-dos are not nested in the
    // heading.
    QList<QJsonObject> blocks{headingBlock(heading)};
    for (const QString& title : kept)
        blocks.append(todoBlock(title));
    auto appended = appendChildren(blockId, std::move(blocks), std::nullopt);
    co_await std::move(appended);
}

QCoro::Task<QString> NotionClient::insertTodoAfter(QString parentId, QString title, bool checked,
                                                   std::optional<QString> afterId)
{
    // appendChildren puts this id into the body unchecked, so it is checked here, before anything
    // is sent.
    if (afterId && !afterId->isEmpty() && !isNotionId(*afterId))
        throw NotionError::invalidId();
    auto appended = appendChildren(parentId, {todoBlock(title, checked)}, afterId);
    const QStringList created = co_await std::move(appended);
    // An empty string means that the request succeeded but its answer listed no block, so callers
    // must test for it before using the id.
    co_return created.isEmpty() ? QString() : created.first();
}

QCoro::Task<void> NotionClient::setTodoChecked(QString blockId, bool checked)
{
    Request request = makeRequest(QStringLiteral("/blocks/") + idSegment(blockId), "PATCH");
    // Only the tick is sent, so the to-do's text stays as it is.
    setJsonBody(request, QJsonObject{{QStringLiteral("to_do"), QJsonObject{{QStringLiteral("checked"), checked}}}});
    auto sent = sendDiscardingBody(std::move(request));
    co_await std::move(sent);
}

// Writes a forest of bullets in as few levels of requests as the limits allow, calling itself for
// subtrees that do not fit. An empty list sends nothing, which also ends the recursion.
QCoro::Task<void> NotionClient::appendBulletsAfter(QString parentId, QList<NotionBulletNode> nodes,
                                                   std::optional<QString> afterId)
{
    if (nodes.isEmpty())
        co_return;
    if (afterId && !afterId->isEmpty() && !isNotionId(*afterId))
        throw NotionError::invalidId();
    // A node whose subtree is too deep or too wide for one request goes alone; its
    // children follow under the block created for it.
    QList<QJsonObject> blocks;
    // Runs parallel to nodes: entry i tells whether node i was sent with its whole subtree.
    QList<bool> whole;
    for (const NotionBulletNode& node : nodes) {
        const bool fits = fitsInOneRequest(node, maxNestingPerRequest);
        whole.append(fits);
        // Were the nesting limit 2, a chain a, b, c, d would be too deep from a, so a goes with
        // its text only. The nested call then starts at b, whose subtree c, d fits, and sends it
        // whole.
        blocks.append(bulletBlock(node, fits ? maxNestingPerRequest : 0));
    }
    auto appended = appendChildren(parentId, std::move(blocks), afterId);
    const QStringList created = co_await std::move(appended);
    // One block is sent for each node, in order, so the id at i is taken as the block of node i.
    // The second bound guards against an answer that lists fewer blocks than were sent.
    for (qsizetype i = 0; i < nodes.size() && i < created.size(); ++i) {
        if (whole.at(i))
            continue;
        // All siblings are written before any children follow, so their order is settled by then.
        // Each call goes one level down, and awaiting it here keeps the requests in sequence. A
        // node with too many children is handled here too: appendChildren splits them into
        // batches.
        auto nested = appendBulletsAfter(created.at(i), nodes.at(i).children, std::nullopt);
        co_await std::move(nested);
    }
}

QCoro::Task<void> NotionClient::deleteBlock(QString blockId)
{
    // A bad id throws while the path is being built, so no delete request is sent for it.
    auto sent = sendDiscardingBody(makeRequest(QStringLiteral("/blocks/") + idSegment(blockId), "DELETE"));
    co_await std::move(sent);
}

} // namespace velled
