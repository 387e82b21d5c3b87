#include "sources/notion/NotionWorld.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

QJsonObject filterOf(const FakeNotionServer::Recorded& request)
{
    return request.body.value(QStringLiteral("filter")).toObject();
}

// ---- requests and errors ----

TEST(NotionClient, EveryRequestCarriesTheThreeHeadersAndIdsAsOneSegment)
{
    NotionWorld w;
    const QString page = w.server.addPage(QStringLiteral("Plan"));
    const auto client = w.client();
    NotionWorld::run(client->blockChildren(page, 5));
    NotionWorld::run(client->fetchOwnerUserId());

    ASSERT_EQ(w.server.requests().size(), 2);
    for (const auto& request : w.server.requests()) {
        EXPECT_EQ(request.headers.value("authorization"), "Bearer " + w.server.token.toUtf8());
        EXPECT_EQ(request.headers.value("notion-version"), "2022-06-28");
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
    }
    const auto& read = w.server.requests().first();
    EXPECT_EQ(read.path, QStringLiteral("/blocks/") + page + QStringLiteral("/children"));
    EXPECT_EQ(read.query.queryItemValue(QStringLiteral("page_size")), QStringLiteral("100"));
}

TEST(NotionClient, IdsThatAreNotNotionIdsFailBeforeAnythingIsSent)
{
    NotionWorld w;
    const auto client = w.client();
    for (const QString& id : {QStringLiteral("../users/me"), QStringLiteral("abc"), QStringLiteral("%2e%2e"),
                              QStringLiteral("0123456789abcdef0123456789abcdeg")}) {
        const NotionError error = NotionWorld::failure(client->blockChildren(id, 5));
        EXPECT_EQ(error.kind(), NotionError::Kind::invalidId) << id.toStdString();
        EXPECT_EQ(NotionWorld::failure(client->deleteBlock(id)).kind(), NotionError::Kind::invalidId);
        EXPECT_EQ(NotionWorld::failure(client->createPage(id, "Name", "x", {}, {})).kind(),
                  NotionError::Kind::invalidId);
    }
    EXPECT_TRUE(w.server.requests().isEmpty());
}

TEST(NotionClient, ErrorAnswersKeepTheirStatusAndBodyText)
{
    NotionWorld w;
    const QString page = w.server.addPage(QStringLiteral("Plan"));
    const auto client = w.client();
    struct Case {
        int status;
        QByteArray body;
        QString description;
    };
    const QList<Case> cases = {
        {404, "", QStringLiteral("Notion API 404: ")},
        {500, "\xff\xfe", QStringLiteral("Notion API 500: <no body>")},
        {300, "moved", QStringLiteral("Notion API 300: moved")},
        {429, R"({"code":"rate_limited"})", QStringLiteral(R"(Notion API 429: {"code":"rate_limited"})")},
        // A server that echoes the credentials: the token never reaches the text.
        {400, R"({"message":"bad header: {authorization}"})",
         QStringLiteral(R"(Notion API 400: {"message":"bad header: Bearer <redacted>"})")},
    };
    for (const Case& c : cases) {
        w.server.failNext(QStringLiteral("/children"), c.status, c.body);
        const NotionError error = NotionWorld::failure(client->blockChildren(page, 5));
        EXPECT_EQ(error.kind(), NotionError::Kind::http);
        EXPECT_EQ(error.statusCode(), c.status);
        EXPECT_EQ(error.description(), c.description);
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(w.server.token));
    }
    // 299 is a success; a 2xx without a body decodes to nothing but may be discarded.
    w.server.failNext(QStringLiteral("/children"), 299, R"({"results":[]})");
    EXPECT_TRUE(NotionWorld::run(client->blockChildren(page, 5)).isEmpty());
    w.server.failNext(QStringLiteral("/blocks/"), 204, "");
    EXPECT_EQ(NotionWorld::failure(client->blockChildren(page, 5)).kind(), NotionError::Kind::decode);
    const QString todo = w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("a"));
    w.server.failNext(QStringLiteral("/blocks/"), 204, "");
    EXPECT_NO_THROW(NotionWorld::run(client->setTodoChecked(todo, true)));
}

