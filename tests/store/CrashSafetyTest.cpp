// A store that is abandoned at any moment, with no shutdown at all, leaves files from
// which the next launch restores the running Folvin and today's Folvins exactly as they
// were before or after the operation it was in.
#include "StoreHarness.h"

#include "files/FileIO.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <functional>
#include <iostream>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace velled;
using namespace velled::test;
using Kind = PauseInterval::Kind;

namespace {

// What a user would see of a store, held by value so that it stays valid after the store changes
// or goes away.
struct Observed {
    std::optional<Folvin> current;
    QList<Folvin> today;
    bool operator==(const Observed&) const = default;
};

Observed observe(const FolvinStore& store) { return {store.current(), store.todaysFolvins()}; }

// For failure messages only. It shows counts and names, so two states that differ in a time alone
// read the same here although they compare unequal.
std::string describe(const Observed& o)
{
    QStringList parts;
    parts.append(o.current ? QStringLiteral("running %1 (%2 pauses, %3 subtasks)")
                                 .arg(o.current->name)
                                 .arg(o.current->pauses.size())
                                 .arg(o.current->subtasks.size())
                           : QStringLiteral("idle"));
    parts.append(QStringLiteral("today [%1]").arg(names(o.today).join(QStringLiteral(", "))));
    return parts.join(QStringLiteral("; ")).toStdString();
}

// The exact records, in the files' own forms.
QByteArray encode(const Observed& o)
{
    // The result is compared byte for byte between two processes. QJsonObject keeps its keys
    // sorted, so equal states give equal bytes. An idle store has no "current" key at all.
    QJsonObject obj;
    if (o.current)
        obj.insert(QStringLiteral("current"), o.current->toJson(DateForm::ReferenceSeconds));
    QJsonArray today;
    for (const Folvin& f : o.today)
        today.append(f.toJson(DateForm::Iso8601));
    obj.insert(QStringLiteral("today"), today);
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    // Hidden files are included, so a temporary file left by a write would be part of the snapshot
    // too.
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The cut keeps the leading slash: with from "/a/data", the path "/a/data/sessions/x.json"
        // becomes to + "/sessions/x.json".
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(path, target);
    }
}

using Operation = std::pair<const char*, std::function<void(FolvinStore&, FakeClock&)>>;

// A day's worth of work touching every path that writes files.
std::vector<Operation> script()
{
    const SourceReference notion{sourceids::notion, QStringLiteral("page-1"), std::nullopt};
    return {
        {"start typed", [](FolvinStore& s, FakeClock&) { s.start(QStringLiteral("Draft intro")); }},
        {"add subtask", [](FolvinStore& s, FakeClock&) { s.addSubtask(QStringLiteral("Outline")); }},
        {"toggle subtask", [](FolvinStore& s, FakeClock&) { s.toggleSubtask(s.current()->subtasks[0].id); }},
        {"pause", [](FolvinStore& s, FakeClock&) { s.pause(Kind::openEnded); }},
        {"resume", [](FolvinStore& s, FakeClock&) { s.resume(); }},
        {"switch to a source task", [notion](FolvinStore& s, FakeClock&) { s.switchTo(QStringLiteral("Review"), notion); }},
        {"sleep", [](FolvinStore& s, FakeClock&) { s.systemWillSleep(); }},
        {"wake", [](FolvinStore& s, FakeClock&) { s.systemDidWake(); }},
        {"done with note", [](FolvinStore& s, FakeClock&) { s.done(QStringLiteral("• all read")); }},
        {"start again", [](FolvinStore& s, FakeClock&) { s.start(QStringLiteral("Email")); }},
        {"switch to a typed task", [](FolvinStore& s, FakeClock&) { s.switchTo(QStringLiteral("Plan")); }},
        {"pause before the end", [](FolvinStore& s, FakeClock&) { s.pause(Kind::rhythmPause); }},
        {"end anyway", [](FolvinStore& s, FakeClock&) { s.endAnyway(); }},
        {"start late", [](FolvinStore& s, FakeClock&) { s.start(QStringLiteral("Late")); }},
        {"end the day", [](FolvinStore& s, FakeClock& c) {
             s.endDay();
             c.advanceSecs(5);
         }},
    };
}

