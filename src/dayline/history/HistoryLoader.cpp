/*
 * Turns the names in a folder of day files into weeks ready to show. listDayDates parses the names
 * into sorted dates without opening a file, buildWeeks groups those dates by ISO week and reads
 * each week's days through the DayFileReader, and workWeekMap and folvinCount derive their results
 * from a finished bucket. No state is kept between calls.
 */
#include "dayline/history/HistoryLoader.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace velled::HistoryLoader {

namespace {

// "yyyy-MM-dd" exactly: four, two and two digits.
QDate parseHistoryDayName(QStringView name)
{
    if (name.size() != 10 || name[4] != u'-' || name[7] != u'-')
        return {};
    // toInt alone would accept a sign, so a name such as "+025-03-05" has to fail here.
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (name[i] < u'0' || name[i] > u'9')
            return {};
    return QDate(name.mid(0, 4).toInt(), name.mid(5, 2).toInt(), name.mid(8, 2).toInt());
}

} // namespace

QList<QDate> listDayDates(const QString& folder)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<QDate> dates;
    dates.reserve(names.size());
    for (const QString& name : names) {
        // The name less its last extension: "2025-03-05.json" is a day, ".2025-03-05.json.tmp" is not.
        const qsizetype dot = name.lastIndexOf(u'.');
        const QStringView base = dot > 0 ? QStringView(name).left(dot) : QStringView(name);
        const QDate date = parseHistoryDayName(base);
        // A well-formed but impossible day such as 2025-02-30 gives an invalid QDate and is
        // dropped.
        if (date.isValid())
            dates.append(date);
    }
    std::sort(dates.begin(), dates.end());
    return dates;
}

QList<WeekBucket> buildWeeks(const QList<QDate>& dates, const DayFileReader& files, const QDateTime& now)
{
    QList<WeekBucket> weeks;
    QSet<QString> seen;
    for (const QDate& date : dates) {
        const QString key = WeekAggregator::weekKey(date);
        // The first date of a week fills the whole bucket, so later dates in it, or the same day
        // under two extensions, add nothing: 2025-03-03 and 2025-03-05 give one week.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        WeekBucket week{key, WeekAggregator::weekStartDay(date), {}};
        week.days.reserve(7);
        for (int i = 0; i < 7; ++i) {
            const QDate day = week.weekStart.addDays(i);
            if (!day.isValid())
                continue;
            week.days.append(DayEntry{day, weekdayKeyOf(day), files.read(day, now)});
        }
        weeks.append(std::move(week));
    }
    // The result is newest first only because the dates came in ascending.
    std::reverse(weeks.begin(), weeks.end());
    return weeks;
}

WeekMap workWeekMap(const WeekBucket& week)
{
    WeekMap map;
    for (const DayEntry& day : week.days) {
        if (day.weekday != WeekdayKey::saturday && day.weekday != WeekdayKey::sunday)
            map[day.weekday] = day.folvins;
    }
    return map;
}

int folvinCount(const WeekBucket& week)
{
    int count = 0;
    for (const DayEntry& day : week.days)
        count += int(day.folvins.size());
    return count;
}

} // namespace velled::HistoryLoader