TEST(NotionClient, ATransportFailureIsANetworkErrorThatNamesNoAddress)
{
    NotionWorld w;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    NotionApi offline(w.tokens, w.clock, &w.feedback, QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)));
    const auto client = offline.client();
    const NotionError error = NotionWorld::failure(client->searchPages(QString(), 15));
    EXPECT_EQ(error.kind(), NotionError::Kind::network);
    EXPECT_TRUE(error.isOffline());
    EXPECT_TRUE(error.description().startsWith(QStringLiteral("Network error: ")));
    EXPECT_FALSE(error.description().contains(QStringLiteral("127.0.0.1")));
}

TEST(NotionClient, A401DisconnectsOnceAndOnlyWhileTheUsedTokenIsStored)
{
    NotionWorld w;
    LogCapture logs;
    const QString page = w.server.addPage(QStringLiteral("Plan"));
    w.server.token = QStringLiteral("secret_rotated");
    const auto client = w.client();

    // Two requests answered 401 together: one clear, one notice, one log line.
    auto first = client->blockChildren(page, 5);
    auto second = client->searchPages(QString(), 15);
    EXPECT_EQ(NotionWorld::failure(std::move(first)).statusCode(), 401);
    // The caller sees the error before the connection is cleared.
    EXPECT_TRUE(w.tokens.isConnected());
    EXPECT_EQ(NotionWorld::failure(std::move(second)).statusCode(), 401);
    NotionWorld::settle();
    EXPECT_FALSE(w.tokens.isConnected());
    EXPECT_EQ(w.feedback.lastError(), NotionApi::connectionLost);
    EXPECT_EQ(logs.messages(QStringLiteral("notion")),
              QStringList{QStringLiteral("401 received — token cleared, banner posted")});

    // A late 401 for an older token leaves a new connection alone.
    w.feedback.dismiss();
    w.tokens.setToken(QStringLiteral("secret_new"));
    const auto stale = w.api.client(QStringLiteral("secret_old"));
    EXPECT_EQ(NotionWorld::failure(stale->blockChildren(page, 5)).statusCode(), 401);
    NotionWorld::settle();
    EXPECT_EQ(w.tokens.token(), QStringLiteral("secret_new"));
    EXPECT_FALSE(w.feedback.lastError());
    for (const QString& line : logs.messages())
        EXPECT_FALSE(line.contains(QStringLiteral("secret_"))) << line.toStdString();
}

// ---- reads ----

TEST(NotionClient, QueryBodiesFollowTheStatusesAndTheOwner)
{
    NotionWorld w;
    const QString db = w.server.addDatabase(QStringLiteral("Tasks"));
    const auto client = w.client();
    const auto kind = NotionTodoSources::StatusKind::status;
    const auto statusOr = [](const QStringList& names) {
        QJsonArray any;
        for (const QString& name : names)
            any.append(QJsonObject{{"property", "Status"}, {"status", QJsonObject{{"equals", name}}}});
        return QJsonObject{{"or", any}};
    };
    const QJsonObject owner{{"property", "Owner"}, {"people", QJsonObject{{"contains", w.server.userId}}}};
    struct Case {
        QStringList statuses;
        std::optional<QString> ownerProperty;
        std::optional<QString> ownerUser;
        int pageSize;
        int sentSize;
        QJsonObject filter;
    };
    const QList<Case> cases = {
        {{}, {}, {}, 0, 1, {}},
        {{"Not started"}, {}, {}, 250, 100, statusOr({"Not started"})},
        {{"In progress", "Not started"}, "Owner", w.server.userId, 100, 100,
         QJsonObject{{"and", QJsonArray{statusOr({"In progress", "Not started"}), owner}}}},
        {{}, "Owner", w.server.userId, 100, 100, owner},
        {{}, "Owner", QString(), 100, 100, {}},
    };
    for (const Case& c : cases) {
        w.server.clearRequests();
        NotionWorld::run(client->queryDatabase(db, "Status", kind, c.statuses, c.ownerProperty, c.ownerUser,
                                               c.pageSize, 5));
        ASSERT_EQ(w.server.requests().size(), 1);
        const auto& body = w.server.requests().first().body;
        EXPECT_EQ(body.value("page_size").toInt(), c.sentSize);
        EXPECT_EQ(filterOf(w.server.requests().first()), c.filter);
        EXPECT_FALSE(body.contains("sort"));
    }
}

