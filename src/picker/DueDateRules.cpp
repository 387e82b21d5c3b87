/*
 * Works out due dates in local time, writes them as short labels, and keeps the state of one edit.
 * New dates pass through atTimeOfDay, which settles clock times that a daylight-saving change
 * skips or repeats. Labels take their month-and-day order from the locale's long date pattern. The
 * editor adds a working date and a separately moved month on top of these rules.
 */
#include "picker/DueDateRules.h"

#include <QRegularExpression>

namespace velled {

namespace {

// Validity alone is not enough: for a skipped local time Qt may hand back a valid moment with
// another clock time, so date and time are compared with what was asked.
bool showsClock(const QDateTime& at, QDate day, QTime time)
{
    return at.isValid() && at.date() == day && at.time() == time;
}

QDate monthStart(QDate day)
{
    return QDate(day.year(), day.month(), 1);
}

// A field of a date pattern: its letter, where it starts and how long it is.
struct PatternField {
    QChar letter;
    qsizetype start = -1;
    qsizetype length = 0;
};

// A run of one letter outside quotes becomes one field: "d. MMMM yyyy" gives d at 0, M at 3 with
// length 4, and y at 8.
QList<PatternField> patternFields(const QString& pattern)
{
    QList<PatternField> fields;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        // Quoted text is literal: the d in "d 'de' MMMM" must not count as a day. A doubled quote
        // flips the flag twice and so changes nothing.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (!quoted && c.isLetter())
            fields.append({c, i, run});
        i += run;
    }
    return fields;
}

} // namespace

QDateTime DueDateRules::atTimeOfDay(QDate day, int hour, int minute)
{
    const QTime wanted(hour, minute);
    const QDateTime at(day, wanted, Qt::LocalTime);
    if (!showsClock(at, day, wanted)) {
        // Skipped by a daylight-saving change: the first minute after it that exists.
        for (int step = 1; step < 24 * 60; ++step) {
            const QTime later = wanted.addSecs(step * 60);
            // addSecs wraps at midnight, so a smaller time means the day is used up. When 2:00
            // jumps to 3:00, a wanted 2:30 fails for 29 steps and step 30 gives 3:00.
            if (later < wanted)
                break;
            const QDateTime candidate(day, later, Qt::LocalTime);
            if (showsClock(candidate, day, later))
                return candidate;
        }
        return day.startOfDay();
    }
    // A clock time that occurs twice: Qt gives the later one; take the earlier.
    for (const int shift : {3600, 1800, 7200}) {
        // An hour earlier shows the same clock time only where the clock was set back: a second
        // 1:30 becomes the first, while on a plain day 0:30 does not match and `at` stands.
        const QDateTime earlier = at.addSecs(-shift);
        if (showsClock(earlier, day, wanted))
            return earlier;
    }
    return at;
}

QDateTime DueDateRules::defaultWorkingDate(const QDateTime& now)
{
    return atTimeOfDay(now.date(), kDefaultHour, 0);
}

QDateTime DueDateRules::applyingTime(QDate day, const QDateTime& reference, bool hasTime)
{
    if (!hasTime || !reference.isValid())
        return atTimeOfDay(day, kDefaultHour, 0);
    const QTime time = reference.time();
    return atTimeOfDay(day, time.hour(), time.minute());
}

QDate DueDateRules::comingSaturday(QDate today)
{
    // Qt counts Monday 1 to Sunday 7.
    const int weekday = today.dayOfWeek();
    // Monday gives 5 and Sunday (6 - 7 + 7) % 7 = 6; without the + 7 Sunday's -1 would stay
    // negative.
    const int offset = weekday == Qt::Saturday ? 7 : (Qt::Saturday - weekday + 7) % 7;
    return today.addDays(offset);
}

QDateTime DueDateRules::quickPick(QuickPick pick, const QDateTime& now, const QDateTime& working, bool hasTime)
{
    const QDate today = now.date();
    QDate day = today;
    switch (pick) {
    case QuickPick::today:
        break;
    case QuickPick::tomorrow:
        day = today.addDays(1);
        break;
    case QuickPick::weekend:
        day = comingSaturday(today);
        break;
    case QuickPick::nextWeek:
        day = today.addDays(7);
        break;
    }
    return applyingTime(day, working, hasTime);
}

