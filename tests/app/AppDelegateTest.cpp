/*
 * Drives launched AppDelegates over real stores, with in-memory defaults, a temporary data folder
 * and a fake clock, and checks what comes out: panels, tray icon, quit answers, stored state,
 * opened links and log lines. Many tests use Shell, which launches in its constructor, so whatever
 * a launch reads must be in place before, through its `before` hook or the environment. Delays on
 * the fake clock pass when a test advances it; work left to the event loop or done in the
 * background is awaited with settle() or waitUntil. Quitting is caught by the exitApp option, so
 * the test process lives on and can look at the exit code.
 */
#include "app/AppDelegate.h"

#include "app/AppDiagnostics.h"
#include "app/StatusItemController.h"
#include "core/WriteFeedbackStore.h"
#include "day/DayStartStore.h"
#include "dayline/TimelinePanelController.h"
#include "diagnostics/Diagnostics.h"
#include "diagnostics/HeartbeatService.h"
#include "files/Defaults.h"
#include "files/Paths.h"
#include "pill/PillPanelController.h"
#include "platform/SingleInstance.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "store/FolvinStore.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/LookAlikeTemporaries.h"
#include "support/Pool.h"
#include "support/SetUpWriter.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QWidget>

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velled;
using namespace std::chrono_literals;

namespace {

// A launched delegate over real stores in a temporary data folder and a fake clock
// (Tuesday 09:00, a working day); the quit question is answered by the test.
struct Shell {
    // Seeds the defaults, then builds and launches the delegate, so the program is already running
    // when the constructor returns. `before` runs first; the onboarding flag and the morning
    // screen's date are written after it and win over values it gave the same keys.
    explicit Shell(bool onboarded = true, const std::function<void(MemoryDefaults&)>& before = {})
    {
        if (before)
            before(defaults);
        // For a first launch the key stays absent instead of being stored as false.
        if (onboarded)
            defaults.setValue(QStringLiteral("Velled.Onboarding.completed"), true);
        // The morning screen was answered earlier today, so it does not come up at launch.
        defaults.setValue(DayStartStore::lastShownDateKey, clock.now().addSecs(-3600));
        AppDelegate::Options options;
        options.dataDir = data.path();
        options.systemSounds = false;
        options.systemSleepMonitor = false;
        // Takes the place of the quit dialog: notes the text and answers at once. This callback
        // and the next capture `this`, so a Shell must stay where it was built.
        options.askQuit = [this](const QuitAlertText& text) {
            asked << text.informative;
            return answer;
        };
        // Keeps the code instead of ending the process; an empty `exits` means that no quit went
        // through.
        options.exitApp = [this](int code) { exits << code; };
        delegate = std::make_unique<AppDelegate>(defaults, clock, options);
        delegate->launch();
    }

    // The delegate's store is null once shutdown() has run, so this may be called only before it.
    FolvinStore& store() { return *delegate->store(); }
    DayStartStore& days() { return *delegate->days(); }
    // Handles the events already waiting, for changes that reach the delegate through the event
    // loop. Work that ends later, such as a folder being read, needs waitUntil instead.
    void settle() { QCoreApplication::processEvents(); }

    test::TempDir data;
    MemoryDefaults defaults;
    test::FakeClock clock;
    // Read at the moment of the question, so a test may change it right up to requestQuit().
    QuitAnswer answer = QuitAnswer::cancel;
    QStringList asked;
    QList<int> exits;
    // Declared last so that it is destroyed first, while the defaults, the clock and the data
    // folder it was given still exist.
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

// Compares the number of widgets and the visible top-level ones before and after the warm-up. The
// count includes hidden widgets, so something built and merely hidden would fail here too.
TEST(AppDelegate, ThePickerWarmUpShowsNothingAndLeavesNothingBehind)
{
    Shell shell;
    // Lets what the launch left in the event queue run first, so that its widgets are not put down
    // to the warm-up.
    shell.settle();
    const qsizetype widgets = QApplication::allWidgets().size();
    QStringList shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            shown << w->objectName();
    }
    shell.delegate->warmUpPicker();
    shell.settle();
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
    QStringList shownAfter;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            shownAfter << w->objectName();
    }
    EXPECT_EQ(shownAfter, shown);
    // The warm-up must not touch the tasks either: nothing started, nothing queued.
    EXPECT_FALSE(shell.store().current());
    EXPECT_TRUE(shell.store().pendingTasks().isEmpty());
}

