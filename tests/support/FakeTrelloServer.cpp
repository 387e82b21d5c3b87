/*
 * Serves canned Trello answers over loopback HTTP from lists that a test fills and inspects
 * directly. A request is decoded into a plain record, logged, and turned into a status and body by
 * one routing function; the reply is then written at once or from a timer. Routing reads and
 * changes the same public lists that tests seed, so a card posted by a client shows up in later
 * answers and in the test's own view. Injected failures are looked at before credentials, and
 * credentials before any route.
 */
#include "support/FakeTrelloServer.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace velled::test {

namespace {

// Splits first and decodes afterwards, so an encoded '&' or '=' inside a value can't break a pair
// apart: "name=a%3Db&x" gives ("name", "a=b") and ("x", ""). Order and duplicates are kept, and
// empty pieces are dropped.
QList<QPair<QString, QString>> decodePairs(const QByteArray& encoded)
{
    QList<QPair<QString, QString>> out;
    for (const QByteArray& piece : encoded.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype equals = piece.indexOf('=');
        const QByteArray name = piece.left(equals < 0 ? piece.size() : equals);
        const QByteArray value = equals < 0 ? QByteArray() : piece.mid(equals + 1);
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    default: return QStringLiteral("OTHER");
    }
}

// Anything that is not an array is written as an object, so a bare string or number would come out
// as "{}".
QByteArray json(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

// The form wins over the query, and the first of several equal names wins within each. A missing
// parameter gives an empty string, which callers can't tell from one sent empty.
QString FakeTrelloServer::Request::param(const QString& name) const
{
    for (const auto& [n, v] : form) {
        if (n == name)
            return v;
    }
    for (const auto& [n, v] : query) {
        if (n == name)
            return v;
    }
    return {};
}

// No port is passed to listen(), so the system picks a free one and servers in parallel tests
// don't collide. The start time is the zero point for the moments in `answered`.
FakeTrelloServer::FakeTrelloServer()
{
    m_port = listen(QHostAddress::LocalHost);
    m_startMs = QDateTime::currentMSecsSinceEpoch();
}

// The path ends in "/1", the prefix that handleRequest() strips again before routing.
TrelloEndpoint FakeTrelloServer::endpoint() const
{
    return TrelloEndpoint{QUrl(QStringLiteral("http://127.0.0.1:%1/1").arg(m_port)), key};
}

// The reference points into `cards`. Use it before the list grows again, through another addCard()
// or a client's POST to /cards, because growth can move the elements.
FakeTrelloServer::Card& FakeTrelloServer::addCard(const QString& id, const QString& shortLink, const QString& boardId,
                                                  const QString& listId, const QString& name, QStringList members)
{
    Card c;
    c.id = id;
    c.shortLink = shortLink;
    c.boardId = boardId;
    c.idList = listId;
    c.name = name;
    c.idMembers = std::move(members);
    cards.append(c);
    return cards.last();
}

FakeTrelloServer::Card* FakeTrelloServer::card(const QString& idOrShortLink)
{
    for (Card& c : cards) {
        if (c.id == idOrShortLink || c.shortLink == idOrShortLink)
            return &c;
    }
    return nullptr;
}

// Entries are kept in the order they were added and handle() takes the first that matches, so a
// second entry for the same prefix has no effect until clearFailures().
void FakeTrelloServer::failWith(const QString& methodAndPathPrefix, int status, QByteArray body)
{
    m_failures.append({methodAndPathPrefix, Answer{status, std::move(body)}});
}

QStringList FakeTrelloServer::requestLines() const
{
    QStringList out;
    for (const Request& r : requests)
        out << r.method + u' ' + r.path;
    return out;
}

// The base class requires this override, but calls it only for requests that handleRequest()
// declines, and that one returns true for each request.
void FakeTrelloServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

bool FakeTrelloServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // A response goes out in more than one write; without this the second waits for the
    // client's delayed acknowledgement, 40 ms a request that no real server adds.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Request r;
    r.method = methodName(request.method());
    r.path = request.url().path();
    // Drops two characters, not three, to keep the leading slash: "/1/cards/x" becomes "/cards/x".
    if (r.path.startsWith(QStringLiteral("/1/")))
        r.path = r.path.mid(2);
    // The query is taken still encoded because decodePairs() must see the raw separators.
    r.query = decodePairs(request.url().query(QUrl::FullyEncoded).toUtf8());
    if (r.method != u"GET")
        r.form = decodePairs(request.body());
    r.authorization = request.value("Authorization");
    // Recorded before handling, so requests that end in 401, 404 or an injected failure are in the
    // log too.
    requests.append(r);

    // The answer is worked out now, even when it is sent late: a delayed request has already
    // changed the lists while its client still waits.
    const Answer answer = handle(r);
    const QString line = r.method + u' ' + r.path;
    int wait = 0;
    for (auto it = m_delays.constBegin(); it != m_delays.constEnd(); ++it) {
        if (line.startsWith(it.key()))
            wait = it.value();
    }
    // The responder can be moved but not copied, while the lambda below is copied and may outlive
    // this call; the shared pointer covers both.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    const auto send = [this, responder, answer, line] {
        // Noted at sending time, so with delays the order here can differ from that of `requests`.
        answered.append({line, QDateTime::currentMSecsSinceEpoch() - m_startMs});
        responder->write(answer.body, QByteArrayLiteral("application/json"),
                         static_cast<QHttpServerResponder::StatusCode>(answer.status));
    };
    // With `this` as the timer's context, a pending answer is dropped if the server is destroyed
    // first.
    if (wait > 0)
        QTimer::singleShot(wait, this, send);
    else
        send();
    return true;
}

