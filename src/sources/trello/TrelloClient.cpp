/*
 * Turns Trello calls into HTTP requests and their answers into records. A method checks the ids it
 * is given, builds path and parameters and awaits send(), which adds the credentials and turns a
 * missing answer or a status outside 200 to 299 into a TrelloError. Where a record is wanted,
 * trellojson parses the body and decoded() throws what it objects to as a decode error. Copies of
 * a client share one State, and with it the HTTP client made by the first request.
 */
#include "sources/trello/TrelloClient.h"

#include "platform/BuildSettings.h"
#include "platform/Http.h"
#include "sources/trello/TrelloId.h"
#include "sources/trello/TrelloJson.h"
#include "sources/trello/TrelloTokenStore.h"

#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

namespace velled {

// ---- errors ----

TrelloError TrelloError::http(int status, QString body)
{
    TrelloError e(Kind::http);
    e.m_status = status;
    e.m_body = std::move(body);
    return e;
}

TrelloError TrelloError::decode(QString reason)
{
    // m_body carries the reason for decode and network errors and the server's text for http ones;
    // description() sets the prefix by kind.
    TrelloError e(Kind::decode);
    e.m_body = std::move(reason);
    return e;
}

TrelloError TrelloError::network(int networkErrorCode, QString reason)
{
    TrelloError e(Kind::network);
    e.m_networkCode = networkErrorCode;
    e.m_body = std::move(reason);
    return e;
}

TrelloError TrelloError::invalidId() { return TrelloError(Kind::invalidId); }

QString TrelloError::description() const
{
    switch (m_kind) {
    case Kind::http:
        // The body goes in last, so a %1 or %2 within the server's text is not taken for a place
        // marker by a later arg().
        return QStringLiteral("Trello API %1: %2").arg(m_status).arg(m_body);
    case Kind::decode:
        return QStringLiteral("Decode error: ") + m_body;
    case Kind::network:
        return QStringLiteral("Network error: ") + m_body;
    case Kind::invalidId:
        // invalidId shares the return below the switch, which also covers a value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("Invalid Trello id");
}

const char* TrelloError::what() const noexcept
{
    // The bytes are kept in the object because the caller gets a bare pointer. It stays good until
    // what() is called again on this error or the error is destroyed.
    m_what = description().toUtf8();
    return m_what.constData();
}

TrelloEndpoint TrelloEndpoint::fromBuild()
{
    return TrelloEndpoint{QUrl(build::trelloApiUrl()), build::trelloApiKey()};
}

namespace {

constexpr int kStallMs = 15000;
constexpr int kRequestMs = 30000;
// An error body is shown to the user in notices and logs: kept short.
constexpr qsizetype kMaxBodyChars = 500;

QString networkReason(QNetworkReply::NetworkError code)
{
    // errorString() names the URL; these texts do not.
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
    // Qt reports a request aborted by its transfer timeout as OperationCanceledError, so both
    // codes share one text.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("the request timed out");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("secure connection failed");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("the network is unavailable");
    default:
        return QStringLiteral("transfer failed (%1)").arg(int(code));
    }
}

QByteArray encodeParams(const TrelloClient::Params& params)
{
    // Serves the query of a GET and the form body of a write alike. Names and values are encoded
    // before joining, so a & within a value cannot start a new parameter: name with "a&b" becomes
    // name=a%26b.
    QByteArray out;
    for (const auto& [name, value] : params) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

// The body's record, or a decode error.
template <typename T>
T decoded(std::expected<T, QString> result)
{
    // The parser's complaint becomes the reason of the thrown error. `result` is this function's
    // own copy, so the record can be moved out of it below.
    if (!result)
        throw TrelloError::decode(result.error());
    return std::move(*result);
}

// Called before send(), so a bad id fails before any request goes out. In a coroutine the
// exception reaches the caller at the await. The list holds pointers because an initializer_list
// would copy the strings.
void requireIds(std::initializer_list<const QString*> ids)
{
    for (const QString* id : ids) {
        if (!isTrelloId(*id))
            throw TrelloError::invalidId();
    }
}

QString segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

} // namespace

// ---- the client ----

struct TrelloClient::State {
    QString token;
    TrelloEndpoint endpoint;
    // The token store is not owned here. The pointer turns null when the store is destroyed, and a
    // 401 is then reported to nobody.
    QPointer<TrelloTokenStore> tokens;
    // Made with the first request.
    std::unique_ptr<HttpClient> http;
};

TrelloClient::TrelloClient(QString token, TrelloEndpoint endpoint, TrelloTokenStore* tokens)
    : m_state(std::make_shared<State>())
{
    m_state->token = std::move(token);
    m_state->endpoint = std::move(endpoint);
    m_state->tokens = tokens;
}

QCoro::Task<QByteArray> TrelloClient::send(QByteArray method, QString path, Params params) const
{
    // The frame keeps the state (and its network manager) alive while the request runs.
    const std::shared_ptr<State> state = m_state;
    // A copy, since the shared endpoint must keep its bare path for the next request.
    QUrl url = state->endpoint.baseUrl;
    // The path is appended to the base's own: "/1" with "/boards" gives "/1/boards". A base ending
    // in a slash would give a double one.
    url.setPath(url.path() + path);
    // Anything but GET sends its parameters as a form body, a GET sends them in the query. A
    // DELETE without parameters therefore has an empty body.
    const bool write = method != "GET";
    if (!write && !params.isEmpty())
        url.setQuery(QString::fromLatin1(encodeParams(params)), QUrl::StrictMode);

    HttpRequest request;
    request.method = method;
    request.url = url;
    request.stallTimeoutMs = kStallMs;
    request.totalTimeoutMs = kRequestMs;
    request.redirects = HttpRequest::Redirects::sameOrSafer;
    // Key and token travel in the header and so stay out of the URL. Encoding them keeps a quote
    // or comma inside a value from ending it early.
    request.headers.append({"Authorization", "OAuth oauth_consumer_key=\"" + QUrl::toPercentEncoding(state->endpoint.applicationKey)
                                                 + "\", oauth_token=\"" + QUrl::toPercentEncoding(state->token) + "\""});
    if (write) {
        request.body = encodeParams(params);
        request.headers.append({"Content-Type", QByteArrayLiteral("application/x-www-form-urlencoded")});
    }
    // Made once and kept in the shared state, so later requests and other copies of this client
    // use the same one.
    if (!state->http)
        state->http = makeHttpClient();
    auto sent = state->http->send(std::move(request));
    const HttpReply reply = co_await std::move(sent);

    // No status means that no HTTP answer came. With a status the status alone decides, since Qt
    // also reports answers such as 404 as network errors.
    if (!reply.status) {
        const auto code = QNetworkReply::NetworkError(reply.networkError);
        throw TrelloError::network(int(code), networkReason(code));
    }
    const int status = *reply.status;
    const QByteArray& bytes = reply.body;
    if (status < 200 || status > 299) {
        // Bytes that are not valid UTF-8 are replaced by a fixed text. An empty body decodes
        // without error and stays empty.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder(bytes);
        if (decoder.hasError())
            text = QStringLiteral("<no body>");
        // Never show the credentials, whatever the server echoes.
        if (!state->token.isEmpty())
            text.replace(state->token, QStringLiteral("<redacted>"));
        // The check for emptiness matters here as for the token: QString::replace() with an empty
        // search text would insert the marker between all the characters.
        if (!state->endpoint.applicationKey.isEmpty())
            text.replace(state->endpoint.applicationKey, QStringLiteral("<redacted>"));
        // Cut only after the replacements: a cut through the middle of a token would leave a piece
        // that no longer matches. A text of 620 characters ends up as 500 and the ellipsis.
        if (text.size() > kMaxBodyChars)
            text = text.left(kMaxBodyChars) + QStringLiteral("…");
        if (status == 401 && state->tokens) {
            QPointer<TrelloTokenStore> tokens = state->tokens;
            const QString used = state->token;
            // Put off to the event loop, so the store's reaction does not run in the middle of
            // this request. The token that was used goes along, as the store may hold another by
            // then. With the store as context, the call is dropped if the store is destroyed
            // first.
            QTimer::singleShot(0, tokens.data(), [tokens, used] {
                if (tokens)
                    tokens->handleUnauthorized(used);
            });
        }
        throw TrelloError::http(status, text);
    }
    co_return bytes;
}

QCoro::Task<QList<TrelloClient::Board>> TrelloClient::boards() const
{
    auto request = send("GET", QStringLiteral("/members/me/boards"),
                        {{QStringLiteral("filter"), QStringLiteral("open")},
                         {QStringLiteral("fields"), QStringLiteral("id,name,url,closed")}});
    const QByteArray body = co_await std::move(request);
    co_return decoded(trellojson::boards(body));
}

QCoro::Task<QList<TrelloClient::ListSummary>> TrelloClient::lists(QString boardId) const
{
    requireIds({&boardId});
    auto request = send("GET", QStringLiteral("/boards/%1/lists").arg(segment(boardId)),
                        {{QStringLiteral("filter"), QStringLiteral("open")},
                         {QStringLiteral("fields"), QStringLiteral("id,name,closed,pos")}});
    const QByteArray body = co_await std::move(request);
    co_return decoded(trellojson::lists(body));
}

QCoro::Task<QList<TrelloClient::Card>> TrelloClient::cards(QString boardId) const
{
    requireIds({&boardId});
    auto request = send("GET", QStringLiteral("/boards/%1/cards").arg(segment(boardId)),
                        {{QStringLiteral("filter"), QStringLiteral("open")},
                         {QStringLiteral("fields"), QStringLiteral("id,shortLink,name,url,idList,idMembers,closed")}});
    const QByteArray body = co_await std::move(request);
    co_return decoded(trellojson::cards(body));
}

QCoro::Task<TrelloClient::MemberSummary> TrelloClient::me() const
{
    auto request = send("GET", QStringLiteral("/members/me"),
                        {{QStringLiteral("fields"), QStringLiteral("id,username,fullName")}});
    const QByteArray body = co_await std::move(request);
    co_return decoded(trellojson::member(body));
}

QCoro::Task<void> TrelloClient::moveCard(QString cardId, QString listId) const
{
    requireIds({&cardId, &listId});
    auto request = send("PUT", QStringLiteral("/cards/%1/idList").arg(segment(cardId)),
                        {{QStringLiteral("value"), listId}});
    // The answer's body is not needed. A refusal still reaches the caller, as send() throws it.
    co_await std::move(request);
}

QCoro::Task<void> TrelloClient::setDueComplete(QString cardId, bool complete) const
{
    requireIds({&cardId});
    // The flag is spelled out as text because parameters are name and value strings.
    auto request = send("PUT", QStringLiteral("/cards/%1").arg(segment(cardId)),
                        {{QStringLiteral("dueComplete"), complete ? QStringLiteral("true") : QStringLiteral("false")}});
    co_await std::move(request);
}

QString TrelloClient::appendedDescription(const QString& old, const QString& heading, const QString& note)
{
    // Old text "Plan", heading "Done" and a note of lines a and b give: Plan, a blank line, ##
    // Done, a blank line, > a, > b. Without a heading the quote follows the old text directly,
    // after one blank line.
    QString block;
    if (!heading.isEmpty())
        block += QStringLiteral("## ") + heading + QStringLiteral("\n\n");
    QStringList lines = note.split(u'\n');
    // Each line gets the mark, blank ones too, so that Markdown keeps the note together as one
    // quote. An empty note still yields a single marked line, because split() returns one empty
    // string.
    for (QString& line : lines)
        line.prepend(QStringLiteral("> "));
    block += lines.join(u'\n');
    // The separating blank line is added only after existing text, so a new description does not
    // begin with one.
    return old.isEmpty() ? block : old + QStringLiteral("\n\n") + block;
}

QCoro::Task<void> TrelloClient::appendToDescription(QString cardId, QString heading, QString note) const
{
    // Trello replaces a description as a whole, so the old text is read first and sent back with
    // the addition. If the read or its decoding fails, the exception leaves before the PUT and the
    // card is unchanged. Heading and note are by-value parameters and so live in the frame until
    // the second request.
    requireIds({&cardId});
    // The second request is made after a suspension: from a copy, not from `this`.
    const TrelloClient self = *this;
    auto read = self.send("GET", QStringLiteral("/cards/%1").arg(segment(cardId)),
                     {{QStringLiteral("fields"), QStringLiteral("desc")}});
    const QByteArray body = co_await std::move(read);
    const QString old = decoded(trellojson::description(body));
    auto write = self.send("PUT", QStringLiteral("/cards/%1").arg(segment(cardId)),
                      {{QStringLiteral("desc"), appendedDescription(old, heading, note)}});
    co_await std::move(write);
}

QCoro::Task<QList<TrelloClient::Checklist>> TrelloClient::checklists(QString cardId) const
{
    requireIds({&cardId});
    auto request = send("GET", QStringLiteral("/cards/%1/checklists").arg(segment(cardId)), {});
    const QByteArray body = co_await std::move(request);
    co_return decoded(trellojson::checklists(body));
}

QCoro::Task<TrelloClient::Checklist> TrelloClient::createChecklist(QString cardId, QString name) const
{
    requireIds({&cardId});
    auto request = send("POST", QStringLiteral("/cards/%1/checklists").arg(segment(cardId)),
                        {{QStringLiteral("name"), name}});
    const QByteArray body = co_await std::move(request);
    // By now the server has accepted the POST: a decode error here means an unreadable answer, not
    // that no checklist was made.
    co_return decoded(trellojson::checklist(body));
}

QCoro::Task<TrelloClient::CheckItem> TrelloClient::addCheckItem(QString checklistId, QString name) const
{
    requireIds({&checklistId});
    auto request = send("POST", QStringLiteral("/checklists/%1/checkItems").arg(segment(checklistId)),
                        {{QStringLiteral("name"), name}});
    const QByteArray body = co_await std::move(request);
    co_return decoded(trellojson::checkItem(body));
}

QCoro::Task<void> TrelloClient::setCheckItemState(QString cardId, QString itemId, bool complete) const
{
    requireIds({&cardId, &itemId});
    // Trello addresses an item's state through its card, while adding and deleting go through the
    // checklist. Hence the card id here and the checklist id in deleteCheckItem().
    auto request = send("PUT", QStringLiteral("/cards/%1/checkItem/%2").arg(segment(cardId), segment(itemId)),
                        {{QStringLiteral("state"), complete ? QStringLiteral("complete") : QStringLiteral("incomplete")}});
    co_await std::move(request);
}

QCoro::Task<void> TrelloClient::deleteCheckItem(QString checklistId, QString itemId) const
{
    requireIds({&checklistId, &itemId});
    auto request =
        send("DELETE", QStringLiteral("/checklists/%1/checkItems/%2").arg(segment(checklistId), segment(itemId)), {});
    co_await std::move(request);
}

QCoro::Task<TrelloClient::Card> TrelloClient::createCard(QString listId, QString name, QStringList memberIds) const
{
    requireIds({&listId});
    // Checked one by one before they are joined, so the first bad member id stops the call with no
    // card made.
    for (const QString& member : memberIds)
        requireIds({&member});
    Params params{{QStringLiteral("idList"), listId}, {QStringLiteral("name"), name}};
    // Members go as one value, m1 and m2 as "m1,m2". Without members the parameter is left out and
    // not sent empty.
    if (!memberIds.isEmpty())
        params.append({QStringLiteral("idMembers"), memberIds.join(u',')});
    auto request = send("POST", QStringLiteral("/cards"), params);
    const QByteArray body = co_await std::move(request);
    co_return decoded(trellojson::card(body));
}

} // namespace velled
