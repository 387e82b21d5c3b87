/*
 * Drives the card window at two levels. The view is tested alone, with callbacks that record what
 * it asks for; the controller is tested with a fake clock, temporary folders and a described
 * screen, from the trigger through the panel to the saved file. Time stands still unless a test
 * moves the clock, and the controller sees later changes to the clock, the day state and the
 * running Folvin, so tests set these first and trigger afterwards. The last part puts the
 * controller over a real settings file to follow a change of colour scheme into the preview and
 * the download.
 */
#include "core/SessionColorSchemeConfig.h"
#include "day/DayStartStore.h"
#include "dayline/card/AchievementCardWindowController.h"
#include "files/Defaults.h"
#include "platform/FloatingPanel.h"
#include "ui/Animations.h"

#include "dayline/history/HistoryFixtures.h"
#include "support/FakeClock.h"
#include "support/HandEdit.h"
#include "support/LogCapture.h"
#include "support/RealPointer.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace velled {
namespace {

using test::at;
using test::historyFolvin;

// The callbacks write into the fixture's members, so a view must not outlive the fixture; each
// test holds its view in a local pointer, which goes first.
class CardWindowViewTest : public testing::Test {
protected:
    CardWindowViewTest() { Animations::setEnabled(false); }

    std::unique_ptr<AchievementCardWindowView> makeView()
    {
        WeeklyCardContent content;
        content.weekStart = QDate(2026, 3, 9);
        // Taken once, when the view is made; the view also gets the clock itself, which the tests
        // advance later.
        content.now = clock.now();
        return std::make_unique<AchievementCardWindowView>(
            content,
            AchievementCardWindowView::Actions{
                .onClose = [this] { ++closes; },
                .onDownload =
                    [this](AchievementCardStyle s, AchievementCardFormat f) {
                        downloads.append({s, f});
                        // The return value tells the view whether the file was written, and so
                        // whether it shows the check mark or the failure notice. The press is
                        // recorded either way.
                        return saves;
                    },
                .onFormatChanged = [this](AchievementCardFormat f) { formats.append(f); },
            },
            clock);
    }