// Looks at each launch twice: when launch() returns, and once the launched signal has come. A
// returning user's launch comes back with the pill alone on screen and the rest still to be built;
// the other two come back complete, with the pill built but hidden.
TEST(AppDelegate, PanelsFirstShowsThePillBeforeBuildingTheRestOnlyWhenNothingElseComesFirst)
{
    struct Case {
        const char* name;
        bool onboarded;
        bool morningDue;
        // Whether the pill goes up ahead of the rest. Status item and day-line are then still null
        // when launch() returns.
        bool early;
    };
    const Case cases[] = {
        {"a returning user's day", true, false, true},
        {"the morning screen is due", true, true, false},
        {"the welcome tour", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up by hand, as Shell neither turns panelsFirst on nor can leave the morning screen's
        // date out.
        test::TempDir data;
        MemoryDefaults defaults;
        test::FakeClock clock;
        if (c.onboarded)
            defaults.setValue(QStringLiteral("Velled.Onboarding.completed"), true);
        // Without this date the morning screen has not been answered today and is due.
        if (!c.morningDue)
            defaults.setValue(DayStartStore::lastShownDateKey, clock.now().addSecs(-3600));
        AppDelegate::Options options;
        options.dataDir = data.path();
        options.systemSounds = false;
        options.systemSleepMonitor = false;
        options.pickerWarmUpMs = -1;
        options.panelsFirst = true;
        options.exitApp = [](int) {};
        AppDelegate delegate(defaults, clock, options);
        int launched = 0;
        // Connected before launch(), which in the last two cases sends the signal before it
        // returns.
        QObject::connect(&delegate, &AppDelegate::launched, [&] { ++launched; });
        // A URL handed over while the launch is still building waits for its handlers.
        delegate.handleInstanceMessage(InstanceMessage{InstanceMessage::Kind::url, "velled://nowhere"});

        delegate.launch();
        ASSERT_NE(delegate.pill(), nullptr);
        // In the first case this reads: no signal yet, no status item, pill visible, no day-line.
        // In the others each of the four is the other way round.
        EXPECT_EQ(launched, c.early ? 0 : 1);
        EXPECT_EQ(delegate.statusItem() == nullptr, c.early);
        EXPECT_EQ(delegate.pill()->panel()->isVisible(), c.early);
        // The pill goes up alone; the day-line follows its first frame.
        EXPECT_EQ(delegate.timeline() == nullptr, c.early);

        // In the early case the remaining parts are built from the event loop, which gets to run
        // here.
        test::waitUntil([&] { return launched != 0; });
        // Still one: finishing the early launch must not announce it a second time, nor may the
        // other launches.
        EXPECT_EQ(launched, 1);
        ASSERT_NE(delegate.statusItem(), nullptr);
        // True for the first case alone. With the morning screen due or the tour unfinished, pill
        // and day-line exist but stay hidden.
        EXPECT_EQ(delegate.pill()->panel()->isVisible(), c.onboarded && !c.morningDue);
        ASSERT_NE(delegate.timeline(), nullptr);
        EXPECT_EQ(delegate.timeline()->isShown(), c.onboarded && !c.morningDue);
        // The next case launches again in this process.
        test::drainPool();
        delegate.shutdown();
    }
}

// The question needs three things at once: onboarding done, a Folvin running and a day that counts
// as worked. If one is lacking, requestQuit() exits with 0 straight away. Shell's answer is left
// at cancel, so the rows that ask end without an exit.
TEST(AppDelegate, QuitAsksOnlyWhileAFolvinRunsOnAWorkingDay)
{
    struct Case {
        const char* name;
        bool onboarded;
        std::function<void(Shell&)> arrange;
        bool asks;
    };
    const Case cases[] = {
        {"nothing running", true, [](Shell&) {}, false},
        {"during onboarding", false, [](Shell& s) { s.store().start(QStringLiteral("Write")); }, false},
        {"day marked off", true,
         [](Shell& s) {
             s.store().start(QStringLiteral("Write"));
             s.days().markOff();
         },
         false},
        {"a day off by the schedule, unanswered", true,
         [](Shell& s) {
             // By these numbers Tuesday, the clock's day, would be 3, which is not in the set, so
             // the schedule makes it a day off.
             s.days().setActiveWeekdays({2, 4}); // Monday and Wednesday
             s.store().start(QStringLiteral("Write"));
         },
         false},
        {"the same day started explicitly", true,
         [](Shell& s) {
             s.days().setActiveWeekdays({2, 4});
             // An explicit start outweighs the schedule: the weekdays are those of the row before,
             // yet now the question comes.
             s.days().markActive();
             s.store().start(QStringLiteral("Write"));
         },
         true},
        {"a Folvin on a working day", true, [](Shell& s) { s.store().start(QStringLiteral("Write")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell(c.onboarded);
        c.arrange(shell);
        shell.delegate->requestQuit();
        // Either one question and no exit, or no question and one exit with code 0.
        EXPECT_EQ(shell.asked.size(), c.asks ? 1 : 0);
        EXPECT_EQ(shell.exits, c.asks ? QList<int>{} : QList<int>{0});
    }
}

// Each answer is followed to its exit code, its log line and the state of the day. "End the day"
// keeps the program running just as "Cancel" does; the two differ in whether the Folvin is
// finished and the day closed.
TEST(AppDelegate, TheThreeAnswersToTheQuitQuestion)
{
    struct Case {
        const char* name;
        QuitAnswer answer;
        QList<int> exits;
        QString line;
        bool dayEnds;
    };
    const Case cases[] = {
        {"End the day", QuitAnswer::endTheDay, {},
         QStringLiteral("quit requested: user chose 'End the day' — staying running"), true},
        {"Just quit", QuitAnswer::justQuit, {0},
         QStringLiteral("quit requested: user chose 'Just quit' — terminating"), false},
        {"Cancel", QuitAnswer::cancel, {}, QStringLiteral("quit requested: user cancelled — staying running"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        shell.store().start(QStringLiteral("Write report"));
        // Has to be set before requestQuit(), which reads it through the askQuit callback.
        shell.answer = c.answer;
        // Started after the launch, so it holds what is logged from the quit request on.
        test::LogCapture log;
        shell.delegate->requestQuit();
        // The text names the running Folvin, and comparing the whole list also shows that the
        // question came only once.
        EXPECT_EQ(shell.asked, QStringList{QStringLiteral(
                                   "Looks like \"Write report\" is still velled. Want to wrap up the day before closing Velled?")});
        EXPECT_EQ(shell.exits, c.exits);
        EXPECT_TRUE(log.messages(QStringLiteral("lifecycle")).contains(c.line));
        // Gives an end of day that waits on the clock time to come through. In the other two rows
        // it would bring to light a day that closes late by mistake.
        shell.clock.advance(5s);
        EXPECT_EQ(shell.store().dayDone(), c.dayEnds);
        EXPECT_EQ(shell.store().current().has_value(), !c.dayEnds) << "only ending the day finishes the Folvin";
    }
}

// Takes one program through what hides the panels (day ended, day marked off, morning screen up)
// and what brings them back. panelsVisible() is an optional and is compared with true or false,
// because testing it like a bool would only tell whether it holds a value.
TEST(AppDelegate, PanelsFollowTheDayAndComeBackOnReopen)
{
    Shell shell;
    EXPECT_EQ(shell.delegate->panelsVisible(), true);

    // Ends the day directly in the store, without the menu or the quit question, so the panels
    // must be following the store itself.
    shell.store().endDay();
    shell.clock.advance(5s);
    shell.settle();
    EXPECT_TRUE(shell.store().dayDone());
    EXPECT_EQ(shell.delegate->panelsVisible(), false) << "ending the day hides the panels";

    // Velled started again while it runs: the day opens and the panels return.
    shell.delegate->handleInstanceMessage(InstanceMessage{InstanceMessage::Kind::activate, {}});
    shell.settle();
    EXPECT_FALSE(shell.store().dayDone());
    EXPECT_EQ(shell.delegate->panelsVisible(), true);

    // The second way to hide them: the day is marked off in the day store, while the task store's
    // day stays open.
    shell.days().markOff();
    shell.settle();
    EXPECT_EQ(shell.delegate->panelsVisible(), false);
    shell.days().activateToday();
    shell.settle();
    EXPECT_EQ(shell.delegate->panelsVisible(), true);

    // Reports the morning screen as showing without putting one up; the day itself is active
    // throughout, so the report alone hides the panels.
    shell.delegate->morningScreenVisibilityChanged(true);
    EXPECT_EQ(shell.delegate->panelsVisible(), false);
    EXPECT_FALSE(shell.delegate->statusItem()->trayIcon()->isVisible()) << "the status item hides with the panels";
    shell.delegate->morningScreenVisibilityChanged(false);
    EXPECT_EQ(shell.delegate->panelsVisible(), true);

    // Before onboarding is done, even an ended day gives no verdict: the value is empty, not
    // false.
    Shell firstLaunch(false);
    firstLaunch.store().endDay();
    firstLaunch.clock.advance(5s);
    firstLaunch.settle();
    EXPECT_EQ(firstLaunch.delegate->panelsVisible(), std::nullopt) << "the rule waits for onboarding";
}

// Calls perform() directly, with no menu open, and reads the store each command should reach. The
// steps share one Shell and build on each other: a break is ended after it was taken, and the day
// is reopened after it was closed.
TEST(AppDelegate, StatusMenuCommandsReachTheStores)
{
    Shell shell;
    // Nothing has been started, so this is the break without a Folvin, seen in isIdlePaused().
    shell.delegate->perform(StatusAction::takeBreakIdle);
    EXPECT_TRUE(shell.store().isIdlePaused());
    shell.delegate->perform(StatusAction::endBreak);
    EXPECT_FALSE(shell.store().isIdlePaused());

    shell.delegate->perform(StatusAction::notWorkingToday);
    EXPECT_EQ(shell.days().dayState(), DayState::off);
    shell.delegate->perform(StatusAction::activateToday);
    EXPECT_EQ(shell.days().dayState(), DayState::active);

    // Posted by hand, so there is a notice to dismiss without a real failed write.
    shell.delegate->feedback()->post(QStringLiteral("Couldn't update Trello"));
    shell.delegate->perform(StatusAction::dismissWriteError);
    EXPECT_EQ(shell.delegate->feedback()->lastError(), std::nullopt);

    shell.delegate->perform(StatusAction::endTheDay);
    // The day must be done before reopening it can show anything, hence the clock's step first.
    shell.clock.advance(5s);
    EXPECT_TRUE(shell.store().dayDone());
    shell.delegate->perform(StatusAction::reopenVelled);
    EXPECT_FALSE(shell.store().dayDone());
}

// Reads the tray icon's tooltip and warning mark in three states: idle, a paused Folvin with a
// notice posted, and a day marked off.
TEST(AppDelegate, StatusButtonFollowsTheSessionTheNoticeAndTheDay)
{
    Shell shell;
    QSystemTrayIcon* tray = shell.delegate->statusItem()->trayIcon();
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Velled"));

    // Sets up the three parts the tooltip joins, in this order: the Folvin's name, its break, the
    // notice.
    shell.store().start(QStringLiteral("Write report"));
    shell.store().pause(PauseInterval::Kind::openEnded);
    shell.delegate->feedback()->post(QStringLiteral("Couldn't update Notion"));
    shell.settle();
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Write report — on break — Couldn't update Notion"));
    EXPECT_TRUE(shell.delegate->statusItem()->button().warningMark);

    // A day off takes over the whole button. Nobody dismissed the notice, yet it leaves the
    // tooltip and its mark goes too.
    shell.days().markOff();
    shell.settle();
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Velled — not working on tasks today"));
    EXPECT_FALSE(shell.delegate->statusItem()->button().warningMark);
}

TEST(AppDelegate, DebugWriteFeedbackHookPostsItsNoticeTwoSecondsAfterLaunch)
{
    // Must be set before the Shell, whose constructor launches the program.
    qputenv("VELLED_DEBUG_WRITE_FEEDBACK", "");
    Shell shell;
    // The environment belongs to the whole process; left set, the variable would reach the
    // launches of later tests.
    qunsetenv("VELLED_DEBUG_WRITE_FEEDBACK");
    // Together with the 100 ms below this makes 2000 ms: still silent at 1.9 seconds, posted at 2.
    shell.clock.advance(1900ms);
    EXPECT_EQ(shell.delegate->feedback()->lastError(), std::nullopt);
    shell.clock.advance(100ms);
    EXPECT_EQ(shell.delegate->feedback()->lastError(), QStringLiteral("Debug: simulated write-back failure"));
}

TEST(AppDelegate, SelfDiagnosticsRunFromLaunchUntilShutdown)
{
    Shell shell;
    AppDiagnostics* diagnostics = shell.delegate->diagnostics();
    ASSERT_TRUE(diagnostics);
    EXPECT_TRUE(diagnostics->diagnostics().isStarted());
    EXPECT_TRUE(diagnostics->diagnostics().watchdog().isRunning());
    // Compares folders only. The anomaly log belongs in the program's log folder, not in the data
    // folder given in the options.
    EXPECT_EQ(QFileInfo(diagnostics->diagnostics().anomalyLog().filePath()).absolutePath(),
              QFileInfo(paths::logDir()).absoluteFilePath());
    // Shell never writes this key, so the value comes from the launch itself.
    EXPECT_EQ(shell.defaults.boolValue(QStringLiteral("Velled.HeartbeatEnabled")), true);
    EXPECT_TRUE(QFileInfo::exists(shell.data.file(QStringLiteral("install_id"))));

    shell.delegate->shutdown();
    // Asked anew through the delegate, since the pointer taken before the shutdown must not be
    // used any more.
    EXPECT_EQ(shell.delegate->diagnostics(), nullptr);
}

// Two delegates run one after the other over the same data folder, defaults and clock; the second
// must find the Folvin the first left running.
TEST(AppDelegate, ShutdownLeavesTheRunningFolvinOnDiskForTheNextLaunch)
{
    test::TempDir data;
    MemoryDefaults defaults;
    test::FakeClock clock;
    AppDelegate::Options options;
    options.dataDir = data.path();
    options.systemSounds = false;
    options.systemSleepMonitor = false;
    {
        // Lives in its own scope so that it is shut down and destroyed before the second one opens
        // the folder.
        AppDelegate first(defaults, clock, options);
        first.launch();
        first.store()->start(QStringLiteral("Keep me"));
        first.shutdown();
        // The store is gone when shutdown() returns, so whatever is to survive must have been
        // saved by then.
        EXPECT_EQ(first.store(), nullptr);
    }
    AppDelegate second(defaults, clock, options);
    second.launch();
    // Stops the test here if nothing was restored, as the next line dereferences the optional.
    ASSERT_TRUE(second.store()->current().has_value());
    EXPECT_EQ(second.store()->current()->name, QStringLiteral("Keep me"));
}

namespace {

// Takes the links the program hands to the desktop, in place of a browser.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    explicit LinkCatcher(const QStringList& schemes) : m_schemes(schemes)
    {
        // The handler is found by its slot's name, which is why the class needs Q_OBJECT and the
        // .moc include further down. While it is registered, QDesktopServices::openUrl() calls
        // open() for these schemes.
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~LinkCatcher() override
    {
        // Handlers hold for the whole process, so each scheme is given back with the object and
        // later tests start without them.
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }

private:
    QStringList m_schemes;
};

} // namespace

// Opens the current task three times: typed by hand, from an Obsidian note and from a Trello card.
// The typed one has no source and gives false without opening a link, so two links are caught in
// all, in the order of the calls.
TEST(AppDelegate, DoubleTapLinkOpensTheRunningTaskInItsSource)
{
    // Comes before the Shell and so outlives it: no link of the program can slip past to the
    // desktop.
    LinkCatcher links({QStringLiteral("obsidian"), QStringLiteral("https")});
    Shell shell;
    shell.store().start(QStringLiteral("Typed task"));
    EXPECT_FALSE(*test::awaitTask(shell.delegate->openCurrentTaskInSource())) << "a typed task has no source";

    test::TempDir vault;
    // The Obsidian link carries the name of the vault's folder, so a vault has to be set before
    // the task is opened.
    shell.delegate->vault()->setVault(test::setUp(*shell.delegate->sourceSettings()), vault.path());
    shell.store().start(QStringLiteral("Plan"), SourceReference{sourceids::obsidian, QStringLiteral("Projects/Plan.md#^b1"), {}});
    EXPECT_TRUE(*test::awaitTask(shell.delegate->openCurrentTaskInSource()));
    shell.store().start(QStringLiteral("Card"), SourceReference{sourceids::trello, QStringLiteral("aB3dE5gH"), {}});
    EXPECT_TRUE(*test::awaitTask(shell.delegate->openCurrentTaskInSource()));

    ASSERT_EQ(links.opened.size(), 2);
    // "Projects/Plan.md#^b1" loses its ".md", and "#^" becomes "%23%5E", so the block stays part
    // of the file parameter; a bare "#" would start the URL's fragment. The fully encoded form is
    // compared because it keeps these escapes visible.
    EXPECT_EQ(links.opened.at(0).toString(QUrl::FullyEncoded),
              QStringLiteral("obsidian://open?vault=") + QFileInfo(vault.path()).fileName()
                  + QStringLiteral("&file=Projects/Plan%23%5Eb1"));
    EXPECT_EQ(links.opened.at(1), QUrl(QStringLiteral("https://trello.com/c/aB3dE5gH")));
}

#include "AppDelegateTest.moc"

// Start-up logs the reminders source's state once its folder has answered: the status the
// picker sees, and what of the folder gave it.
TEST(AppDelegate, StartLogsTheRemindersSourceStateOnceItsFolderAnswers)
{
    test::TempDir folders;
    const QString writable = folders.file(QStringLiteral("writable"));
    const QString readOnly = folders.file(QStringLiteral("read-only"));
    QDir().mkpath(writable);
    QDir().mkpath(readOnly);
    // The owner may list and enter the folder but not write in it, which is what the read-only row
    // needs.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    struct Case {
        const char* name;
        QString folder;
        bool switchedOff;
        QString line;
    };
    // The switched-off row has a perfectly usable folder, so it shows that the switch outranks the
    // folder. The path "gone" is never created.
    QList<Case> cases{
        {"no folder chosen", {}, false, QStringLiteral("notConfigured (no folder chosen)")},
        {"switched off", writable, true, QStringLiteral("notConfigured (switched off)")},
        {"a folder that is gone", folders.file(QStringLiteral("gone")), false,
         QStringLiteral("denied (folder missing or unreadable)")},
        {"a folder to read and write", writable, false, QStringLiteral("authorized (folder readable and writable)")},
    };
    // Permissions do not bind root.
    if (::geteuid() != 0)
        cases.append({"a read-only folder", readOnly, false, QStringLiteral("restricted (folder read-only)")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Begins before the launch, so the line can't be missed, and outlives the Shell for the
        // last comparison.
        test::LogCapture log;
        const QString expected = QStringLiteral("VdirRemindersSource initialized · auth: ") + c.line;
        // At info level, with its level in front.
        const auto lines = [&] {
            // Gathers all matching lines, not just the first, so a repeated one shows up. A line
            // at another level is kept under "other: " and fails the comparison visibly.
            QStringList out;
            for (const test::LogCapture::Entry& entry : log.entries()) {
                if (entry.category == QStringLiteral("velled.lifecycle")
                    && entry.message.startsWith(QStringLiteral("VdirRemindersSource initialized")))
                    out << (entry.type == QtInfoMsg ? QStringLiteral("info: ") : QStringLiteral("other: ")) + entry.message;
            }
            return out;
        };
        {
            Shell shell(true, [&](MemoryDefaults& defaults) {
                // For the first row the key stays absent, as when no folder was ever chosen.
                if (!c.folder.isEmpty())
                    defaults.setValue(VdirRemindersConfig::folderKey, c.folder);
                defaults.setValue(VdirRemindersConfig::isUserDisabledKey, c.switchedOff);
            });
            // The line follows the folder's answer, which may come after the constructor has
            // returned; if it never does, the whole log is printed.
            EXPECT_TRUE(test::waitUntil([&] { return !lines().isEmpty(); })) << log.messages().join(u'\n').toStdString();
            // Gives a second, unwanted line the chance to appear before the count is checked.
            shell.settle();
        }
        // Checked after the Shell is gone: exactly one line for the whole run, its shutdown
        // included.
        EXPECT_EQ(lines(), QStringList{QStringLiteral("info: ") + expected});
    }
    // Gives the owner back the write permission taken above, before the temporary folder goes.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A killed Velled left temporaries beside the user's notes and reminders: the next start
// removes them from the vault, today's daily-note folder, the reminders folder and its
// lists, and only them: other programs' and people's files there stay, however old.
TEST(AppDelegate, StartRemovesTheTemporariesAKilledRunLeftInTheVaultAndTheReminderLists)
{
    test::TempDir vault;
    test::TempDir reminders;
    const auto tenMinutesOld = [](const QString& path) {
        // The first entry leaves the access time alone, the second sets the modification time 600
        // seconds back. It counts from the system's clock, not the fake one.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 600, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    };
    // Names "Daily" as the folder for daily notes; this is how the start-up sweep comes to look
    // there.
    vault.write(QStringLiteral(".obsidian/daily-notes.json"), R"({"folder": "Daily"})");
    // The four names share one form: a dot, the target file's name, ".velled-", 16 hex digits and
    // ".tmp". They lie in four folders: the vault's root, the daily notes and two reminder lists.
    const QStringList stale = {
        vault.write(QStringLiteral(".Ideas.md.velled-3f2a9c0b7d1e4a65.tmp"), "- [ ] half"),
        vault.write(QStringLiteral("Daily/.Plan.md.velled-0000c0b7d1e4a65f.tmp"), "- [ ] half"),
        reminders.write(QStringLiteral("home/.0b9c8d7e.ics.velled-9e8d7c6b5a493827.tmp"), "BEGIN:VCALENDAR"),
        reminders.write(QStringLiteral("work/.5f1c0a2e.ics.velled-1a2b3c4d5e6f7089.tmp"), "BEGIN:VCALENDAR"),
    };
    // The finished files that two of the temporaries above were meant for; they must survive the
    // removal of their neighbours.
    QStringList kept = {
        vault.write(QStringLiteral("Ideas.md"), "- [ ] Idea\n"),
        reminders.write(QStringLiteral("work/5f1c0a2e.ics"), "BEGIN:VCALENDAR"),
    };
    for (const QString& folder : {vault.path(), vault.file(QStringLiteral("Daily")), reminders.path(),
                                  reminders.file(QStringLiteral("work"))}) {
        // Puts names that merely resemble the program's temporaries into each of these folders, so
        // a pattern that is too loose fails wherever it is applied.
        for (const QString& name : test::lookAlikeTemporaries()) {
            QFile file(folder + u'/' + name);
            file.open(QIODevice::WriteOnly);
            file.write("the user's");
            kept << file.fileName();
        }
    }
    // Runs after all writing, which would renew the times. Files to be kept are aged as well, so
    // it can't be their youth that spares them.
    for (const QString& path : stale + kept)
        tenMinutesOld(path);

    test::LogCapture log;
    // Both folders are in the defaults before the launch, which starts the sweep.
    Shell shell(true, [&](MemoryDefaults& defaults) {
        defaults.setValue(ObsidianVaultStore::vaultPathKey, vault.path());
        defaults.setValue(VdirRemindersConfig::folderKey, reminders.path());
    });
    // The sweep's one line says it is done.
    EXPECT_TRUE(test::waitUntil([&] {
        // The 4 is the number of entries in `stale`. One look-alike taken by mistake would make it
        // 5, and the wait would fail.
        return log.contains(QStringLiteral("lifecycle"), QStringLiteral("start-up: removed 4 stale temporary files"));
    })) << log.messages(QStringLiteral("lifecycle")).join(u'\n').toStdString();
    // The count alone does not tell which files went, so each path is looked up, first those to be
    // removed and then those to be kept.
    for (const QString& path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

