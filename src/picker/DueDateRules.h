#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

#include <optional>

namespace velled {

// The date rules of the due-date control. Days are plain calendar days in the local time
// zone (the program's day-boundary hour plays no part); every function takes "now".
class DueDateRules {
    Q_DECLARE_TR_FUNCTIONS(DueDateRules)

public:
    static constexpr int kDefaultHour = 17;

    // `day` at hour:minute:00. A time skipped by a daylight-saving change gives the next
    // time that exists; a time that occurs twice gives its first occurrence.
    static QDateTime atTimeOfDay(QDate day, int hour, int minute);

    // The working date of a popover opened without a due date: today at 17:00.
    static QDateTime defaultWorkingDate(const QDateTime& now);

    // A quick-picked day at 17:00, or, with a time, at the reference's hour and minute.
    static QDateTime applyingTime(QDate day, const QDateTime& reference, bool hasTime);

    // The next Saturday after today; on a Saturday the one a week later.
    static QDate comingSaturday(QDate today);

    enum class QuickPick { today, tomorrow, weekend, nextWeek };
    static QDateTime quickPick(QuickPick pick, const QDateTime& now, const QDateTime& working, bool hasTime);

    // The button's text: "Today", "Tomorrow" or the abbreviated month and day, with
    // ", " and the short time when the date carries one.
    static QString label(const QDateTime& date, bool hasTime, const QDateTime& now,
                         const QLocale& locale = QLocale());
    static QString timeText(const QDateTime& date, const QLocale& locale = QLocale());
    // The locale's short time pattern, without seconds.
    static QString timeFormat(const QLocale& locale);
    // The locale's month-and-day pattern with an abbreviated month and no year.
    static QString monthDayFormat(const QLocale& locale);
};

// One opening of the due-date popover: the date being edited and the month on show. The
// caller's values change only through commit (and the has-time switch, which the popover
// writes straight through).
class DueDateEditor {
public:
    DueDateEditor(const std::optional<QDateTime>& dueDate, const QDateTime& now);

    const QDateTime& workingDate() const { return m_working; }
    // The first day of the month the calendar shows.
    QDate displayedMonth() const { return m_displayedMonth; }

    void quickPick(DueDateRules::QuickPick pick, const QDateTime& now, bool hasTime);
    // A day picked in the calendar keeps the working date's hour and minute and brings its
    // month on show.
    void selectDay(QDate day);
    void shiftMonth(int months);
    void jumpToToday(const QDateTime& now);
    // The time field changes only the hour and the minute.
    void setTimeOfDay(QTime time);

private:
    QDateTime m_working;
    QDate m_displayedMonth;
};

} // namespace velled
