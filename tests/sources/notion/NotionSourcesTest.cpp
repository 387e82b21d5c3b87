/*
 * Runs the database source and the page source against a NotionWorld, which supplies the server,
 * tokens, clock and api that the tests steer. DatabaseWorld and PagesWorld add the settings, a
 * writer and the source under test. A test fills the server, saves a configuration, asks for
 * candidates and then checks the rows, and in places also the requests the server received. The
 * offline cases build a second api that points at a port where nothing listens. The last test
 * calls the api directly, without a source.
 */
#include "core/SchemaDriftStore.h"
#include "core/SourceError.h"
#include "sources/notion/NotionPagesSource.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionSource.h"
#include "sources/notion/NotionWorld.h"
#include "support/SetUpWriter.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// Keeps the order of the candidates, so comparing the result with a list checks the order as well
// as the titles.
QStringList titles(const QList<TaskCandidate>& candidates)
{
    QStringList out;
    for (const TaskCandidate& c : candidates)
        out << c.title;
    return out;
}

// ---- databases ----

struct DatabaseWorld {
    // The members are initialised in the order they are declared, and later ones are built from
    // earlier ones: settings from w, configs from settings, source from w, configs and drift.
    // Moving one up would hand it something not yet constructed.
    NotionWorld w;
    SourceSettings settings{w.defaults};
    SourceRun user = test::setUp(settings);
    NotionTodoSources configs{settings};
    SchemaDriftStore drift;
    NotionSource source{w.api, configs, &drift};

    // Saves a configuration with one next status, a working status and a done status, and returns
    // a copy. A test that changes the copy must pass it to setConfig() again before the change
    // counts.
    NotionTodoSources::SourceConfig configure(const QString& databaseId, const QString& name)
    {
        NotionTodoSources::SourceConfig config;
        config.databaseId = databaseId;
        config.databaseName = name;
        config.statusPropertyName = QStringLiteral("Status");
        config.nextStatuses = {QStringLiteral("Not started")};
        config.workingStatus = QStringLiteral("In progress");
        config.doneStatus = QStringLiteral("Done");
        config.ownerPropertyName = QStringLiteral("Owner");
        configs.setConfig(user, config);
        return config;
    }
    QList<TaskCandidate> candidates(const QString& query = {}) { return NotionWorld::run(source.candidates(query)); }
};

TEST(NotionSource, OffersTheRowsInTheActiveStatusesRankedByStatus)
{
    DatabaseWorld d;
    const QString db = d.w.server.addDatabase(QStringLiteral("Roadmap"));
    const QString next = d.w.server.addRow(db, QStringLiteral("Q3 planning"), QStringLiteral("Not started"));
    d.w.server.addRow(db, QStringLiteral("Ship it"), QStringLiteral("In progress"));
    d.w.server.addRow(db, QStringLiteral("Old"), QStringLiteral("Done"));
    // A row in an active status but without a title; it must not be offered.
    d.w.server.addRow(db, QString(), QStringLiteral("Not started"));
    d.configure(db, QStringLiteral("Roadmap"));

    const auto all = d.candidates();
    EXPECT_EQ(titles(all), (QStringList{QStringLiteral("Q3 planning"), QStringLiteral("Ship it")}));
    TaskCandidate expected;
    expected.externalId = next;
    expected.sourceId = sourceids::notion;
    expected.title = QStringLiteral("Q3 planning");
    expected.section = QStringLiteral("Not started");
    expected.originName = QStringLiteral("Roadmap");
    // The working status has rank 0 and the first next status rank 1. The rank is carried on the
    // row and does not order the list: "Q3 planning" with rank 1 comes before "Ship it" with rank
    // 0.
    expected.sectionRank = 1;
    expected.parentExternalId = db;
    EXPECT_EQ(all.first(), expected);
    EXPECT_EQ(all.last().sectionRank, 0);

    // The query is trimmed and matched without regard to case, so "  Plan \n" finds "Q3 planning".
    EXPECT_EQ(titles(d.candidates(QStringLiteral("  Plan \n"))), QStringList{QStringLiteral("Q3 planning")});
    // The "or" holds one clause for the next status and one for the working status, two in all.
    // Done rows are not asked for.
    const auto filter = d.w.server.requests().last().body.value("filter").toObject().value("or").toArray();
    EXPECT_EQ(filter.size(), 2);
}

