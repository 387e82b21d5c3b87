// The pill's gestures and the hand-over from its popovers to the session store, on a
// launched program: real stores in temporary folders, real windows on the offscreen
// platform and a fake clock.
#include "app/AppDelegate.h"

#include "app/StatusItemController.h"
#include "day/DayPanelWindow.h"
#include "day/DayStartStore.h"
#include "day/MorningScreenController.h"
#include "day/RhythmModeStore.h"
#include "day/RhythmPickerView.h"
#include "day/RhythmStartToastController.h"
#include "files/Defaults.h"
#include "picker/AttachedPopoverModel.h"
#include "picker/AttachedPopoverView.h"
#include "picker/CandidateLoader.h"
#include "picker/DoneDialogModel.h"
#include "picker/DoneDialogView.h"
#include "picker/PickIntent.h"
#include "picker/PickerCandidateList.h"
#include "picker/PickerModel.h"
#include "picker/PickerView.h"
#include "picker/PickerWidgets.h"
#include "pill/ActionsMenuView.h"
#include "pill/BulletTextEditor.h"
#include "pill/PillFaces.h"
#include "pill/PillPanelController.h"
#include "pill/PillToolsPanelController.h"
#include "pill/PillView.h"
#include "pill/SubtasksPanelController.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "store/DestinationStore.h"
#include "store/FolvinStore.h"
#include "support/FakeClock.h"
#include "support/SetUpWriter.h"
#include "support/TempDir.h"
#include "support/WidgetFinder.h"
#include "ui/Animations.h"
#include "ui/PopoverHost.h"
#include "ui/VelledInputField.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;

