// A desktop without a tray, walked as a user does: a launched program over real stores,
// real windows on the offscreen platform, right clicks through the window system, and a
// second `velled` process for the reopen.
#include "app/AppDelegate.h"

#include "app/StatusCard.h"
#include "app/StatusItemController.h"
#include "core/WriteFeedbackStore.h"
#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "pill/PillFaces.h"
#include "pill/PillPanelController.h"
#include "pill/PillView.h"
#include "platform/FloatingWindow.h"
#include "platform/SingleInstance.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "store/FolvinStore.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "ui/Animations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;

namespace {

// A launched program on a working day, onboarded, the morning screen answered; whether
// the desktop shows a tray is the test's to say.
struct App {
    App()
    {
        Animations::setEnabled(false);
        defaults.setValue(QStringLiteral("Velled.Onboarding.completed"), true);
        defaults.setValue(DayStartStore::lastShownDateKey, clock.now().addSecs(-3600));
        AppDelegate::Options options;
        options.dataDir = data.path();
        options.systemSounds = false;
        options.systemSleepMonitor = false;
        options.pickerWarmUpMs = -1;
        options.trayAvailable = [this] { return tray; };
        options.askQuit = [](const QuitAlertText&) { return QuitAnswer::cancel; };
        options.exitApp = [this](int code) { exits << code; };
        delegate = std::make_unique<AppDelegate>(defaults, clock, options);
        delegate->launch();
        settle();
    }
    ~App() { delegate->shutdown(); }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::sendPostedEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }

    QWidget* pill() const { return delegate->pill()->panel(); }
    // The pill as the user sees it: the shape that takes its clicks, on the screen.
    QRect pillBody() const
    {
        return floating::outline(pill()).boundingRect().translated(pill()->geometry().topLeft());
    }
    QRect cardBody() const
    {
        const int m = StatusCard::kMargin;
        return card()->geometry().marginsRemoved(QMargins(m, m, m, m));
    }
    StatusCard* card() const { return delegate->statusCard()->card(); }
    bool cardShown() const { return delegate->statusCard()->isShown(); }
    QMenu* menu() const { return delegate->statusItem()->menu(); }

