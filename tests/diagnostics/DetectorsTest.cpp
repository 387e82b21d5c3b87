/*
 * Checks the memory, hot-path and main-thread detectors, mostly on a fake clock so that
 * thresholds, windows and cooldowns can be hit to the millisecond without waiting. A test feeds
 * samples, hits or turns into a detector, moves the clock, then reads the anomaly log through
 * Rig::recorded(). That read runs the pending Qt events first, because a report can still be
 * queued when the detector returns. The tests on the system clock have to run a real event loop,
 * and one of them really puts the main thread to sleep.
 */
#include "diagnostics/Diagnostics.h"

#include "platform/Clock.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace velled;
using Kind = AnomalyEvent::Kind;
using namespace std::chrono_literals;

namespace {

// The order of the members matters: diagnostics is built from dir and clock, so they are declared
// before it and destroyed after it. The sampler captures this, so a Rig must stay where it was
// built. The watchdog gets the same fake clock, so one advance moves all the detectors together.
struct Rig {
    test::TempDir dir;
    test::FakeClock clock;
    quint64 residentMB = 120;
    Diagnostics diagnostics{{.clock = clock,
                             .logFolder = dir.file(QStringLiteral("logs")),
                             .residentMB = [this] { return residentMB; },
                             .systemName = QStringLiteral("Test Linux 1"),
                             .watchdogClock = &clock}};

    QList<AnomalyEvent> recorded()
    {
        // Without this turn of the event loop a hang that checkHang() has just found would not be
        // in the log yet.
        QCoreApplication::processEvents();
        return diagnostics.anomalyLog().recent();
    }
};

} // namespace

TEST(MemoryMonitor, ReportsASpikeOnceAndRearmsBelow200)
{
    Rig rig;
    MemoryMonitor& monitor = rig.diagnostics.memoryMonitor();
    // The rows run in order on one monitor, so each depends on the state the rows before it left.
    // Reporting disarms at 300 and above, and only a sample below 200 arms again.
    const struct {
        quint64 sample;
        bool reports;
        bool armedAfter;
        // Growth counts from the sample that re-armed the monitor, not from the one just before:
        // after 199 and 299, a sample of 305 grows by 305 - 199 = 106, not by 6. It is not
        // compared in rows that report nothing.
        quint64 growth;
    } steps[] = {
        {320, true, false, 320}, // the first spike of a run grows from 0
        {350, false, false, 0},  {310, false, false, 0}, {200, false, false, 0}, // 200 does not re-arm
        {199, false, true, 0},   {299, false, true, 0},  {305, true, false, 106},
        {300, false, false, 0},  {150, false, true, 0},  {300, true, false, 150}, // exactly 300 reports
    };
    // The log keeps earlier events, so the expected size is this running total plus the current
    // step's report.
    qsizetype reports = 0;
    for (const auto& step : steps) {
        monitor.checkMemory(step.sample);
        const QList<AnomalyEvent> events = rig.recorded();
        // This has to stop the test on a mismatch: events.last() below would otherwise read an
        // empty list or an older spike.
        ASSERT_EQ(events.size(), reports + (step.reports ? 1 : 0)) << step.sample;
        EXPECT_EQ(monitor.armed(), step.armedAfter) << step.sample;
        if (!step.reports)
            continue;
        ++reports;
        const AnomalyEvent& spike = events.last();
        EXPECT_EQ(spike.kind, Kind::memorySpike);
        EXPECT_EQ(spike.message, QStringLiteral("Resident memory at %1 MB (≥ 300 MB threshold)").arg(step.sample));
        EXPECT_EQ(spike.metadata.value(QStringLiteral("rss_mb")), QString::number(step.sample));
        EXPECT_EQ(spike.metadata.value(QStringLiteral("growth_mb_since_last")), QString::number(step.growth));
    }
}

