#include "settings/ScheduleSettingsView.h"

#include "SettingsShots.h"
#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "settings/SettingsScaffold.h"
#include "support/FakeClock.h"

#include <QAbstractButton>
#include <QDateEdit>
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
// it is, and whatever is picked from there (typed, stepped with the arrows, clicked in
// the calendar) is today or later.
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
        int earliestAfter; // the picker's first day, from today
    };
    const Case cases[] = {
        {"nothing stored: yesterday is out of reach", std::nullopt, typeDay, 0, 0},
        {"a past vacation: a day before today counts as today", -3, typeDay, 0, 0},
        {"a past vacation: the day after it counts as today", -3, stepUp, 0, 0},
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