// The store's writes go through a hook that copies the whole data folder after each one. Each copy
// is then opened as if the program had died at that point, and must show the state from just
// before or just after the operation that was running.
TEST(CrashSafety, EveryStateOnDiskRestoresTheStateBeforeOrAfterTheOperation)
{
    StoreHarness h;
    const QString snapshots = h.dir.file(QStringLiteral("snapshots"));
    int taken = 0;
    int operation = -1;
    // For every snapshot: the operation it was taken in.
    std::vector<int> takenDuring;
    // Folder number i and takenDuring[i] belong together, so both have to grow in the same call.
    const auto snapshot = [&] {
        copyTree(h.dataDir(), snapshots + QStringLiteral("/%1").arg(taken++));
        takenDuring.push_back(operation);
    };
    // The real write comes first and the copy second, so a snapshot holds the files as they are
    // between this write and the next.
    h.writer = [&](const QString& path, const QByteArray& bytes) {
        auto result = files::writeAtomically(path, bytes, {.tempName = files::TempName::Hidden, .durable = false});
        snapshot();
        return result;
    };
    auto store = h.make();
    const auto ops = script();
    // Entry k is the state before operation k and entry k + 1 the state after it, so the list ends
    // up one longer than the script. The first entry is the untouched store.
    std::vector<Observed> boundaries{observe(*store)};
    // The loop counts in the outer variable on purpose: the snapshot function reads it by
    // reference to label its copies.
    for (operation = 0; operation < int(ops.size()); ++operation) {
        h.clock.advanceSecs(97);
        ops[operation].second(*store, h.clock);
        boundaries.push_back(observe(*store));
    }
    // Makes sure that the hook was really used; with no snapshots the loop below would check
    // nothing and pass.
    ASSERT_GT(taken, int(ops.size()));

    for (int i = 0; i < taken; ++i) {
        const int op = takenDuring[i];
        SCOPED_TRACE(::testing::Message() << "write " << i << " during \"" << ops[op].first << "\"");
        // The abandoned store's folder, as the next launch finds it.
        MemoryDefaults defaults;
        // The new store gets empty defaults and none of the old store's objects except the clock,
        // so what it restores has to come from the copied files.
        auto relaunched = std::make_unique<FolvinStore>(FolvinStore::Dependencies{
            .dataDir = snapshots + QStringLiteral("/%1").arg(i), .clock = h.clock, .defaults = defaults});
        const Observed seen = observe(*relaunched);
        const Observed& before = boundaries[op];
        const Observed& after = boundaries[op + 1];
        EXPECT_TRUE(seen == before || seen == after)
            << "found:  " << describe(seen) << "\nbefore: " << describe(before) << "\nafter:  " << describe(after);
        // The last write of an operation leaves exactly its result.
        if (i + 1 == taken || takenDuring[i + 1] != op) {
            EXPECT_EQ(seen, after) << describe(seen);
        }
    }
}

TEST(CrashSafety, AStoreLeftWithoutShutdownAtEachStepIsRestoredExactly)
{
    StoreHarness h;
    const auto ops = script();
    // Runs one round more than there are operations, since n = 0 leaves a store that has done
    // nothing. Each round starts over in a fresh harness and plays the first n steps.
    for (std::size_t n = 0; n <= ops.size(); ++n) {
        SCOPED_TRACE(n ? ops[n - 1].first : "nothing");
        StoreHarness run;
        // Never destroyed: nothing may depend on a clean shutdown.
        auto* store = run.make().release();
#if defined(__SANITIZE_ADDRESS__)
        // Left on purpose; the leak checker is told so.
        __lsan_ignore_object(store);
#endif
        for (std::size_t i = 0; i < n; ++i) {
            run.clock.advanceSecs(97);
            ops[i].second(*store, run.clock);
        }
        // Taken before the second store opens the same folder, so nothing the new store does can
        // affect the expected value.
        const Observed expected = observe(*store);
        EXPECT_EQ(observe(*run.make()), expected) << describe(expected);
    }
}

