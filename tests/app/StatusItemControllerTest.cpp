/*
 * Runs the tray controller with a real menu and icon, replacing the rest of the program with two
 * callbacks: one returns the current StatusSnapshot, the other records the StatusAction performed.
 * Tests change the captured snapshot and then trigger a refresh or a menu opening, since the
 * controller reads the state at those moments. Redraws requested through scheduleRefresh and
 * actions chosen in the menu are both deferred to the event loop, so the tests look before and
 * after letting it run. The last test calls statusIcon alone and samples pixels.
 */
#include "app/StatusItemController.h"

#include "support/WaitUntil.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;

namespace {

QStringList actionTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}

// Matches the text exactly as the action holds it, including leading spaces and a doubled "&".
// Gives null when nothing matches, and the callers use the result unchecked, so a renamed entry
// crashes the test instead of failing an expectation.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

} // namespace

TEST(StatusItemController, ButtonRedrawsOnlyWhenItsStateChanges)
{
    StatusSnapshot state;
    state.onboardingCompleted = true;
    // The lambda captures by reference, so later edits to state reach the controller at its next
    // refresh without being handed over.
    StatusItemController controller([&] { return state; }, [](StatusAction) {});
    // The spy must exist before setup(), which emits the first iconSet; connected later it would
    // count from 0.
    QSignalSpy iconSet(&controller, &StatusItemController::iconSet);
    controller.setup();
    ASSERT_NE(controller.trayIcon(), nullptr);
    EXPECT_EQ(iconSet.count(), 1);
    EXPECT_FALSE(controller.trayIcon()->icon().isNull());
    EXPECT_EQ(controller.trayIcon()->toolTip(), QStringLiteral("Velled"));

    controller.refresh();
    EXPECT_EQ(iconSet.count(), 1) << "same state, no redraw";

    // The last member marks the session as paused, which is where "on break" in the tooltip below
    // comes from. The notice adds the final part of the tooltip and the warning mark.
    state.running = StatusSnapshot::Running{QStringLiteral("Write report"), SessionColor::indigo, true};
    state.notice = QStringLiteral("Couldn't reach Trello");
    controller.scheduleRefresh();
    controller.scheduleRefresh();
    EXPECT_EQ(iconSet.count(), 1) << "a scheduled redraw waits for the event loop";
    // Lets the deferred refresh run. The count then goes from 1 to 2, not 3, because both requests
    // were merged.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(iconSet.count(), 2) << "two changes in one turn give one redraw";
    EXPECT_EQ(controller.trayIcon()->toolTip(), QStringLiteral("Write report — on break — Couldn't reach Trello"));
    EXPECT_TRUE(controller.button().warningMark);
}

