/*
 * Runs the notice for failed writes, and the monitor that feeds it with storage failures, against
 * a fake clock. A recorder listens to the store and notes each change with its time, so a test
 * compares a whole timeline and not just the final state. Time moves when the clock is advanced,
 * which lets the thirty-second window and the two-second debug delay be checked exactly without
 * waiting.
 */
#include "core/PersistenceHealthMonitor.h"
#include "core/WriteFeedbackStore.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;

namespace {

// Every change of the notice, with the second it happened at.
struct Change {
    double atSecs;
    std::optional<QString> notice;
    bool operator==(const Change&) const = default;
};

void PrintTo(const Change& c, std::ostream* os)
{
    *os << c.atSecs << "s:" << (c.notice ? c.notice->toStdString() : "<none>");
}

// Turns the store's change signal into a list of Change values. The connection has no context
// object and captures `this`, so the recorder must stay in place for as long as the store may
// emit.
class Recorder {
public:
    Recorder(WriteFeedbackStore& store, const test::FakeClock& clock) : m_start(clock.monotonicMs())
    {
        QObject::connect(&store, &WriteFeedbackStore::lastErrorChanged, [this, &store, &clock] {
            // Reads the text from the store during the signal, so lastError must already have its
            // new value when the signal goes out.
            changes.append({double(clock.monotonicMs() - m_start) / 1000.0, store.lastError()});
        });
    }
    QList<Change> changes;

private:
    // Times are relative to the recorder's creation, so the expected lists start at 0 whatever the
    // fake clock shows.
    qint64 m_start;
};

const QString A = QStringLiteral("Notion: couldn't mark page as done — check Sources");
const QString B = QStringLiteral("Trello offline — task running locally only");

// A post shows its text and starts a thirty-second window that a later post restarts. Posting the
// same text at 0 and 20 gives one change at 0 and the clear at 50, not at 30. The signal follows
// the visible text, so a repeated text or a dismiss with nothing shown stays silent.
TEST(WriteFeedbackStore, EachPostShowsItsTextForAFreshThirtySeconds)
{
    struct Step {
        // Seconds from the start of the case, not from the step before, so steps must be in
        // ascending order.
        double atSecs;
        enum { Post, Dismiss } action;
        QString text;
    };
    const struct {
        const char* name;
        QList<Step> steps;
        QList<Change> expected;
    } cases[] = {
        {"one post clears itself", {{0, Step::Post, A}}, {{0, A}, {30, std::nullopt}}},
        {"a second post replaces the text and restarts the window",
         {{0, Step::Post, A}, {10, Step::Post, B}},
         {{0, A}, {10, B}, {40, std::nullopt}}},
        {"the same text again is silent but still restarts the window",
         {{0, Step::Post, A}, {20, Step::Post, A}},
         {{0, A}, {50, std::nullopt}}},
        {"dismiss clears at once and cancels the pending clear",
         {{0, Step::Post, A}, {5, Step::Dismiss, {}}, {31, Step::Post, B}},
         {{0, A}, {5, std::nullopt}, {31, B}, {61, std::nullopt}}},
        {"dismiss with nothing shown changes nothing", {{3, Step::Dismiss, {}}}, {}},
        {"a post after the clear starts over",
         {{0, Step::Post, A}, {45, Step::Post, A}},
         {{0, A}, {30, std::nullopt}, {45, A}, {75, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        WriteFeedbackStore store(clock);
        Recorder recorder(store, clock);
        double at = 0;
        for (const Step& step : c.steps) {
            // Advances by the gap between two steps, and a clear that falls in the gap runs before
            // the next step. With posts at 0 and 45, the clear at 30 has already happened when the
            // second one arrives.
            clock.advanceSecs(step.atSecs - at);
            at = step.atSecs;
            if (step.action == Step::Post)
                store.post(step.text);
            else
                store.dismiss();
        }
        // Far longer than one window, so a pending clear has run by now, and a stray one that
        // changed the notice would show up as an extra entry.
        clock.advanceSecs(200);
        EXPECT_EQ(recorder.changes, c.expected);
        EXPECT_EQ(store.lastError(), std::nullopt);
        // Catches a timer that is left behind without changing the notice, which the recorded list
        // could not show.
        EXPECT_EQ(clock.pendingCount(), 0);
    }
}

// The presence of the variable switches the hook on, not its value, and it is read when the hook
// starts.
TEST(WriteFeedbackStore, DebugHookPostsTwoSecondsAfterLaunchOnlyWhenTheVariableIsPresent)
{
    test::FakeClock clock;
    WriteFeedbackStore store(clock);

    // The variable could be set in the environment the tests run in, so it is removed before the
    // absent case.
    qunsetenv("VELLED_DEBUG_WRITE_FEEDBACK");
    Timeout absent = startDebugWriteFeedbackHook(store, clock);
    EXPECT_FALSE(absent.isActive());
    clock.advance(5s);
    EXPECT_EQ(store.lastError(), std::nullopt);

    // An empty value is still present, so this is enough to arm the hook.
    qputenv("VELLED_DEBUG_WRITE_FEEDBACK", QByteArray());
    Timeout present = startDebugWriteFeedbackHook(store, clock);
    // Removed before the delay has passed: the post must still come, and the process-wide variable
    // does not leak into later tests.
    qunsetenv("VELLED_DEBUG_WRITE_FEEDBACK");
    // Stops one millisecond before the two seconds, so that the next step hits the limit exactly.
    clock.advance(1999ms);
    EXPECT_EQ(store.lastError(), std::nullopt);
    clock.advance(1ms);
    EXPECT_EQ(store.lastError(), QStringLiteral("Debug: simulated write-back failure"));
}

// Every report raises the count, signals and is logged, but the user sees one notice per label.
// The three reports about pending tasks thus give a count of 3 and one notice, and the day log as
// a new label gets its own.
TEST(PersistenceHealthMonitor, CountsEveryFailureAndTellsOncePerLabel)
{
    test::FakeClock clock;
    WriteFeedbackStore feedback(clock);
    PersistenceHealthMonitor monitor(feedback);
    Recorder notices(feedback, clock);
    int countChanges = 0;
    QObject::connect(&monitor, &PersistenceHealthMonitor::failureCountsChanged, [&] { ++countChanges; });
    test::LogCapture log;

    const QString pending = QStringLiteral("your pending tasks");
    const QString dayLog = QStringLiteral("today's session log");
    monitor.report(pending, QStringLiteral("No space left on device"));
    clock.advanceSecs(1);
    monitor.report(pending, QStringLiteral("Permission denied"));
    // Posting a text that is already shown is silent, so without this dismiss the next report
    // would prove nothing. With the notice gone, a repeated post would appear in the timeline at 2
    // seconds.
    feedback.dismiss();
    clock.advanceSecs(1);
    monitor.report(pending, QStringLiteral("Permission denied"));
    clock.advanceSecs(1);
    monitor.report(dayLog, QStringLiteral("Read-only file system"));

    const QString hiccup = QStringLiteral("Storage hiccup — Velled couldn't save ");
    // The notice names what could not be saved but not the reason, which goes to the log below.
    EXPECT_EQ(notices.changes, (QList<Change>{{0, hiccup + pending}, {1, std::nullopt}, {3, hiccup + dayLog}}));
    EXPECT_EQ(monitor.failureCounts(), (QMap<QString, qint64>{{pending, 3}, {dayLog, 1}}));
    // One signal per report, including the two that showed no notice.
    EXPECT_EQ(countChanges, 4);

    EXPECT_EQ(log.messages(QStringLiteral("lifecycle")),
              (QStringList{
                  QStringLiteral("persistence failure in your pending tasks: No space left on device"),
                  QStringLiteral("persistence failure in your pending tasks: Permission denied"),
                  QStringLiteral("persistence failure in your pending tasks: Permission denied"),
                  QStringLiteral("persistence failure in today's session log: Read-only file system"),
              }));
    for (const auto& entry : log.entries())
        EXPECT_EQ(entry.type, QtCriticalMsg);
}

// A caller that tells each kind of failure once itself has each of its reports shown.
TEST(PersistenceHealthMonitor, ACallerThatTellsEachKindOnceHasEachReportShown)
{
    test::FakeClock clock;
    WriteFeedbackStore feedback(clock);
    PersistenceHealthMonitor monitor(feedback);
    Recorder notices(feedback, clock);
    const QString settings = QStringLiteral("your settings");
    monitor.report(settings, QStringLiteral("the disk is full"), PersistenceHealthMonitor::Notice::eachReport);
    // Both reports lead to the same notice text, so the first must be dismissed for the second to
    // be seen as a change at 1 second.
    feedback.dismiss();
    clock.advanceSecs(1);
    monitor.report(settings, QStringLiteral("its folder is read-only"), PersistenceHealthMonitor::Notice::eachReport);

    const QString notice = QStringLiteral("Storage hiccup — Velled couldn't save your settings");
    EXPECT_EQ(notices.changes, (QList<Change>{{0, notice}, {0, std::nullopt}, {1, notice}}));
    EXPECT_EQ(monitor.failureCounts(), (QMap<QString, qint64>{{settings, 2}}));
}

} // namespace