    test::FakeClock clock{at(2026, 3, 13, 17, 0)};
    int closes = 0;
    bool saves = true;
    QList<std::pair<AchievementCardStyle, AchievementCardFormat>> downloads;
    QList<AchievementCardFormat> formats;
};

// The second press, one second after the first, starts the time anew. 1.5 s later the first press
// is 2.5 s old, so a hold counted from it would be over; a further 0.2 s makes 1.7 s since the
// second press, past the limit of 1.6.
TEST_F(CardWindowViewTest, CheckMarkHoldsForOnePointSixSecondsAfterTheLastPress)
{
    auto view = makeView();
    view->download();
    EXPECT_TRUE(view->savedFeedback());
    clock.advanceSecs(1.0);
    // Changed between the two presses to show that a download carries the style chosen at that
    // moment, not the one the view opened with.
    view->setStyle(AchievementCardStyle::editorial);
    QTest::mouseClick(view->downloadButton(), Qt::LeftButton, {}, view->downloadButton()->rect().center());
    ASSERT_EQ(downloads.size(), 2);
    EXPECT_EQ(downloads.back(), std::pair(AchievementCardStyle::editorial, AchievementCardFormat::sticker));
    clock.advanceSecs(1.5);
    EXPECT_TRUE(view->savedFeedback());
    clock.advanceSecs(0.2);
    EXPECT_FALSE(view->savedFeedback());
    EXPECT_FALSE(view->saveFailedShown());
}

TEST_F(CardWindowViewTest, AFailedSaveShowsNoCheckMarkButSaysSo)
{
    saves = false;
    auto view = makeView();
    view->download();
    EXPECT_FALSE(view->savedFeedback());
    EXPECT_TRUE(view->saveFailedShown());
    saves = true;
    // A success after a failure must clear the notice as well as show the check mark, so the two
    // are not on screen together.
    view->download();
    EXPECT_TRUE(view->savedFeedback());
    EXPECT_FALSE(view->saveFailedShown());
}

TEST_F(CardWindowViewTest, FormatMenuResizesThePreviewAndTellsTheWindowOnce)
{
    auto view = makeView();
    EXPECT_EQ(view->sizeHint(), QSize(480, 560));
    // The square card is drawn at 0.36 of its 1080 units, 388.8. The story uses 0.3: 1080 x 0.3 =
    // 324 wide and 1920 x 0.3 = 576 high.
    EXPECT_EQ(view->previewFrame().size(), QSizeF(388.8, 388.8));
    QList<QAction*> items = view->formatMenu()->actions();
    // Separators are actions too; without this the count and the indexes below would include them.
    items.removeIf([](QAction* a) { return a->isSeparator(); });
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Sticker (1:1)"));
    EXPECT_FALSE(items[0]->icon().isNull()); // the current format's check mark
    EXPECT_TRUE(items[1]->icon().isNull());
    // Choosing the format already in use must not call onFormatChanged, so the window is not
    // resized for nothing.
    items[0]->trigger(); // already current
    EXPECT_TRUE(formats.isEmpty());
    items[1]->trigger();
    EXPECT_EQ(formats, QList<AchievementCardFormat>{AchievementCardFormat::story});
    EXPECT_EQ(view->sizeHint(), QSize(480, 740));
    EXPECT_EQ(view->previewFrame().size(), QSizeF(324, 576));
    EXPECT_DOUBLE_EQ(view->preview()->scale(), 0.3);
    EXPECT_EQ(view->formatButton()->toolTip(), QStringLiteral("Switch format"));
    EXPECT_EQ(view->downloadButton()->toolTip(), QStringLiteral("Download as PNG to ~/Downloads/"));
}

TEST_F(CardWindowViewTest, EscapeClosesAndReturnDownloads)
{
    auto view = makeView();
    view->show();
    view->activateWindow();
    // Qt gives window shortcuts to the active window only, so the keys wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(downloads.size(), 1);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    // The callback here merely counts; closing is left to whoever supplied it, so the view still
    // exists after Escape.
    EXPECT_EQ(closes, 1);
}

TEST_F(CardWindowViewTest, CheckerboardShowsOnlyBehindTheTransparentCard)
{
    auto view = makeView();
    view->show();
    WeeklyAchievementCardView* preview = view->preview();
    // A spot the card leaves empty: just inside the top-left corner, below the rounding.
    const QPoint spot(20, 20);
    const QImage classic = preview->grab().toImage();
    view->setStyle(AchievementCardStyle::transparent);
    const QImage transparent = preview->grab().toImage();
    const QColor paper = CardPalette::background(AchievementCardStyle::classic);
    // Compares without alpha: the classic card paints its own paper here, while under the
    // transparent one this colour must be gone.
    EXPECT_EQ(classic.pixelColor(spot).rgb(), paper.rgb());
    EXPECT_NE(transparent.pixelColor(spot).rgb(), paper.rgb());
    const QColor a = transparent.pixelColor(spot);
    const QColor b = transparent.pixelColor(spot + QPoint(12, 0));
    EXPECT_NE(a.rgba(), b.rgba()); // neighbouring squares differ
}

// --- the controller ---

class CardControllerTest : public testing::Test {
protected:
    // The screen is described by hand, so positions do not depend on the real display. Its visible
    // part is 30 shorter than the whole, which lets the centring test tell the two apart.
    CardControllerTest()
    {
        Animations::setEnabled(false);
        screen.name = QStringLiteral("main");
        screen.frame = {0, 0, 1600, 1000};
        screen.visibleFrame = {0, 0, 1600, 970};
        controller = std::make_unique<AchievementCardWindowController>(AchievementCardWindowController::Dependencies{
            .defaults = defaults,
            .clock = clock,
            .days = days,
            .loadCurrentWeek =
                [this](const QDateTime& now) {
                    // Reads the day files and the running Folvin at each call, so a test can
                    // change either after the controller has been built.
                    return WeekAggregator::loadWeek(now, true, files, running, now);
                },
            .scheme = nullptr,
            .targetScreen = [this] { return std::optional(screen); },
            .reveal = [this](const QString& path) { revealed.append(path); },
            .zone = QTimeZone::systemTimeZone(),
            .downloadsFolder = downloads.path(),
            .forceDue = false,
        });
    }

