/*
 * Checks the last steps of the tour, from the day line through the first task to the finale, and
 * then the reminders steps of the run that adds a source from the settings. Most tests build a
 * Tail, which wires real stores and a real guardian to a fake window manager, a test clock and
 * scripted sources, then drive a step or its model and read the result from the shared flow, the
 * stores or the recorded calls. Sources have to be added before the step or model that asks them
 * starts loading. Delays pass by advancing the test clock, while animations and coroutines are
 * waited for. Rules that need no window, such as card choice, grouping and message wording, are
 * checked directly on their functions.
 */
#include "core/Folvin.h"
#include "core/TaskSource.h"
#include "diagnostics/HeartbeatService.h"
#include "onboarding/DayLineStep.h"
#include "onboarding/FinaleStep.h"
#include "onboarding/FirstTaskStep.h"
#include "onboarding/RemindersSteps.h"
#include "onboarding/TourWorld.h"
#include "platform/AccessibilityPermissionMonitor.h"
#include "platform/WindowGuardian.h"
#include "setup/TextBlock.h"
#include "store/FolvinStore.h"
#include "support/FakeWindowSystem.h"
#include "support/WidgetFinder.h"

#include "ui/Animations.h"
#include "ui/Palette.h"

#include <QAbstractAnimation>
#include <QCoroTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace velled {
namespace {

using Step = OnboardingFlow::Step;

// A task source with a fixed answer, a failure, or a late answer.
class ScriptedSource final : public TaskSource {
public:
    // The id also serves as the second argument of the base class. With the defaults the source
    // answers at once and does not fail.
    ScriptedSource(QString id, QList<TaskCandidate> answer, bool fails = false, int delayMs = 0)
        : TaskSource(id, id), m_answer(std::move(answer)), m_fails(fails), m_delayMs(delayMs)
    {
    }
    QCoro::Task<SourceAuthorizationStatus> authorizationStatus() override { co_return SourceAuthorizationStatus::authorized; }
    QCoro::Task<QList<TaskCandidate>> candidates(QString) override
    {
        // Counted before the wait and before the failure, so a call that is still pending or that
        // throws counts as asked too.
        ++asked;
        // The delay suspends the coroutine instead of blocking, so the other sources can answer
        // while this one is still waiting.
        if (m_delayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(m_delayMs);
            co_await timer;
        }
        // Thrown inside the coroutine, so the failure reaches whoever awaits the answer, after the
        // delay if there is one.
        if (m_fails)
            throw std::runtime_error("offline");
        co_return m_answer;
    }
    int asked = 0;

private:
    QList<TaskCandidate> m_answer;
    bool m_fails;
    int m_delayMs;
};

// The ids are built from the source id and the index, and the tasks alternate between two lists.
// For "trello" and 3 the tasks are trello-0, trello-1 and trello-2, titled "Task 0" to "Task 2",
// in list-0, list-1 and list-0. Two calls with the same arguments give equal tasks.
QList<TaskCandidate> candidatesOf(const QString& sourceId, int count, const QString& origin = QStringLiteral("Inbox"))
{
    QList<TaskCandidate> out;
    for (int i = 0; i < count; ++i)
        out << TaskCandidate{QStringLiteral("%1-%2").arg(sourceId).arg(i), sourceId, QStringLiteral("Task %1").arg(i),
                             std::nullopt, std::nullopt, origin, 0, QStringLiteral("list-%1").arg(i % 2)};
    return out;
}

// The tour's tail over real stores: the session store in a temporary folder, a
// guardian on a fake window manager, and scripted sources.
struct Tail {
    // Declared first because the store and the guardian's settings below are built from its clock
    // and defaults. Members are destroyed in reverse order, so the world also outlives them.
    test::TourWorld world;
    test::TempDir data;
    FolvinStore store{{.dataDir = data.path(), .clock = world.clock, .defaults = world.defaults}};
    test::FakeWindowSystem windows;
    QStringList alerts;
    std::unique_ptr<AccessibilityPermissionMonitor> access;
    WindowGuardianConfig guardianConfig{world.defaults};
    std::unique_ptr<WindowGuardian> guardian;
    std::vector<std::unique_ptr<ScriptedSource>> sources;
    QList<std::tuple<QString, TaskDestination, bool>> startedInSources;
    QList<bool> loginRequests;
    OnboardingFlow flow;