    // A right click as the window system delivers it, at a point of a window.
    void rightClick(QWidget* window, QPoint at)
    {
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
        settle();
    }
    void rightClickPill()
    {
        QWidget* face = delegate->pill()->hostingView()->face();
        rightClick(pill(), face->mapTo(pill(), face->rect().center()));
    }
    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction* action : menu()->actions()) {
            if (!action->isSeparator())
                titles << action->text().trimmed();
        }
        return titles;
    }
    // Chooses an item of the open menu with the mouse.
    void choose(const QString& title)
    {
        QAction* chosen = nullptr;
        for (QAction* action : menu()->actions()) {
            if (action->text().trimmed() == title)
                chosen = action;
        }
        ASSERT_TRUE(chosen) << title.toStdString();
        QTest::mouseClick(menu(), Qt::LeftButton, {}, menu()->actionGeometry(chosen).center());
        settle();
    }
    void clickCardButton(const QString& title)
    {
        ASSERT_TRUE(card());
        QAbstractButton* button = card()->button(title);
        ASSERT_TRUE(button) << title.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // Ends the day and lets its closing run out.
    void endTheDayByThePillsMenu()
    {
        rightClickPill();
        ASSERT_TRUE(menu()->isVisible());
        choose(QStringLiteral("End the day"));
        clock.advance(FolvinStore::dayClosingLength + 100ms);
        settle();
    }

    test::TempDir data;
    MemoryDefaults defaults;
    test::FakeClock clock;
    bool tray = false;
    QList<int> exits;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST(WithoutATray, ThePillsRightClickOffersTheStatusMenuAndTheEndedDayLeavesAWayBack)
{
    App app;
    ASSERT_TRUE(app.pill()->isVisible());
    EXPECT_FALSE(app.cardShown()) << "a working day carries nothing";

    app.rightClickPill();
    ASSERT_TRUE(app.menu()->isVisible());
    for (const char* title : {"End the day", "Not working today", "Settings…", "Check for Updates…", "Quit Velled"})
        EXPECT_TRUE(app.menuTitles().contains(QString::fromUtf8(title))) << title;
    app.choose(QStringLiteral("End the day"));
    EXPECT_FALSE(app.menu()->isVisible());
    app.clock.advance(FolvinStore::dayClosingLength + 100ms);
    ASSERT_TRUE(test::waitUntil([&] { return app.delegate->store()->dayDone(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !app.pill()->isVisible(); }));

    // The end of the day shows where the pill was, with the way back.
    ASSERT_TRUE(test::waitUntil([&] { return app.cardShown(); }));
    EXPECT_EQ(app.card()->content().text, QStringLiteral("That's your day."));
    EXPECT_NEAR(app.card()->geometry().center().x(), app.pill()->geometry().center().x(), 1);
    EXPECT_EQ(app.cardBody().top(), app.pillBody().top());
    // Its right click has the whole menu, Quit included.
    app.rightClick(app.card(), app.card()->rect().center());
    ASSERT_TRUE(app.menu()->isVisible());
    EXPECT_TRUE(app.menuTitles().contains(QStringLiteral("Open Velled")));
    EXPECT_TRUE(app.menuTitles().contains(QStringLiteral("Quit Velled")));
    app.menu()->hide();

    app.clickCardButton(QStringLiteral("Open Velled"));
    EXPECT_TRUE(test::waitUntil([&] { return !app.delegate->store()->dayDone(); }));
    EXPECT_TRUE(test::waitUntil([&] { return app.pill()->isVisible(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !app.cardShown(); }));

    // "Not working today" hides the pill too; the card brings the day back.
    app.rightClickPill();
    app.choose(QStringLiteral("Not working today"));
    EXPECT_TRUE(test::waitUntil([&] { return !app.pill()->isVisible(); }));
    ASSERT_TRUE(test::waitUntil([&] { return app.cardShown(); }));
    EXPECT_EQ(app.card()->content().text, QStringLiteral("Velled — not working on tasks today"));
    app.clickCardButton(QStringLiteral("Activate today"));
    EXPECT_TRUE(test::waitUntil([&] { return app.pill()->isVisible(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !app.cardShown(); }));

    // Quitting without a running task quits at once.
    app.rightClickPill();
    app.choose(QStringLiteral("Quit Velled"));
    ASSERT_TRUE(test::waitUntil([&] { return !app.exits.isEmpty(); }));
    EXPECT_EQ(app.exits, QList<int>{0});
}

TEST(WithoutATray, ThePillsRightClickMenuFollowsATrayThatComesAndGoes)
{
    App app;
    const struct {
        const char* name;
        bool tray;
    } steps[] = {{"a tray shows", true}, {"the tray goes", false}, {"a tray shows again", true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        app.tray = step.tray;
        app.clock.advance(StatusCardController::kTrayRecheck);
        App::settle();
        app.rightClickPill();
        EXPECT_EQ(app.menu()->isVisible(), !step.tray) << "the tray carries the menu where there is one";
        app.menu()->hide();
    }
}

TEST(WithoutATray, TheMenusKeysOpenSettingsAndQuitAlsoFromTheSettingsWindow)
{
    App app;
    // Ctrl+, on the open menu opens the settings window.
    app.rightClickPill();
    ASSERT_TRUE(app.menu()->isVisible());
    QTest::keyClick(app.menu(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] { return !app.menu()->isVisible(); }));
    SettingsWindowController* settings = app.delegate->settingsWindow();
    ASSERT_TRUE(test::waitUntil([&] { return settings->window() && settings->window()->isVisible(); }));

    // Ctrl+Q with the settings window in front quits, as it does on the open menu.
    QWidget* window = settings->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return app.exits.size() == 1; }));
    app.rightClickPill();
    ASSERT_TRUE(app.menu()->isVisible());
    QTest::keyClick(app.menu(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] { return app.exits.size() == 2; }));
    EXPECT_EQ(app.exits, (QList<int>{0, 0}));
}