TEST(StatusItemController, MenuIsRebuiltFromTheStateEachTimeItOpens)
{
    StatusSnapshot state;
    state.version = QStringLiteral("2.0");
    state.onboardingCompleted = true;
    QList<StatusAction> performed;
    StatusItemController controller([&] { return state; }, [&](StatusAction a) { performed << a; });
    controller.setup();
    QMenu* menu = controller.menu();
    EXPECT_TRUE(menu->actions().isEmpty()) << "nothing is built before the first opening";

    // Emitting the signal by hand builds the entries without putting a menu on the screen.
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(actionTexts(menu),
              (QStringList{"Velled 2.0", "—", "End the day", "Not working today", "Take a break", "Show this week's card…",
                           "—", "Settings…", "—", "Check for Updates…", "—", "Quit Velled"}));
    EXPECT_EQ(actionNamed(menu, QStringLiteral("Quit Velled"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(actionNamed(menu, QStringLiteral("Settings…"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_FALSE(actionNamed(menu, QStringLiteral("Velled 2.0"))->isEnabled());

    // A notice that arrives while the menu is closed shows at the next opening; its "&"
    // stays a plain character.
    state.notice = QStringLiteral("Notes & tasks failed");
    state.dayDone = true;
    Q_EMIT menu->aboutToShow();
    // A single "&" in a menu text marks the next letter as a mnemonic, so the notice's "&" is
    // doubled to be drawn as itself. The text keeps both characters, and lookups must too.
    EXPECT_EQ(actionTexts(menu),
              (QStringList{"Velled 2.0", "—", "⚠ Notes && tasks failed", "    Dismiss", "—", "Open Velled", "—",
                           "Show this week's card…", "—", "Settings…", "—", "Check for Updates…", "—", "Quit Velled"}));
    EXPECT_EQ(actionNamed(menu, QStringLiteral("⚠ Notes && tasks failed"))->toolTip(),
              QStringLiteral("Click to open Sources and investigate. The task is saved locally."));

    actionNamed(menu, QStringLiteral("Open Velled"))->trigger();
    actionNamed(menu, QStringLiteral("    Dismiss"))->trigger();
    EXPECT_TRUE(performed.isEmpty()) << "actions run after the menu has closed";
    QCoreApplication::processEvents();
    // The deferred actions keep the order in which they were triggered.
    EXPECT_EQ(performed, (QList<StatusAction>{StatusAction::reopenVelled, StatusAction::dismissWriteError}));
}

TEST(StatusItemController, TheMenusKeysActOnTheOpenMenuAndInAWindowGivenThem)
{
    StatusSnapshot state;
    state.onboardingCompleted = true;
    QList<StatusAction> performed;
    StatusItemController controller([&] { return state; }, [&](StatusAction a) { performed << a; });
    controller.setup();
    QMenu* menu = controller.menu();
    // A window with a text field in focus, as the settings window has.
    QWidget window;
    auto* field = new QLineEdit(&window);
    // Gives the window the menu's keys as well, so they work there while the menu is closed.
    controller.addMenuKeys(&window);
    window.show();

    const struct {
        const char* name;
        Qt::Key key;
        bool onTheMenu;
        StatusAction action;
    } cases[] = {{"Ctrl+Q on the open menu", Qt::Key_Q, true, StatusAction::quit},
                 {"Ctrl+, on the open menu", Qt::Key_Comma, true, StatusAction::openSettings},
                 {"Ctrl+Q in the window", Qt::Key_Q, false, StatusAction::quit},
                 {"Ctrl+, in the window", Qt::Key_Comma, false, StatusAction::openSettings}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        performed.clear();
        if (c.onTheMenu) {
            // Opens the menu for real, because the key has to reach a visible popup. The wait is
            // needed since showing may take some turns of the event loop.
            controller.popupMenu(QPoint(40, 40));
            ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
            QTest::keyClick(menu, c.key, Qt::ControlModifier);
            EXPECT_TRUE(test::waitUntil([&] { return !menu->isVisible(); })) << "the menu closes";
        } else {
            // Qt matches a shortcut against the active window, so the key is sent after activation
            // has been confirmed. It goes to the text field to show that a focused editor does not
            // swallow it.
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            field->setFocus();
            QTest::keyClick(field, c.key, Qt::ControlModifier);
        }
        EXPECT_TRUE(test::waitUntil([&] { return !performed.isEmpty(); }));
        // Comparing the whole list also catches a key that has already fired twice, or a second
        // action run along with the first.
        EXPECT_EQ(performed, QList<StatusAction>{c.action});
    }
}

TEST(StatusItemController, IconShowsTheDotColourAndTheWarningMark)
{
    StatusButton button;
    button.dot = StatusButton::Dot::session;
    button.color = QColor(0x7D, 0x8A, 0xCC);
    const QImage plain = statusIcon(button).pixmap(QSize(44, 44)).toImage();
    // The sampled coordinates below assume 44 by 44 pixels: (22, 22) is the centre of the dot, (1,
    // 1) an empty corner and (36, 40) a point inside the warning mark.
    ASSERT_EQ(plain.size(), QSize(44, 44));
    EXPECT_EQ(plain.pixelColor(22, 22), button.color);
    EXPECT_EQ(plain.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(plain.pixelColor(36, 40).alpha(), 0) << "no mark without a notice";

    button.warningMark = true;
    const QImage marked = statusIcon(button).pixmap(QSize(44, 44)).toImage();
    EXPECT_EQ(marked.pixelColor(22, 22), button.color);
    EXPECT_GT(marked.pixelColor(36, 40).alpha(), 200) << "the warning mark sits in the lower right corner";

    // Painted at whatever size a panel asks for, the usual sizes offered as before.
    const QIcon icon = statusIcon(button);
    EXPECT_EQ(icon.availableSizes().size(), 6);
    // Other sizes move the centre, so it is computed: side 20 samples (10, 10). The mark is still
    // set here and must not reach the middle of the dot even at 16 pixels.
    for (const int side : {16, 20, 48}) {
        SCOPED_TRACE(side);
        const QImage image = icon.pixmap(QSize(side, side)).toImage();
        ASSERT_EQ(image.size(), QSize(side, side));
        EXPECT_EQ(image.pixelColor(side / 2, side / 2), button.color);
    }
    // 22 logical pixels at a ratio of 2.0 make 44 device pixels, and QPixmap::size() counts device
    // pixels.
    const QPixmap sharp = icon.pixmap(QSize(22, 22), 2.0);
    EXPECT_EQ(sharp.size(), QSize(44, 44)) << "drawn at the screen's own pixels";
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}