TEST(MemoryMonitor, SamplesAtOnceThenEveryTenSeconds)
{
    Rig rig;
    int samples = 0;
    // A second instance with its own sampler and log folder, driven by the rig's clock, so that
    // the samples counted and the events read are its own.
    Diagnostics diagnostics({.clock = rig.clock,
                             .logFolder = rig.dir.file(QStringLiteral("logs2")),
                             .residentMB = [&samples] {
                                 ++samples;
                                 // The third sample alone crosses 300 MB, which is why the log
                                 // ends up with exactly one event after four samples.
                                 return quint64(samples == 3 ? 400 : 100);
                             }});
    diagnostics.memoryMonitor().start();
    rig.clock.advance(0ms);
    EXPECT_EQ(samples, 1);
    // 9999 ms and then 1 ms pin the interval to exactly 10 s.
    rig.clock.advance(9999ms);
    EXPECT_EQ(samples, 1);
    rig.clock.advance(1ms);
    EXPECT_EQ(samples, 2);
    // One long advance must still run each tick it passes: the samples due at 20 s and 30 s take
    // the count from 2 to 4.
    rig.clock.advance(20s);
    EXPECT_EQ(samples, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(diagnostics.anomalyLog().recent().size(), 1);
    diagnostics.memoryMonitor().stop();
    // Six more intervals would fit in here, so a timer that survived stop() would show up in the
    // count.
    rig.clock.advance(60s);
    EXPECT_EQ(samples, 4);
}

TEST(MemoryMonitor, ReadsThisProcessesResidentMemory)
{
    // A test program with Qt loaded sits well above 1 MB and far below a terabyte. The
    // file stays open: the second read must start again from its beginning.
    for (int read = 0; read < 2; ++read) {
        SCOPED_TRACE(read);
        const quint64 mb = sampleResidentMB();
        EXPECT_GT(mb, 1u);
        EXPECT_LT(mb, 1u << 20);
    }
}

TEST(MemoryMonitor, OnTheRealClockSamplesAtOnceAndStopsForGood)
{
    test::TempDir dir;
    AnomalyLog log(Clock::system(), dir.path());
    int samples = 0;
    MemoryMonitor monitor(Clock::system(), log, [&samples] {
        ++samples;
        return quint64(100);
    });
    monitor.start();
    // Starting again while running must not take another immediate sample; the count of 1 below
    // would become 2.
    monitor.start();
    // The result of the wait is not checked here, as a timeout leaves samples at 0 and fails the
    // next line.
    test::waitUntil([&] { return samples != 0; });
    EXPECT_EQ(samples, 1);
    EXPECT_TRUE(monitor.isRunning());
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
}

TEST(Instrument, ReportsABurstPerWindowWithACooldownPerPath)
{
    Rig rig;
    Instrument& instrument = rig.diagnostics.instrument();
    const QString resize = QStringLiteral("PillPanelController.applyAdaptivePanelSize");
    const QString content = QStringLiteral("PillPanelController.onContentSizeChange");

    // The threshold is passed with each call and must be exceeded, not just reached: ten calls
    // pass quietly and the eleventh reports.
    for (int i = 0; i < 10; ++i)
        instrument.hit(resize, 10);
    EXPECT_TRUE(rig.recorded().isEmpty()) << "10 calls are normal";
    instrument.hit(resize, 10);
    QList<AnomalyEvent> events = rig.recorded();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].kind, Kind::hotPathBurst);
    EXPECT_EQ(events[0].message,
              QStringLiteral("PillPanelController.applyAdaptivePanelSize called 11× in 1s (threshold 10)"));
    const QMap<QString, QString> meta{
        {QStringLiteral("path"), resize}, {QStringLiteral("count"), QStringLiteral("11")}, {QStringLiteral("threshold"), QStringLiteral("10")}};
    EXPECT_EQ(events[0].metadata, meta);
    // The clock has not moved, so these fall into the same window: 11 + 29 = 40 calls, and still
    // the one report.
    for (int i = 0; i < 29; ++i)
        instrument.hit(resize, 10);
    EXPECT_EQ(rig.recorded().size(), 1) << "40 calls in one window report once";

    // Another path has its own window and cooldown.
    for (int i = 0; i < 21; ++i)
        instrument.hit(content, 20);
    // The first 20 calls only reach this path's threshold of 20; the 21st reports, although the
    // other path is in its cooldown.
    EXPECT_EQ(rig.recorded().size(), 2);
    EXPECT_EQ(rig.recorded().last().message,
              QStringLiteral("PillPanelController.onContentSizeChange called 21× in 1s (threshold 20)"));

    // 5.0 s after the report a new burst stays quiet; 5.1 s after, it reports.
    rig.clock.advance(5000ms);
    // The old window has run out, so these count from 1 to 11 and pass the threshold, but exactly
    // 5 s is still inside the cooldown.
    for (int i = 0; i < 11; ++i)
        instrument.hit(resize, 10);
    EXPECT_EQ(rig.recorded().size(), 2);
    rig.clock.advance(100ms);
    // The window opened 100 ms ago is still running, so this call is its twelfth, and the report
    // carries 12 rather than 11.
    instrument.hit(resize, 10);
    EXPECT_EQ(rig.recorded().size(), 3);
    EXPECT_EQ(rig.recorded().last().metadata.value(QStringLiteral("count")), QStringLiteral("12"));
}

TEST(Instrument, AWindowRestartsOnceMoreThanASecondHasPassed)
{
    Rig rig;
    const QString path = QStringLiteral("path");
    // Two calls 0.9 s apart share a window; the third, 1.8 s after the first, opens a new one.
    for (int i = 0; i < 30; ++i) {
        // Hits at 0 and 0.9 s count to 2, which does not exceed the threshold of 2; the hit at 1.8
        // s starts again at 1. If each hit extended the window instead, the third would report.
        rig.diagnostics.instrument().hit(path, 2);
        rig.clock.advance(900ms);
    }
    EXPECT_TRUE(rig.recorded().isEmpty());
}