TEST(NotionSource, NoTokenOrNoDatabaseSendsNothing)
{
    // First there is a token but no configured database, then a configured database but no token.
    // Filling the server with addDatabase() is not a request, so the log must still be empty after
    // both.
    DatabaseWorld d;
    EXPECT_TRUE(d.candidates().isEmpty());
    d.configure(d.w.server.addDatabase(QStringLiteral("Roadmap")), QString());
    d.w.tokens.setToken(std::nullopt);
    EXPECT_TRUE(d.candidates().isEmpty());
    EXPECT_TRUE(d.w.server.requests().isEmpty());
    EXPECT_EQ(NotionWorld::run(d.source.authorizationStatus()), SourceAuthorizationStatus::notConfigured);
}

TEST(NotionSource, OnlyMineFiltersByTheConnectedUserWhenOneIsKnown)
{
    DatabaseWorld d;
    const QString db = d.w.server.addDatabase(QStringLiteral("Roadmap"));
    d.w.server.addRow(db, QStringLiteral("Mine"), QStringLiteral("Not started"), {d.w.server.userId});
    d.w.server.addRow(db, QStringLiteral("Theirs"), QStringLiteral("Not started"), {QStringLiteral("someone")});
    // The configuration is first saved without the owner setting, so the changed copy has to be
    // saved over it.
    auto config = d.configure(db, QString());
    config.ownerOnly = true;
    d.configs.setConfig(d.user, config);

    EXPECT_EQ(d.candidates().size(), 2); // no owner id stored: no owner filter
    d.w.tokens.setOwnerUserId(d.w.server.userId);
    const auto mine = d.candidates();
    EXPECT_EQ(titles(mine), QStringList{QStringLiteral("Mine")});
    // The database was configured with a null name, which gives the rows no origin name.
    EXPECT_FALSE(mine.first().originName);
}

TEST(NotionSource, AMissingDatabaseOrARenamedColumnBecomesDriftAndTheOthersStillCount)
{
    DatabaseWorld d;
    const QString kept = d.w.server.addDatabase(QStringLiteral("Kept"));
    d.w.server.addRow(kept, QStringLiteral("Still here"), QStringLiteral("Not started"));
    const QString gone = d.w.server.addDatabase(QStringLiteral("Gone"));
    const QString renamed = d.w.server.addDatabase(QStringLiteral("Renamed"));
    d.configure(kept, QStringLiteral("Kept"));
    d.configure(gone, QStringLiteral("Gone"));
    d.configure(renamed, QStringLiteral("Renamed"));
    d.w.server.removeDatabase(gone);
    QJsonObject schema = d.w.server.schema(renamed);
    // take() removes the Status column and returns its definition, so the same column now goes by
    // the name Stage. The change is made on a local copy and reaches the server with setSchema().
    schema.insert(QStringLiteral("Stage"), schema.take(QStringLiteral("Status")));
    d.w.server.setSchema(renamed, schema);

    // Asking twice shows that the trouble with the other two databases does not stop the rows of
    // the first, and that a repeated finding adds no second drift entry: two are expected below,
    // not four.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(titles(d.candidates()), QStringList{QStringLiteral("Still here")});
    QList<SchemaDriftStore::Entry> expected{
        {QStringLiteral("notion:") + gone, sourceids::notion, gone, QStringLiteral("Gone"), SchemaDriftStore::MissingItem{}},
        {QStringLiteral("notion:") + renamed, sourceids::notion, renamed, QStringLiteral("Renamed"),
         SchemaDriftStore::InvalidProperty{QStringLiteral("Status")}},
    };
    auto entries = d.drift.entries();
    // Sorted by name so that the comparison does not depend on the order in which the store
    // returns its entries.
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return a.displayName < b.displayName; });
    EXPECT_EQ(entries, expected);
}