TEST(NotionClient, PagedReadsFollowCursorsWithinTheirBounds)
{
    NotionWorld w;
    const QString db = w.server.addDatabase(QStringLiteral("Tasks"));
    for (int i = 0; i < 230; ++i)
        w.server.addRow(db, QStringLiteral("Row %1").arg(i), QStringLiteral("Not started"));
    const auto client = w.client();
    const auto kind = NotionTodoSources::StatusKind::status;

    const auto rows = NotionWorld::run(client->queryDatabase(db, "Status", kind, {}, {}, {}, 100, 5));
    ASSERT_EQ(rows.size(), 230);
    EXPECT_EQ(rows.first().titleText(), QStringLiteral("Row 0"));
    EXPECT_EQ(rows.last().titleText(), QStringLiteral("Row 229"));
    const auto sent = w.server.requestsTo("POST", "/databases/");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_FALSE(sent[0].body.contains("start_cursor"));
    EXPECT_EQ(sent[1].body.value("start_cursor").toString(), QStringLiteral("100"));

    w.server.clearRequests();
    EXPECT_EQ(NotionWorld::run(client->queryDatabase(db, "Status", kind, {}, {}, {}, 100, 1)).size(), 100);
    EXPECT_EQ(w.server.requests().size(), 1);
    EXPECT_TRUE(NotionWorld::run(client->queryDatabase(db, "Status", kind, {}, {}, {}, 100, 0)).isEmpty());

    // has_more with an empty cursor ends the read.
    const QString page = w.server.addPage(QStringLiteral("Plan"));
    w.server.clearRequests();
    w.server.failNext(QStringLiteral("/children"), 200,
                      R"({"results":[{"id":"a","type":"paragraph"}],"has_more":true,"next_cursor":""})");
    EXPECT_EQ(NotionWorld::run(client->blockChildren(page, 5)).size(), 1);
    EXPECT_EQ(w.server.requests().size(), 1);
}

TEST(NotionClient, AFailedPageEndsTheReadWithNothingOfWhatCameBefore)
{
    NotionWorld w;
    const QString page = w.server.addPage(QStringLiteral("Plan"));
    for (int i = 0; i < 250; ++i)
        w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("Todo %1").arg(i));
    const auto client = w.client();
    EXPECT_EQ(NotionWorld::run(client->blockChildren(page, 5)).size(), 250);
    w.server.clearRequests();
    w.server.failNext(QStringLiteral("/children"), 200,
                      R"({"results":[{"id":"a"}],"has_more":true,"next_cursor":"100"})");
    w.server.failNext(QStringLiteral("/children"), 200,
                      R"({"results":[{"id":"b"}],"has_more":true,"next_cursor":"200"})");
    w.server.failNext(QStringLiteral("/children"), 503, "down");
    EXPECT_EQ(NotionWorld::failure(client->blockChildren(page, 5)).statusCode(), 503);
    EXPECT_EQ(w.server.requests().size(), 3);
}

TEST(NotionClient, SearchesReadOnePageListingsUpToTen)
{
    NotionWorld w;
    for (int i = 0; i < 20; ++i)
        w.server.addPage(QStringLiteral("Page %1").arg(i));
    const auto client = w.client();
    const auto pages = NotionWorld::run(client->searchPages(QString(), 15));
    ASSERT_EQ(pages.size(), 15);
    EXPECT_EQ(pages.first().titleText(), QStringLiteral("Page 19")); // most recently edited first
    const auto& body = w.server.requests().first().body;
    EXPECT_EQ(body.value("filter").toObject(), (QJsonObject{{"value", "page"}, {"property", "object"}}));
    EXPECT_EQ(body.value("sort").toObject(),
              (QJsonObject{{"direction", "descending"}, {"timestamp", "last_edited_time"}}));

    // listDatabases: an endless listing stops after the 10th request.
    w.server.clearRequests();
    w.server.failNext(QStringLiteral("/search"), 200,
                      R"({"results":[{"id":"d"}],"has_more":true,"next_cursor":"x"})", 20);
    EXPECT_EQ(NotionWorld::run(client->listDatabases()).size(), 10);
    EXPECT_EQ(w.server.requests().size(), 10);
}

TEST(NotionClient, TheOwnerIsTheBotsOwningUserOrTheUserItself)
{
    NotionWorld w;
    const auto client = w.client();
    EXPECT_EQ(NotionWorld::run(client->fetchOwnerUserId()), w.server.userId);
    const QList<QPair<QByteArray, std::optional<QString>>> cases = {
        {R"({"type":"bot","bot":{"owner":{"type":"workspace","workspace":true}}})", std::nullopt},
        {R"({"type":"bot"})", std::nullopt},
        {R"({"type":"person","id":"u1"})", QStringLiteral("u1")},
        {R"({"id":"u2"})", QStringLiteral("u2")},
    };
    for (const auto& [body, expected] : cases) {
        w.server.failNext(QStringLiteral("/users/me"), 200, body);
        EXPECT_EQ(NotionWorld::run(client->fetchOwnerUserId()), expected) << body.constData();
    }
}

