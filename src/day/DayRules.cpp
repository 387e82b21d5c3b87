/*
 * Pure rules about a day: no state is kept, and the current moment comes in as an argument where
 * it matters. One group turns stored text into typed values and back, so that damaged settings
 * still give a usable answer. The other judges a velled-day, named by its start moment, against
 * the user's answer, the weekday schedule and the vacation. Moments are compared by their
 * velledDayStart, so two times match when they fall in the same velled-day.
 */
#include "day/DayRules.h"

#include "day/Weekday.h"
#include "platform/VelledDay.h"

#include <QStringList>

#include <algorithm>

namespace velled::dayrules {

namespace {

// A QSet has no fixed order; sorting makes equal sets give equal text, which DayStartStore
// compares.
QList<int> sorted(const QSet<int>& days)
{
    QList<int> list(days.begin(), days.end());
    std::sort(list.begin(), list.end());
    return list;
}

// A plain base-10 integer: an optional sign, then digits only.
std::optional<int> parseInteger(QStringView piece)
{
    bool ok = false;
    // toLongLong skips outer spaces, so they are refused first: "2, 3" keeps just the 2.
    if (piece.isEmpty() || piece.front().isSpace() || piece.back().isSpace())
        return std::nullopt;
    const qlonglong n = piece.toLongLong(&ok, 10);
    // Checked before narrowing: 4294967298 cast to a 32-bit int would become 2, a valid weekday.
    if (!ok || n < INT_MIN || n > INT_MAX)
        return std::nullopt;
    return int(n);
}

} // namespace

QString rawValue(DayState state)
{
    switch (state) {
    case DayState::unanswered:
        return QStringLiteral("unanswered");
    case DayState::active:
        return QStringLiteral("active");
    case DayState::off:
        return QStringLiteral("off");
    case DayState::dismissed:
        return QStringLiteral("dismissed");
    }
    return QStringLiteral("unanswered");
}

std::optional<DayState> fromRawValue(const QString& raw)
{
    for (DayState s : {DayState::unanswered, DayState::active, DayState::off, DayState::dismissed})
        if (raw == rawValue(s))
            return s;
    return std::nullopt;
}

QSet<int> defaultWeekdays() { return {2, 3, 4, 5, 6}; }

QSet<int> validWeekdays(const QSet<int>& days)
{
    QSet<int> out;
    for (int d : days)
        if (d >= 1 && d <= 7)
            out.insert(d);
    return out;
}

QSet<int> parseWeekdays(const std::optional<QString>& stored)
{
    if (!stored)
        return defaultWeekdays();
    QSet<int> days;
    for (QStringView piece : QStringView(*stored).split(u',', Qt::SkipEmptyParts))
        if (const auto n = parseInteger(piece); n && *n >= 1 && *n <= 7)
            days.insert(*n);
    // "9,x" leaves nothing valid, so an empty schedule never comes back from here.
    return days.isEmpty() ? defaultWeekdays() : days;
}

QString formatWeekdays(const QSet<int>& days)
{
    QStringList parts;
    for (int d : sorted(days))
        parts.append(QString::number(d));
    return parts.join(u',');
}

QString describeWeekdays(const QSet<int>& days)
{
    QStringList parts;
    for (int d : sorted(days))
        parts.append(QString::number(d));
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

bool isInactiveWeekday(const QDateTime& dayMarker, const QSet<int>& activeWeekdays)
{
    return !activeWeekdays.contains(weekday::of(dayMarker.toLocalTime().date()));
}

QDateTime vacationEnd(const QDateTime& vacationUntil)
{
    const QDate day = vacationUntil.toLocalTime().date();
    if (!day.isValid())
        return vacationUntil;
    QDateTime noon(day, QTime(12, 0), Qt::LocalTime);
    // Twelve elapsed hours from midnight; if midnight is invalid too, the sum stays invalid and
    // the input is returned.
    if (!noon.isValid())
        noon = QDateTime(day, QTime(0, 0), Qt::LocalTime).addSecs(12 * 3600);
    return noon.isValid() ? noon : vacationUntil;
}

bool isOnVacation(const QDateTime& dayMarker, const std::optional<QDateTime>& vacationUntil)
{
    if (!vacationUntil)
        return false;
    // Inclusive: with a Friday date, Friday's marker is equal and counts, Saturday's is later and
    // does not.
    return dayMarker <= velledDayStart(vacationEnd(*vacationUntil));
}

bool isDayOpen(DayState state, bool onVacation, bool inactiveWeekday)
{
    switch (state) {
    case DayState::off:
        return false;
    case DayState::active:
        return true;
    case DayState::unanswered:
    case DayState::dismissed:
        // Dismissing the screen is no verdict on the day, so it is treated like no answer.
        return !onVacation && !inactiveWeekday;
    }
    return false;
}

bool shouldShowMorningScreen(const MorningScreenInputs& inputs, const QDateTime& now)
{
    if (!inputs.onboardingCompleted)
        return false;
    if (inputs.lastShownDate && velledDayStart(*inputs.lastShownDate) == velledDayStart(now))
        return false;
    if (inputs.onVacation)
        return false;
    return !inputs.inactiveWeekday;
}

bool answerExpired(DayState state, const std::optional<QDateTime>& answeredAt, const QDateTime& now)
{
    // Inequality, so a clock set back also expires the answer; an answer with no known time stays.
    return state != DayState::unanswered && answeredAt && velledDayStart(*answeredAt) != velledDayStart(now);
}

} // namespace velled::dayrules