TEST(NotionSource, SelectColumnsAndUnfilteredDatabases)
{
    DatabaseWorld d;
    const QString db = d.w.server.addDatabase(QStringLiteral("Board"), QStringLiteral("Status"),
                                              {QStringLiteral("Todo"), QStringLiteral("Done")}, QStringLiteral("select"));
    d.w.server.addRow(db, QStringLiteral("A"), QStringLiteral("Todo"));
    d.w.server.addRow(db, QStringLiteral("B"), QStringLiteral("Done"));
    auto config = d.configure(db, QStringLiteral("Board"));
    config.statusKind = NotionTodoSources::StatusKind::select;
    config.nextStatuses = {QStringLiteral("Todo")};
    config.workingStatus.reset();
    d.configs.setConfig(d.user, config);
    const auto rows = d.candidates();
    ASSERT_EQ(titles(rows), QStringList{QStringLiteral("A")});
    EXPECT_EQ(rows.first().section, QStringLiteral("Todo"));

    // With no next and no working status the rows are not filtered by status at all, and B is
    // offered although its status is the configured done status. It matches no active status,
    // hence the unranked section.
    config.nextStatuses.clear();
    d.configs.setConfig(d.user, config);
    const auto all = d.candidates();
    EXPECT_EQ(all.size(), 2);
    EXPECT_EQ(all.last().sectionRank, NotionSource::unrankedSection);
    EXPECT_TRUE(d.drift.entries().isEmpty());
}

// ---- pages ----

struct PagesWorld {
    NotionWorld w;
    SourceSettings settings{w.defaults};
    SourceRun user = test::setUp(settings);
    NotionPagesSources configs{settings};
    NotionPagesSource source{w.api, configs};

    QList<TaskCandidate> candidates(const QString& query = {}) { return NotionWorld::run(source.candidates(query)); }
    // Counts the block reads. The small pages in these tests take one read each, so a rise shows
    // how many pages were fetched instead of answered from the kept list.
    qsizetype reads() const { return w.server.requestsTo("GET", "/blocks/").size(); }
};

TEST(NotionPagesSource, OpenToDosUnderTheirHeadings)
{
    PagesWorld p;
    const QString page = p.w.server.addPage(QStringLiteral("Home"));
    p.w.server.addBlock(page, QStringLiteral("paragraph"), QStringLiteral("intro"));
    const QString bob = p.w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("Call Bob"));
    p.w.server.addBlock(page, QStringLiteral("heading_2"), QStringLiteral(" Errands "));
    p.w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("Buy milk"));
    // A heading_3 opens no section of its own: "Post letter" below it still belongs to Errands.
    p.w.server.addBlock(page, QStringLiteral("heading_3"), QStringLiteral("Small"));
    p.w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("Post letter"));
    p.w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("Done already"), true);
    p.w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("   "));
    // An empty heading_2 ends the Errands section, and what follows falls back to the page title.
    // "Water plants" is therefore listed under Home.
    p.w.server.addBlock(page, QStringLiteral("heading_2"), QString());
    p.w.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("Water plants"));
    p.configs.addPage(p.user, page, QStringLiteral("Home"));

    const auto all = p.candidates();
    EXPECT_EQ(titles(all), (QStringList{"Call Bob", "Buy milk", "Post letter", "Water plants"}));
    // Home appears twice, once as the section, because no heading comes before this block, and
    // once as the origin name. The section of a later to-do is the trimmed heading, "Errands"
    // without its spaces.
    EXPECT_EQ(all[0], (TaskCandidate{bob, sourceids::notionPage, "Call Bob", std::nullopt, QStringLiteral("Home"),
                                     QStringLiteral("Home"), 0, page}));
    EXPECT_EQ(all[1].section, QStringLiteral("Errands"));
    EXPECT_EQ(all[2].section, QStringLiteral("Errands"));
    EXPECT_EQ(all[3].section, QStringLiteral("Home"));
}

