// The morning screen: its panel and answers over a real session store in a temporary
// folder, its view driven through the real widgets, and the road from launch to a
// running Folvin with the day-start scheduler.
#include "DayTestSupport.h"
#include "DayViewsSupport.h"
#include "day/DayPanelWindow.h"
#include "day/DayStartScheduler.h"
#include "day/DayStartStore.h"
#include "day/MorningScreenController.h"
#include "day/MorningScreenView.h"
#include "files/Defaults.h"
#include "store/FolvinStore.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/Animations.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velled;
using test::local;

namespace {

const QString lifecycle = QStringLiteral("lifecycle");

// Stands in for the task picker: a field, a button that picks `next` and one that
// closes the picker.
class StandInPicker final : public QWidget {
public:
    StandInPicker(std::function<void(const MorningScreenPick&)> onPick, std::function<void()> close)
    {
        auto* layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        pickButton = new QPushButton(QStringLiteral("pick"), this);
        closeButton = new QPushButton(QStringLiteral("close"), this);
        layout->addWidget(field);
        layout->addWidget(pickButton);
        layout->addWidget(closeButton);
        // The lambda reads next when the button is clicked, not when it is connected, so a test
        // may set next at any time before the click. onPick is captured by value because the
        // constructor's parameter is gone by then.
        connect(pickButton, &QPushButton::clicked, this, [this, onPick] { onPick(next); });
        connect(closeButton, &QPushButton::clicked, this, close);
    }

    MorningScreenPick next;
    QLineEdit* field = nullptr;
    QPushButton* pickButton = nullptr;
    QPushButton* closeButton = nullptr;
};

// A session store, a day store and the controller, over a temporary data folder, with
// the pointer on the second of two screens.
struct Morning {
    explicit Morning(QDateTime start = local(2026, 3, 10, 9, 0)) : clock(std::move(start))
    {
        // The tests check isVisible() right after a call or a click without waiting, so showing
        // and hiding must not be spread over an animation.
        Animations::setEnabled(false);
        screens.list = {test::screenWithMenuBar("left", {0, 0, 1920, 1080}, 1055),
                        test::screenWithMenuBar("right", {1920, 0, 1920, 1080}, 1055)};
        // The main screen is the left one, while the pointer at x 2500 lies in the right one,
        // which runs from 1920 to 3840. A panel placed by the main screen would therefore miss the
        // expected position.
        screens.main = screens.list.first();
        screens.mouse = {2500, 500};
        controller = std::make_unique<MorningScreenController>(MorningScreenController::Dependencies{
            .store = store,
            .days = days,
            .clock = clock,
            .screens = PanelScreens::fromScreens(screens),
            .makePicker =
                [this](std::function<void(const MorningScreenPick&)> onPick, std::function<void()> close) {
                    auto* p = new StandInPicker(std::move(onPick), std::move(close));
                    picker = p;
                    return p;
                },
            .onVisibilityChange = [this](bool visible) { visibility.append(visible); },
            .openScheduleSettings = [this] { ++scheduleOpened; },
        });
    }