    explicit Tail(bool windowManagerCooperates = true)
    {
        // Set before the permission monitor and the guardian are built, so neither is created
        // under the other answer. A test can flip it later to play a window manager that changes
        // its mind.
        windows.manages = windowManagerCooperates;
        // The alert callback only records the message, so a test can count alerts and no dialog
        // blocks the run.
        access = std::make_unique<AccessibilityPermissionMonitor>(
            windows, world.clock, [this](QWidget*, const QString& message, const QString&) { alerts << message; });
        // Built after the monitor, which is dereferenced here and so has to exist already.
        guardian = std::make_unique<WindowGuardian>(WindowGuardian::Dependencies{
            .windows = windows, .config = guardianConfig, .permission = *access, .screens = {}, .ownPid = 1});
        // The callbacks set below capture this Tail by pointer, so it must stay in place and
        // outlive every step and model that uses its services.
        OnboardingServices& s = world.services;
        s.clock = &world.clock;
        s.store = &store;
        s.windowGuardian = [this] { return guardian.get(); };
        s.windowGuardianConfig = [this] { return &guardianConfig; };
        s.windowAccess = [this] { return access.get(); };
        // The list is made anew on each call, so sources added after construction are included, in
        // the order they were added. The pointers are borrowed; the Tail keeps ownership.
        s.candidateSources = [this] {
            QList<TaskSource*> out;
            for (const auto& source : sources)
                out << source.get();
            return out;
        };
        // Offers the local destination and one Notion database, and names the database as the
        // preselected one. The lambda captures nothing, so the coroutine does not depend on the
        // lambda object staying alive.
        s.destinationChoices = []() -> QCoro::Task<DestinationChoices> {
            co_return DestinationChoices{{TaskDestination(), TaskDestination(TaskDestination::Notion{"db1", "Sprint"})},
                                         TaskDestination(TaskDestination::Notion{"db1", "Sprint"})};
        };
        // Only records the call. A task started in a source therefore shows up in this list and
        // not as a session in the store, which is how the commit test tells the two ways apart.
        s.startNewTask = [this](const QString& title, const TaskDestination& destination, bool switching) {
            startedInSources << std::tuple{title, destination, switching};
        };
        s.setLaunchAtLogin = [this](bool on) {
            loginRequests << on;
            return true;
        };
        // The index is looked up from the step, so the setup does not depend on how many steps
        // come before it. Tests of later steps move the flow on themselves.
        flow.setCurrentStepIndex(flow.steps().indexOf(Step::dayLine));
    }
    void add(QString id, QList<TaskCandidate> answer, bool fails = false, int delayMs = 0)
    {
        sources.push_back(std::make_unique<ScriptedSource>(std::move(id), std::move(answer), fails, delayMs));
    }
};

// --- day-line --------------------------------------------------------------------------

TEST(DayLineStep, ReserveCardFollowsGuardianSwitchAndDecision)
{
    using RC = dayline_step::ReserveCard;
    struct Case {
        bool running, enabled, decided;
        RC card;
        bool settled;
    };
    // A running guardian wins over the other two flags: running but not enabled is still
    // "reserved". Enabled but not running means waiting for permission, decided or not. With both
    // off, the decision alone separates "declined" from "offer", and the offer is the one card
    // that leaves the question unsettled.
    const Case cases[] = {
        {false, false, false, RC::offer, false},           {true, true, false, RC::reserved, true},
        {true, false, true, RC::reserved, true},           {false, true, false, RC::waitingForPermission, true},
        {false, true, true, RC::waitingForPermission, true}, {false, false, true, RC::declined, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dayline_step::reserveCard(c.running, c.enabled, c.decided), c.card);
        EXPECT_EQ(dayline_step::reserveSpaceSettled(c.running, c.enabled, c.decided), c.settled);
    }
    // The argument is the number of screens: one gives the singular wording, two the plural.
    EXPECT_TRUE(dayline_step::offerDetail(1).contains(QStringLiteral("your screen")));
    EXPECT_TRUE(dayline_step::offerDetail(2).contains(QStringLiteral("every screen")));
}

TEST(DayLineStep, TheBannerComesInAMomentAfterTheStepShows)
{
    Tail t;
    // The entrance itself is under test here, so animations have to be on.
    Animations::setEnabled(true);
    DayLineStep step(t.flow, t.world.services);
    step.resize(600, 640);
    step.show();
    test::flushDeletes();
    QCoreApplication::processEvents();
    EXPECT_FALSE(step.hasBannerAppeared());
    // A guarded pointer, because the step may replace its content while events run. If the banner
    // were deleted, the later assertion would fail instead of reading freed memory.
    QPointer<QWidget> banner = step.content()->findChild<QWidget*>(QStringLiteral("banner"));
    ASSERT_TRUE(banner);
    // Asks whether the banner itself is hidden relative to the step, whatever the state of the
    // windows above.
    EXPECT_FALSE(banner->isVisibleTo(&step));
    const QRect place = banner->geometry();
    EXPECT_GT(place.height(), 0) << "the hidden banner keeps its room";

    // The delay runs on the test clock, so the banner counts as appeared straight after this call,
    // with no real waiting.
    t.world.clock.advance(DayLineStep::bannerDelay);
    EXPECT_TRUE(step.hasBannerAppeared());
    QPointer<QWidget> arrow = banner->findChild<QWidget*>(QStringLiteral("bannerArrow"));
    ASSERT_TRUE(arrow);
    // Read before the wait below lets the event loop run the animations, to compare with the place
    // where the arrow ends.
    const QPoint arrowHome = arrow->pos();
    // The animations run in real time, so this waits until the entrance widget is gone and the
    // arrow has no animation left. The check on the arrow itself keeps the condition false if the
    // arrow has been deleted.
    ASSERT_TRUE(test::waitUntil([&] {
        return !step.findChild<QWidget*>(QStringLiteral("bannerEntrance")) && arrow &&
               arrow->findChildren<QAbstractAnimation*>().isEmpty();
    }));
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isVisibleTo(&step));
    EXPECT_EQ(banner->geometry(), place);
    EXPECT_EQ(arrow->pos(), arrowHome) << "the arrow lands where it started";
    Animations::setEnabled(false);
}