TEST(NotionPagesSource, TheListIsKeptForAMinuteAndTypingOnlyFilters)
{
    PagesWorld p;
    const QString a = p.w.server.addPage(QStringLiteral("A"));
    p.w.server.addBlock(a, QStringLiteral("to_do"), QStringLiteral("Buy milk"));
    p.w.server.addBlock(a, QStringLiteral("to_do"), QStringLiteral("Call Bob"));
    p.configs.addPage(p.user, a, QStringLiteral("A"));

    EXPECT_EQ(p.candidates().size(), 2);
    // Answered from the list read by the call before. The query is trimmed and compared without
    // regard to case, and it causes no new read.
    EXPECT_EQ(titles(p.candidates(QStringLiteral(" MILK "))), QStringList{QStringLiteral("Buy milk")});
    EXPECT_EQ(p.reads(), 1);
    // At 59,999 ms the list is still used, and one millisecond later, at exactly 60,000, it is
    // read again. The call in between does not extend its life.
    p.w.clock.advance(std::chrono::milliseconds(59'999));
    p.candidates();
    EXPECT_EQ(p.reads(), 1);
    p.w.clock.advance(std::chrono::milliseconds(1));
    p.candidates();
    EXPECT_EQ(p.reads(), 2);

    // Another page changes the key; a disconnect empties the cache.
    const QString b = p.w.server.addPage(QStringLiteral("B"));
    p.configs.addPage(p.user, b, QStringLiteral("B"));
    p.candidates();
    // Both pages are read, A for a second time, because one key covers the whole list: 2 + 2 = 4.
    EXPECT_EQ(p.reads(), 4);
    p.w.api.invalidatePageCache();
    p.candidates();
    EXPECT_EQ(p.reads(), 6);
    // The same token is put back, and the key holds just the mode and the page ids, so the key
    // cannot show that anything happened. The list has to be dropped when the tokens are cleared,
    // or the count would stay at 6.
    p.w.tokens.clear();
    p.w.tokens.setToken(p.w.server.token);
    p.candidates();
    EXPECT_EQ(p.reads(), 8);
    // The ids are sorted before they are joined, so the same pages picked in another order share
    // one key.
    EXPECT_EQ(NotionPagesSource::cacheKey(false, {QStringLiteral("b"), QStringLiteral("a")}), QStringLiteral("ws-|a,b"));
    EXPECT_EQ(NotionPagesSource::cacheKey(true, {}), QStringLiteral("ws+|"));
}

TEST(NotionPagesSource, WorkspaceModeAddsTheRecentPages)
{
    PagesWorld p;
    // The mode has to be stored before the store that reads it is built. The configs member of
    // PagesWorld was constructed earlier with the mode off, so this test makes its own store and
    // source.
    p.w.defaults.setValue(NotionPagesSources::workspaceModeKey, true);
    NotionPagesSources configs(p.settings);
    NotionPagesSource source(p.w.api, configs);
    const QString named = p.w.server.addPage(QStringLiteral("Named on server"));
    p.w.server.addBlock(named, QStringLiteral("to_do"), QStringLiteral("From configured"));
    const QString untitled = p.w.server.addPage(QString());
    p.w.server.addBlock(untitled, QStringLiteral("to_do"), QStringLiteral("From search"));
    configs.addPage(p.user, named, QStringLiteral("My title"));

    auto rows = NotionWorld::run(source.candidates(QString()));
    // "From configured" sorts before "From search", which fixes the row numbers whatever order the
    // pages were read in. The stored title "My title" wins over the server's name, and a page
    // without a name gets a fallback.
    std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.title < y.title; });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].originName, QStringLiteral("My title"));
    EXPECT_EQ(rows[1].originName, QStringLiteral("Untitled page"));
    EXPECT_EQ(p.w.server.requestsTo("POST", "/search").first().body.value("page_size").toInt(), 15);
}