// Leaves out the description, which handle() returns only when a single card is fetched.
QJsonObject FakeTrelloServer::cardJson(const Card& c) const
{
    return QJsonObject{{"id", c.id},
                       {"shortLink", c.shortLink},
                       {"name", c.name},
                       {"url", QStringLiteral("https://trello.com/c/") + c.shortLink},
                       {"idList", c.idList},
                       {"idMembers", QJsonArray::fromStringList(c.idMembers)},
                       {"closed", false}};
}

// Item positions are made up from their order, 1, 2, 3 and so on, rather than stored, so they
// close up after a deletion.
QJsonObject FakeTrelloServer::checklistJson(const Checklist& list) const
{
    QJsonArray items;
    double pos = 1;
    for (const CheckItem& item : list.items) {
        items.append(QJsonObject{{"id", item.id},
                                 {"name", item.name},
                                 {"state", item.state},
                                 {"pos", pos++},
                                 {"idChecklist", list.id}});
    }
    return QJsonObject{{"id", list.id}, {"name", list.name}, {"idCard", list.cardId}, {"pos", 1}, {"checkItems", items}};
}

// Failure prefixes are compared with the whole "METHOD path" line, so "GET /cards" also catches
// "GET /cards/card1/checklists". They apply even to requests without valid credentials.
FakeTrelloServer::Answer FakeTrelloServer::handle(const Request& r)
{
    const QString line = r.method + u' ' + r.path;
    for (const auto& [prefix, answer] : std::as_const(m_failures)) {
        if (line.startsWith(prefix))
            return answer;
    }
    bool authorised = false;
    for (const QString& t : std::as_const(validTokens)) {
        // The header is compared as one exact string: key first, then token, with one comma and
        // one space between. The same fields in another order or spacing give 401.
        if (r.authorization == "OAuth oauth_consumer_key=\"" + key.toUtf8() + "\", oauth_token=\"" + t.toUtf8() + "\"")
            authorised = true;
    }
    if (!authorised)
        return {401, "invalid token"};

    static const QRegularExpression boardPath(QStringLiteral("^/boards/([^/]+)/(lists|cards)$"));
    // Group 1 is the card, group 2 the rest of the path and group 3 the item:
    // "/cards/abc/checkItem/ci4" gives "abc", "/checkItem/ci4" and "ci4".
    static const QRegularExpression cardPath(QStringLiteral("^/cards/([^/]+)(/idList|/checklists|/checkItem/([^/]+))?$"));
    static const QRegularExpression checklistPath(QStringLiteral("^/checklists/([^/]+)/checkItems(/([^/]+))?$"));
    const Answer notFound{404, "The requested resource was not found."};

    if (r.method == u"GET" && r.path == u"/members/me")
        return {200, json(QJsonObject{{"id", memberId}, {"username", username}, {"fullName", "Ann Example"}})};
    if (r.method == u"GET" && r.path == u"/members/me/boards") {
        QJsonArray out;
        for (auto it = boards.constBegin(); it != boards.constEnd(); ++it)
            out.append(QJsonObject{{"id", it.key()}, {"name", it.value()}, {"url", "https://trello.com/b/" + it.key()}, {"closed", false}});
        return {200, json(out)};
    }
    if (r.method == u"POST" && r.path == u"/cards") {
        Card c;
        // One counter numbers everything created by clients, so on a fresh server the first card
        // is "card1" with short link "sl2", and a checklist made next is "cl3".
        c.id = QStringLiteral("card%1").arg(m_nextId++);
        c.shortLink = QStringLiteral("sl%1").arg(m_nextId++);
        c.idList = r.param(QStringLiteral("idList"));
        c.name = r.param(QStringLiteral("name"));
        const QString members = r.param(QStringLiteral("idMembers"));
        // Splitting an empty string would give a list with one empty member, hence the check.
        if (!members.isEmpty())
            c.idMembers = members.split(u',');
        // The client names only a list, so the board is looked up from it; without a board, the
        // card would be missing from the board's card listing.
        for (const List& l : std::as_const(lists)) {
            if (l.id == c.idList)
                c.boardId = l.boardId;
        }
        cards.append(c);
        return {200, json(cardJson(c))};
    }
    if (const auto m = boardPath.match(r.path); m.hasMatch() && r.method == u"GET") {
        const QString board = m.captured(1);
        if (!boards.contains(board))
            return notFound;
        QJsonArray out;
        if (m.captured(2) == u"lists") {
            for (const List& l : std::as_const(lists)) {
                if (l.boardId == board)
                    out.append(QJsonObject{{"id", l.id}, {"name", l.name}, {"closed", false}, {"pos", l.pos}});
            }
        } else {
            for (const Card& c : std::as_const(cards)) {
                if (c.boardId == board)
                    out.append(cardJson(c));
            }
        }
        return {200, json(out)};
    }
    if (const auto m = cardPath.match(r.path); m.hasMatch()) {
        // The path may hold the id or the short link, so the branches below compare with c->id,
        // not the captured text. The pointer stays valid because none of them adds or removes
        // cards.
        Card* c = card(m.captured(1));
        if (!c)
            return notFound;
        const QString rest = m.captured(2);
        if (rest.isEmpty() && r.method == u"GET")
            return {200, json(QJsonObject{{"id", c->id}, {"desc", c->desc}})};
        if (rest.isEmpty() && r.method == u"PUT") {
            // Only form fields count as changes here; parameters in the query alone still give
            // 400. Fields other than the two below are accepted and ignored.
            if (r.form.isEmpty())
                return {400, "nothing to change"};
            for (const auto& [name, value] : r.form) {
                if (name == u"desc")
                    c->desc = value;
                else if (name == u"dueComplete")
                    c->dueComplete = value == u"true";
            }
            return {200, json(cardJson(*c))};
        }
        if (rest == u"/idList" && r.method == u"PUT") {
            c->idList = r.param(QStringLiteral("value"));
            return {200, json(cardJson(*c))};
        }
        if (rest == u"/checklists" && r.method == u"GET") {
            QJsonArray out;
            for (const Checklist& l : std::as_const(checklists)) {
                if (l.cardId == c->id)
                    out.append(checklistJson(l));
            }
            return {200, json(out)};
        }
        if (rest == u"/checklists" && r.method == u"POST") {
            Checklist l{QStringLiteral("cl%1").arg(m_nextId++), r.param(QStringLiteral("name")), c->id, {}};
            checklists.append(l);
            return {200, json(checklistJson(l))};
        }
        if (rest.startsWith(QStringLiteral("/checkItem/")) && r.method == u"PUT") {
            for (Checklist& l : checklists) {
                for (CheckItem& item : l.items) {
                    // The item must also belong to the card in the path; reached through another
                    // card it gives 404.
                    if (item.id == m.captured(3) && l.cardId == c->id) {
                        item.state = r.param(QStringLiteral("state"));
                        return {200, "{}"};
                    }
                }
            }
            return notFound;
        }
    }
    if (const auto m = checklistPath.match(r.path); m.hasMatch()) {
        for (Checklist& l : checklists) {
            if (l.id != m.captured(1))
                continue;
            if (r.method == u"POST" && m.captured(2).isEmpty()) {
                // The state is not given, so it starts as the struct's default, "incomplete".
                CheckItem item{QStringLiteral("ci%1").arg(m_nextId++), r.param(QStringLiteral("name"))};
                l.items.append(item);
                // The size after appending equals the position checklistJson() will report for
                // this item: the third item gets 3 in both.
                return {200, json(QJsonObject{{"id", item.id}, {"name", item.name}, {"state", item.state},
                                              {"pos", double(l.items.size())}, {"idChecklist", l.id}})};
            }
            if (r.method == u"DELETE") {
                for (qsizetype i = 0; i < l.items.size(); ++i) {
                    if (l.items.at(i).id == m.captured(3)) {
                        l.items.removeAt(i);
                        return {200, "{}"};
                    }
                }
            }
        }
        return notFound;
    }
    return notFound;
}

} // namespace velled::test