TEST(DayLineStep, DemoBarNeverDrawsANegativeSize)
{
    const auto& segments = dayline_step::demoSegments();
    ASSERT_EQ(segments.size(), 5);
    // Exactly one segment is the current one.
    EXPECT_EQ(std::count_if(segments.cbegin(), segments.cend(), [](const auto& s) { return s.isCurrent; }), 1);
    EXPECT_EQ(segments.last().title, QStringLiteral("AI Doom plan"));
    // Narrower than 17: a drawing width of 1.
    const QRectF narrow = dayline_step::demoSegmentRect(segments.first(), 10);
    // The bar keeps 8 on each side, so a width of 10 would leave 10 - 16 = -6 to draw on, which is
    // raised to 1. The first segment runs from 0.029 to 0.122 of that, giving a width of 0.093 and
    // a left edge of 8.029.
    EXPECT_DOUBLE_EQ(narrow.width(), (0.122 - 0.029) * 1);
    EXPECT_DOUBLE_EQ(narrow.left(), 8 + 0.029);
    // An empty segment is still 1 % wide.
    dayline_step::DemoSegment empty{QStringLiteral("x"), QStringLiteral("9:00"), 0.5, 0.4, Qt::red, false};
    // A width of 116 leaves 100 to draw on. The segment runs from 0.5 back to 0.4, which would be
    // -10 wide, so the minimum of one hundredth applies and gives 1.0.
    EXPECT_DOUBLE_EQ(dayline_step::demoSegmentRect(empty, 116).width(), 1.0);
    // On the same 100 the marker stands at 0.875, so at 8 + 87.5 = 95.5.
    EXPECT_DOUBLE_EQ(dayline_step::demoNowX(116), 8 + 100 * 0.875);
    EXPECT_NE(dayline_step::demoTrackColor(true), dayline_step::demoTrackColor(false));
}

TEST(DayLineStep, EnableWithAWindowManagerThatMovesWindowsReservesTheStrip)
{
    Tail t;
    DayLineStep step(t.flow, t.world.services);
    step.show();
    EXPECT_FALSE(step.isReserveCardVisible());
    EXPECT_FALSE(t.flow.canSkipCurrentStep());
    EXPECT_FALSE(step.primaryButton()); // no way forward before the question is settled
    // The card waits for its own delay on the test clock; until then the step shows neither the
    // card nor a way forward.
    t.world.clock.advance(DayLineStep::reserveCardDelay);
    test::flushDeletes();
    EXPECT_TRUE(step.isReserveCardVisible());
    ASSERT_TRUE(test::click(&step, QStringLiteral("enable")));
    // The guardian may start some turns after the click, so its running state is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return t.guardian->isRunning(); }));
    test::flushDeletes();
    EXPECT_EQ(step.reserveCard(), dayline_step::ReserveCard::reserved);
    EXPECT_TRUE(t.alerts.isEmpty());
    // Accepting is stored in the settings, unlike "Not now", which the next test finds in the flow
    // alone.
    EXPECT_TRUE(t.world.defaults.value(WindowGuardianConfig::defaultsKey).toBool());
    EXPECT_TRUE(t.flow.canSkipCurrentStep());
    ASSERT_TRUE(step.triggerPrimary());
    EXPECT_EQ(t.flow.currentStep(), Step::firstVell);
}