// Runs in a child process (see below): performs the first N operations with the real
// clock, prints the state it reached and waits to be killed.
TEST(CrashSafety, ChildProcess)
{
    const QString dir = qEnvironmentVariable("VELLED_STORE_CRASH_DIR");
    // In a normal run of the whole test program the variable is not set and this test is skipped;
    // otherwise it would hang in the endless wait below.
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as the child of KilledProcessIsRestored";
    const int steps = qEnvironmentVariableIntValue("VELLED_STORE_CRASH_STEPS");
    FakeClock clock;
    MemoryDefaults defaults;
    auto* store = new FolvinStore({.dataDir = dir, .clock = clock, .defaults = defaults});
    const auto ops = script();
    for (int i = 0; i < steps; ++i) {
        clock.advanceSecs(97);
        ops[i].second(*store, clock);
    }
    // Base64 keeps the state on one line of plain ASCII, whatever the names contain. The word in
    // front lets the parent find it among the test framework's own output, and std::endl flushes
    // it before the process stops moving.
    std::cout << "reached " << encode(observe(*store)).toBase64().constData() << std::endl;
    // pause() returns after a handled signal, hence the loop. The test never returns, so no
    // destructor or exit handler gets to tidy up.
    for (;;)
        ::pause();
}

TEST(CrashSafety, KilledProcessIsRestored)
{
    const auto ops = script();
    // The counts stop after the first start, a pause, the switch to a source task, the finished
    // task, the second switch and the end of the day.
    for (int steps : {1, 4, 6, 9, 11, int(ops.size())}) {
        SCOPED_TRACE(ops[steps - 1].first);
        StoreHarness h;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child works directly in this harness's data folder. The parent must not create its
        // own store there until the child is dead.
        env.insert(QStringLiteral("VELLED_STORE_CRASH_DIR"), h.dataDir());
        env.insert(QStringLiteral("VELLED_STORE_CRASH_STEPS"), QString::number(steps));
        // Killed, the child cannot remove the temporary folders its test main makes: it
        // makes them in ours.
        const QString childTemp = h.dir.file(QStringLiteral("child-tmp"));
        QDir().mkpath(childTemp);
        env.insert(QStringLiteral("TMPDIR"), childTemp);
        child.setProcessEnvironment(env);
        // Starts this same test program again, limited to the one test that plays the child.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CrashSafety.ChildProcess")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        // Output can arrive in pieces, and the framework prints lines of its own first. So both
        // are needed: the marker, and a line end to show that the encoded state is complete.
        while (!out.contains("reached ") || !out.endsWith('\n')) {
            ASSERT_TRUE(child.waitForReadyRead(20000)) << out.constData();
            out += child.readAllStandardOutput();
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        // The kill is only a request to the system; waiting here makes sure the process is gone
        // before its files are read.
        child.waitForFinished(10000);
        // Skips the 8 characters of "reached " and the line end, leaving just the Base64 text.
        const QByteArray reached = QByteArray::fromBase64(out.mid(out.indexOf("reached ") + 8).trimmed());

        auto store = h.make();
        EXPECT_EQ(encode(observe(*store)), reached);
        // Each switch leaves the interrupted task pending. The first is step 6 and the second step
        // 11, so 4 steps give 0 tasks, 9 steps give 1 and the full script gives 2.
        EXPECT_EQ(store->pendingTasks().size(), steps >= 11 ? 2 : steps >= 6 ? 1 : 0);
    }
}

} // namespace
