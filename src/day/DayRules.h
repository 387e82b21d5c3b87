#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace velled {

// The user's answer for the current velled-day.
enum class DayState { unanswered, active, off, dismissed };

namespace dayrules {

QString rawValue(DayState state);
std::optional<DayState> fromRawValue(const QString& raw);

// Monday to Friday.
QSet<int> defaultWeekdays();
// "7,,1,9,x" -> {1, 7}: pieces that are not plain base-10 numbers and numbers outside
// 1...7 are dropped; nothing left (or no text at all) gives the default.
QSet<int> parseWeekdays(const std::optional<QString>& stored);
// Ascending, joined by "," ("2,3,4,5,6").
QString formatWeekdays(const QSet<int>& days);
// Ascending in brackets for the log ("[2, 3, 4, 5, 6]").
QString describeWeekdays(const QSet<int>& days);
// Keeps the members from 1 to 7.
QSet<int> validWeekdays(const QSet<int>& days);

// The weekday of the velled-day that starts at the marker is not a working day. The
// hours before the boundary hour belong to the day before.
bool isInactiveWeekday(const QDateTime& dayMarker, const QSet<int>& activeWeekdays);

// Noon on the calendar day of the vacation date (the next existing time in a gap),
// or the date itself when no such moment can be formed.
QDateTime vacationEnd(const QDateTime& vacationUntil);
// Every velled-day up to the one holding noon of the vacation date is a vacation day.
bool isOnVacation(const QDateTime& dayMarker, const std::optional<QDateTime>& vacationUntil);

// The one rule for day-bound nudges: off closes the day, active opens it whatever the
// schedule, otherwise the schedule decides.
bool isDayOpen(DayState state, bool onVacation, bool inactiveWeekday);

struct MorningScreenInputs {
    bool onboardingCompleted = false;
    std::optional<QDateTime> lastShownDate;
    bool onVacation = false;
    bool inactiveWeekday = false;
};
bool shouldShowMorningScreen(const MorningScreenInputs& inputs, const QDateTime& now);

// Whether an answered day has run out: the answer was given (stateDate, or the
// last-shown date for answers stored before that existed) in an earlier or later
// velled-day than now.
bool answerExpired(DayState state, const std::optional<QDateTime>& answeredAt, const QDateTime& now);

} // namespace dayrules
} // namespace velled
