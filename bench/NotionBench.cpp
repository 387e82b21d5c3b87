// The Notion source against the local fake server: a picker load over five databases
// and five pages (the requests overlap, so it should take about as long as its longest
// chain of requests, not their sum), and decoding a 500-row query answer.
#include "core/SchemaDriftStore.h"
#include "files/Defaults.h"
#include "files/LocalSecretStore.h"
#include "platform/Clock.h"
#include "sources/SourceSettings.h"
#include "sources/notion/NotionApi.h"
#include "sources/notion/NotionClient.h"
#include "sources/notion/NotionPagesSource.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionSource.h"
#include "sources/notion/NotionTokenStore.h"
#include "support/FakeNotionServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velled;

namespace {

constexpr int kDelayMs = 40;

// Runs a task to its end from ordinary code, turning a local event loop while it waits. A task
// that finishes without suspending has filled the result before the loop would start; the loop is
// skipped then, because a quit that comes before exec is lost and the wait would not end. The
// runner has a name because its coroutine reads its captures through the lambda object, which must
// live as long as the coroutine runs.
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        loop.quit();
    };
    auto running = runner();
    if (!result)
        loop.exec();
    return std::move(*result);
}

// The order of the members matters: the settings and the token store are built on the defaults,
// the two configurations on the settings, and the sources on the API object. Members are destroyed
// in reverse, so each goes before what it refers to.
struct Workspace {
    test::FakeNotionServer server;
    MemoryDefaults defaults;
    QTemporaryDir secrets;
    NotionTokenStore tokens{defaults, LocalSecretStore(nullptr, secrets.path())};
    SourceSettings settings{defaults};
    SourceRun user = settings.writer(QStringLiteral("the workspace's set-up"));
    NotionTodoSources databases{settings};
    NotionPagesSources pages{settings};
    SchemaDriftStore drift;
    std::unique_ptr<NotionApi> api;
    std::unique_ptr<NotionSource> databaseSource;
    std::unique_ptr<NotionPagesSource> pagesSource;
    QString onePage;
    QString oneDatabase;

    Workspace()
    {
        tokens.setToken(server.token);
        api = std::make_unique<NotionApi>(tokens, Clock::system(), nullptr, server.apiBase());
        for (int d = 0; d < 5; ++d) {
            const QString id = server.addDatabase(QStringLiteral("Database %1").arg(d));
            // Each database gets 100 rows that fit its configured next status and one finished row
            // that does not, so the status filter has something to leave out.
            for (int r = 0; r < 100; ++r)
                server.addRow(id, QStringLiteral("Task %1.%2").arg(d).arg(r), QStringLiteral("Not started"));
            server.addRow(id, QStringLiteral("Finished"), QStringLiteral("Done"));
            NotionTodoSources::SourceConfig config;
            config.databaseId = id;
            config.databaseName = QStringLiteral("Database %1").arg(d);
            config.statusPropertyName = QStringLiteral("Status");
            config.nextStatuses = {QStringLiteral("Not started")};
            config.workingStatus = QStringLiteral("In progress");
            databases.setConfig(user, config);
            // Overwritten on each pass, so the single-query benchmark ends up with the last
            // database, "Database 4".
            oneDatabase = id;
        }
        for (int p = 0; p < 5; ++p) {
            const QString id = server.addPage(QStringLiteral("Page %1").arg(p));
            // Every twentieth block is a heading, starting with the first: 200 blocks make 10
            // headings, "Section 0" to "Section 9", and 190 to-dos.
            for (int b = 0; b < 200; ++b) {
                if (b % 20 == 0)
                    server.addBlock(id, QStringLiteral("heading_2"), QStringLiteral("Section %1").arg(b / 20));
                else
                    server.addBlock(id, QStringLiteral("to_do"), QStringLiteral("Todo %1.%2").arg(p).arg(b));
            }
            pages.addPage(user, id, QStringLiteral("Page %1").arg(p));
            onePage = id;
        }
        databaseSource = std::make_unique<NotionSource>(*api, databases, &drift);
        pagesSource = std::make_unique<NotionPagesSource>(*api, pages);
        // Set last, once the workspace is filled, so the delay belongs to the measured requests
        // and not to the set-up.
        server.delayMs = kDelayMs;
    }

    // Both sources at once, as the picker asks them.
    qsizetype load()
    {
        // Without this, a later iteration could be answered from pages kept by the one before and
        // would not measure a full load.
        api->invalidatePageCache();
        // Both tasks are started before either is awaited; a QCoro task begins running when it is
        // called. While the first await turns the event loop, the second source's requests move on
        // as well. Awaiting each call directly would put the two loads one after the other and
        // lose the overlap this measures.
        auto rows = databaseSource->candidates(QString());
        auto todos = pagesSource->candidates(QString());
        return await(std::move(rows)).size() + await(std::move(todos)).size();
    }
};

