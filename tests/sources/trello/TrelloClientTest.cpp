/*
 * Runs the Trello client against a fake HTTP server and checks both ends: the requests the server
 * recorded, and the values or errors the client gives back. TrelloWorld::run yields the result of
 * a call meant to succeed, and TrelloWorld::failure the TrelloError of one meant to fail. failWith
 * plants an answer for one method and path, which may also be a success status with an odd body.
 * The last test follows a 401 into the token store and runs pending events before it looks at the
 * outcome.
 */
#include "sources/trello/TrelloClient.h"

#include "sources/trello/TrelloTestSupport.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using Params = QList<QPair<QString, QString>>;

namespace {

TEST(TrelloClient, CredentialsTravelInTheHeaderAndWriteParametersInTheBody)
{
    TrelloWorld w;
    // The card has the id c1 and the short link C1; the calls and paths below use the short link.
    w.server.addCard(QStringLiteral("c1"), QStringLiteral("C1"), QStringLiteral("b1"), QStringLiteral("todo"),
                     QStringLiteral("Ship"));
    const TrelloClient client = w.client();

    TrelloWorld::run(client.moveCard(QStringLiteral("C1"), QStringLiteral("doing")));
    TrelloWorld::run(client.createCard(QStringLiteral("todo"), QStringLiteral("A & B + C")));
    TrelloWorld::run(client.createCard(QStringLiteral("todo"), QStringLiteral("Mine"), {QStringLiteral("m1"), QStringLiteral("m2")}));
    const auto lists = TrelloWorld::run(client.lists(QStringLiteral("b1")));

    const QList<FakeTrelloServer::Request>& r = w.server.requests;
    // An assertion that stops the test, since the requests are then indexed in the order of the
    // four calls above.
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].method + u' ' + r[0].path, QStringLiteral("PUT /cards/C1/idList"));
    EXPECT_EQ(r[0].form, (Params{{"value", "doing"}}));
    EXPECT_TRUE(r[0].query.isEmpty());
    // Both signs have a meaning in form encoding: an unescaped "&" would end the name early and an
    // unescaped "+" would arrive as a space. Without members, idMembers is not sent at all.
    EXPECT_EQ(r[1].form, (Params{{"idList", "todo"}, {"name", "A & B + C"}}));
    EXPECT_EQ(r[2].form, (Params{{"idList", "todo"}, {"name", "Mine"}, {"idMembers", "m1,m2"}}));
    EXPECT_EQ(r[3].query, (Params{{"filter", "open"}, {"fields", "id,name,closed,pos"}}));
    for (const auto& request : r) {
        EXPECT_EQ(request.authorization, QByteArray("OAuth oauth_consumer_key=\"") + FakeTrelloServer::key.toUtf8()
                                             + "\", oauth_token=\"" + FakeTrelloServer::token.toUtf8() + "\"");
        // The credentials belong in the header, so neither may turn up as part of an address.
        for (const auto& [name, value] : request.query)
            EXPECT_TRUE(name != u"key" && name != u"token");
    }
    EXPECT_EQ(w.server.card(QStringLiteral("C1"))->idList, QStringLiteral("doing"));
    ASSERT_EQ(lists.size(), 3);
    EXPECT_EQ(lists.first(), (TrelloClient::ListSummary{"todo", "To do", false, 1}));
}

