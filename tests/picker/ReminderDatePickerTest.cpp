/*
 * Drives the due-date button and its popover with synthetic events against a fake clock, and
 * checks what reaches the caller. Caller mirrors the button's signals into two values and a
 * journal, so a test sees the number and order of writes as well as the final state. Popover tests
 * open it with a click, act on it, call settle() and then read the journal. The last test leaves
 * the button out and works the calendar grid and its editor directly.
 */
#include "picker/ReminderDatePicker.h"

#include "picker/PickerWidgets.h"
#include "support/FakeClock.h"
#include "ui/Animations.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimeEdit>

#include <gtest/gtest.h>

using namespace velled;
using velled::test::FakeClock;

namespace {

QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// Delivers posted events first and then whatever else is waiting, so that work put off to the
// event loop is done before the next check.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void click(QWidget* w)
{
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    // As in a real click, the press reports the left button as held and the release reports no
    // button held.
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// The caller's two values, written only through the button's signals.
struct Caller {
    explicit Caller(Clock& clock) : button(clock)
    {
        Animations::setEnabled(false);
        QObject::connect(&button, &ReminderDatePickerButton::dueDateEdited, [this](const std::optional<QDateTime>& d) {
            dueDate = d;
            // One entry per signal: a date written twice shows up here, while the dueDate value
            // alone would hide it.
            journal.append(d ? "date " + d->toString(Qt::ISODate) : QStringLiteral("date none"));
        });
        QObject::connect(&button, &ReminderDatePickerButton::hasTimeEdited, [this](bool on) {
            hasTime = on;
            journal.append(on ? "time on" : "time off");
        });
        button.show();
    }
    ReminderDatePickerButton button;
    std::optional<QDateTime> dueDate;
    bool hasTime = false;
    QStringList journal;

    ReminderDatePickerPopover* open()
    {
        click(&button);
        settle();
        return button.popoverContent();
    }
};

TEST(ReminderDatePicker, DoneRightAwaySetsTodayAtFiveAndClosesThePopover)
{
    // It is already 20:00, so today at 17:00 lies in the past; the default is not moved to
    // tomorrow.
    FakeClock clock(at(2026, 3, 10, 20, 0));
    Caller caller(clock);
    EXPECT_EQ(caller.button.labelText(), QString());
    EXPECT_EQ(caller.button.toolTip(), QStringLiteral("Add due date"));

    ReminderDatePickerPopover* popover = caller.open();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->findChildren<QWidget*>("removeDateButton").isEmpty()) << "no date: only Done";
    // No settle() runs between the key and the click, so the second commit is tried before pending
    // events are delivered. The single journal entry shows that it adds nothing.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(popover, &enter);
    click(popover->findChild<QPushButton*>("doneButton"));
    settle();

    EXPECT_EQ(caller.journal, QStringList{"date 2026-03-10T17:00:00"}) << "Return and Done commit once";
    EXPECT_FALSE(caller.button.isShowingPopover());
    EXPECT_EQ(caller.button.labelText(), QStringLiteral("Today"));
    EXPECT_EQ(caller.button.toolTip(), QStringLiteral("Edit due date"));
}

TEST(ReminderDatePicker, TheSwitchWritesThroughAtOnceAndCloseKeepsTheDate)
{
    FakeClock clock(at(2026, 3, 10, 9, 0));
    Caller caller(clock);
    caller.button.setValue(at(2026, 3, 12, 9, 30), false);

    ReminderDatePickerPopover* popover = caller.open();
    ASSERT_NE(popover, nullptr);
    auto* timeField = popover->findChild<QTimeEdit*>("timeField");
    auto* chip = popover->findChild<TextLine*>("timeChip");
    EXPECT_FALSE(timeField->isVisibleTo(popover));
    // Only the switch is written. The date already carries 9:30 while the time is off, so turning
    // it on shows 9:30 in the field without a date entry in the journal.
    popover->toggleHasTime(true);
    EXPECT_EQ(caller.journal, QStringList{"time on"});
    EXPECT_TRUE(timeField->isVisibleTo(popover));
    EXPECT_EQ(timeField->time(), QTime(9, 30));
    EXPECT_FALSE(chip->text().isEmpty());
    EXPECT_EQ(caller.button.labelText(), DueDateRules::label(at(2026, 3, 12, 9, 30), true, clock.now()));

    // Moving the working date and closing with the close button leaves the date alone.
    popover->quickPick(DueDateRules::QuickPick::tomorrow);
    // Tomorrow counts from the clock's 10 March and not from the due date of the 12th; the time of
    // day stays 9:30.
    EXPECT_EQ(popover->editor().workingDate(), at(2026, 3, 11, 9, 30));
    click(popover->findChildren<SymbolButton*>("closeButton")[0]);
    settle();
    EXPECT_FALSE(caller.button.isShowingPopover());
    EXPECT_EQ(caller.button.dueDate(), at(2026, 3, 12, 9, 30));
    EXPECT_EQ(caller.journal, QStringList{"time on"});

    // Reopening starts again from the caller's date.
    popover = caller.open();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->editor().workingDate(), at(2026, 3, 12, 9, 30));
}

TEST(ReminderDatePicker, RemoveClearsDateAndTime)
{
    FakeClock clock(at(2026, 3, 10, 9, 0));
    Caller caller(clock);
    caller.button.setValue(at(2026, 3, 12, 9, 30), true);
    ReminderDatePickerPopover* popover = caller.open();
    ASSERT_NE(popover, nullptr);
    auto removes = popover->findChildren<TapRow*>("removeDateButton");
    ASSERT_EQ(removes.size(), 1);
    click(removes[0]);
    settle();
    // Two separate signals, the date first and the time second; the list fixes that order.
    EXPECT_EQ(caller.journal, (QStringList{"date none", "time off"}));
    EXPECT_FALSE(caller.button.dueDate());
    EXPECT_FALSE(caller.button.hasTime());
}

TEST(ReminderDatePicker, PickingAGreyedDayOfTheNextMonthMovesTheGrid)
{
    FakeClock clock(at(2026, 3, 10, 9, 0));
    DueDateEditor editor(at(2026, 1, 30, 14, 15), clock.now());
    CalendarGridView grid(&editor, clock, QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(grid.titleText(), QStringLiteral("January 2026"));
    // Six weeks of seven days. 1 January 2026 is a Thursday, so a grid that starts on Monday opens
    // on 29 December, and its last cell, 41 days later, is 8 February.
    const QList<QDate> cells = grid.cellDates();
    ASSERT_EQ(cells.size(), 42);
    EXPECT_EQ(cells.first(), QDate(2025, 12, 29)) << "Monday first in the United Kingdom";

    grid.clickDay(cells.last());
    EXPECT_EQ(editor.workingDate(), QDateTime(cells.last(), QTime(14, 15)));
    EXPECT_EQ(grid.titleText(), QStringLiteral("February 2026"));

    grid.showNextMonth();
    grid.showNextMonth();
    EXPECT_EQ(grid.titleText(), QStringLiteral("April 2026"));
    // Brings the grid back from April and moves the working date to the clock's day, but keeps the
    // editor's 14:15.
    grid.jumpToToday();
    EXPECT_EQ(grid.titleText(), QStringLiteral("March 2026"));
    EXPECT_EQ(editor.workingDate(), at(2026, 3, 10, 14, 15));
}

} // namespace