// Two tours: in the first the window manager refuses at the start and gives in later, in the
// second the user declines the offer.
TEST(DayLineStep, WithoutPermissionItWaitsAndNotNowIsKeptInTheFlowOnly)
{
    Tail t(false);
    {
        DayLineStep step(t.flow, t.world.services);
        step.show();
        t.world.clock.advance(DayLineStep::reserveCardDelay);
        test::flushDeletes();
        ASSERT_TRUE(test::click(&step, QStringLiteral("enable")));
        // Asking to enable is what raises the alert, once. The later clicks on "Check again" must
        // leave this list at one entry.
        EXPECT_EQ(t.alerts, QStringList{QStringLiteral("Allow Velled to manage windows?")});
        EXPECT_EQ(step.reserveCard(), dayline_step::ReserveCard::waitingForPermission);
        EXPECT_TRUE(step.primaryButton()); // the footer button is there while waiting
        // "Check again" only looks again: no alert, whether the window manager still
        // refuses or now lets Velled move windows.
        ASSERT_TRUE(test::click(&step, QStringLiteral("checkAgain")));
        EXPECT_EQ(t.alerts.size(), 1);
        EXPECT_EQ(step.reserveCard(), dayline_step::ReserveCard::waitingForPermission);
        // The window manager gives in between two clicks, so the second "Check again" finds the
        // permission and the guardian starts without being enabled a second time.
        t.windows.manages = true;
        ASSERT_TRUE(test::click(&step, QStringLiteral("checkAgain")));
        EXPECT_EQ(t.alerts.size(), 1);
        ASSERT_TRUE(test::waitUntil([&] { return t.guardian->isRunning(); }));
        test::flushDeletes();
        EXPECT_EQ(step.reserveCard(), dayline_step::ReserveCard::reserved);
    }
    Tail declined;
    {
        // The inner scope destroys this step before the next one is made, so what the second step
        // knows about the decision can only come from the flow.
        DayLineStep step(declined.flow, declined.world.services);
        step.show();
        declined.world.clock.advance(DayLineStep::reserveCardDelay);
        test::flushDeletes();
        ASSERT_TRUE(test::click(&step, QStringLiteral("notNow")));
        EXPECT_TRUE(declined.flow.reserveSpaceDecided());
        EXPECT_EQ(step.reserveCard(), dayline_step::ReserveCard::declined);
        // Checks that the key is absent, not merely false: declining must leave no trace in the
        // settings.
        EXPECT_FALSE(declined.world.defaults.contains(WindowGuardianConfig::defaultsKey));
    }
    // Back again: the card shows at once.
    DayLineStep again(declined.flow, declined.world.services);
    // The clock is not advanced here. The decision is already in the flow, so the new step skips
    // the delay and can be left at once.
    again.show();
    EXPECT_TRUE(again.isReserveCardVisible());
    EXPECT_TRUE(declined.flow.canSkipCurrentStep());
}

// --- first task ------------------------------------------------------------------------