TEST(NotionPagesSource, FailedReadsAreNotKeptAndOfflineIsSaid)
{
    PagesWorld p;
    const QString a = p.w.server.addPage(QStringLiteral("A"));
    p.w.server.addBlock(a, QStringLiteral("to_do"), QStringLiteral("One"));
    const QString b = p.w.server.addPage(QStringLiteral("B"));
    p.w.server.addBlock(b, QStringLiteral("to_do"), QStringLiteral("Two"));
    p.configs.addPage(p.user, a, QStringLiteral("A"));
    p.configs.addPage(p.user, b, QStringLiteral("B"));

    p.w.server.failNext(b, 500, "oops");
    // One page that cannot be read does not fail the call; the rows of the other are still
    // offered.
    EXPECT_EQ(titles(p.candidates()), QStringList{QStringLiteral("One")});
    EXPECT_EQ(p.candidates().size(), 2); // read again, not served from the cache

    // Listening on port 0 lets the system pick a free port. The number must be read before
    // close(), after which the server no longer reports it. With nothing listening there, a
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    NotionApi offline(p.w.tokens, p.w.clock, &p.w.feedback, QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)));
    NotionPagesSource unreachable(offline, p.configs);
    // The result is wrapped twice: the outer value must be present before the inner one can be
    // asked whether it holds candidates or an error.
    const auto result = awaitTask(unreachable.fetchCandidates(QString()));
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().kind(), SourceError::Kind::networkUnavailable);
}

TEST(NotionPagesSource, WorkspaceModeWithNoPagePickedSaysWhenItIsOffline)
{
    PagesWorld p;
    p.w.defaults.setValue(NotionPagesSources::workspaceModeKey, true);
    const NotionPagesSources workspace(p.settings);
    ASSERT_TRUE(workspace.workspaceMode());
    // With no page picked there are no blocks to read, so the search is the one request that can
    // show whether the service was reached.
    ASSERT_TRUE(workspace.configs().isEmpty());

    // Reached, with nothing in the workspace: an empty list.
    NotionPagesSource reached(p.w.api, workspace);
    const auto empty = awaitTask(reached.fetchCandidates(QString()));
    ASSERT_TRUE(empty.has_value());
    ASSERT_TRUE(empty->has_value());
    EXPECT_TRUE((*empty)->isEmpty());
    EXPECT_EQ(p.w.server.requestsTo("POST", "/search").size(), 1);

    // The search cannot connect: offline, not "nothing to do", and nothing kept.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    NotionApi offline(p.w.tokens, p.w.clock, &p.w.feedback, QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)));
    NotionPagesSource unreachable(offline, workspace);
    // An empty list kept after the first failure would make the second call succeed, so the call
    // is made twice and its number is printed on failure.
    for (int call = 0; call < 2; ++call) {
        const auto result = awaitTask(unreachable.fetchCandidates(QString()));
        ASSERT_TRUE(result.has_value());
        ASSERT_FALSE(result->has_value()) << "call " << call;
        EXPECT_EQ(result->error().kind(), SourceError::Kind::networkUnavailable);
    }
}

TEST(NotionApi, OpenToDosUnderABlockForTheSubgoalList)
{
    NotionWorld w;
    // The row's own id serves as the parent of the blocks added below.
    const QString row = w.server.addRow(w.server.addDatabase(QStringLiteral("Roadmap")), QStringLiteral("Ship"),
                                        QStringLiteral("Not started"));
    const QString open = w.server.addBlock(row, QStringLiteral("to_do"), QStringLiteral(" Draft "));
    w.server.addBlock(row, QStringLiteral("to_do"), QStringLiteral("Done"), true);
    w.server.addBlock(row, QStringLiteral("paragraph"), QStringLiteral("notes"));
    // The text is trimmed, and the ticked to-do and the paragraph are left out. Unlike
    // preloadedTodos(), which keeps ticked entries, this call returns open ones.
    EXPECT_EQ(NotionWorld::run(w.api.openTodosUnder(row)),
              (QList<NotionPreloadedTodo>{{open, QStringLiteral("Draft"), false}}));
    // An id that leads nowhere gives an empty list and not an error, and so does a missing token
    // below.
    EXPECT_TRUE(NotionWorld::run(w.api.openTodosUnder(QStringLiteral("not-an-id"))).isEmpty());
    w.tokens.setToken(std::nullopt);
    EXPECT_TRUE(NotionWorld::run(w.api.openTodosUnder(row)).isEmpty());
}

} // namespace
