// Scanning a vault of 10,000 notes (about 100,000 lines, 20,000 open tasks) for the
// recent-notes mode, beside ripgrep searching the same files for the open-task lines.
// Prints the ratio of the two; the ripgrep side is skipped when rg is not installed.
// Also: reading the note app's registry of vaults, as each opening of the vault picker does.
#include "sources/obsidian/ObsidianVaultDiscovery.h"
#include "sources/obsidian/ObsidianVaultScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace velled;

namespace {

// These three fix the expected result: 100 folders of 100 notes with 2 open tasks each give
// 20,000, the number both searches are checked against.
constexpr int kFolders = 100;
constexpr int kNotesPerFolder = 100;
constexpr int kOpenPerNote = 2;

// Writes the notes into a temporary folder that is removed with this object. Only the unindented
// open tasks are meant to be found; the finished task, the indented subtask and the plain bullet
// are near misses, and changing them can upset the expected counts.
struct Vault {
    QTemporaryDir dir;
    qint64 lines = 0;
    Vault()
    {
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = dir.path() + QStringLiteral("/Area %1/Sub").arg(f);
            QDir().mkpath(folder);
            for (int n = 0; n < kNotesPerFolder; ++n) {
                QByteArray note;
                note += "# Note " + QByteArray::number(n) + "\n";
                note += "Some text about the project, with a [[link]] and #tag.\n";
                note += "## Tasks\n";
                for (int t = 0; t < kOpenPerNote; ++t)
                    note += "- [ ] Open task " + QByteArray::number(t) + " of note " + QByteArray::number(n) + "\n";
                note += "- [x] Finished task\n";
                note += "\t- [ ] Indented subtask\n";
                note += "More text that is not a task at all, just prose.\n";
                note += "- a plain bullet\n";
                note += "Closing line.";
                // The closing line has no line break, hence the one added: 9 breaks make 10 lines,
                // and 10,000 notes make 100,000.
                lines += note.count('\n') + 1;
                QFile file(folder + QStringLiteral("/Note %1.md").arg(n));
                file.open(QIODevice::WriteOnly);
                file.write(note);
            }
        }
    }
};

Vault& vault()
{
    static Vault v;
    return v;
}

void BM_ObsidianRecentNotesScan(benchmark::State& state)
{
    // Fetching the vault before the time is taken below means that the notes are already written
    // by then, so all of them fall inside the 20-day window.
    const QString path = vault().dir.path();
    QThreadPool pool;
    const QDateTime now = QDateTime::currentDateTime();
    qsizetype found = 0;
    for (auto _ : state) {
        const auto result = ObsidianVaultScanner::crawl({path}, path, now.addDays(-20), now, &pool);
        found = result.candidates.size();
        benchmark::DoNotOptimize(found);
    }
    // A wrong count turns the run into an error, which the reporter leaves out, so no ratio is
    // printed for searches that did different work.
    if (found != kFolders * kNotesPerFolder * kOpenPerNote)
        state.SkipWithError("wrong number of candidates");
    state.counters["notes"] = kFolders * kNotesPerFolder;
    state.counters["lines"] = double(vault().lines);
    state.counters["open_tasks"] = double(found);
}
// The scan is handed a thread pool, and the main thread's CPU time would miss work done there, so
// real time is measured.
BENCHMARK(BM_ObsidianRecentNotesScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RipgrepOpenTasks(benchmark::State& state)
{
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    if (rg.isEmpty()) {
        state.SkipWithError("rg is not installed");
        // After the error is set this loop ends at once, without running its body.
        for (auto _ : state) {
        }
        return;
    }
    const QString path = vault().dir.path();
    qsizetype found = 0;
    for (auto _ : state) {
        QProcess process;
        // The pattern wants the box at the very start of a line and some visible text after it, so
        // "- [ ] Open task 0 of note 5" matches and the tab-indented subtask does not. Without
        // headings each match is exactly one line of output, which lets the line breaks be counted
        // as matches. Starting the process is part of the measured time.
        process.start(rg, {QStringLiteral("--no-heading"), QStringLiteral("--line-number"), QStringLiteral("--glob"),
                           QStringLiteral("*.md"), QStringLiteral("--regexp"), QStringLiteral("^- \\[ \\] .*\\S"), path});
        // Waits without limit; the default would give up after 30 seconds.
        process.waitForFinished(-1);
        found = process.readAllStandardOutput().count('\n');
        benchmark::DoNotOptimize(found);
    }
    if (found != kFolders * kNotesPerFolder * kOpenPerNote)
        state.SkipWithError("wrong number of matches");
    state.counters["open_tasks"] = double(found);
}
BENCHMARK(BM_RipgrepOpenTasks)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints what the console reporter prints, and remembers each run's time for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Failed runs and aggregates such as means are left out. With repetitions, the last
            // run under a name replaces the earlier ones.
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

// A registry as the app keeps it for a user with three vaults, one of them open.
void BM_VaultRegistryRead(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("obsidian.json"));
    {
        // The inner block closes the file at its end, so the whole text is on disk before the
        // first read.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(R"({"vaults":{)"
                   R"("3f2a9c0b7d1e4a65":{"path":"/home/user/Notes","ts":1767225600000,"open":true},)"
                   R"("0b9c8d7e6f5a4b3c":{"path":"/home/user/Work/Team Wiki","ts":1764547200000},)"
                   R"("9e8d7c6b5a493827":{"path":"/home/user/Archive/Old Vault","ts":1735689600000}},)"
                   R"("frame":"native","updateDisabled":true})");
    }
    for (auto _ : state) {
        auto vaults = ObsidianVaultDiscovery::readRegistry(path);
        benchmark::DoNotOptimize(vaults);
    }
}
BENCHMARK(BM_VaultRegistryRead)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the vault up front, so that writing 10,000 files doesn't fall to the first benchmark
    // that needs it.
    vault();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The keys are the function names with the suffix that UseRealTime adds. Renaming a benchmark
    // or dropping that setting without changing them here makes the ratio vanish without a
    // message, just as when one side was skipped or filtered out. Both sides report in
    // milliseconds, so the times divide directly: 90 against 60 prints 1.50.
    const auto scan = reporter.times.find("BM_ObsidianRecentNotesScan/real_time");
    const auto rg = reporter.times.find("BM_RipgrepOpenTasks/real_time");
    if (scan != reporter.times.end() && rg != reporter.times.end() && rg->second > 0)
        std::printf("recent-notes scan / ripgrep: %.2f x (goal: 1.5 x or less)\n", scan->second / rg->second);
    benchmark::Shutdown();
    return 0;
}