TEST(FirstTaskModel, GroupsByFirstMeetingAndKeepsTheFirstRank)
{
    // Takes the origin before the section, while the candidate stores the section first, so the
    // two swap places below. The id doubles as the title.
    const auto make = [](QString id, QString source, std::optional<QString> origin, std::optional<QString> section, int rank) {
        return TaskCandidate{id, source, id, std::nullopt, section, origin, rank, std::nullopt};
    };
    const QList<TaskCandidate> list{make("a", "trello", "Board", "Inbox", 3), make("b", "trello", "Board", "Work", 1),
                                    make("c", "trello", "Board", "Inbox", 0), make("d", "notion", std::nullopt, "Inbox", 0)};
    // Source, origin and section together make a group. Tasks a and c share one although b stands
    // between them; b differs in section, and d in source and origin although its section is also
    // "Inbox". The first group keeps rank 3 from a, not the lower 0 that c brings.
    const auto groups = FirstTaskModel::group(list);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].items.size(), 2);
    EXPECT_EQ(groups[0].items[1].externalId, QStringLiteral("c"));
    EXPECT_EQ(groups[0].sectionRank, 3);
    EXPECT_EQ(groups[1].section, QStringLiteral("Work"));
    EXPECT_EQ(groups[2].sourceId, QStringLiteral("notion"));
    EXPECT_FALSE(groups[2].origin);

    struct BadgeCase {
        const char* id;
        const char* letter;
    };
    // Both Notion sources share a letter, and a source without a badge of its own gets the
    // question mark.
    for (const BadgeCase& c : {BadgeCase{"notion", "N"}, BadgeCase{"notion-page", "N"}, BadgeCase{"trello", "T"},
                               BadgeCase{"apple-reminders", "R"}, BadgeCase{"obsidian", "?"}})
        EXPECT_EQ(FirstTaskModel::sourceBadge(QString::fromUtf8(c.id)).letter, QString::fromUtf8(c.letter));
}