TEST(TrelloClient, DescriptionAppendFollowsTheQuoteRules)
{
    // "Spec" with heading H and note "one\ntwo" becomes the old text, a blank line, "## H", a
    // blank line, then each note line behind "> ". The note is split at line feeds alone, so an
    // empty line still gets its mark, a final line feed adds one more quoted line, and a carriage
    // return stays at the end of its line. The blank line is added even where the old text already
    // ends in a line feed.
    const struct {
        const char* name;
        QString old;
        QString heading;
        QString note;
        QString expected;
    } cases[] = {
        {"first text of the card", "", "", "N", "> N"},
        {"after the old text", "Spec", "H", "one\ntwo", "Spec\n\n## H\n\n> one\n> two"},
        {"an empty middle line", "", "", "a\n\nb", "> a\n> \n> b"},
        {"a final line feed", "", "", "a\n", "> a\n> "},
        {"an empty note", "", "", "", "> "},
        {"old text is not trimmed", "Spec\n", "", "n", "Spec\n\n\n> n"},
        {"CRLF is not a line feed pair", "", "", "a\r\nb", "> a\r\n> b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrelloClient::appendedDescription(c.old, c.heading, c.note), c.expected) << c.name;

    // Through the server: read, then write; a long description goes in the body.
    TrelloWorld w;
    auto& card = w.server.addCard(QStringLiteral("c2"), QStringLiteral("C2"), QStringLiteral("b1"),
                                  QStringLiteral("todo"), QStringLiteral("Write"));
    card.desc = QString(20000, u'x');
    TrelloWorld::run(w.client().appendToDescription(QStringLiteral("C2"), QStringLiteral("H"), QStringLiteral("n")));
    EXPECT_EQ(w.server.requestLines(), (QStringList{"GET /cards/C2", "PUT /cards/C2"}));
    // The read asks for the description alone, as nothing else of the card is needed to append to
    // it.
    EXPECT_EQ(w.server.requests.first().query, (Params{{"fields", "desc"}}));
    EXPECT_EQ(w.server.card(QStringLiteral("C2"))->desc, QString(20000, u'x') + QStringLiteral("\n\n## H\n\n> n"));

    // A failed read writes nothing.
    w.server.failWith(QStringLiteral("GET /cards/C2"), 500, "down");
    EXPECT_EQ(TrelloWorld::failure(w.client().appendToDescription(QStringLiteral("C2"), {}, QStringLiteral("n"))).status(), 500);
    // The request before this was the PUT of the successful append, so a GET in last place proves
    // that the read was sent and no write followed.
    EXPECT_EQ(w.server.requestLines().last(), QStringLiteral("GET /cards/C2"));
}

TEST(TrelloClient, ErrorsSayWhatHappenedWithoutCredentials)
{
    TrelloWorld w;
    const TrelloClient client = w.client();
    // The error text is the status and the server's body. A body that is not UTF-8 is replaced by
    // a fixed text, and the token is cut out if the server repeats it.
    const struct {
        const char* name;
        QByteArray body;
        QString description;
    } cases[] = {
        {"a body", "board not found", "Trello API 404: board not found"},
        {"an empty body", "", "Trello API 404: "},
        {"not UTF-8", "\xff\xfe", "Trello API 404: <no body>"},
        {"the token echoed", "bad token " + FakeTrelloServer::token.toUtf8(), "Trello API 404: bad token <redacted>"},
    };
    for (const auto& c : cases) {
        // The rows share one method and path, so the answer planted by the previous row is taken
        // away first.
        w.server.clearFailures();
        w.server.failWith(QStringLiteral("GET /boards/b1/lists"), 404, c.body);
        const TrelloError e = TrelloWorld::failure(client.lists(QStringLiteral("b1")));
        EXPECT_EQ(e.kind(), TrelloError::Kind::http) << c.name;
        EXPECT_EQ(e.description(), c.description) << c.name;
    }

    w.server.failWith(QStringLiteral("GET /members/me"), 200, "not json");
    // A move succeeds on a 204, which carries no body, so its answer must not be decoded as JSON.
    w.server.failWith(QStringLiteral("PUT /cards/C9/idList"), 204);
    EXPECT_EQ(TrelloWorld::failure(client.me()).kind(), TrelloError::Kind::decode);
    EXPECT_TRUE(awaitTask(client.moveCard(QStringLiteral("C9"), QStringLiteral("done"))).has_value());

    // One list element without "pos" fails the whole answer; a card without members decodes.
    w.server.failWith(QStringLiteral("GET /boards/b2/lists"), 200,
                      R"([{"id":"l1","name":"A","closed":false,"pos":1},{"id":"l2","name":"B","closed":false}])");
    w.server.failWith(QStringLiteral("GET /boards/b2/cards"), 200,
                      R"([{"id":"c","shortLink":"s","name":"n","url":"u","idList":"l1","closed":false}])");
    EXPECT_EQ(TrelloWorld::failure(client.lists(QStringLiteral("b2"))).kind(), TrelloError::Kind::decode);
    // A missing member list stays nullopt, which can be told apart from a card with an empty list.
    EXPECT_EQ(TrelloWorld::run(client.cards(QStringLiteral("b2"))).first().idMembers, std::nullopt);

    // Ids that are not Trello ids never reach the server.
    const qsizetype before = w.server.requests.size();
    // Ids become part of the request path: "../members/me" or "a/b" would address something else,
    // and "c%2F1" hides a slash in encoded form. The unchanged request count below shows that the
    // check comes before sending.
    for (const char* bad : {"../members/me", "a/b", "", "c%2F1", "card 1"}) {
        EXPECT_EQ(TrelloWorld::failure(client.moveCard(QString::fromLatin1(bad), QStringLiteral("done"))).kind(),
                  TrelloError::Kind::invalidId)
            << bad;
    }
    EXPECT_EQ(w.server.requests.size(), before);

    // No server at all: a network error that names no address.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    TrelloEndpoint nowhere{QUrl(QStringLiteral("http://127.0.0.1:%1/1").arg(port)), FakeTrelloServer::key};
    const TrelloError offline = TrelloWorld::failure(TrelloClient(FakeTrelloServer::token, nowhere, nullptr).boards());
    EXPECT_EQ(offline.kind(), TrelloError::Kind::network);
    EXPECT_FALSE(offline.description().contains(QStringLiteral("127.0.0.1")));
}

TEST(TrelloClient, A401ClearsOnlyTheTokenItWasSentWith)
{
    TrelloWorld w;
    LogCapture logs;
    // With no valid token left, the server answers 401 to the client's requests.
    w.server.validTokens = {};
    const TrelloClient client = w.client();
    TrelloWorld::failure(client.boards());
    // The second 401 is for the same token and must stay silent: a single message is expected
    // below.
    TrelloWorld::failure(client.boards());
    // Lets queued work run before the token store and the notice are checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.tokens.isConnected());
    EXPECT_EQ(w.notice(), TrelloTokenStore::connectionLost);
    EXPECT_EQ(logs.messages(QStringLiteral("trello")),
              QStringList{QStringLiteral("401 received — token cleared, banner posted")});

    // A late 401 for an older token leaves the new connection alone.
    w.tokens.setToken(QStringLiteral("newer"));
    // The client still sends the token it was made with, which no longer matches the stored one,
    // so this 401 must not clear "newer".
    TrelloWorld::failure(client.boards());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.tokens.token(), QStringLiteral("newer"));
}

} // namespace