TEST(MainThreadWatchdog, ReportsATurnOfMoreThanTwoSecondsOnceIn30)
{
    Rig rig;
    MainThreadWatchdog& watchdog = rig.diagnostics.watchdog();

    // Between turns there is nothing to look at; short turns never report.
    EXPECT_EQ(watchdog.checkHang(), std::nullopt);
    for (int i = 0; i < 5; ++i) {
        watchdog.turnStarted();
        rig.clock.advance(1900ms);
        // The next look is due 2010 ms into the turn, so 2010 - 1900 = 110 ms remain.
        EXPECT_EQ(watchdog.checkHang(), 110ms) << "looks again just past the 2 s mark";
        watchdog.turnEnded();
        EXPECT_EQ(watchdog.checkHang(), std::nullopt);
    }

    // A turn that lasts: reported just past 2 s, again 30 s later with the longer time.
    watchdog.turnStarted();
    rig.clock.advance(2010ms);
    EXPECT_EQ(watchdog.checkHang(), 30000ms);
    EXPECT_TRUE(rig.diagnostics.anomalyLog().recent().isEmpty()) << "recorded on the main thread's next turn";
    rig.clock.advance(29000ms);
    EXPECT_EQ(watchdog.checkHang(), 1000ms) << "still in the cooldown";
    rig.clock.advance(1000ms);
    // The same turn has now lasted 2010 + 29000 + 1000 = 32010 ms, the 32.01 s expected in the
    // second event.
    EXPECT_EQ(watchdog.checkHang(), 30000ms);
    watchdog.turnEnded();

    // A new stall within 30 s of the last report stays quiet.
    rig.clock.advance(5000ms);
    watchdog.turnStarted();
    rig.clock.advance(3000ms);
    // The cooldown runs across turns: the last report was 5 + 3 = 8 s ago, which leaves 30 - 8 =
    // 22 s.
    EXPECT_EQ(watchdog.checkHang(), 22000ms);
    watchdog.turnEnded();

    const QList<AnomalyEvent> events = rig.recorded();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].kind, Kind::mainThreadHang);
    EXPECT_EQ(events[0].message, QStringLiteral("Main thread unresponsive for 2.0s"));
    EXPECT_EQ(events[0].metadata.value(QStringLiteral("elapsed_seconds")), QStringLiteral("2.01"));
    EXPECT_EQ(events[1].message, QStringLiteral("Main thread unresponsive for 32.0s"));
    EXPECT_EQ(events[1].metadata.value(QStringLiteral("elapsed_seconds")), QStringLiteral("32.01"));
}

TEST(Diagnostics, StartsOnceAndCountsUptimeFromThere)
{
    Rig rig;
    EXPECT_EQ(rig.diagnostics.uptimeSeconds(), 0) << "never started";
    rig.diagnostics.start();
    EXPECT_TRUE(rig.diagnostics.watchdog().isRunning());
    rig.clock.advance(90s);
    // Had this moved the launch moment, the uptime below would read 0 instead of 90.
    rig.diagnostics.start();
    EXPECT_DOUBLE_EQ(rig.diagnostics.uptimeSeconds(), 90.0) << "a second start keeps the launch moment";
    rig.diagnostics.stop();
    EXPECT_FALSE(rig.diagnostics.watchdog().isRunning());
    EXPECT_FALSE(rig.diagnostics.memoryMonitor().isRunning());
}

// The one test in real time: the main thread really blocks, the watchdog thread watches.
TEST(MainThreadWatchdog, FindsARealTwoAndAHalfSecondHangButNotOneAndAHalf)
{
    test::TempDir dir;
    AnomalyLog log(Clock::system(), dir.path());
    MainThreadWatchdog watchdog(Clock::system(), log);
    watchdog.start();

    // Turns only happen while an event loop runs, so this spins a local one that its own timer
    // ends.
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const auto blockFor = [&](int ms) {
        // The sleep sits in a timer callback so that it blocks inside a turn of the loop, which is
        // what the watchdog measures.
        QTimer::singleShot(0, [ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
        // The quit timer starts before the sleep, so the extra second leaves about 1 s of ordinary
        // turns after the block.
        runFor(ms + 1000);
    };

    runFor(300);
    blockFor(1500);
    EXPECT_TRUE(log.recent().isEmpty());

    blockFor(2500);
    // The watchdog is stopped before the log is read, and the events processed next deliver a
    // report it has already queued.
    watchdog.stop();
    QCoreApplication::processEvents();
    ASSERT_EQ(log.recent().size(), 1);
    EXPECT_EQ(log.recent().first().kind, Kind::mainThreadHang);
    EXPECT_TRUE(log.recent().first().message.startsWith(QStringLiteral("Main thread unresponsive for ")));
}
