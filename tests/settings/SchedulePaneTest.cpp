#include "settings/ScheduleSettingsView.h"

#include "SettingsShots.h"
#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "settings/SettingsScaffold.h"
#include "support/FakeClock.h"
#include "support/InkMarks.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QLocale>
#include <QTest>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using namespace velled;

namespace {

struct ScheduleRig {
    test::FakeClock clock;
    MemoryDefaults defaults;
    DayStartStore days{defaults, clock, [] { return true; }};
    ScheduleSettingsView* open()
    {
        auto* view = new ScheduleSettingsView(new ScheduleSettingsModel(days, clock));
        view->resize(620, 500);
        view->show();
        return view;
    }
};

QList<int> sorted(const QSet<int>& days)
{
    QList<int> list(days.begin(), days.end());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

TEST(SchedulePane, DayButtonsToggleTheActiveWeekdays)
{
    ScheduleRig rig;
    std::unique_ptr<ScheduleSettingsView> view(rig.open());
    QStringList labels;
    for (const ScheduleWeekday& d : scheduleWeekdayOrder())
        labels << d.label;
    EXPECT_EQ(labels, QStringList({"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}));
    ScheduleSettingsModel& m = view->model();
    EXPECT_TRUE(m.isActive(2));
    EXPECT_FALSE(m.isActive(7));
    test::settingsShot(view.get(), QStringLiteral("schedule"));

    view->dayButtons()[5]->click(); // Sa
    EXPECT_EQ(sorted(rig.days.activeWeekdays()), (QList<int>{2, 3, 4, 5, 6, 7}));

    // Down to one day: its button is disabled and explains; the action refuses too.
    rig.days.setActiveWeekdays({4});
    EXPECT_FALSE(view->dayButtons()[2]->isEnabled());
    EXPECT_EQ(view->dayButtons()[2]->toolTip(), QStringLiteral("At least one day must stay active."));
    EXPECT_TRUE(view->dayButtons()[0]->isEnabled());
    EXPECT_TRUE(view->dayButtons()[0]->toolTip().isEmpty());
    m.toggleWeekday(4);
    EXPECT_EQ(sorted(rig.days.activeWeekdays()), QList<int>{4});
    view->dayButtons()[0]->click();
    EXPECT_TRUE(view->dayButtons()[2]->isEnabled());
}

TEST(SchedulePane, VacationSwitchAndDate)
{
    ScheduleRig rig;
    std::unique_ptr<ScheduleSettingsView> view(rig.open());
    EXPECT_FALSE(view->vacationSwitch()->isChecked());
    EXPECT_TRUE(view->dateRow()->isHidden());
    EXPECT_FALSE(view->vacationHint()->isHidden());

    // On with nothing stored: the vacation ends with today.
    view->vacationSwitch()->click();
    ASSERT_TRUE(rig.days.vacationUntil());
    EXPECT_EQ(*rig.days.vacationUntil(), rig.clock.now().date().startOfDay());
    EXPECT_FALSE(view->dateRow()->isHidden());
    EXPECT_EQ(view->datePicker()->minimumDate(), rig.clock.now().date());

    // Another date is stored at once; off stores none; on again brings the shown date back.
    const QDate later = rig.clock.now().date().addDays(9);
    view->datePicker()->setDate(later);
    EXPECT_EQ(rig.days.vacationUntil(), later.startOfDay());
    view->vacationSwitch()->click();
    EXPECT_FALSE(rig.days.vacationUntil());
    EXPECT_FALSE(view->vacationHint()->isHidden());
    view->vacationSwitch()->click();
    EXPECT_EQ(rig.days.vacationUntil(), later.startOfDay());
    test::settingsShot(view.get(), QStringLiteral("schedule-vacation"));
}

TEST(SchedulePane, OpeningShowsAStoredVacationWithoutWritingIt)
{
    ScheduleRig rig;
    const QDateTime past = rig.clock.now().addDays(-3);
    rig.days.setVacationUntil(past);
    int writes = 0;
    QObject::connect(&rig.days, &DayStartStore::vacationUntilChanged, [&] { ++writes; });
    std::unique_ptr<ScheduleSettingsView> view(rig.open());
    EXPECT_TRUE(view->vacationSwitch()->isChecked());
    EXPECT_EQ(view->datePicker()->date(), past.date());
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(rig.days.vacationUntil(), past);
}

// No day before today is ever chosen: a vacation stored with a day in the past shows as
// it is, and a day before today typed or stepped to from there changes nothing.
TEST(SchedulePane, NoDayBeforeTodayCanBeChosen)
{
    using Pick = std::function<void(QDateEdit*, QDate today)>;
    const Pick typeDay = [](QDateEdit* picker, QDate today) { picker->setDate(today.addDays(-2)); };
    const Pick stepUp = [](QDateEdit* picker, QDate) {
        picker->setFocus();
        picker->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(picker, Qt::Key_Up);
    };
    const Pick stepDown = [](QDateEdit* picker, QDate) {
        picker->setFocus();
        picker->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(picker, Qt::Key_Down);
    };
    const Pick later = [](QDateEdit* picker, QDate today) { picker->setDate(today.addDays(5)); };
    struct Case {
        const char* name;
        std::optional<int> storedDay; // from today; none: the switch is turned on
        Pick pick;
        int storedAfter;   // from today
        int earliestAfter; // the field's first day, from today
    };
    const Case cases[] = {
        {"nothing stored: yesterday is out of reach", std::nullopt, typeDay, 0, 0},
        {"a past vacation: a day before today changes nothing", -3, typeDay, -3, -3},
        {"a past vacation: the day after it changes nothing", -3, stepUp, -3, -3},
        {"a past vacation: its own first day is as low as it goes", -3, stepDown, -3, -3},
        {"a past vacation: a later day is taken as it is", -3, later, 5, 0},
        {"today: yesterday is out of reach", 0, stepDown, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleRig rig;
        const QDate today = rig.clock.now().date();
        if (c.storedDay)
            rig.days.setVacationUntil(today.addDays(*c.storedDay).startOfDay());
        std::unique_ptr<ScheduleSettingsView> view(rig.open());
        if (!c.storedDay)
            view->vacationSwitch()->click();
        QDateEdit* picker = view->datePicker();
        ASSERT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->date(), today.addDays(c.storedDay.value_or(0))) << "the stored day shows as it is";
        c.pick(picker, today);
        ASSERT_TRUE(rig.days.vacationUntil());
        EXPECT_EQ(rig.days.vacationUntil()->date(), today.addDays(c.storedAfter));
        EXPECT_EQ(picker->date(), today.addDays(c.storedAfter)) << "the picker shows what is stored";
        EXPECT_EQ(picker->minimumDate(), today.addDays(c.earliestAfter));
    }
}

namespace {

// One day of the open calendar as a user sees it: where it stands, whether a click there
// can take it, and how it is drawn (the cell's ground and how far its digits stand out).
struct DrawnDay {
    QDate date;
    QRect box; // in the grid's viewport
    bool offered = false;
    QColor ground;
    int ink = 0;
};

// Opens the field's calendar with a click on its arrow, as a user does.
QCalendarWidget* openCalendar(QDateEdit* field)
{
    QStyleOptionComboBox arrow;
    arrow.initFrom(field);
    arrow.editable = true;
    arrow.subControls = QStyle::SC_All;
    const QRect at = field->style()->subControlRect(QStyle::CC_ComboBox, &arrow, QStyle::SC_ComboBoxArrow, field);
    QTest::mouseClick(field, Qt::LeftButton, {}, at.center());
    QCalendarWidget* calendar = field->calendarWidget();
    return test::waitUntil([&] { return calendar->isVisible(); }) ? calendar : nullptr;
}

QTableView* gridOf(QCalendarWidget* calendar) { return calendar->findChild<QTableView*>(); }

// Every day cell the open calendar shows, in order, read from its grid and its pixels.
QList<DrawnDay> drawnDays(QCalendarWidget* calendar)
{
    QTableView* grid = gridOf(calendar);
    QAbstractItemModel* model = grid->model();
    const int firstRow = calendar->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
    const int firstColumn = calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
    const QImage pixels = grid->viewport()->grab().toImage();
    QList<DrawnDay> days;
    int firstOfMonth = -1;
    for (int row = firstRow; row < model->rowCount(); ++row) {
        for (int column = firstColumn; column < model->columnCount(); ++column) {
            const QModelIndex cell = model->index(row, column);
            if (firstOfMonth < 0 && model->data(cell).toInt() == 1)
                firstOfMonth = int(days.size());
            DrawnDay day;
            day.box = grid->visualRect(cell).adjusted(1, 1, -1, -1);
            day.offered = model->flags(cell).testFlag(Qt::ItemIsEnabled);
            day.ground = pixels.pixelColor(day.box.topLeft());
            day.ink = test::strongestInk(pixels, day.box, day.ground);
            days << day;
        }
    }
    const QDate first(calendar->yearShown(), calendar->monthShown(), 1);
    for (qsizetype i = 0; i < days.size(); ++i)
        days[i].date = first.addDays(i - firstOfMonth);
    return days;
}

} // namespace

// The vacation's calendar offers today onwards, with a stored date or without one: the
// days before today look as the calendar draws the days it does not offer, a click on one
// changes nothing, and a stored end that has passed shows as it is and stays stored until
// a day is picked.
TEST(SchedulePane, TheCalendarOffersNoDayBeforeToday)
{
    struct Case {
        const char* name;
        std::optional<int> storedDay; // from today; none: the switch is turned on
        int pickedDay;                // from today
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, 4},
        {"a vacation that ended a week ago", -7, 0},
        {"a vacation that ended yesterday", -1, 2},
        {"a vacation that ends in three days", 3, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleRig rig;
        const QDate today = rig.clock.now().date();
        ASSERT_GT(today.day(), 7) << "the month shows days before today";
        if (c.storedDay)
            rig.days.setVacationUntil(today.addDays(*c.storedDay).startOfDay());
        std::unique_ptr<ScheduleSettingsView> view(rig.open());
        if (!c.storedDay)
            view->vacationSwitch()->click();
        const QDate stored = today.addDays(c.storedDay.value_or(0));
        int writes = 0;
        QObject::connect(&rig.days, &DayStartStore::vacationUntilChanged, [&] { ++writes; });
        QDateEdit* field = view->datePicker();
        ASSERT_TRUE(field->isVisible());
        EXPECT_EQ(field->date(), stored) << "the stored day shows as it is";

        QCalendarWidget* calendar = openCalendar(field);
        ASSERT_TRUE(calendar);
        EXPECT_EQ(writes, 0) << "opening the calendar stores nothing";
        EXPECT_EQ(QDate(calendar->yearShown(), calendar->monthShown(), 1), QDate(today.year(), today.month(), 1));
        const QList<DrawnDay> days = drawnDays(calendar);
        // The days before the month that the calendar itself does not offer: the look of a
        // day that cannot be chosen.
        ASSERT_TRUE(!days.isEmpty() && days.first().date.month() != today.month());
        const DrawnDay notOffered = days.first();
        EXPECT_FALSE(notOffered.offered);
        for (const DrawnDay& day : days) {
            SCOPED_TRACE(day.date.toString(Qt::ISODate).toStdString());
            if (day.date < today) {
                EXPECT_FALSE(day.offered);
                EXPECT_EQ(day.ground, notOffered.ground) << "drawn as a day that cannot be chosen";
                EXPECT_NEAR(day.ink, notOffered.ink, 12) << "in the faint ink of a day that cannot be chosen";
            } else if (day.date.month() == today.month() && day.date != calendar->selectedDate()) {
                EXPECT_TRUE(day.offered);
                EXPECT_NE(day.ground, notOffered.ground);
                EXPECT_GT(day.ink, notOffered.ink + 40) << "in the full ink of a day that can be chosen";
            }
        }

        // A click on any day before today changes nothing.
        QTableView* grid = gridOf(calendar);
        for (const DrawnDay& day : days) {
            if (day.date >= today || day.date.month() != today.month())
                continue;
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, day.box.center());
        }
        EXPECT_EQ(writes, 0) << "a day before today was stored";
        ASSERT_TRUE(rig.days.vacationUntil());
        EXPECT_EQ(rig.days.vacationUntil()->date(), stored);
        EXPECT_EQ(field->date(), stored);

        // Today or a later day is taken as it is.
        const auto picked = std::find_if(days.begin(), days.end(),
                                         [&](const DrawnDay& d) { return d.date == today.addDays(c.pickedDay); });
        ASSERT_NE(picked, days.end());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, picked->box.center());
        ASSERT_TRUE(rig.days.vacationUntil());
        EXPECT_EQ(rig.days.vacationUntil()->date(), picked->date);
        EXPECT_EQ(field->date(), picked->date);
        EXPECT_TRUE(test::waitUntil([&] { return !calendar->isVisible(); })) << "a pick closes the calendar";
    }
}