Workspace& workspace()
{
    // Built on first use and shared by the benchmarks that talk to the server. Each of them
    // fetches it before its timed loop, so the filling isn't counted.
    static Workspace w;
    return w;
}

void BM_NotionPickerLoad(benchmark::State& state)
{
    Workspace& w = workspace();
    qsizetype rows = 0;
    for (auto _ : state)
        rows = w.load();
    state.counters["candidates"] = double(rows);
    state.counters["server_delay_ms"] = kDelayMs;
}
// Nearly all of a load is waiting for the server, which CPU time would not show, so real time is
// reported. The count is fixed at five iterations rather than left to the library to work out.
BENCHMARK(BM_NotionPickerLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The longest chain inside the load: one page of 200 blocks is two requests in a row.
void BM_NotionOnePageRead(benchmark::State& state)
{
    // With the server's 40 ms delay on each, two requests in a row can't take less than about 80
    // ms, which is the floor to compare the whole load with.
    Workspace& w = workspace();
    for (auto _ : state) {
        const auto client = w.api->client();
        benchmark::DoNotOptimize(await(client->blockChildren(w.onePage, 5)).size());
    }
}
BENCHMARK(BM_NotionOnePageRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_NotionOneDatabaseQuery(benchmark::State& state)
{
    Workspace& w = workspace();
    for (auto _ : state) {
        // The client is held in a local so that it stays alive until the awaited query has
        // finished.
        const auto client = w.api->client();
        benchmark::DoNotOptimize(
            await(client->queryDatabase(w.oneDatabase, QStringLiteral("Status"), NotionTodoSources::StatusKind::status,
                                        {QStringLiteral("Not started")}, {}, {}, 100, 5))
                .size());
    }
}
BENCHMARK(BM_NotionOneDatabaseQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A query answer of 500 rows as the API sends them, decoded and turned into candidates.
void BM_NotionDecode500Rows(benchmark::State& state)
{
    QJsonArray results;
    for (int i = 0; i < 500; ++i) {
        // The row number is padded to eight digits to give each row an id of its own: row 7 starts
        // with "00000007". The Owner property is not named in the configuration below; it stands
        // for the columns a decoder has to pass over.
        results.append(QJsonObject{
            {"object", "page"},
            {"id", QStringLiteral("%1-2222-3333-4444-555555555555").arg(i, 8, 10, QLatin1Char('0'))},
            {"url", "https://www.notion.so/x"},
            {"last_edited_time", "2026-12-14T10:00:00.000Z"},
            {"parent", QJsonObject{{"type", "database_id"}, {"database_id", "db"}}},
            {"properties",
             QJsonObject{{"Name", QJsonObject{{"id", "title"},
                                              {"type", "title"},
                                              {"title", QJsonArray{QJsonObject{{"type", "text"},
                                                                               {"plain_text", QStringLiteral("Task %1").arg(i)},
                                                                               {"text", QJsonObject{{"content", "Task"}}}}}}}},
                         {"Status", QJsonObject{{"id", "st"}, {"type", "status"},
                                                {"status", QJsonObject{{"name", "Not started"}, {"color", "gray"}}}}},
                         {"Owner", QJsonObject{{"id", "own"}, {"type", "people"}, {"people", QJsonArray{}}}}}}});
    }
    const QByteArray body =
        QJsonDocument(QJsonObject{{"results", results}, {"has_more", false}, {"next_cursor", QJsonValue::Null}})
            .toJson(QJsonDocument::Compact);
    // The database id and the status property have to match those written into the rows above, or
    // the candidate step would be measured on rows that don't belong to the configuration.
    NotionTodoSources::SourceConfig config;
    config.databaseId = QStringLiteral("db");
    config.statusPropertyName = QStringLiteral("Status");
    config.nextStatuses = {QStringLiteral("Not started")};
    const QStringList statuses = config.activeStatuses();
    // Argument 0 takes this branch and argument 1 the full path, so the difference between the two
    // results is the cost of building pages and candidates. The early return also means that only
    // the full path reports the size of the body.
    if (state.range(0) == 0) {
        // Baseline: the JSON parse alone.
        for (auto _ : state)
            benchmark::DoNotOptimize(QJsonDocument::fromJson(body).object().size());
        return;
    }
    for (auto _ : state) {
        const auto decoded = notionjson::pageList(body);
        qsizetype kept = 0;
        for (const NotionPage& page : decoded->results)
            kept += NotionSource::candidateFor(page, config, statuses, QString()) ? 1 : 0;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_NotionDecode500Rows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