// ---- writes ----

TEST(NotionClient, ToDoWritesTrimTheirTitlesAndSendNothingWithoutOne)
{
    NotionWorld w;
    const QString page = w.server.addPage(QStringLiteral("Plan"));
    const auto client = w.client();

    NotionWorld::run(client->appendTodos(page, {QStringLiteral("  "), QStringLiteral("\n")}));
    NotionWorld::run(client->appendTodoTree(page, QStringLiteral("Follow-ups"), {QStringLiteral(" ")}));
    EXPECT_TRUE(w.server.requests().isEmpty());

    NotionWorld::run(client->appendTodos(page, {QStringLiteral(" a ")}));
    NotionWorld::run(client->appendTodoTree(page, QStringLiteral(" Follow-ups "), {QStringLiteral("b"), QStringLiteral("c")}));
    const auto children = w.server.children(page);
    ASSERT_EQ(children.size(), 4);
    EXPECT_EQ(children[0].text, QStringLiteral("a"));
    EXPECT_EQ(children[1].type, QStringLiteral("heading_3"));
    EXPECT_EQ(children[1].text, QStringLiteral(" Follow-ups "));
    EXPECT_EQ(children[2].text, QStringLiteral("b"));
    EXPECT_EQ(children[3].text, QStringLiteral("c"));
    EXPECT_TRUE(w.server.children(children[1].id).isEmpty());
    for (const auto& request : w.server.requests())
        EXPECT_FALSE(request.body.contains("after"));
}

TEST(NotionClient, InsertTodoAfterPlacesTheToDoAndReturnsItsId)
{
    NotionWorld w;
    const QString page = w.server.addPage(QStringLiteral("Plan"));
    const QString first = w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("first"));
    w.server.addBlock(page, QStringLiteral("paragraph"), QStringLiteral("last"));
    const auto client = w.client();

    const QString id = NotionWorld::run(client->insertTodoAfter(page, QStringLiteral("between"), true, first));
    const auto children = w.server.children(page);
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(children[1].id, id);
    EXPECT_TRUE(children[1].checked);
    NotionWorld::run(client->insertTodoAfter(page, QString(), false, QString()));
    EXPECT_FALSE(w.server.requests().last().body.contains("after"));
    EXPECT_EQ(w.server.children(page).last().text, QString());

    w.server.failNext(QStringLiteral("/children"), 200, R"({"results":[]})");
    EXPECT_EQ(NotionWorld::run(client->insertTodoAfter(page, QStringLiteral("x"), false, {})), QString());
}

TEST(NotionClient, WritesStayWithinTheApisLimits)
{
    NotionWorld w;
    const QString page = w.server.addPage(QStringLiteral("Plan"));
    const auto client = w.client();

    // 250 to-dos go in three requests, in order.
    QStringList titles;
    for (int i = 0; i < 250; ++i)
        titles << QStringLiteral("Todo %1").arg(i);
    NotionWorld::run(client->appendTodos(page, titles));
    EXPECT_EQ(w.server.requestsTo("PATCH").size(), 3);
    const auto children = w.server.children(page);
    ASSERT_EQ(children.size(), 250);
    EXPECT_EQ(children[100].text, QStringLiteral("Todo 100"));
    EXPECT_EQ(children[249].text, QStringLiteral("Todo 249"));

    // A long text is split into pieces of at most 2,000 characters, and comes back whole.
    const QString longText = QString(4500, u'x');
    w.server.clearRequests();
    NotionWorld::run(client->appendTodos(page, {longText}));
    const QJsonArray sent = w.server.requests().first().body.value("children").toArray().first().toObject()
                                .value("to_do").toObject().value("rich_text").toArray();
    EXPECT_EQ(contents(sent), (QStringList{QString(2000, u'x'), QString(2000, u'x'), QString(500, u'x')}));
    EXPECT_EQ(w.server.children(page).last().text, longText);
}

