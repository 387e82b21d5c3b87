// Listing the open reminders of a vdir of 5,000 VTODO files in 3 lists (about 70 %
// open, with DUE, PRIORITY, some RRULE and VALARM): from a cold store, and again when
// no file changed. And a Trello load of 5 boards with 200 cards each, every answer
// delayed by 50 ms, beside one board's single request.
#include "core/SchemaDriftStore.h"
#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "files/LocalSecretStore.h"
#include "platform/Clock.h"
#include "sources/reminders/RemindersStore.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "sources/SourceSettings.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloSource.h"
#include "sources/trello/TrelloTokenStore.h"
#include "support/FakeTrelloServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace velled;

namespace {

constexpr int kReminders = 5000;
constexpr int kLists = 3;

struct Vdir {
    QTemporaryDir dir;
    Vdir()
    {
        for (int l = 0; l < kLists; ++l) {
            const QString list = dir.path() + QStringLiteral("/list-%1").arg(l);
            QDir().mkpath(list);
            QFile name(list + QStringLiteral("/displayname"));
            name.open(QIODevice::WriteOnly);
            name.write("List " + QByteArray::number(l));
        }
        for (int i = 0; i < kReminders; ++i) {
            const QByteArray uid = "bench-" + QByteArray::number(i) + "@example.org";
            QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Bench//EN\r\nBEGIN:VTODO\r\n";
            ics += "UID:" + uid + "\r\nDTSTAMP:20261201T080000Z\r\nCREATED:20261201T080000Z\r\n";
            ics += "LAST-MODIFIED:20261201T080000Z\r\nSUMMARY:Reminder number " + QByteArray::number(i)
                + " with a title of ordinary length\r\n";
            ics += "DUE:202612" + QByteArray::number(10 + i % 18) + "T0" + QByteArray::number(i % 10) + "0000Z\r\n";
            ics += "PRIORITY:" + QByteArray::number(i % 10) + "\r\n";
            ics += (i % 10 < 7) ? "STATUS:NEEDS-ACTION\r\n" : "STATUS:COMPLETED\r\nCOMPLETED:20261202T080000Z\r\n";
            if (i % 8 == 0)
                ics += "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n";
            if (i % 3 == 0)
                ics += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
            ics += "END:VTODO\r\nEND:VCALENDAR\r\n";
            QFile file(dir.path() + QStringLiteral("/list-%1/%2.ics").arg(i % kLists).arg(QString::fromLatin1(uid)));
            file.open(QIODevice::WriteOnly);
            file.write(ics);
        }
    }
};

Vdir& vdir()
{
    static Vdir v;
    return v;
}

const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 0), Qt::LocalTime);

// CPU time of the whole process, every thread, in milliseconds: on a shared machine the
// wall time of a listing spread over threads says more about the neighbours than about
// the listing.
double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

qsizetype listOpen(RemindersStore& store)
{
    const QList<ReminderRecord> open = store.incompleteReminders();
    return VdirRemindersSource::filterCandidates(open, store.lists(), {{}, VdirRemindersConfig::TimeMode::all, true, kNow})
        .size();
}

void BM_RemindersColdListing(benchmark::State& state)
{
    const QString path = vdir().dir.path();
    qsizetype found = 0;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        RemindersStore store(path);
        found = listOpen(store);
    }
    state.counters["all_threads_cpu_ms"] =
        benchmark::Counter(processCpuMs() - cpuBefore, benchmark::Counter::kAvgIterations);
    state.counters["open"] = double(found);
}
BENCHMARK(BM_RemindersColdListing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemindersWarmListing(benchmark::State& state)
{
    RemindersStore store(vdir().dir.path());
    listOpen(store);
    qsizetype found = 0;
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        found = listOpen(store);
    state.counters["all_threads_cpu_ms"] =
        benchmark::Counter(processCpuMs() - cpuBefore, benchmark::Counter::kAvgIterations);
    state.counters["open"] = double(found);
}
BENCHMARK(BM_RemindersWarmListing)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Trello ----

constexpr int kBoards = 5;
constexpr int kCardsPerBoard = 200;
constexpr int kLatencyMs = 50;

struct TrelloSetup {
    test::FakeTrelloServer server;
    MemoryDefaults defaults;
    QTemporaryDir secretsDir;
    LocalSecretStore secrets{nullptr, secretsDir.path()};
    WriteFeedbackStore feedback{Clock::system()};
    TrelloTokenStore tokens{secrets, defaults, feedback};
    SourceSettings settings{defaults};
    SourceRun user = settings.writer(QStringLiteral("the boards' set-up"));
    TrelloBoardSources boards{settings};
    SchemaDriftStore drift;
    TrelloSource source{tokens, boards, drift, server.endpoint()};

    explicit TrelloSetup(int boardCount = kBoards)
    {
        tokens.setToken(test::FakeTrelloServer::token);
        for (int b = 0; b < boardCount; ++b) {
            const QString board = QStringLiteral("board%1").arg(b);
            server.addBoard(board, QStringLiteral("Board %1").arg(b));
            for (int l = 0; l < 4; ++l)
                server.addList(board + QStringLiteral("list%1").arg(l), board, QStringLiteral("List %1").arg(l), l);
            for (int c = 0; c < kCardsPerBoard; ++c) {
                server.addCard(board + QStringLiteral("card%1").arg(c), board + QStringLiteral("s%1").arg(c), board,
                               board + QStringLiteral("list%1").arg(c % 4), QStringLiteral("Card %1 of the board").arg(c));
            }
            boards.addBoard(user, board, QStringLiteral("Board %1").arg(b));
        }
        server.delay(QStringLiteral("GET"), kLatencyMs);
    }
};

template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    // The closure outlives the coroutine that uses its captures.
    const auto body = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        loop.quit();
    };
    auto runner = body();
    if (!result)
        loop.exec();
    return *result;
}

void BM_TrelloOneRequest(benchmark::State& state)
{
    TrelloSetup setup;
    const TrelloClient client(test::FakeTrelloServer::token, setup.server.endpoint(), &setup.tokens);
    for (auto _ : state)
        benchmark::DoNotOptimize(await(client.cards(QStringLiteral("board0"))).size());
}
BENCHMARK(BM_TrelloOneRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two requests a board. The loopback server speaks HTTP/1.1, over which Qt opens at most
// six connections to one host, so five boards' ten requests go in two waves; three
// boards' six show what the load costs when every request can start at once (as over
// the HTTP/2 connection of the real service).
void BM_TrelloBoards(benchmark::State& state)
{
    TrelloSetup setup(int(state.range(0)));
    qsizetype found = 0;
    for (auto _ : state)
        found = await(setup.source.candidates({})).size();
    state.counters["candidates"] = double(found);
}
BENCHMARK(BM_TrelloBoards)->Arg(kBoards)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vdir();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