TEST(FirstTaskModel, AsksTheFourSourcesAtOnceAndCapsTheirTasksAtTwenty)
{
    struct Case {
        const char* name;
        int reminders, notion, trello;
        bool notionFails;
        qsizetype shown;
        std::optional<qsizetype> more;
        QString firstTrelloAt;
    };
    // The number left over is what was found minus the 20 shown: 25 + 3 = 28 leaves 8, and 10 + 10
    // + 1 = 21 leaves 1. Exactly 20 leaves no line at all, not a zero. In the last row the 5 tasks
    // of the failing source do not count, so 2 + 2 = 4 are shown.
    const Case cases[] = {
        {"reminders fill the list", 25, 3, 0, false, 20, 8, {}},
        {"exactly twenty", 10, 10, 0, false, 20, std::nullopt, {}},
        {"twenty-one", 10, 10, 1, false, 20, 1, {}},
        {"a failing source is left out", 2, 5, 2, true, 4, std::nullopt, QStringLiteral("trello")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tail t;
        // The late first source still comes first.
        t.add(sourceids::reminders, candidatesOf(sourceids::reminders, c.reminders), false, 30);
        t.add(sourceids::notion, candidatesOf(sourceids::notion, c.notion), c.notionFails);
        t.add(sourceids::notionPage, {});
        t.add(sourceids::trello, candidatesOf(sourceids::trello, c.trello));
        FirstTaskModel model(t.flow, t.world.services);
        test::awaitTask(model.appear());
        // Holds for the failing and the empty source too: each is asked once, and a failure is not
        // retried.
        for (const auto& source : t.sources)
            EXPECT_EQ(source->asked, 1);
        EXPECT_EQ(t.flow.firstVellCandidates().size(), c.shown);
        EXPECT_EQ(t.flow.firstVellCandidates().first().sourceId, sourceids::reminders);
        // The line starts with the number, so its first word is compared. Where there is no line,
        // transform passes the empty optional through and it matches the empty expectation.
        EXPECT_EQ(FirstTaskModel::moreLine(model.totalCandidatesAvailable(), t.flow.firstVellCandidates().size())
                      .transform([](const QString& s) { return s.section(QLatin1Char(' '), 0, 0).toLongLong(); }),
                  c.more);
        if (!c.firstTrelloAt.isEmpty()) {
            // Two reminders come first and the failed source adds nothing, so the first Trello
            // task stands at index 2.
            EXPECT_EQ(t.flow.firstVellCandidates().at(2).sourceId, c.firstTrelloAt);
        }
        // The destinations are there afterwards, the remembered one preselected.
        EXPECT_EQ(model.availableDestinations().size(), 2);
        EXPECT_EQ(model.selectedDestination().kind(), TaskDestination::Kind::notion);

        // Coming back asks nobody.
        FirstTaskModel again(t.flow, t.world.services);
        test::awaitTask(again.loadFirstTaskCandidates());
        EXPECT_EQ(t.sources.front()->asked, 1);
        // The candidates live in the flow, but the total belongs to the model that loaded them, so
        // a new model that loads nothing still has zero.
        EXPECT_EQ(again.totalCandidatesAvailable(), 0);
    }
}

// Covers picked and typed tasks, kept locally or sent to a database, each with and without a
// session already running where that matters.
TEST(FirstTaskModel, TheCommitStartsTheFirstFolvinOnce)
{
    struct Case {
        const char* name;
        bool running;
        QString typed;
        bool pick;
        bool local;
        QString title;
        bool inSource;
    };
    const Case cases[] = {
        {"picked candidate", false, {}, true, true, "Task 1", false},
        {"typed, local, trimmed", false, QStringLiteral("  write the proposal \n"), false, true, "write the proposal", false},
        {"typed wins over a pick", false, QStringLiteral("mine"), true, true, "mine", false},
        {"typed into a database", false, QStringLiteral("plan"), false, false, "plan", true},
        {"typed into a database while running", true, QStringLiteral("plan"), false, false, "plan", true},
        {"picked while running", true, {}, true, true, "Task 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tail t;
        t.flow.setCurrentStepIndex(t.flow.steps().indexOf(Step::firstVell));
        // Put straight into the flow, so no source has to be asked before a candidate can be
        // picked.
        t.flow.setFirstVellCandidates(candidatesOf(sourceids::trello, 3));
        if (c.running)
            t.store.start(QStringLiteral("Earlier"));
        FirstTaskModel model(t.flow, t.world.services);
        // The id of a pick is the source id, a colon and the task's own id, so this is the second
        // of the three candidates, "Task 1". The pick is made before the typing because typed text
        // replaces it.
        if (c.pick)
            model.selectCandidate(QStringLiteral("trello:trello-1"));
        if (!c.typed.isEmpty())
            model.setFreeText(c.typed);
        model.setSelectedDestination(c.local ? TaskDestination() : TaskDestination(TaskDestination::Notion{"db1", "Sprint"}));
        ASSERT_TRUE(model.canVell());
        EXPECT_TRUE(model.vellFirstTask());
        EXPECT_FALSE(model.vellFirstTask()); // Return in the field and on the button: one start
        EXPECT_EQ(t.flow.firstVellTitle(), c.title);
        EXPECT_EQ(t.flow.currentStep(), Step::finale);
        if (c.inSource) {
            ASSERT_EQ(t.startedInSources.size(), 1);
            EXPECT_EQ(std::get<0>(t.startedInSources.first()), c.title);
            // The last value tells the source that another session is running and is being
            // switched away from.
            EXPECT_EQ(std::get<2>(t.startedInSources.first()), c.running);
        } else {
            EXPECT_TRUE(t.startedInSources.isEmpty());
            ASSERT_TRUE(t.store.current());
            EXPECT_EQ(t.store.current()->name, c.title);
            // A session keeps a link to its source only when it came from a pick; typed text has
            // none, even if a candidate was picked before it.
            EXPECT_EQ(t.store.current()->sourceRef.has_value(), c.pick && c.typed.isEmpty());
            if (c.running) {
                EXPECT_EQ(t.store.todaysFolvins().size(), 1); // the earlier one was ended
            }
        }
    }
}

// Three ways to have nothing to start: blank text, a pick cleared by blank text, and a pick that
// is not among the candidates. In each case the store stays empty and the flow stays on its step.
TEST(FirstTaskModel, NothingToStartChangesNothing)
{
    Tail t;
    t.flow.setCurrentStepIndex(t.flow.steps().indexOf(Step::firstVell));
    t.flow.setFirstVellCandidates(candidatesOf(sourceids::trello, 1));
    FirstTaskModel model(t.flow, t.world.services);
    model.setFreeText(QStringLiteral("   "));
    EXPECT_FALSE(model.canVell());
    EXPECT_FALSE(model.vellFirstTask());
    model.selectCandidate(QStringLiteral("trello:trello-0"));
    model.setFreeText(QStringLiteral(" ")); // a space clears the pick
    EXPECT_FALSE(model.selectedCandidateId());
    EXPECT_FALSE(model.canVell());
    // The flow holds trello-0 alone, so this id matches no candidate and the commit refuses it.
    model.selectCandidate(QStringLiteral("trello:gone"));
    EXPECT_FALSE(model.vellFirstTask());
    EXPECT_FALSE(t.store.current());
    EXPECT_EQ(t.flow.currentStep(), Step::firstVell);
}

TEST(FirstVellStep, TypingHidesThePickAndShowsTheDestinations)
{
    Tail t;
    t.add(sourceids::trello, candidatesOf(sourceids::trello, 2, QStringLiteral("Launch")));
    t.flow.setCurrentStepIndex(t.flow.steps().indexOf(Step::firstVell));
    FirstVellStep step(t.flow, t.world.services);
    step.show();
    // The destinations arrive after the candidates, so once they are there the rows can be checked
    // as well.
    ASSERT_TRUE(test::waitUntil([&] { return step.model().availableDestinations().size() == 2; }));
    test::flushDeletes();
    EXPECT_FALSE(step.primaryButton()->isEnabled());
    const auto rows = test::allShown<QAbstractButton>(&step, QStringLiteral("candidateRow"));
    ASSERT_EQ(rows.size(), 2);
    rows.first()->click();
    test::flushDeletes();
    EXPECT_TRUE(step.primaryButton()->isEnabled());
    EXPECT_FALSE(test::shown(&step, QStringLiteral("destinationMenu")));
    step.field()->setFocus();
    QTest::keyClicks(step.field(), QStringLiteral("Draft"));
    test::flushDeletes();
    EXPECT_FALSE(step.model().selectedCandidateId());
    EXPECT_TRUE(test::shown(&step, QStringLiteral("destinationMenu")));
    // The typed text must survive the change of layout that brings in the destination menu.
    EXPECT_EQ(step.field()->text(), QStringLiteral("Draft"));
    // Return in the field commits just as the button does.
    QTest::keyClick(step.field(), Qt::Key_Return);
    EXPECT_EQ(t.flow.currentStep(), Step::finale);
    ASSERT_EQ(t.startedInSources.size(), 1); // into the preselected database
}

// --- finale ----------------------------------------------------------------------------

TEST(FinaleStep, ShowsTheFirstTaskAndAppliesTheLoginItemOnce)
{
    Folvin running;
    running.name = QStringLiteral("Running");
    running.color = SessionColor::slate;
    // The title chosen in the tour goes before that of the running session, and with neither there
    // is no card title.
    EXPECT_EQ(finale_step::cardTitle(QStringLiteral("Typed"), running), QStringLiteral("Typed"));
    EXPECT_EQ(finale_step::cardTitle(std::nullopt, running), QStringLiteral("Running"));
    EXPECT_FALSE(finale_step::cardTitle(std::nullopt, std::nullopt));
    EXPECT_EQ(finale_step::dotColor(running), QColor(0x78, 0x86, 0xA0));
    EXPECT_EQ(finale_step::dotColor(std::nullopt), Palette::amber());

    Tail t;
    // Switched on in the settings before the service is built, so the click below has something to
    // turn off.
    t.world.defaults.setValue(QStringLiteral("Velled.HeartbeatEnabled"), true);
    HeartbeatService heartbeat({.defaults = t.world.defaults, .clock = t.world.clock, .dataDir = t.data.path(), .pingUrl = {}, .version = {}});
    t.world.services.heartbeat = &heartbeat;
    t.flow.setCurrentStepIndex(t.flow.steps().indexOf(Step::finale));
    int finished = 0;
    FinaleStep step(t.flow, t.world.services, [&] { ++finished; });
    step.show();
    EXPECT_EQ(test::shown<TextBlock>(&step, QStringLiteral("finaleLabel"))->text(), QStringLiteral("READY"));
    // Started while the step is already open: the label and the card have to follow the store
    // without the step being made again.
    t.store.start(QStringLiteral("Write the proposal"));
    test::flushDeletes();
    EXPECT_EQ(test::shown<TextBlock>(&step, QStringLiteral("finaleLabel"))->text(), QStringLiteral("VELLED"));
    EXPECT_TRUE(test::shown(&step, QStringLiteral("firstTaskCard")));

    ASSERT_TRUE(test::click(&step, QStringLiteral("activitySignal")));
    EXPECT_FALSE(heartbeat.isEnabled());
    EXPECT_FALSE(t.world.defaults.value(QStringLiteral("Velled.HeartbeatEnabled")).toBool());
    test::flushDeletes();
    // The click changes the choice in the flow only. The login item itself is asked for when the
    // tour is finished, as the recorded requests show.
    ASSERT_TRUE(test::click(&step, QStringLiteral("launchAtLogin")));
    EXPECT_FALSE(t.flow.launchAtLogin());
    test::flushDeletes();
    EXPECT_TRUE(step.triggerPrimary());
    // A second finish right after the first: the login item must still be requested once and the
    // callback run once.
    step.getBackToWork();
    EXPECT_EQ(t.loginRequests, QList<bool>{false});
    EXPECT_EQ(finished, 1);
}

// --- reminders -------------------------------------------------------------------------

TEST(RemindersSteps, CompleteMessageAndCountKey)
{
    struct Case {
        std::optional<qint64> tasks, lists;
        const char* message;
    };
    // If either number is missing the message makes no claim about counts. Singular and plural are
    // chosen separately for tasks and lists, as with "2 tasks across 1 list", and large numbers
    // get no thousands separator.
    const Case cases[] = {
        {std::nullopt, 1, "Velled is now reading your reminder lists."},
        {3, std::nullopt, "Velled is now reading your reminder lists."},
        {0, 0, "Velled is connected. New reminders you add will appear in your picker."},
        {1, 1, "Velled sees 1 task across 1 list. They'll appear in your picker grouped by list."},
        {2, 1, "Velled sees 2 tasks across 1 list. They'll appear in your picker grouped by list."},
        {1200, 3, "Velled sees 1200 tasks across 3 lists. They'll appear in your picker grouped by list."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reminders_steps::completeMessage(c.tasks, c.lists), QString::fromUtf8(c.message));

    test::TourWorld w;
    w.reminders.setTimeMode(w.user, VdirRemindersConfig::TimeMode::dueToday);
    w.reminders.setIncludeUndated(w.user, true);
    w.reminders.setEnabledListIds(w.user, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The key joins the time mode, the switch for undated tasks and the number of enabled lists,
    // three here. A change in one of these parts gives a different key.
    EXPECT_EQ(reminders_steps::countKey(w.reminders), QStringLiteral("dueToday|true|3"));
}

TEST(RemindersSteps, TheSettingsRunCountsConfirmsAndCloses)
{
    struct Case {
        const char* name;
        QList<TaskCandidate> found;
        bool fails;
        const char* message;
        bool confirmed;
    };
    // Both calls in the first row give the same task in list-0, so tasks are counted per entry and
    // lists by distinct id: 2 tasks, 1 list. A failed query still gets a message, but no title
    // confirming the source.
    const Case cases[] = {
        {"two in one list", candidatesOf(sourceids::reminders, 1) + candidatesOf(sourceids::reminders, 1), false,
         "Velled sees 2 tasks across 1 list. They'll appear in your picker grouped by list.", true},
        {"none", {}, false, "Velled is connected. New reminders you add will appear in your picker.", true},
        {"query fails", {}, true, "Velled is now reading your reminder lists.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tail t;
        ScriptedSource reminders(sourceids::reminders, c.found, c.fails);
        t.world.services.remindersSource = &reminders;
        // A flow of its own, since this run adds a single source from the settings instead of
        // going through the whole tour.
        OnboardingFlow flow;
        flow.setMode(OnboardingAddSource{OnboardingFlow::SourceKind::reminders()});
        flow.setPendingSources({OnboardingFlow::SourceKind::reminders()});
        // The mode and the pending source are set first, so the index is looked up in the step
        // list of this run.
        flow.setCurrentStepIndex(flow.steps().indexOf(Step::pickTimeWindow));
        int closed = 0;
        flow.onTerminate = [&] { ++closed; };
        {
            // Confirming the time window leads straight to the completion step; the scope ends
            // this step before the next one is built.
            RemindersTimeWindowStep window(flow, t.world.services);
            EXPECT_TRUE(window.triggerPrimary());
        }
        ASSERT_EQ(flow.currentStep(), Step::sourceComplete);
        SourceCompleteStep complete(flow, t.world.services);
        complete.show();
        // Either outcome ends the wait, since a failed query never yields a task count.
        ASSERT_TRUE(test::waitUntil([&] { return complete.taskCount().has_value() || complete.countFailed(); }));
        test::flushDeletes();
        EXPECT_EQ(test::shown<TextBlock>(&complete, QStringLiteral("message"))->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(test::shown<TextBlock>(&complete, QStringLiteral("title")) != nullptr, c.confirmed);
        // A changed window counts again.
        t.world.reminders.setTimeMode(t.world.user, VdirRemindersConfig::TimeMode::dueTodayOrOverdue);
        // Needs no wait, because the source counts a call as soon as it is made, before any
        // answer.
        EXPECT_EQ(reminders.asked, 2);
        EXPECT_TRUE(complete.triggerPrimary());
        // In a settings run the button on the completion step closes the run, and does so once.
        EXPECT_EQ(closed, 1);
    }
}

} // namespace
} // namespace velled