TEST(NotionClient, BulletTreesKeepTheirShapeAtAnyDepth)
{
    NotionWorld w;
    const QString page = w.server.addPage(QStringLiteral("Plan"));
    const QString task = w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("Task"));
    const QString sub = w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("Sub"));
    w.server.addBlock(page, QStringLiteral("paragraph"), QStringLiteral("after all"));
    const auto client = w.client();

    // a > b > c > d > e, then f: deeper than one request may nest.
    NotionBulletNode e{QStringLiteral("e"), {}};
    NotionBulletNode d{QStringLiteral("d"), {e}};
    NotionBulletNode c{QStringLiteral("c"), {d}};
    NotionBulletNode b{QStringLiteral("b"), {c}};
    NotionBulletNode a{QStringLiteral("a"), {b}};
    NotionBulletNode f{QStringLiteral("f"), {}};
    NotionWorld::run(client->appendBulletsAfter(page, {a, f}, sub));

    const auto top = w.server.children(page);
    ASSERT_EQ(top.size(), 5);
    EXPECT_EQ(top[0].id, task);
    EXPECT_EQ(top[2].text, QStringLiteral("a"));
    EXPECT_EQ(top[3].text, QStringLiteral("f"));
    QString parent = top[2].id;
    for (const QString& text : {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}) {
        const auto level = w.server.children(parent);
        ASSERT_EQ(level.size(), 1) << text.toStdString();
        EXPECT_EQ(level[0].text, text);
        EXPECT_EQ(level[0].type, QStringLiteral("bulleted_list_item"));
        parent = level[0].id;
    }

    // A shallow tree goes in one request, a childless node without "children".
    w.server.clearRequests();
    NotionWorld::run(client->appendBulletsAfter(page, {NotionBulletNode{"x", {NotionBulletNode{"y", {}}}}}, {}));
    ASSERT_EQ(w.server.requests().size(), 1);
    const QJsonObject x = w.server.requests().first().body.value("children").toArray().first().toObject();
    const QJsonObject y = x.value("bulleted_list_item").toObject().value("children").toArray().first().toObject();
    EXPECT_FALSE(y.value("bulleted_list_item").toObject().contains("children"));
    EXPECT_FALSE(w.server.requests().first().body.contains("after"));

    w.server.clearRequests();
    NotionWorld::run(client->appendBulletsAfter(page, {}, {}));
    EXPECT_TRUE(w.server.requests().isEmpty());
}

TEST(NotionClient, StatusAndTickWritesSendTheMatchingKeys)
{
    NotionWorld w;
    const QString db = w.server.addDatabase(QStringLiteral("Tasks"), QStringLiteral("Stage"),
                                            {QStringLiteral("Todo"), QStringLiteral("Doing")}, QStringLiteral("select"));
    const QString row = w.server.addRow(db, QStringLiteral("Ship"), QStringLiteral("Todo"));
    const auto client = w.client();
    NotionWorld::run(client->setPageStatus(row, QStringLiteral("Stage"), NotionTodoSources::StatusKind::select,
                                           QStringLiteral("Doing")));
    EXPECT_EQ(w.server.rowProperties(row).value("Stage").toObject().value("select").toObject().value("name").toString(),
              QStringLiteral("Doing"));
    // The wrong key is refused by the API with a "property" message.
    const NotionError wrong = NotionWorld::failure(client->setPageStatus(
        row, QStringLiteral("Stage"), NotionTodoSources::StatusKind::status, QStringLiteral("Todo")));
    EXPECT_EQ(wrong.statusCode(), 400);

    const QString page = w.server.addPage(QStringLiteral("Plan"));
    const QString todo = w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("a"), true);
    NotionWorld::run(client->setTodoChecked(todo, false));
    EXPECT_EQ(w.server.requests().last().body, (QJsonObject{{"to_do", QJsonObject{{"checked", false}}}}));
    EXPECT_FALSE(w.server.block(todo)->checked);
}

TEST(NotionClient, CreatePageSetsTheOwnerOnlyWithBothHalves)
{
    NotionWorld w;
    const QString db = w.server.addDatabase(QStringLiteral("Tasks"));
    const auto client = w.client();
    struct Case {
        std::optional<QString> property;
        std::optional<QString> user;
        bool owner;
    };
    for (const Case& c : {Case{"Owner", w.server.userId, true}, Case{"Owner", QString(), false},
                          Case{QString(), w.server.userId, false}, Case{{}, {}, false}}) {
        const QString id = NotionWorld::run(client->createPage(db, "Name", "Ship", c.property, c.user));
        const QJsonObject properties = w.server.requests().last().body.value("properties").toObject();
        EXPECT_EQ(properties.contains("Owner"), c.owner);
        EXPECT_TRUE(w.server.rowsOf(db).contains(id));
    }
}

} // namespace