    QString dataDir() const { return dir.path() + QStringLiteral("/Velled"); }
    QJsonObject state() const
    {
        QFile f(dataDir() + QStringLiteral("/state.json"));
        // A file that can't be opened gives an empty object. The nested lookups in the tests then
        // yield an empty string, so the comparison fails with a readable message.
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    // An empty string stands for no running Folvin, which matches the empty folvin entries in the
    // table of answers.
    QString currentName() const { return store.current() ? store.current()->name : QString(); }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The order of these members matters. dataDir() reads dir while store is being built, and
    // store and days are given clock and defaults, so those come first. Destruction runs
    // backwards: the controller goes before the stores and before the list and counter that its
    // callbacks write to.
    test::TempDir dir;
    test::FakeClock clock;
    MemoryDefaults defaults;
    FolvinStore store{{.dataDir = dataDir(), .clock = clock, .defaults = defaults}};
    DayStartStore days{defaults, clock, [] { return true; }};
    test::FakeScreens screens;
    QList<bool> visibility;
    int scheduleOpened = 0;
    // Becomes null when Qt deletes the widget, so a test can check it before use. The fixture
    // doesn't own the picker; the factory returns the same raw pointer to its caller.
    QPointer<StandInPicker> picker;
    std::unique_ptr<MorningScreenController> controller;
};

TEST(MorningScreen, ShowsOnceBelowTheMenuBarOfTheScreenUnderThePointer)
{
    Morning m;
    test::LogCapture logs;
    m.controller->show();
    // ScreenRect's y grows upwards, with the menu bar's lower edge at 1055. The panel's top is 375
    // + 600 = 975, so 80 below that edge, and its centre is 2670 + 210 = 2880, the middle of the
    // right screen. toQt() converts this to the coordinates that geometry() reports.
    const QRect expected = QtScreens::toQt(ScreenRect{2670, 375, 420, 600});
    EXPECT_EQ(m.controller->panel()->geometry(), expected);
    EXPECT_TRUE(m.controller->panel()->isVisible());
    EXPECT_TRUE(m.controller->isPanelVisible());

    // A second call while it is up: no callback, no log line, no new placement.
    m.controller->panel()->move(expected.topLeft() + QPoint(40, 40));
    // The panel was moved by 40 in both directions just before, so a fresh placement would show up
    // as a jump back.
    m.controller->show();
    EXPECT_EQ(m.visibility, QList<bool>{true});
    EXPECT_EQ(logs.messages(lifecycle), QStringList{QStringLiteral("MorningScreenController: shown")});
    EXPECT_EQ(m.controller->panel()->pos(), expected.topLeft() + QPoint(40, 40));

    // Without any screen it shows where it was last.
    m.controller->handleDismiss();
    // Both the list and the main screen have to go, or there would still be a screen to place the
    // panel on. The offset of 40 must then survive the hide and the next show.
    m.screens.list.clear();
    m.screens.main.reset();
    m.controller->show();
    EXPECT_TRUE(m.controller->panel()->isVisible());
    EXPECT_EQ(m.controller->panel()->pos(), expected.topLeft() + QPoint(40, 40));
}

// Runs each answer against a fresh fixture and compares what it leaves behind: the running Folvin
// in memory and on disk, the day state, the pending list, the schedule callback and the panel's
// visibility.
TEST(MorningScreen, EachAnswerReachesTheStoresAndHidesThePanel)
{
    const SourceReference ref{QStringLiteral("trello"), QStringLiteral("card1"), QStringLiteral("board1")};
    enum class Do { pickSource, pickPending, pickBlank, plan, notWorking, schedule, close, escape, pickerClose };
    const struct {
        const char* what;
        Do action;
        QString folvin; // empty: none runs
        std::optional<SourceReference> sourceRef;
        DayState state;
        // Each case starts with one pending task, so 0 means the answer used it up and 1 means it
        // was left alone.
        int pendingLeft;
        int scheduleOpened;
    } cases[] = {
        {"a source task", Do::pickSource, QStringLiteral("Ship it"), ref, DayState::active, 1, 0},
        {"a pending task", Do::pickPending, QStringLiteral("Write report"), std::nullopt, DayState::active, 0, 0},
        {"a blank name starts nothing", Do::pickBlank, QString(), std::nullopt, DayState::active, 1, 0},
        {"plan my day", Do::plan, QStringLiteral("Plan my day"), std::nullopt, DayState::active, 1, 0},
        {"not working today", Do::notWorking, QString(), std::nullopt, DayState::off, 1, 0},
        {"set work schedule", Do::schedule, QString(), std::nullopt, DayState::unanswered, 1, 1},
        {"the close button", Do::close, QString(), std::nullopt, DayState::dismissed, 1, 0},
        {"Escape in the picker's field", Do::escape, QString(), std::nullopt, DayState::dismissed, 1, 0},
        {"the picker's own close", Do::pickerClose, QString(), std::nullopt, DayState::dismissed, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Morning m;
        m.store.addPendingTask(QStringLiteral("Write report"));
        const QUuid pendingId = m.store.pendingTasks().first().id;
        QStringList order;
        // Connected after the pending task was added, so order holds only the signals that the
        // answer itself causes.
        QObject::connect(&m.store, &FolvinStore::pendingTasksChanged, [&] { order.append(QStringLiteral("pending")); });
        QObject::connect(&m.store, &FolvinStore::currentChanged, [&] { order.append(QStringLiteral("current")); });

        m.controller->show();
        // The switch below dereferences the picker. ASSERT returns from the whole test, so a
        // missing picker also skips the remaining cases.
        ASSERT_TRUE(m.picker);
        MorningScreenView* view = m.controller->view();
        switch (c.action) {
        case Do::pickSource:
            m.picker->next = {QStringLiteral("Ship it"), ref, std::nullopt};
            m.click(m.picker->pickButton);
            break;
        case Do::pickPending:
            // The pick carries the task's id next to its name, and the case expects that entry to
            // leave the pending list.
            m.picker->next = {QStringLiteral("Write report"), std::nullopt, pendingId};
            m.click(m.picker->pickButton);
            break;
        case Do::pickBlank:
            // Whitespace and a line break count as blank: no Folvin starts, yet the day still
            // becomes active and the panel still hides.
            m.picker->next = {QStringLiteral("  \n"), std::nullopt, std::nullopt};
            m.click(m.picker->pickButton);
            break;
        case Do::plan: m.click(view->planButton()); break;
        case Do::notWorking: m.click(view->notWorkingButton()); break;
        case Do::schedule: m.click(view->scheduleButton()); break;
        case Do::close: m.click(view->closeButton()); break;
        // The key goes to the text field rather than to the view, since that is where the focus is
        // while a user types.
        case Do::escape: QTest::keyClick(m.picker->field, Qt::Key_Escape); break;
        case Do::pickerClose: m.click(m.picker->closeButton); break;
        }

        EXPECT_EQ(m.currentName(), c.folvin);
        // With no Folvin running, current() is empty and must not be dereferenced.
        if (!c.folvin.isEmpty()) {
            EXPECT_EQ(m.store.current()->sourceRef, c.sourceRef);
            // The name is read back from state.json as well, so a start that stayed in memory only
            // would fail here.
            EXPECT_EQ(m.state().value(QStringLiteral("current")).toObject().value(QStringLiteral("name")).toString(),
                      c.folvin);
        }
        EXPECT_EQ(m.days.dayState(), c.state);
        EXPECT_EQ(m.store.pendingTasks().size(), c.pendingLeft);
        if (c.action == Do::pickPending) {
            EXPECT_EQ(order, (QStringList{QStringLiteral("pending"), QStringLiteral("current")}))
                << "the pending task goes before the Folvin starts";
        }
        EXPECT_EQ(m.scheduleOpened, c.scheduleOpened);
        // The exact list rules out repeats: one report for showing and one for hiding, whichever
        // way the answer came.
        EXPECT_EQ(m.visibility, (QList<bool>{true, false}));
        EXPECT_FALSE(m.controller->panel()->isVisible());
        EXPECT_FALSE(m.controller->isPanelVisible());
    }
}

TEST(MorningScreen, AnAnswerWhileHiddenStillCountsButReportsNoVisibility)
{
    Morning m;
    // The panel has not been shown yet, so the answer must reach both stores while there is no
    // change of visibility to report.
    m.controller->handlePlanMyDay();
    EXPECT_EQ(m.currentName(), QStringLiteral("Plan my day"));
    EXPECT_FALSE(m.store.current()->sourceRef);
    EXPECT_EQ(m.days.dayState(), DayState::active);
    EXPECT_TRUE(m.visibility.isEmpty());

    // After a showing and its answer, a late second answer reports nothing again.
    m.controller->show();
    m.controller->handleDismiss();
    // The day was already dismissed, and the later answer replaces that with off. The panel is
    // hidden by now, so the list keeps its two entries.
    m.controller->handleNotWorkingToday();
    EXPECT_EQ(m.days.dayState(), DayState::off);
    EXPECT_EQ(m.visibility, (QList<bool>{true, false}));
}

TEST(MorningScreen, AFolvinLeftRunningIsLoggedNotDropped)
{
    Morning m(local(2026, 3, 10, 7, 0));
    m.store.start(QStringLiteral("Late night fix"));
    // Two hours pass before the pick, so the end time checked below can only match if the old
    // Folvin is closed at the moment of the pick, not at its own start.
    m.clock.setNow(local(2026, 3, 10, 9, 0));
    m.controller->show();
    m.picker->next = {QStringLiteral("Ship it"), std::nullopt, std::nullopt};
    m.click(m.picker->pickButton);

    EXPECT_EQ(m.currentName(), QStringLiteral("Ship it"));
    ASSERT_EQ(m.store.todaysFolvins().size(), 1);
    EXPECT_EQ(m.store.todaysFolvins().first().name, QStringLiteral("Late night fix"));
    EXPECT_EQ(m.store.todaysFolvins().first().endedAt, local(2026, 3, 10, 9, 0));
}

TEST(MorningScreen, ACallbackAfterTheControllerIsGoneDoesNothing)
{
    Morning m;
    m.controller->show();
    QPointer<StandInPicker> picker = m.picker;
    // The view outlives its controller in this test only: take it out of the panel first.
    MorningScreenView* view = m.controller->view();
    // A child widget is deleted along with its parent. Without this step the view would go when
    // the controller takes its panel down, and the clicks below would use a dangling pointer.
    view->setParent(nullptr);
    m.controller.reset();
    // Drops what the showing and the teardown reported, so the final check covers only the two
    // late clicks.
    m.visibility.clear();
    QTest::mouseClick(view->planButton(), Qt::LeftButton);
    picker->next = {QStringLiteral("Ship it"), std::nullopt, std::nullopt};
    picker->pickButton->click();
    EXPECT_FALSE(m.store.current());
    EXPECT_EQ(m.days.dayState(), DayState::unanswered);
    EXPECT_TRUE(m.visibility.isEmpty());
    // Once taken out of the panel the view has no parent to delete it, so the test has to.
    delete view;
}

// The road a user takes: launch on a working day brings the morning screen up, a pick in
// its picker starts the Folvin on disk and answers the day; a weekend launch shows nothing.
TEST(MorningScreen, LaunchOnAWorkingDayShowsItAndAPickStartsAFolvin)
{
    const struct {
        const char* what;
        QDateTime launch;
        bool shows;
    } cases[] = {
        {"Tuesday morning", local(2026, 3, 10, 9, 0), true},
        {"Saturday morning", local(2026, 3, 14, 9, 0), false},
        {"Tuesday 02:00 still belongs to Monday, a working day", local(2026, 3, 10, 2, 0), true},
        {"Monday 02:00 still belongs to Sunday", local(2026, 3, 9, 2, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Morning m(c.launch);
        // Shares the day store and clock with the controller, so the scheduler and the morning
        // screen work on the same day state.
        DayStartScheduler scheduler(m.days, m.clock);
        // The scheduler keeps the callback, so it holds a guarded pointer and does nothing once
        // the controller is gone.
        QPointer<MorningScreenController> weak(m.controller.get());
        scheduler.setMorningScreen([weak] {
            if (weak)
                weak->show();
        });
        // The next line checks the panel with no event loop in between, so start() has to bring
        // the screen up within the call.
        scheduler.start();
        EXPECT_EQ(m.controller->panel()->isVisible(), c.shows);
        if (!c.shows) {
            EXPECT_TRUE(m.visibility.isEmpty());
            continue;
        }

        m.picker->next = {QStringLiteral("Ship it"), SourceReference{QStringLiteral("trello"), QStringLiteral("c1"), {}},
                          std::nullopt};
        m.click(m.picker->pickButton);
        EXPECT_EQ(m.currentName(), QStringLiteral("Ship it"));
        EXPECT_EQ(m.state().value(QStringLiteral("current")).toObject().value(QStringLiteral("name")).toString(),
                  QStringLiteral("Ship it"));
        EXPECT_EQ(m.days.dayState(), DayState::active);
        EXPECT_FALSE(m.controller->panel()->isVisible());

        // A relaunch the same velled-day asks nothing.
        DayStartStore days(m.defaults, m.clock, [] { return true; });
        // The second day store has only the defaults and the clock in common with the first.
        // Staying silent therefore depends on the pick having been written to the defaults.
        DayStartScheduler relaunched(days, m.clock);
        int shown = 0;
        relaunched.setMorningScreen([&] { ++shown; });
        relaunched.start();
        EXPECT_EQ(shown, 0);
    }
}

// ---- the view on its own ----

struct ViewCounts {
    // One tally for each callback of the view, so a test can check both that the right one ran and
    // that the others did not.
    int plan = 0, notWorking = 0, more = 0, dismiss = 0;
    QList<MorningScreenPick> picks;
};

// Runs the view without a controller or stores: its callbacks only count, so nothing hides or
// closes it and one test can try several ways out in a row.
struct ViewFixture {
    explicit ViewFixture(QDateTime now = local(2026, 3, 10, 9, 0), int pickerHeight = 100) : clock(std::move(now))
    {
        // The lambdas capture this, so the fixture must stay where it was built. The view is the
        // last member and is destroyed first, while the clock, counts and picker still exist.
        view = std::make_unique<MorningScreenView>(
            clock,
            [this, pickerHeight](std::function<void(const MorningScreenPick&)> onPick, std::function<void()> close) {
                auto* p = new StandInPicker(std::move(onPick), std::move(close));
                p->setMinimumHeight(pickerHeight);
                picker = p;
                return p;
            },
            MorningScreenView::Callbacks{
                .onTaskPicked = [this](const MorningScreenPick& p) { counts.picks.append(p); },
                .onPlanMyDay = [this] { ++counts.plan; },
                .onNotWorkingToday = [this] { ++counts.notWorking; },
                .onMore = [this] { ++counts.more; },
                .onDismiss = [this] { ++counts.dismiss; },
            });
        view->show();
        // Layout work is partly done through posted events. Running them here means the sizes and
        // positions read by the tests are final.
        test::settle();
    }
    test::FakeClock clock;
    ViewCounts counts;
    QPointer<StandInPicker> picker;
    std::unique_ptr<MorningScreenView> view;
};

TEST(MorningScreenView, WeekdayLineNamesTheCalendarDayAndTheWeekend)
{
    const struct {
        QDate day;
        // Affects the day's name only: in German the 15th gives "Sonntag", while the weekend
        // remark stays in English.
        QLocale locale;
        QString expected;
    } cases[] = {
        {QDate(2026, 3, 9), QLocale(QLocale::English), QStringLiteral("Monday")},
        {QDate(2026, 3, 13), QLocale(QLocale::English), QStringLiteral("Friday")},
        {QDate(2026, 3, 14), QLocale(QLocale::English), QStringLiteral("Saturday — it's the weekend")},
        {QDate(2026, 3, 15), QLocale(QLocale::English), QStringLiteral("Sunday — it's the weekend")},
        {QDate(2026, 3, 15), QLocale(QLocale::German), QStringLiteral("Sonntag — it's the weekend")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(MorningScreenView::weekdaySubtitle(c.day, c.locale), c.expected);
    }

    // Half past midnight on Saturday is still Friday's velled-day, but the line already
    // names Saturday; it follows the clock when drawn again.
    test::DefaultLocale english(QLocale(QLocale::English));
    // The view is given no locale, so the English text expected below relies on the default pinned
    // just above.
    ViewFixture f(local(2026, 3, 14, 0, 30));
    EXPECT_EQ(f.view->weekdayLine(), QStringLiteral("Saturday — it's the weekend"));
    f.clock.setNow(local(2026, 3, 16, 8, 0));
    // repaint() paints at once instead of queueing an update, so the new line can be read straight
    // away. It needs a visible widget, which the fixture provides.
    f.view->repaint();
    EXPECT_EQ(f.view->weekdayLine(), QStringLiteral("Monday"));
}

TEST(MorningScreenView, EveryWayOutCallsItsCallbackOnce)
{
    ViewFixture f;
    // Escape in the field must count once, not once for the picker and again for the view around
    // it. The next key press goes to the view directly and adds its own single call.
    QTest::keyClick(f.picker->field, Qt::Key_Escape);
    EXPECT_EQ(f.counts.dismiss, 1);
    QTest::keyClick(f.view.get(), Qt::Key_Escape);
    EXPECT_EQ(f.counts.dismiss, 2);
    QTest::mouseClick(f.view->closeButton(), Qt::LeftButton);
    EXPECT_EQ(f.counts.dismiss, 3);
    QTest::mouseClick(f.picker->closeButton, Qt::LeftButton);
    EXPECT_EQ(f.counts.dismiss, 4);
    EXPECT_EQ(f.view->closeButton()->toolTip(), QStringLiteral("Close (ESC)"));

    QTest::mouseClick(f.view->notWorkingButton(), Qt::LeftButton);
    QTest::mouseClick(f.view->scheduleButton(), Qt::LeftButton);
    f.picker->next = {QStringLiteral("Ship it"), std::nullopt, std::nullopt};
    QTest::mouseClick(f.picker->pickButton, Qt::LeftButton);
    EXPECT_EQ(f.counts.notWorking, 1);
    EXPECT_EQ(f.counts.more, 1);
    // Comparing the whole list checks the number of picks and their content together.
    EXPECT_EQ(f.counts.picks, QList<MorningScreenPick>{f.picker->next});
    EXPECT_EQ(f.counts.plan, 0);
    // Still 4 after the three clicks above: choosing an answer must not also report a dismissal.
    EXPECT_EQ(f.counts.dismiss, 4);
}

TEST(MorningScreenView, ThePlanCardTakesClicksAnywhereOnIt)
{
    ViewFixture f;
    QAbstractButton* plan = f.view->planButton();
    EXPECT_EQ(plan->width(), MorningScreenView::kWidth - 48);
    const int midY = plan->height() / 2;
    // Left padding, the text, the blank between text and arrow, the arrow, a corner.
    const QPoint points[] = {{3, midY}, {60, midY}, {plan->width() - 40, midY}, {plan->width() - 18, midY},
                             {plan->width() - 4, plan->height() - 4}};
    // The points are relative to the card's own top left corner, and the right-hand ones are
    // measured back from its width, so they follow the card if it is resized.
    for (const QPoint& p : points) {
        SCOPED_TRACE(p.x());
        // Compares with the count just before the click, so a point that fails doesn't make the
        // following ones fail too.
        const int before = f.counts.plan;
        QTest::mouseClick(plan, Qt::LeftButton, {}, p);
        EXPECT_EQ(f.counts.plan, before + 1);
    }
}

TEST(MorningScreenView, OnlyThePickerScrollsInsideItsArea)
{
    // A picker at least 1000 high is meant to overflow the scroll area; the fixture's default of
    // 100 would leave nothing to scroll.
    ViewFixture f(local(2026, 3, 10, 9, 0), 1000);
    QScrollArea* scroll = f.view->pickerScroll();
    EXPECT_EQ(scroll->height(), MorningScreenView::kPickerHeight);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The bar is never drawn, but it still holds the scroll range. A maximum above 0 proves that
    // the content overflows, without which the scrolling below would test nothing.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // Taken before scrolling: if the whole view moved instead of just the picker, the button's
    // geometry would differ afterwards.
    const QRect footerBefore = f.view->notWorkingButton()->geometry();
    scroll->verticalScrollBar()->setValue(200);
    test::settle();
    EXPECT_EQ(f.view->size(), QSize(MorningScreenView::kWidth, MorningScreenView::kHeight));
    EXPECT_EQ(f.view->notWorkingButton()->geometry(), footerBefore);
    // The whole screen fits its frame: the footer ends inside it.
    EXPECT_LE(footerBefore.bottom(), MorningScreenView::kHeight);
}

} // namespace