    // Writes one session from 09:00 to 10:00 on each of count days in a row. The first day need
    // not be a Monday: one test passes a Wednesday to add a third active day. A count of zero
    // writes nothing.
    void writeActiveDays(QDate monday, int count)
    {
        for (int i = 0; i < count; ++i) {
            const QDate day = monday.addDays(i);
            sessions.writeDay(day, {historyFolvin("Work", day.startOfDay().addSecs(9 * 3600),
                                                  day.startOfDay().addSecs(10 * 3600))});
        }
    }

    // The order of these members matters. They are built from top to bottom, so the day store
    // finds its defaults and clock, and the file reader its folder; they are destroyed from the
    // bottom up, so the controller goes before the things it uses.
    MemoryDefaults defaults;
    test::FakeClock clock{at(2026, 3, 14, 10, 0)}; // a Saturday
    DayStartStore days{defaults, clock, [] { return true; }};
    test::SessionsFolder sessions;
    DayFileReader files{sessions.path(), QTimeZone::systemTimeZone()};
    // Empty means that nothing is running. It is passed to the loader beside the files, so a
    // Folvin set here counts for the week without a day file.
    std::optional<Folvin> running;
    test::TempDir downloads;
    QStringList revealed;
    ScreenInfo screen;
    std::unique_ptr<AchievementCardWindowController> controller;
};

// The pairs sit on the edges: 16:44 and 16:45 on Friday, midnight into Saturday and the last
// minute of Sunday. Monday and Thursday evenings show that a late hour alone is not enough.
TEST_F(CardControllerTest, DueFromFriday1645ThroughTheWeekend)
{
    const struct {
        QDateTime moment;
        bool due;
    } cases[] = {
        {at(2026, 3, 13, 16, 44), false}, {at(2026, 3, 13, 16, 45), true}, {at(2026, 3, 14, 0, 0), true},
        {at(2026, 3, 15, 23, 59), true},  {at(2026, 3, 9, 18, 0), false},  {at(2026, 3, 12, 23, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(controller->isCardDueNow(c.moment), c.due) << c.moment.toString().toStdString();
    EXPECT_EQ(controller->weekKey(at(2026, 12, 28, 9)), QStringLiteral("2026-W53"));
}

// The week has enough active days from the start and the clock stays on Saturday, so the day state
// is the one thing that changes. The refusals come first because a stored week would block the
// later trigger.
TEST_F(CardControllerTest, DayStateDecidesWhetherTheWeekIsLookedAt)
{
    writeActiveDays(QDate(2026, 3, 9), 3);
    // Off: nothing shown, nothing stored.
    days.markOff();
    controller->autoTriggerIfDue(QStringLiteral("done"));
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_FALSE(defaults.contains(AchievementCardWindowController::lastShownWeekKey));
    // Dismissed on a Saturday, outside the Monday-to-Friday schedule: still nothing.
    days.markDismissed();
    controller->autoTriggerIfDue(QStringLiteral("done"));
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_FALSE(defaults.contains(AchievementCardWindowController::lastShownWeekKey));
    // Active the same Saturday: the card shows and the week is stored.
    test::LogCapture logs;
    days.markActive();
    // The text names what caused the trigger and turns up in the log line checked below.
    controller->autoTriggerIfDue(QStringLiteral("endDay"));
    EXPECT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(defaults.stringValue(AchievementCardWindowController::lastShownWeekKey), QStringLiteral("2026-W11"));
    EXPECT_TRUE(logs.contains(QStringLiteral("lifecycle"), QStringLiteral("achievement card auto-triggered by: endDay")));
    EXPECT_EQ(controller->currentWeekStart(), QDate(2026, 3, 9));
}

// Two active days are too few and three are enough. The decision is stored even when it is no, so
// a week is judged at its first due trigger and not again.
TEST_F(CardControllerTest, OncePerIsoWeekAndAnInactiveWeekIsDecidedToo)
{
    days.markActive();
    writeActiveDays(QDate(2026, 3, 9), 2);
    test::LogCapture logs;
    controller->autoTriggerIfDue(QStringLiteral("done"));
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_TRUE(logs.contains(QStringLiteral("lifecycle"),
                              QStringLiteral("achievement card auto-trigger SKIPPED — week-activity threshold not met")));
    // Stored although no card was shown; this is what stops the next trigger, when the third day
    // is there.
    EXPECT_EQ(defaults.stringValue(AchievementCardWindowController::lastShownWeekKey), QStringLiteral("2026-W11"));
    // A third day later that week does not bring the card.
    writeActiveDays(QDate(2026, 3, 11), 1);
    controller->autoTriggerIfDue(QStringLiteral("done"));
    EXPECT_FALSE(controller->isPanelVisible());

    // The next week decides again: Friday 17:00 with a running Friday session as the third day.
    writeActiveDays(QDate(2026, 3, 16), 2);
    clock.setNow(at(2026, 3, 20, 17, 0));
    // The clock has jumped from Saturday 14 to Friday 20 March. The store is told of the new date
    // first and marked active afterwards, so that the mark is made for the new day.
    days.checkRollover(clock.now());
    days.markActive();
    running = historyFolvin("Friday", at(2026, 3, 20, 16, 0), std::nullopt);
    controller->autoTriggerIfDue(QStringLiteral("confirmPing"));
    EXPECT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(defaults.stringValue(AchievementCardWindowController::lastShownWeekKey), QStringLiteral("2026-W12"));
    EXPECT_EQ(controller->currentFolvinsByWeekday().at(WeekdayKey::friday).size(), 1);

    // Shown once: later triggers that week do nothing, the menu still opens it.
    controller->close();
    EXPECT_FALSE(controller->isPanelVisible());
    controller->autoTriggerIfDue(QStringLiteral("done"));
    EXPECT_FALSE(controller->isPanelVisible());
    // show() does not ask about the due time or the stored week; both checks belong to the
    // automatic trigger.
    controller->show({}, QDate(2026, 3, 16));
    EXPECT_TRUE(controller->isPanelVisible());
}

TEST_F(CardControllerTest, ShowCentresAFreshViewAndTheFormatGrowsAboutTheCentre)
{
    controller->show({}, QDate(2026, 3, 9));
    FloatingPanel* panel = controller->panel();
    ASSERT_TRUE(panel);
    // Centred on the visible frame (y up): origin (560, 205) for 480 x 560.
    const ScreenRect frame = QtScreens::fromQt(QRectF(panel->geometry()));
    // (1600 - 480) / 2 = 560 and (970 - 560) / 2 = 205. Using the full height of 1000 would give
    // 220 instead.
    EXPECT_EQ(frame, (ScreenRect{560, 205, 480, 560}));
    const QPoint centre = panel->geometry().center();
    controller->view()->setFormat(AchievementCardFormat::story);
    EXPECT_EQ(panel->height(), 740);
    // The height grows by 180, 90 above and 90 below. One pixel of slack covers the whole-number
    // centre of a QRect.
    EXPECT_NEAR(panel->geometry().center().y(), centre.y(), 1);
    // Together with the story format this leaves both choices off their defaults, so the second
    // show has something to reset.
    controller->view()->setStyle(AchievementCardStyle::sketchbook);

    // A second show resets the choice and the size.
    controller->show({}, QDate(2026, 3, 9));
    // The view is asked for again after the second show, not kept from the first. The panel
    // pointer is kept, since the same panel is used for both.
    EXPECT_EQ(controller->view()->style(), AchievementCardStyle::classic);
    EXPECT_EQ(controller->view()->format(), AchievementCardFormat::sticker);
    EXPECT_EQ(panel->height(), 560);
}

// The card window moves by dragging its background, and only while the button is held:
// after the release, or after a quick tap with no move at all, the pointer moving about
// leaves it where it is. Dragged up, its top stops at the screen's free area, so the
// close button stays in reach.
TEST_F(CardControllerTest, TheBackgroundMovesTheWindowOnlyWhileTheButtonIsHeld)
{
    controller->show({}, QDate(2026, 3, 9));
    FloatingPanel* panel = controller->panel();
    ASSERT_TRUE(panel);
    // The real screen's free area, not the described one: the drag runs in actual screen
    // coordinates. The panel starts a little inside it, so the first steps do not meet the top
    // limit.
    const QRect free = panel->screen()->availableGeometry();
    panel->move(free.topLeft() + QPoint(40, 30));
    test::RealPointer pointer(panel);
    // Between the format menu and the close button: the window's own background.
    const QPoint background(int(AchievementCardWindowView::kWidth / 2), 20);
    // If a button or another child covered this point, the press would go to it and the window
    // would not move, so the test stops here.
    ASSERT_EQ(panel->childAt(background), controller->view());
    // The pointer at a place on the screen, wherever the window stands. Told again once
    // the window has moved under it, the pointer stays put: the next press or release is
    // where it rests on the screen.
    const auto pointAt = [&](QPoint global) {
        pointer.moveTo(panel->mapFromGlobal(global));
        pointer.moveTo(panel->mapFromGlobal(global));
    };

    QPoint grip = panel->mapToGlobal(background);
    QPoint placed = panel->pos();
    pointAt(grip);
    pointer.press();
    // The steps are totals from the grip, not increments, so the window must stand at its start
    // plus the step each time. Adding up rounded or repeated moves would drift away from this.
    for (const QPoint step : {QPoint(10, 5), QPoint(25, 18), QPoint(40, 30)}) {
        pointer.later(8);
        pointAt(grip + step);
        EXPECT_EQ(panel->pos(), placed + step) << "the window follows the held button";
    }
    pointer.later(8);
    pointer.release();
    placed = panel->pos();
    // 40 + 40 across and 30 + 30 down from the corner of the free area.
    EXPECT_EQ(placed, free.topLeft() + QPoint(80, 60));
    for (const QPoint away : {QPoint(60, 40), QPoint(-30, 90), QPoint(120, 10)}) {
        pointer.later(8);
        pointAt(grip + QPoint(40, 30) + away);
        EXPECT_EQ(panel->pos(), placed) << "released: the pointer moves alone";
    }

    // A quick tap, press and release at once: the moves after it move nothing.
    grip = panel->mapToGlobal(background);
    pointAt(grip);
    // No time passes between press and release. A drag begun by the press must end here too, or
    // the moves below would carry the window along.
    pointer.press();
    pointer.release();
    for (const QPoint away : {QPoint(5, 5), QPoint(80, 50), QPoint(200, 120)}) {
        pointer.later(8);
        pointAt(grip + away);
        EXPECT_EQ(panel->pos(), placed) << "after a tap the pointer moves alone";
    }

    // Up past the top of the screen: the window's top stops at the free area's top.
    pointAt(grip);
    pointer.press();
    pointer.later(8);
    // The top stands 60 below the free area's top, so 400 up would put it 340 above. The limit
    // acts on the height alone; x stays as it was.
    pointAt(grip - QPoint(0, 400));
    pointer.later(8);
    pointer.release();
    EXPECT_EQ(panel->pos(), QPoint(placed.x(), free.top()));
}

TEST_F(CardControllerTest, SavingWritesRevealsAndLogs)
{
    controller->show({{WeekdayKey::monday, {historyFolvin("A", at(2026, 3, 9, 9), at(2026, 3, 9, 11))}}},
                     QDate(2026, 3, 9));
    test::LogCapture logs;
    controller->view()->setStyle(AchievementCardStyle::darkPremium);
    controller->view()->download();
    const QString expected = downloads.file(QStringLiteral("velled-week-2026-W11-darkPremium-sticker.png"));
    // One entry, equal to the path written, so the file is revealed once and under its real name.
    // The name joins the ISO week of the shown Monday with the raw style and format.
    EXPECT_EQ(revealed, QStringList{expected});
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_TRUE(logs.contains(QStringLiteral("lifecycle"), QStringLiteral("achievement card saved: ") + expected));
    EXPECT_TRUE(controller->view()->savedFeedback());
}

// The right end of what is drawn over the paper along the line y, from x0 to x1.
int drawnUpTo(const QImage& image, double y, double x0, double x1, QColor paper)
{
    // Stays at -1 when nothing stands out from the paper, so a missing mark fails the comparison
    // in the caller.
    int last = -1;
    for (int x = int(x0); x <= int(x1); ++x) {
        const QColor c = image.pixelColor(x, int(y));
        // The sum of three channel differences, each from 0 to 1. Being off by 0.05 in all three
        // gives 0.15 and counts as paper; more than 0.3 counts as drawn. The scan goes on after a
        // gap and keeps the last hit.
        const double distance =
            std::abs(c.redF() - paper.redF()) + std::abs(c.greenF() - paper.greenF()) + std::abs(c.blueF() - paper.blueF());
        if (distance > 0.3)
            last = x;
    }
    return last;
}

TEST_F(CardControllerTest, ARunningFolvinsMarkGrowsToThePresentWhenThePreviewIsDrawnAgainAsInTheFile)
{
    // Friday: a Folvin running since 13:00, the card opened at 14:00.
    clock.setNow(at(2026, 3, 13, 14, 0));
    running = historyFolvin("Running", at(2026, 3, 13, 13, 0), std::nullopt);
    const QDateTime opened = clock.now();
    // The week is loaded at 14:00 and not loaded again, so the later growth must come from the
    // moment used when drawing.
    controller->show(WeekAggregator::loadWeek(opened, true, files, running, opened), QDate(2026, 3, 9));
    AchievementCardWindowView* view = controller->view();
    ASSERT_TRUE(view);

    // Half an hour later the user picks the editorial style: the preview is drawn again.
    clock.setNow(at(2026, 3, 13, 14, 30));
    const auto editorial = std::find(allAchievementCardStyles.begin(), allAchievementCardStyles.end(),
                                     AchievementCardStyle::editorial);
    const int dot = int(editorial - allAchievementCardStyles.begin());
    // The dots stand 33 apart and 12 in reaches into the first, so the index gives the place to
    // click. A real click takes the user's path instead of calling setStyle.
    QTest::mouseClick(view->styleDots(), Qt::LeftButton, {}, QPoint(dot * 33 + 12, 12));
    ASSERT_EQ(view->style(), AchievementCardStyle::editorial);
    const QImage preview = view->preview()->grab().toImage();
    QTest::mouseClick(view->downloadButton(), Qt::LeftButton, {}, view->downloadButton()->rect().center());
    const QImage saved(downloads.file(QStringLiteral("velled-week-2026-W11-editorial-sticker.png")));
    ASSERT_FALSE(saved.isNull());

    // Where the Friday mark ends at a moment, in card coordinates.
    WeeklyCardContent content = view->preview()->content();
    const auto fridayAt = [&content](const QDateTime& now) {
        content.now = now;
        const WeeklyCard::Layout layout = WeeklyCard::layout(content);
        // Rows run from Monday at 0, so 4 is Friday.
        const WeeklyCard::RowLayout& friday = layout.rows[4];
        EXPECT_EQ(friday.marks.size(), 1u);
        return friday.marks.empty() ? QRectF()
                                    : WeeklyCard::markRect(layout, friday, friday.marks[0], content.style);
    };
    const QRectF present = fridayAt(at(2026, 3, 13, 14, 30));
    const QRectF whenOpened = fridayAt(at(2026, 3, 13, 14, 0));
    // The two ends must lie well apart, or the tolerance of 2 below could not tell a mark that
    // grew from one that stayed at 14:00.
    ASSERT_GT(present.right() - whenOpened.right(), 20);
    // The last call left the copy at 14:00, but at either moment the scale ends at 20:00, so the
    // bar is the same.
    const double bar = WeeklyCard::layout(content).rows[4].bar.right();
    const QColor paper = CardPalette::background(AchievementCardStyle::editorial);
    // Scans on to the bar's end rather than to the expected point, so a mark drawn too long is
    // caught as well as one too short. The saved image is at full card size and needs no scaling.
    EXPECT_NEAR(drawnUpTo(saved, present.center().y(), present.left(), bar, paper), present.right(), 2);
    const double scale = view->preview()->scale();
    EXPECT_NEAR(drawnUpTo(preview, present.center().y() * scale, present.left() * scale, bar * scale, paper),
                present.right() * scale, 2);
}

TEST_F(CardControllerTest, AFailedSaveIsLoggedAndNotRevealed)
{
    // The Downloads "folder" is a file.
    test::TempDir dir;
    // A plain file where the folder should be makes the write fail whatever the user's rights are.
    const QString notAFolder = dir.write(QStringLiteral("Downloads"), "x");
    // A second controller on the fixture's defaults, clock and days. The week loader can stay
    // empty because show() is given its week directly.
    AchievementCardWindowController broken(AchievementCardWindowController::Dependencies{
        .defaults = defaults,
        .clock = clock,
        .days = days,
        .loadCurrentWeek = {},
        .scheme = {},
        .targetScreen = {},
        .reveal = [this](const QString& path) { revealed.append(path); },
        .zone = QTimeZone::systemTimeZone(),
        .downloadsFolder = notAFolder,
        .forceDue = false,
    });
    broken.show({}, QDate(2026, 3, 9));
    test::LogCapture logs;
    broken.view()->download();
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("lifecycle"), QStringLiteral("achievement card save failed")));
    EXPECT_FALSE(broken.view()->savedFeedback());
    EXPECT_TRUE(broken.view()->saveFailedShown());
    // The window stays open after a failed save, with the notice on it, so Download can be pressed
    // again.
    EXPECT_TRUE(broken.isPanelVisible());
}

// --- the open card and the colour scheme ---

// A Monday mark in the classic style: its session colour at 0.75 over the paper.
QColor classicMark(quint32 sessionRgb)
{
    const QColor paper(250, 247, 242);
    const QColor colour = QColor::fromRgb(QRgb(sessionRgb));
    // Each channel is a quarter paper and three quarters colour. For 0x94A78D, which is 148, 167,
    // 141, this gives 174, 187 and 166.
    const auto mix = [](int under, int over) { return int(std::lround(under * 0.25 + over * 0.75)); };
    return QColor(mix(paper.red(), colour.red()), mix(paper.green(), colour.green()), mix(paper.blue(), colour.blue()));
}

bool sameColour(QColor a, QColor b)
{
    // Two steps per channel allow for rounding when the mark is blended and scaled. The two
    // colours told apart below differ by about 105 in blue.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

std::string colourName(QColor c) { return c.name().toStdString(); }

// The card window over a settings file, as the program builds it: the scheme's config
// over the file, and the card following it.
struct CardOverAFile {
    // Built in the body, since each object needs the one before: the file must exist before the
    // defaults read it, and the scheme's config before the controller follows it.
    CardOverAFile()
    {
        Animations::setEnabled(false);
        // A file with no scheme in it, so the card opens in the default colours, which the test
        // expects to be the calm ones.
        file = dir.write(QStringLiteral("Velled.conf"), "[General]\n");
        defaults = std::make_unique<IniDefaults>(file);
        colors = std::make_unique<SessionColorSchemeConfig>(*defaults);
        days = std::make_unique<DayStartStore>(*defaults, clock, [] { return true; });
        controller = std::make_unique<AchievementCardWindowController>(AchievementCardWindowController::Dependencies{
            .defaults = *defaults,
            .clock = clock,
            .days = *days,
            .loadCurrentWeek = {},
            .scheme = colors.get(),
            .targetScreen = {},
            .reveal = {},
            .zone = QTimeZone::systemTimeZone(),
            .downloadsFolder = downloads.path(),
            .forceDue = false,
        });
    }

    // The colour at the middle of Monday's mark, in the preview as drawn now and in a
    // file's image at full size.
    QPointF markCentre() const
    {
        // Works the layout out from the content the preview holds, so the point follows the shown
        // week. It is in full card units; a missing mark fails the expectation and gives the
        // origin instead of reading past the end.
        const WeeklyCardContent& content = controller->view()->preview()->content();
        const WeeklyCard::Layout layout = WeeklyCard::layout(content);
        const WeeklyCard::RowLayout& monday = layout.rows[0];
        EXPECT_EQ(monday.marks.size(), 1u);
        return monday.marks.empty() ? QPointF()
                                    : WeeklyCard::markRect(layout, monday, monday.marks[0], content.style).center();
    }
    QColor previewMark() const
    {
        WeeklyAchievementCardView* preview = controller->view()->preview();
        // Draws the preview anew at each call, so repeated calls see a change as soon as it is
        // there. The centre is scaled down from card units first.
        return preview->grab().toImage().pixelColor((markCentre() * preview->scale()).toPoint());
    }
    QColor savedMark(const QImage& saved) const { return saved.pixelColor(markCentre().toPoint()); }

    test::TempDir dir;
    QString file;
    test::FakeClock clock{at(2026, 3, 14, 10, 0)};
    std::unique_ptr<IniDefaults> defaults;
    std::unique_ptr<SessionColorSchemeConfig> colors;
    std::unique_ptr<DayStartStore> days;
    test::TempDir downloads;
    std::unique_ptr<AchievementCardWindowController> controller;
};

// The scheme changes while the card is open, picked in the Settings or saved by hand in the
// file: the preview takes its colours at once, and Download writes the colours it shows.
TEST(CardScheme, TheOpenPreviewFollowsTheSchemeAndTheDownloadShowsWhatItShows)
{
    const QColor calmSage = classicMark(0x94A78D);
    // 0x859900 over the paper comes to 162, 177 and 61, against 174, 187 and 166 for the calm
    // colour.
    const QColor solarizedSage = classicMark(0x859900);
    const struct {
        const char* name;
        std::function<void(CardOverAFile&)> change;
    } ways[] = {
        {"picked in the Settings", [](CardOverAFile& c) { c.colors->setScheme(SessionColorScheme::solarized); }},
        {"saved by hand",
         [](CardOverAFile& c) {
             // Changes the file behind the running objects, so the new scheme has to be noticed
             // from the file, not from a call to setScheme.
             test::editByHand(c.file, SessionColorSchemeConfig::defaultsKey, QStringLiteral("solarized"));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A new card with its own file for each way, so the second one starts from the calm
        // colours again and not from the first one's change.
        CardOverAFile card;
        card.controller->show({{WeekdayKey::monday, {historyFolvin("A", at(2026, 3, 9, 9), at(2026, 3, 9, 12),
                                                                   SessionColor::sage)}}},
                              QDate(2026, 3, 9));
        ASSERT_TRUE(card.controller->view());
        EXPECT_TRUE(sameColour(card.previewMark(), calmSage)) << colourName(card.previewMark());

        way.change(card);
        // A change saved by hand need not arrive at once, so the preview is drawn again and again
        // until it matches or the wait runs out.
        EXPECT_TRUE(test::waitUntil([&] { return sameColour(card.previewMark(), solarizedSage); }))
            << "the preview shows " << colourName(card.previewMark());

        AchievementCardWindowView* view = card.controller->view();
        QTest::mouseClick(view->downloadButton(), Qt::LeftButton, {}, view->downloadButton()->rect().center());
        const QImage saved(card.downloads.file(QStringLiteral("velled-week-2026-W11-classic-sticker.png")));
        ASSERT_FALSE(saved.isNull());
        // Compared with the preview and then with the worked colour: the first catches a file that
        // differs from what is shown, the second a preview and file that are wrong in the same
        // way.
        EXPECT_TRUE(sameColour(card.savedMark(saved), card.previewMark()))
            << "saved " << colourName(card.savedMark(saved)) << ", shown " << colourName(card.previewMark());
        EXPECT_TRUE(sameColour(card.savedMark(saved), solarizedSage)) << colourName(card.savedMark(saved));
    }
}

TEST_F(CardControllerTest, ForcedTriggerIsDueAnyDay)
{
    AchievementCardWindowController forced(AchievementCardWindowController::Dependencies{
        .defaults = defaults, .clock = clock, .days = days, .loadCurrentWeek = {}, .scheme = {},
        .targetScreen = {}, .reveal = {}, .zone = QTimeZone::systemTimeZone(), .downloadsFolder = {},
        .forceDue = true});
    // A Tuesday at 09:00, outside the Friday-to-Sunday span, so the yes comes from forceDue alone.
    EXPECT_TRUE(forced.isCardDueNow(at(2026, 3, 10, 9, 0)));
}

} // namespace
} // namespace velled