QString DueDateRules::timeFormat(const QLocale& locale)
{
    // Some locales' short form still carries seconds; a due time never does.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The separator goes with the seconds, so "HH:mm:ss" becomes "HH:mm" with nothing trailing.
    static const QRegularExpression seconds(QStringLiteral("[:.]s{1,2}"));
    format.remove(seconds);
    return format;
}

QString DueDateRules::timeText(const QDateTime& date, const QLocale& locale)
{
    return locale.toString(date.time(), timeFormat(locale));
}

QString DueDateRules::monthDayFormat(const QLocale& locale)
{
    const QString pattern = locale.dateFormat(QLocale::LongFormat);
    std::optional<PatternField> day;
    std::optional<PatternField> month;
    for (const PatternField& field : patternFields(pattern)) {
        // Three or more d's are a weekday name, not the day number.
        if (field.letter == QLatin1Char('d') && field.length <= 2 && !day)
            day = field;
        else if (field.letter == QLatin1Char('M') && !month)
            month = field;
    }
    if (!day || !month)
        return QStringLiteral("MMM d");
    const qsizetype from = std::min(day->start, month->start);
    // For "dddd, MMMM d, yyyy" the cut runs from 6 to 12, the comma ends it, and "MMMM d" remains.
    qsizetype to = std::max(day->start + day->length, month->start + month->length);
    // Keep a suffix that belongs to the later field ("d." in German, "日" in Japanese).
    while (to < pattern.size() && !pattern[to].isSpace() && pattern[to] != QLatin1Char(',')
           && !(pattern[to].isLetter() && pattern[to].unicode() < 128) && pattern[to] != QLatin1Char('\''))
        ++to;
    QString format = pattern.mid(from, to - from);
    // One or two M's are a month number and stay one. The position is shifted because the cut text
    // starts at `from`.
    if (month->length >= 3) {
        const qsizetype at = month->start - from;
        format.replace(at, month->length, QStringLiteral("MMM"));
    }
    return format;
}

QString DueDateRules::label(const QDateTime& date, bool hasTime, const QDateTime& now, const QLocale& locale)
{
    const QDate today = now.date();
    QString text;
    if (date.date() == today)
        text = tr("Today");
    else if (date.date() == today.addDays(1))
        text = tr("Tomorrow");
    else
        text = locale.toString(date.date(), monthDayFormat(locale));
    if (hasTime)
        text += QStringLiteral(", ") + timeText(date, locale);
    return text;
}

// An invalid due date counts as none. The month is taken from m_working, which must therefore stay
// declared before m_displayedMonth.
DueDateEditor::DueDateEditor(const std::optional<QDateTime>& dueDate, const QDateTime& now)
    : m_working(dueDate && dueDate->isValid() ? *dueDate : DueDateRules::defaultWorkingDate(now))
    , m_displayedMonth(monthStart(m_working.date()))
{
}

void DueDateEditor::quickPick(DueDateRules::QuickPick pick, const QDateTime& now, bool hasTime)
{
    m_working = DueDateRules::quickPick(pick, now, m_working, hasTime);
}

void DueDateEditor::selectDay(QDate day)
{
    const QTime time = m_working.isValid() ? m_working.time() : QTime(DueDateRules::kDefaultHour, 0);
    m_working = DueDateRules::atTimeOfDay(day, time.hour(), time.minute());
    if (monthStart(day) != m_displayedMonth)
        m_displayedMonth = monthStart(day);
}

void DueDateEditor::shiftMonth(int months)
{
    // The month is kept as its first day, which exists in each month, so addMonths never has to
    // clamp the day.
    m_displayedMonth = m_displayedMonth.addMonths(months);
}

void DueDateEditor::jumpToToday(const QDateTime& now)
{
    m_displayedMonth = monthStart(now.date());
    selectDay(now.date());
}

void DueDateEditor::setTimeOfDay(QTime time)
{
    m_working = DueDateRules::atTimeOfDay(m_working.date(), time.hour(), time.minute());
}

} // namespace velled