namespace {

// Writes down every sound as "name@volume".
class RecordingOutput final : public SoundPlayer::Output {
public:
    // Only a reference is kept, so the list must outlive the output. App declares its list before
    // the delegate that holds the output, and members are destroyed in reverse order.
    explicit RecordingOutput(QStringList& plays) : m_plays(plays) {}
    void play(quint32, const QString& name, const QByteArray&, float volume) override
    {
        m_plays << name + QLatin1Char('@') + QString::number(volume);
    }

private:
    QStringList& m_plays;
};

// The kinds of view the delegate's one popover can hold. A closed popover and a view that
// App::shown() does not know both count as none.
enum class Shown { none, picker, actions, startTask, done, rhythm };

const char* shownName(Shown shown)
{
    switch (shown) {
    case Shown::none: return "none";
    case Shown::picker: return "picker";
    case Shown::actions: return "actions";
    case Shown::startTask: return "start task";
    case Shown::done: return "done";
    case Shown::rhythm: return "rhythm";
    }
    return "?";
}

// Brings the program to rest between a stimulus and its checks. Deferred deletes are sent by name
// because processEvents() does not handle them when no event loop is running, and a closed
// popover's widgets could otherwise linger. Several rounds are run because handling one event may
// post others.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// A press and a release at a point of the widget, as the window system sends them.
void clickAt(QWidget* widget, QPointF at)
{
    // A failed ASSERT returns from this helper only, and the calling test goes on. Callers that
    // need the click to have worked check its effect themselves.
    ASSERT_NE(widget, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent() delivers at once and takes no ownership, so the events can live on the stack.
    // The press may change the interface before the release arrives, just as with a real mouse.
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
    settle();
}

// The same in the middle of the widget.
void click(QWidget* widget)
{
    // Checked here as well as in clickAt(), because the size of the widget is read before that
    // call.
    ASSERT_NE(widget, nullptr);
    clickAt(widget, QPointF(widget->width() / 2.0, widget->height() / 2.0));
}

// Waits for background work (vault reads and writes on their threads) to land.
bool eventually(const std::function<bool()>& condition)
{
    // The condition is tried again and again for up to ten seconds of real time, not of the fake
    // clock. False comes back on a timeout, so callers wrap the call in ASSERT_TRUE. Settling in
    // each round delivers results that the background threads have posted.
    return QTest::qWaitFor([&] {
        settle();
        return condition();
    }, 10'000);
}

// A launched program on Tuesday 10 March 2026, 09:00, onboarded; the morning screen was
// answered earlier today unless the test wants it at launch.
struct App {
    explicit App(bool morningAnswered = true)
    {
        // Animations are off and the defaults are filled in before the launch, which already acts
        // on them: the date of the last morning screen decides whether that screen comes up. An
        // hour before the clock's 09:00 is 08:00 on the same day, so the day counts as answered.
        Animations::setEnabled(false);
        defaults.setValue(QStringLiteral("Velled.Onboarding.completed"), true);
        if (morningAnswered)
            defaults.setValue(DayStartStore::lastShownDateKey, clock.now().addSecs(-3600));
        AppDelegate::Options options;
        options.dataDir = data.path();
        options.systemSounds = false;
        options.systemSleepMonitor = false;
        // Sounds are written to the list instead of being played. The two callbacks after this one
        // keep a quit from asking the user or ending the test process.
        options.soundOutput = [this] { return std::make_unique<RecordingOutput>(sounds); };
        options.askQuit = [](const QuitAlertText&) { return QuitAnswer::cancel; };
        options.exitApp = [](int) {};
        delegate = std::make_unique<AppDelegate>(defaults, clock, options);
        // Connected before the launch, so that a trigger sent during it would be recorded too.
        QObject::connect(delegate.get(), &AppDelegate::weeklyCardTriggered,
                         [this](const QString& trigger) { triggers << trigger; });
        delegate->launch();
        settle();
    }
    // The shutdown runs in the destructor's body, while the clock, the defaults and the data
    // folder that the delegate works with still exist.
    ~App() { delegate->shutdown(); }

    FolvinStore& store() { return *delegate->store(); }
    QString currentName() const { return delegate->store()->current() ? delegate->store()->current()->name : QString(); }

    // Tells the popover by the type of its content, so a test can check which view is up without
    // knowing how it was opened. The host is fetched anew each time, since it is null when no
    // popover is there.
    Shown shown() const
    {
        PopoverHost* host = delegate->popover();
        if (!host || !host->isOpen())
            return Shown::none;
        QWidget* content = host->content();
        if (qobject_cast<PickerView*>(content))
            return Shown::picker;
        if (qobject_cast<ActionsMenuView*>(content))
            return Shown::actions;
        if (qobject_cast<AttachedPopoverView*>(content))
            return Shown::startTask;
        if (qobject_cast<DoneDialogView*>(content))
            return Shown::done;
        if (qobject_cast<RhythmPickerView*>(content))
            return Shown::rhythm;
        return Shown::none;
    }
    template <typename View>
    View* content() const
    {
        // Gives null when the popover is closed or holds another kind of view. The pointer belongs
        // to the popover, so a test must fetch it again after the popover has been replaced.
        PopoverHost* host = delegate->popover();
        return host && host->isOpen() ? qobject_cast<View*>(host->content()) : nullptr;
    }

    // The running Folvin is not among these names: the tests expect the list to be empty while
    // "Old card" is still running, and to hold it once a switch has ended it.
    QStringList todaysNames() const
    {
        QStringList names;
        for (const Folvin& f : delegate->store()->todaysFolvins())
            names << f.name;
        return names;
    }
    QStringList pendingTitles() const
    {
        QStringList titles;
        for (const VelledItem& item : delegate->store()->pendingTasks())
            titles << item.title;
        return titles;
    }
    QJsonArray dayFile() const
    {
        // The file name is fixed to the fake clock's day. A file that is missing or cannot be
        // parsed gives an empty array, so a check of its size fails cleanly instead of reading
        // nonsense.
        QFile file(data.path() + QStringLiteral("/sessions/2026-03-10.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // delegate goes before the lists it writes to, the clock and the defaults it was given, and
    // the folder with its files goes last.
    test::TempDir data;
    MemoryDefaults defaults;
    test::FakeClock clock;
    QStringList sounds;
    QStringList triggers;
    std::unique_ptr<AppDelegate> delegate;
};

SourceReference trelloRef(const QString& id) { return {sourceids::trello, id, std::nullopt}; }

} // namespace

// Runs each case on a program of its own and checks the popover, the triggers, the sounds and the
// state after one gesture. The cases show an order of precedence: a closing day swallows the tap,
// a waiting suggestion or ping is answered next, an open popover is closed, and only then does the
// gesture do its own work.
TEST(PillGestures, AcceptanceChainThenTheGesture)
{
    enum class Gesture { tap, pointTap };
    struct Case {
        const char* name;
        // Brings the program into the state before the gesture. An ASSERT that fails inside it
        // leaves only the function, so the gesture still follows and the case's other checks still
        // run.
        std::function<void(App&)> arrange;
        Gesture gesture;
        Shown popover;
        QStringList triggers;
        QStringList sounds;
        std::function<void(App&)> check;
    };
    const Case cases[] = {
        {"the day closing ignores the tap",
         [](App& a) {
             a.store().start(QStringLiteral("Write"));
             // A copy, not a reference, because the day is ended before the Folvin is needed again
             // for the suggestion.
             const Folvin running = *a.store().current();
             a.delegate->showActionsPopover();
             a.store().endDay();
             // After 1.6 seconds on the fake clock the day is still closing, which the next line
             // makes sure of. The suggestion is set only then, so the check can tell that the tap
             // left it alone. The actions popover staying up shows that the tap did not close it
             // either.
             a.clock.advance(1600ms);
             ASSERT_TRUE(a.store().dayClosing());
             a.store().setResumeSuggestedFolvin(running);
         },
         Gesture::tap, Shown::actions, {}, {},
         [](App& a) { EXPECT_TRUE(a.store().resumeSuggestedFolvin()) << "the suggestion is left as it was"; }},
        {"a resume suggestion wins over a pause suggestion",
         [](App& a) {
             // Both suggestions name the same paused Folvin, so only their order decides the
             // outcome. The single tap resumes it and leaves the pause suggestion waiting.
             a.store().start(QStringLiteral("Write"));
             a.store().pause(PauseInterval::Kind::rhythmPause);
             a.store().setResumeSuggestedFolvin(a.store().current());
             a.store().setPauseSuggestedFolvin(a.store().current());
         },
         Gesture::tap, Shown::none, {"acceptResumeSuggestion"}, {},
         [](App& a) {
             EXPECT_FALSE(a.store().current()->isPaused());
             EXPECT_FALSE(a.store().resumeSuggestedFolvin());
             EXPECT_TRUE(a.store().pauseSuggestedFolvin()) << "only the resume suggestion is answered";
         }},
        {"a pause suggestion pauses for the rhythm",
         [](App& a) {
             // A point tap on a running Folvin would pause it anyway, but with the openEnded kind.
             // The rhythmPause kind checked below shows that the suggestion was answered in place
             // of the usual gesture.
             a.store().start(QStringLiteral("Write"));
             a.store().setPauseSuggestedFolvin(a.store().current());
         },
         Gesture::pointTap, Shown::none, {"acceptPauseSuggestion"}, {},
         [](App& a) {
             ASSERT_TRUE(a.store().current()->isPaused());
             EXPECT_EQ(a.store().current()->pauses.last().kind, PauseInterval::Kind::rhythmPause);
             EXPECT_FALSE(a.store().pauseSuggestedFolvin());
         }},
        {"a confirmed ping sounds and opens nothing",
         [](App& a) {
             // A tap on a running Folvin would normally open its actions. No popover and one "Pop"
             // sound show that the ping used up the tap.
             a.store().start(QStringLiteral("Write"));
             a.store().setPingActiveFolvin(a.store().current());
         },
         Gesture::tap, Shown::none, {"confirmPing"}, {"Pop@0.45"},
         [](App& a) {
             EXPECT_FALSE(a.store().pingActiveFolvin());
             EXPECT_FALSE(a.store().current()->isPaused());
         }},
        {"a tap with a popover up closes it and opens nothing",
         [](App& a) {
             // Nothing is running here, so a tap that went on after closing the popover would open
             // the picker again. Ending with no popover shows that it stopped there.
             a.delegate->showPickerPopover(false);
             ASSERT_EQ(a.shown(), Shown::picker);
         },
         Gesture::tap, Shown::none, {}, {},
         [](App& a) { EXPECT_EQ(a.delegate->popover(), nullptr); }},
        {"a point tap with a popover up only closes it",
         [](App& a) { a.delegate->showPickerPopover(false); }, Gesture::pointTap, Shown::none, {}, {},
         [](App& a) { EXPECT_FALSE(a.store().isIdlePaused()); }},
        {"a tap with nothing running opens the picker", [](App&) {}, Gesture::tap, Shown::picker, {}, {},
         [](App& a) { EXPECT_FALSE(a.content<PickerView>()->model()->options().isSwitching); }},
        {"a tap on a running Folvin opens its actions", [](App& a) { a.store().start(QStringLiteral("Write")); },
         Gesture::tap, Shown::actions, {}, {}, [](App&) {}},
        {"a point tap with nothing running starts an idle break", [](App&) {}, Gesture::pointTap, Shown::none, {}, {},
         [](App& a) { EXPECT_TRUE(a.store().isIdlePaused()); }},
        {"the next point tap ends the idle break", [](App& a) { a.store().beginIdlePause(); }, Gesture::pointTap,
         Shown::none, {}, {}, [](App& a) { EXPECT_FALSE(a.store().isIdlePaused()); }},
        {"a point tap on a running Folvin takes an open-ended break",
         [](App& a) { a.store().start(QStringLiteral("Write")); }, Gesture::pointTap, Shown::none, {}, {},
         [](App& a) {
             // The kind is checked as well as the pause itself, since the pause taken from a
             // suggestion differs from this one only by its kind.
             ASSERT_TRUE(a.store().current()->isPaused());
             EXPECT_EQ(a.store().current()->pauses.last().kind, PauseInterval::Kind::openEnded);
         }},
        {"a point tap on a paused Folvin resumes it",
         [](App& a) {
             a.store().start(QStringLiteral("Write"));
             a.store().pause(PauseInterval::Kind::openEnded);
         },
         Gesture::pointTap, Shown::none, {}, {}, [](App& a) { EXPECT_FALSE(a.store().current()->isPaused()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new program for each case keeps suggestions, breaks and popovers of one case from
        // reaching the next.
        App app;
        c.arrange(app);
        // Starting a Folvin or opening a popover while arranging may leave entries of its own.
        // Clearing both lists means that the exact comparisons below judge the gesture alone.
        app.sounds.clear();
        app.triggers.clear();
        // Through the callbacks the pill itself calls.
        if (c.gesture == Gesture::tap)
            app.delegate->pill()->onTap();
        else
            app.delegate->pill()->onPointTap();
        settle();
        EXPECT_EQ(app.shown(), c.popover) << shownName(app.shown());
        EXPECT_EQ(app.triggers, c.triggers);
        EXPECT_EQ(app.sounds, c.sounds);
        c.check(app);
    }
}

// Clicks the running pill's name as the window system would: to the face under the
// point, seen first by the application's event filters.
void clickPillName(App& app)
{
    // Goes from the face's coordinates to the panel's, finds the child widget under that point,
    // and maps the point into that child. The name capsule is only a rectangle within the face, so
    // its place is asked for each time instead of being fixed in the test.
    QWidget* window = app.delegate->pill()->panel();
    auto* face = qobject_cast<RunningFace*>(app.delegate->pill()->hostingView()->face());
    ASSERT_NE(face, nullptr);
    const QPoint at = face->mapTo(window, face->nameCapsuleRect().center().toPoint());
    QWidget* target = window->childAt(at);
    ASSERT_NE(target, nullptr);
    const QPointF local = target->mapFrom(window, at);
    QMouseEvent press(QEvent::MouseButtonPress, local, window->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The release carries no pressed buttons, because by then the left one is up. Both events
    // share one global position, so the pair cannot be taken for a drag.
    QMouseEvent release(QEvent::MouseButtonRelease, local, window->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    // A tap on the name counts once no second click follows.
    app.clock.advance(1s);
    settle();
}

TEST(PillGestures, ClickingThePillTogglesItsPopover)
{
    App app;
    app.store().start(QStringLiteral("Write"));
    settle();
    clickPillName(app);
    ASSERT_EQ(app.shown(), Shown::actions);
    // The press on the pill must not close the popover as a click outside: the tap
    // that follows closes it, and nothing opens again.
    clickPillName(app);
    EXPECT_EQ(app.shown(), Shown::none);
    clickPillName(app);
    EXPECT_EQ(app.shown(), Shown::actions);
}

// One bar controller serves both popovers, so the reference taken at the start stays good through
// the test while the popovers come and go.
TEST(PillGestures, ToolsBarComesOnlyWithTheActionsAndPickerPopoversAndLeavesWithThem)
{
    App app;
    PillToolsPanelController& bar = *app.delegate->toolsPanel();
    app.delegate->pill()->onTap();
    settle();
    ASSERT_EQ(app.shown(), Shown::picker);
    EXPECT_TRUE(bar.panel()->isVisible());
    // Being visible is not enough: the bar must be tied to this very popover, because it has to
    // leave together with it.
    EXPECT_EQ(bar.attachedPopover(), app.delegate->popover());

    app.delegate->closePopover();
    settle();
    EXPECT_FALSE(bar.panel()->isVisible()) << "the bar leaves with its popover";

    app.store().start(QStringLiteral("Write"));
    app.delegate->pill()->onTap();
    settle();
    ASSERT_EQ(app.shown(), Shown::actions);
    EXPECT_TRUE(bar.panel()->isVisible());

    // Done from the actions: the dialog replaces them, without the bar.
    click(app.content<ActionsMenuView>()->actionRow(QStringLiteral("Done")));
    ASSERT_EQ(app.shown(), Shown::done);
    EXPECT_FALSE(bar.panel()->isVisible());
}

// Pins the delay to a quarter of a second from both sides: after 200 ms the picker is still up,
// and after 50 more, 250 in all, it is gone.
TEST(PillGestures, SettingsShortcutClosesOnlyItsOwnPopoverAQuarterSecondLater)
{
    App app;
    app.delegate->showPickerPopover(false);
    app.delegate->toolsPanel()->onOpenSettings();
    app.clock.advance(200ms);
    settle();
    EXPECT_EQ(app.shown(), Shown::picker);
    app.clock.advance(50ms);
    settle();
    EXPECT_EQ(app.shown(), Shown::none);

    // A popover opened meanwhile stays.
    app.delegate->showPickerPopover(false);
    // The delayed close is now waiting for the first picker. Another one replaces it before the
    // time is up, and 300 ms is well past the 250 at which the close would fall.
    app.delegate->toolsPanel()->onOpenSettings();
    app.delegate->showPickerPopover(true);
    app.clock.advance(300ms);
    settle();
    ASSERT_EQ(app.shown(), Shown::picker);
    // Both popovers are pickers, so the kind alone would not tell them apart. Only the second was
    // opened for switching, which shows that it is the one still there.
    EXPECT_TRUE(app.content<PickerView>()->model()->options().isSwitching);
}

// Hands picks to the delegate together with a start request and checks what the store, today's
// list, the pending list and the remembered destination hold afterwards.
TEST(PillHandOver, PickedTasksReachTheStore)
{
    struct Case {
        const char* name;
        std::function<void(App&)> arrange;
        // A function and not a plain value, because the intent for a pending task needs the id
        // that the store gave that task while the case was arranged.
        std::function<PickIntent(App&)> intent;
        bool switching;
        StartRequest request;
        QString running;
        std::optional<SourceReference> runningRef;
        QStringList today;
        QStringList pending;
        // The stored "Velled.NewTask.lastDestination"; "" when untouched.
        QString remembered;
        QList<SubtaskDraft> subtasks;
    };
    // The two sample picks differ in their source reference. The card has one, so starting it
    // leaves the remembered destination alone. The typed task has none, so the destination it is
    // kept in is remembered.
    const auto card = [](App&) { return PickIntent{QStringLiteral("Fix login"), trelloRef(QStringLiteral("c2")), {}}; };
    const auto typed = [](App&) { return PickIntent{QStringLiteral("Water plants"), {}, {}}; };
    // Whether "Old card" shows up in today's list depends on the switching flag: a switch ends it
    // and lists it there, while a plain start replaces it and leaves the list empty.
    const auto runOld = [](App& a) { a.store().start(QStringLiteral("Old card"), trelloRef(QStringLiteral("c1"))); };
    const TaskDestination notionDb = TaskDestination::Notion{QStringLiteral("db1"), QStringLiteral("Tasks")};
    const Case cases[] = {
        {"switching to a source task ends the running one, whatever destination was shown", runOld, card, true,
         StartRequest{notionDb, {}, {}, false}, "Fix login", trelloRef(QStringLiteral("c2")), {"Old card"}, {}, "", {}},
        {"starting a source task replaces the running one", runOld, card, false, StartRequest{}, "Fix login",
         trelloRef(QStringLiteral("c2")), {}, {}, "", {}},
        {"a typed task kept locally remembers local", [](App&) {}, typed, false,
         StartRequest{TaskDestination(), {}, {}, false}, "Water plants", std::nullopt, {}, {}, "local", {}},
        {"a typed task without a destination is local too", [](App&) {}, typed, false, StartRequest{}, "Water plants",
         std::nullopt, {}, {}, "local", {}},
        {"switching to a typed task puts the typed one back among the pending",
         [](App& a) { a.store().start(QStringLiteral("Tidy desk")); }, typed, true, StartRequest{}, "Water plants",
         std::nullopt, {"Tidy desk"}, {"Tidy desk"}, "local", {}},
        {"a picked pending task is used up",
         [](App& a) {
             a.store().addPendingTask(QStringLiteral("Call Sam"));
             a.store().addPendingTask(QStringLiteral("Book room"));
         },
         [](App& a) {
             // The first pending task is "Call Sam", as it was added first. Its id in the intent
             // is what uses it up, leaving only "Book room".
             return PickIntent{QStringLiteral("Call Sam"), {}, a.store().pendingTasks().first().id};
         },
         false, StartRequest{}, "Call Sam", std::nullopt, {}, {"Book room"}, "local", {}},
        {"subgoals join the new Folvin in their order", [](App&) {}, card, false,
         StartRequest{std::nullopt,
                      {SubtaskDraft{QStringLiteral("Reproduce"), QStringLiteral("ck1"), true},
                       SubtaskDraft{QStringLiteral("Write the fix"), std::nullopt, false}},
                      {}, false},
         "Fix login", trelloRef(QStringLiteral("c2")), {}, {}, "",
         {SubtaskDraft{QStringLiteral("Reproduce"), QStringLiteral("ck1"), true},
          SubtaskDraft{QStringLiteral("Write the fix"), std::nullopt, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        // Every case begins with "obsidian-daily" remembered. A case that expects an empty string
        // must still find that value, while the typed ones must have changed it to "local".
        app.delegate->destinations()->remember(TaskDestination::ObsidianDaily{QStringLiteral("Brain")});
        c.arrange(app);
        const PickIntent intent = c.intent(app);
        app.delegate->showStartTaskPopover(intent, c.switching);
        ASSERT_EQ(app.shown(), Shown::startTask);
        // The request goes straight to the delegate instead of through the popover's button. That
        // lets a case pass a destination that the popover would not offer, such as a Notion
        // database for a card that already has a source.
        app.delegate->startPickedTask(intent, c.switching, c.request);
        settle();

        EXPECT_EQ(app.currentName(), c.running);
        EXPECT_EQ(app.store().current()->sourceRef, c.runningRef);
        EXPECT_EQ(app.todaysNames(), c.today);
        EXPECT_EQ(app.pendingTitles(), c.pending);
        const QString remembered = c.remembered.isEmpty() ? QStringLiteral("obsidian-daily") : c.remembered;
        EXPECT_EQ(app.defaults.stringValue(DestinationStore::lastDestinationKey), remembered);
        // The stored items are cut down to the three fields a draft has, so the whole list can be
        // compared at once, order included.
        QList<SubtaskDraft> subtasks;
        for (const VelledItem& item : app.store().current()->subtasks)
            subtasks << SubtaskDraft{item.title, item.externalId, item.done};
        EXPECT_EQ(subtasks, c.subtasks);
        EXPECT_EQ(app.shown(), Shown::none) << "the start-task popover goes";
    }
}

// A name of nothing but blanks is refused, with and without switching. The request still carries a
// subgoal and a pending task's id, so each side effect that could slip through has something to
// show up on.
TEST(PillHandOver, AStartTheStoreRefusesChangesNothing)
{
    for (const bool switching : {false, true}) {
        SCOPED_TRACE(switching ? "switching" : "starting");
        App app;
        app.store().start(QStringLiteral("Old card"), trelloRef(QStringLiteral("c1")));
        app.store().addPendingTask(QStringLiteral("Call Sam"));
        // The id is a real one. If the start used up the pending task before it looked at the
        // name, the count below would drop to zero.
        const PickIntent blank{QStringLiteral(" \t "), {}, app.store().pendingTasks().first().id};
        app.delegate->showStartTaskPopover(blank, switching);
        app.delegate->startPickedTask(
            blank, switching,
            StartRequest{std::nullopt, {SubtaskDraft{QStringLiteral("Stray"), std::nullopt, false}}, {}, false});
        settle();
        EXPECT_EQ(app.currentName(), QStringLiteral("Old card"));
        // The subgoals are meant for the new Folvin. When none is started, the current one is
        // still "Old card", and they must not end up there.
        EXPECT_TRUE(app.store().current()->subtasks.isEmpty()) << "no subgoal joins the running Folvin";
        EXPECT_EQ(app.store().pendingTasks().size(), 1) << "the pending task is not used up";
        EXPECT_TRUE(app.todaysNames().isEmpty());
    }
}

// Follows a pick from the actions menu through the switching picker to the start-task popover, and
// checks that the candidate's details arrive there unchanged.
TEST(PillHandOver, PickerPicksOpenTheStartTaskPopoverForThatPick)
{
    App app;
    app.store().start(QStringLiteral("Write"));
    app.delegate->pill()->onTap();
    click(app.content<ActionsMenuView>()->actionRow(QStringLiteral("Switch")));
    ASSERT_EQ(app.shown(), Shown::picker);
    PickerView* picker = app.content<PickerView>();
    EXPECT_TRUE(picker->model()->options().isSwitching);
    EXPECT_FALSE(picker->model()->options().flattenSections);

    TaskCandidate plants;
    plants.externalId = QStringLiteral("Inbox.md#L3");
    plants.sourceId = sourceids::obsidian;
    plants.title = QStringLiteral("Water plants");
    // The candidate is handed to the model directly, so the test needs no vault on disk. Its
    // external id must come back as the key by which the popover preloads the task's details.
    picker->model()->pickCandidate(plants);
    settle();
    ASSERT_EQ(app.shown(), Shown::startTask);
    const AttachedPopoverModel::Input& input = app.content<AttachedPopoverView>()->model()->input();
    EXPECT_EQ(input.taskName, QStringLiteral("Water plants"));
    EXPECT_EQ(input.sourceBadge, sourceids::obsidian);
    EXPECT_EQ(input.preload, (SourcePreload{SourcePreload::Kind::obsidianTaskPick, QStringLiteral("Inbox.md#L3")}));
    EXPECT_FALSE(input.isFreeText);

    // Cancel leaves everything as it was.
    click(test::waitUsable(app.content<AttachedPopoverView>(), QStringLiteral("cancelButton")));
    // The picker was opened to switch, yet nothing has been ended so far: the running Folvin gives
    // way only when the new task is really started.
    EXPECT_EQ(app.shown(), Shown::none);
    EXPECT_EQ(app.currentName(), QStringLiteral("Write"));
}

TEST(PillHandOver, DoneDialogLeftAsItOpenedFinishesWithoutANote)
{
    App app;
    // Called first with no Folvin running, where the call must be harmless and leave the popover
    // closed.
    app.delegate->showDonePopover();
    EXPECT_EQ(app.shown(), Shown::none) << "nothing to finish, nothing shown";

    app.store().start(QStringLiteral("Write report"));
    app.store().addSubtask(QStringLiteral("Outline"));
    app.delegate->showDonePopover();
    ASSERT_EQ(app.shown(), Shown::done);
    DoneDialogView* dialog = app.content<DoneDialogView>();
    EXPECT_EQ(dialog->model()->input().folvinName, QStringLiteral("Write report"));
    EXPECT_EQ(dialog->model()->input().subtasks.size(), 1);
    // The editor opens with a bullet already in it. Finishing without typing must not save that
    // bullet, which is why the note is expected to be missing and not just short.
    EXPECT_EQ(dialog->noteEditor()->toPlainText(), QStringLiteral("• "));

    std::optional<FinishedFolvin> finished;
    // After finishing, the store has no current Folvin to look at, so the finished one is caught
    // from the signal, along with its follow-ups and destination.
    QObject::connect(&app.store(), &FolvinStore::folvinFinished, [&](const FinishedFolvin& f) { finished = f; });
    click(test::waitUsable(dialog, QStringLiteral("doneButton")));
    EXPECT_EQ(app.shown(), Shown::none);
    EXPECT_FALSE(app.store().current());
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->folvin.name, QStringLiteral("Write report"));
    EXPECT_EQ(finished->folvin.note, std::nullopt) << "the lone bullet is no note";
    EXPECT_TRUE(finished->followUps.isEmpty());
    EXPECT_EQ(finished->destination, std::nullopt);
    EXPECT_EQ(app.todaysNames(), QStringList{QStringLiteral("Write report")});
    // Looks for the sound within the list instead of comparing the whole of it, since the list was
    // not cleared and may hold sounds from the steps before.
    EXPECT_TRUE(app.sounds.contains(QStringLiteral("Hero@0.75"))) << app.sounds.join(QLatin1Char(',')).toStdString();
}

// Covers both directions: turning a running rhythm off brings the toast for its end, and picking
// one brings the toast for that very mode.
TEST(PillHandOver, RhythmPickShowsItsToast)
{
    struct Case {
        RhythmMode from;
        RhythmMode picked;
        RhythmToastKind toast;
    };
    const Case cases[] = {
        {RhythmMode::mode45, RhythmMode::off, RhythmToastKind::ended()},
        {RhythmMode::off, RhythmMode::mode25, RhythmToastKind::started(RhythmMode::mode25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.picked));
        App app;
        // The mode is set in the store before the picker opens, so that the later pick is a real
        // change in both cases.
        app.delegate->rhythmModes()->setMode(c.from);
        app.delegate->showPickerPopover(false);
        // The tools bar's rhythm button.
        app.delegate->toolsPanel()->onOpenRhythmMenu();
        settle();
        ASSERT_EQ(app.shown(), Shown::rhythm);
        app.content<RhythmPickerView>()->pick(c.picked);
        settle();
        EXPECT_EQ(app.delegate->rhythmModes()->mode(), c.picked);
        RhythmStartToastController& toast = *app.delegate->rhythmStartToast();
        EXPECT_TRUE(toast.panel()->isVisible());
        EXPECT_EQ(toast.view()->kind(), c.toast);
        EXPECT_EQ(app.shown(), Shown::none) << "the picker closes itself";
    }
}

// Follows the panels through a day: hidden behind the morning screen, shown once it is answered,
// gone when the day has ended, and back after a reopen.
TEST(AppPanels, PillAndSubtasksFollowThePanelRuleAndTheMorningScreen)
{
    // With false, no earlier answer is stored. The fake clock stands on a Tuesday, a working day,
    // so the launch brings up the morning screen.
    App app(false);
    MorningScreenController& morning = *app.delegate->morningScreen();
    QWidget* pill = app.delegate->pill()->panel();
    EXPECT_TRUE(morning.isPanelVisible()) << "a working day's first launch brings the morning screen";
    EXPECT_FALSE(pill->isVisible());
    EXPECT_FALSE(app.delegate->subtasks()->panel()->isVisible());
    EXPECT_FALSE(app.delegate->statusItem()->trayIcon()->isVisible());

    morning.handlePlanMyDay();
    settle();
    EXPECT_FALSE(morning.isPanelVisible());
    EXPECT_TRUE(pill->isVisible());
    EXPECT_FALSE(app.delegate->subtasks()->hasContent());
    EXPECT_FALSE(app.delegate->subtasks()->panel()->isVisible()) << "no subtasks: no empty panel";
    EXPECT_TRUE(app.delegate->statusItem()->trayIcon()->isVisible());
    EXPECT_EQ(app.currentName(), MorningScreenController::kPlanMyDayName);

    app.delegate->handlePillTap();
    settle();
    ASSERT_EQ(app.shown(), Shown::actions);
    app.store().endDay();
    // The closing of the day runs on the fake clock and takes longer than the 1.6 seconds used in
    // the gesture cases. Five seconds carry it past its end, after which the pill hides.
    app.clock.advance(5s);
    settle();
    EXPECT_FALSE(pill->isVisible());
    EXPECT_EQ(app.shown(), Shown::none) << "the pill's popover leaves with the pill";
    EXPECT_FALSE(app.delegate->subtasks()->panel()->isVisible());
    app.delegate->handleReopen();
    settle();
    EXPECT_TRUE(pill->isVisible());
}

// A name typed on the morning screen starts at once with Return, without the start-task popover
// that follows the pill's picker.
TEST(AppPanels, MorningScreenPickerListsTheSourcesFlatAndStartsThePick)
{
    App app(false);
    MorningScreenController& morning = *app.delegate->morningScreen();
    // This picker sits inside the morning panel and not in the popover, so App::content() would
    // not find it.
    auto* picker = morning.panel()->findChild<PickerView*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->model()->options().flattenSections);
    EXPECT_EQ(picker->model()->loader().sources(), app.delegate->taskSources());

    QTest::keyClicks(picker->field(), QStringLiteral("Inbox zero"));
    QTest::keyClick(picker->field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(app.currentName(), QStringLiteral("Inbox zero"));
    EXPECT_FALSE(morning.isPanelVisible());
    EXPECT_TRUE(app.delegate->pill()->panel()->isVisible());
}

// Goes the whole way with the keyboard and a click, from an empty pill to a running Folvin, where
// the cases above call the delegate directly.
TEST(PillHandOver, TypedLocalTaskThroughThePickerField)
{
    App app;
    app.delegate->pill()->onTap();
    ASSERT_EQ(app.shown(), Shown::picker);
    PickerView* picker = app.content<PickerView>();
    QTest::keyClicks(picker->field(), QStringLiteral("Water plants"));
    QTest::keyClick(picker->field(), Qt::Key_Return);
    settle();

    ASSERT_EQ(app.shown(), Shown::startTask);
    AttachedPopoverView* start = app.content<AttachedPopoverView>();
    EXPECT_TRUE(start->model()->input().isFreeText);
    // A default-made destination stands for keeping the task locally, so the comparison shows that
    // local is preselected.
    EXPECT_EQ(start->model()->selectedDestination(), TaskDestination()) << "no vault: only local is offered";
    click(test::waitUsable(start, QStringLiteral("startControl")));

    EXPECT_EQ(app.currentName(), QStringLiteral("Water plants"));
    EXPECT_EQ(app.store().current()->sourceRef, std::nullopt);
    EXPECT_EQ(app.defaults.stringValue(DestinationStore::lastDestinationKey), QStringLiteral("local"));
    EXPECT_EQ(app.shown(), Shown::none);
}

TEST(PillHandOver, TypedTaskForTheDailyNoteIsAppendedThere)
{
    App app;
    test::TempDir vault;
    // Obsidian keeps a vault's settings in this folder. Made empty, it holds no daily note
    // settings, so the note is expected at the top of the vault under its plain date name.
    QDir().mkpath(vault.path() + QStringLiteral("/.obsidian"));
    app.delegate->vault()->setVault(test::setUp(*app.delegate->sourceSettings()), vault.path());

    const PickIntent intent{QStringLiteral("Water plants"), {}, {}};
    app.delegate->showStartTaskPopover(intent, false);
    app.delegate->startPickedTask(intent, false,
                                  StartRequest{TaskDestination::ObsidianDaily{QFileInfo(vault.path()).fileName()}, {},
                                               {}, false});
    EXPECT_EQ(app.currentName(), QStringLiteral("Water plants")) << "the Folvin runs at once";
    // The Folvin starts before the line is written, so at first it has no source reference. The
    // reference appears once the append has landed, and only then is the file worth reading.
    ASSERT_TRUE(eventually([&] { return app.store().current()->sourceRef.has_value(); }));
    EXPECT_TRUE(vault.read(QStringLiteral("2026-03-10.md")).startsWith("- [ ] Water plants ^vl-"));
    EXPECT_EQ(app.defaults.stringValue(DestinationStore::lastDestinationKey), QStringLiteral("obsidian-daily"));
}

// From the pill to a ticked task line: a vault task is picked, started with its nested
// task preloaded as a subgoal, and marked done with a note and a follow-up.
TEST(PillHandOver, VaultTaskFromPillToDoneEndToEnd)
{
    App app;
    test::TempDir vault;
    // Unlike the vault in the test before, this one names a folder for its daily notes, so today's
    // note is Journal/2026-03-10.md.
    vault.write(QStringLiteral(".obsidian/daily-notes.json"), R"({"folder": "Journal"})");
    const QString note = QStringLiteral("Journal/2026-03-10.md");
    // The tab makes "Outline" a child of "Write report", which is what lets it be preloaded as a
    // subgoal. The tasks on either side are there to show that their lines stay as they are.
    vault.write(note, "# Tuesday\n- [ ] Call bank\n- [ ] Write report\n\t- [ ] Outline\n- [ ] Water plants\n");
    app.delegate->vault()->setVault(test::setUp(*app.delegate->sourceSettings()), vault.path());

    // Tap: the picker opens and asks the vault.
    app.delegate->pill()->onTap();
    ASSERT_EQ(app.shown(), Shown::picker);
    PickerView* picker = app.content<PickerView>();
    QTest::keyClicks(picker->field(), QStringLiteral("report"));
    // The search waits for a pause in the typing, measured on the fake clock, so without this step
    // no result would come. Of the tasks in the note only "Write report" contains the typed word.
    app.clock.advance(200ms);
    PickerCandidateList* candidates = picker->candidateList();
    ASSERT_TRUE(eventually([&] { return candidates->rowCount() == 1; }));
    EXPECT_EQ(picker->model()->sourceSuggestions().first().title, QStringLiteral("Write report"));
    // The click goes to the list at the centre of its first row, the place a user would hit, and
    // the list works out which row that is.
    clickAt(candidates, QRectF(candidates->rowRect(0)).center());

    // The start-task popover with the nested task preloaded.
    ASSERT_EQ(app.shown(), Shown::startTask);
    AttachedPopoverView* start = app.content<AttachedPopoverView>();
    EXPECT_EQ(start->model()->input().sourceBadge, sourceids::obsidian);
    ASSERT_TRUE(eventually([&] { return start->model()->drafts().size() == 1; }));
    EXPECT_EQ(start->model()->drafts().first().text, QStringLiteral("Outline"));
    click(test::waitUsable(start, QStringLiteral("startControl")));

    ASSERT_EQ(app.currentName(), QStringLiteral("Write report"));
    ASSERT_EQ(app.store().current()->subtasks.size(), 1);
    // The subgoal keeps its link to the nested line in the vault, which a subgoal typed by hand
    // would not have.
    EXPECT_TRUE(app.store().current()->subtasks.first().externalId.has_value());
    // The task line gets its marker and the running Folvin follows it by that block id.
    ASSERT_TRUE(eventually([&] {
        // At first the reference may still point to the task in another way. The wait ends when it
        // holds a block id, which goes on finding the line even if others are added above it.
        return app.store().current()->sourceRef && app.store().current()->sourceRef->externalId.contains("#^");
    }));
    const QByteArray started = vault.read(note);
    EXPECT_TRUE(started.contains("- [ ] Write report ^vl-")) << started.toStdString();

    // Actions, Done, a note and a follow-up.
    app.delegate->pill()->onTap();
    ASSERT_EQ(app.shown(), Shown::actions);
    click(app.content<ActionsMenuView>()->actionRow(QStringLiteral("Done")));
    ASSERT_EQ(app.shown(), Shown::done);
    DoneDialogView* dialog = app.content<DoneDialogView>();
    ASSERT_TRUE(eventually([&] {
        // The dialog works out its default destination after it has opened. Waiting for it
        // matters, because a follow-up confirmed too early could go to the pending list instead of
        // the vault.
        return dialog->model()->selectedDestination().kind() == TaskDestination::Kind::obsidianDaily;
    })) << "follow-ups go next to the task by default";
    // The cursor goes behind the bullet that the editor opens with, so the typed text follows it.
    // The bullet is not part of the saved note, which reads just "Drafted the intro".
    dialog->noteEditor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog->noteEditor(), QStringLiteral("Drafted the intro"));
    QTest::keyClicks(dialog->addField(), QStringLiteral("Send to Anna"));
    QTest::keyClick(dialog->addField(), Qt::Key_Return);
    // Return in the field has to turn the text into a draft before Done is clicked, and the empty
    // pending list at the end shows where that draft did not go.
    ASSERT_EQ(dialog->model()->followUpDrafts().size(), 1);
    click(test::waitUsable(dialog, QStringLiteral("doneButton")));
    EXPECT_EQ(app.shown(), Shown::none);
    EXPECT_FALSE(app.store().current());

    // Today's day file holds the Folvin with its note.
    const QJsonArray day = app.dayFile();
    // No wait is needed here, unlike with the vault: the day file is already on disk when the
    // click returns.
    ASSERT_EQ(day.size(), 1);
    EXPECT_EQ(day[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Write report"));
    EXPECT_EQ(day[0].toObject()[QStringLiteral("note")].toString(), QStringLiteral("Drafted the intro"));

    // The task is ticked with the note below it, our markers are gone, and the
    // follow-up is in today's daily note.
    ASSERT_TRUE(eventually([&] { return vault.read(note).contains("## Follow-ups"); }));
    // The tick and the follow-up are waited for one by one, since the first to land says nothing
    // about the other. The full comparison below would fail on a file with only one of them.
    ASSERT_TRUE(eventually([&] { return vault.read(note).contains("- [x] Write report"); }));
    // Comparing the whole text also catches what must not change. The nested task stays unticked,
    // the note goes below it at the same depth, the other tasks keep their lines, and no block id
    // is left behind.
    EXPECT_EQ(QString::fromUtf8(vault.read(note)),
              QStringLiteral("# Tuesday\n- [ ] Call bank\n- [x] Write report\n\t- [ ] Outline\n"
                             "\t- Drafted the intro\n- [ ] Water plants\n\n## Follow-ups\n- [ ] Send to Anna\n"));
    EXPECT_TRUE(app.store().pendingTasks().isEmpty()) << "the follow-up went to the vault, not the pending list";
}