TEST(WithoutATray, NoticesTheTrayWouldCarryShowUnderThePill)
{
    App app;
    const QString notice = QStringLiteral("Obsidian: done write-back failed — check Sources");
    app.delegate->feedback()->post(notice);
    ASSERT_TRUE(test::waitUntil([&] { return app.cardShown(); }));
    EXPECT_EQ(app.card()->content().text, QStringLiteral("⚠ ") + notice);
    EXPECT_TRUE(app.pill()->isVisible());
    EXPECT_EQ(app.cardBody().top(), app.pillBody().bottom() + 1 + StatusCardController::kGapBelowPill);
    EXPECT_NEAR(app.card()->geometry().center().x(), app.pill()->geometry().center().x(), 1);

    app.clickCardButton(QStringLiteral("Dismiss"));
    EXPECT_TRUE(test::waitUntil([&] { return !app.delegate->feedback()->lastError(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !app.cardShown(); }));

    // "Open Sources" opens the settings window on Sources, as the tray's notice item does.
    app.delegate->settingsNavigation()->setSelection(SettingsSection::general);
    app.delegate->feedback()->post(QStringLiteral("Picked folder is outside your vault — skipped."));
    ASSERT_TRUE(test::waitUntil([&] { return app.cardShown(); }));
    app.clickCardButton(QStringLiteral("Open Sources"));
    ASSERT_TRUE(test::waitUntil([&] {
        return app.delegate->settingsWindow()->window() && app.delegate->settingsWindow()->window()->isVisible();
    }));
    EXPECT_EQ(app.delegate->settingsNavigation()->selection(), SettingsSection::sources);
    EXPECT_TRUE(test::waitUntil([&] { return !app.cardShown(); }));

    // A notice clears itself after its 30 s, the card with it.
    app.delegate->feedback()->post(notice);
    ASSERT_TRUE(test::waitUntil([&] { return app.cardShown(); }));
    app.clock.advance(WriteFeedbackStore::visibilityWindow);
    EXPECT_TRUE(test::waitUntil([&] { return !app.cardShown(); }));
}

TEST(WithoutATray, TheCardFollowsATrayThatComesAndGoes)
{
    App app;
    app.tray = true;
    app.delegate->feedback()->post(QStringLiteral("Trello offline — task running locally only"));
    App::settle();
    EXPECT_FALSE(app.cardShown()) << "the tray carries it";

    // The panel that held the tray goes away: the card takes over within a few seconds.
    app.tray = false;
    app.clock.advance(StatusCardController::kTrayRecheck);
    EXPECT_TRUE(test::waitUntil([&] { return app.cardShown(); }));
    app.tray = true;
    app.clock.advance(StatusCardController::kTrayRecheck);
    EXPECT_TRUE(test::waitUntil([&] { return !app.cardShown(); }));
}

TEST(WithoutATray, StartingVelledAgainBringsThePillBackAfterTheDayEnded)
{
    App app;
    // The running program's end of the hand-over, as main() sets it up.
    const std::optional<InstancePaths> paths = instancePaths();
    ASSERT_TRUE(paths);
    InstanceLock lock;
    ASSERT_EQ(lock.acquire(paths->lockFile), InstanceLock::Result::acquired);
    InstanceServer server;
    ASSERT_TRUE(server.listen(paths->socketFile));
    QObject::connect(&server, &InstanceServer::messageReceived, app.delegate.get(),
                     &AppDelegate::handleInstanceMessage);

    app.endTheDayByThePillsMenu();
    ASSERT_TRUE(test::waitUntil([&] { return !app.pill()->isVisible(); }));

    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(VELLED_BINARY), {});
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().constData();
    EXPECT_TRUE(test::waitUntil([&] { return app.pill()->isVisible(); }));
    EXPECT_FALSE(app.delegate->store()->dayDone());
    EXPECT_TRUE(test::waitUntil([&] { return !app.cardShown(); }));
}
