/*
 * Turns stored day files into lists of Folvins grouped by weekday. A moment is first reduced to a
 * calendar date in the reader's zone, then to the Monday of its week, and the day files are found
 * by date from there. The reader keeps a folder, a zone and a log flag but no file contents, so
 * each load reads the disk again. Counting active days works on the finished map alone.
 */
#include "dayline/history/WeekAggregator.h"

#include "files/FileIO.h"
#include "files/Log.h"
#include "store/DailyLog.h"
#include "store/FolvinStore.h"
#include "store/StoreFiles.h"

#include <QFileInfo>

namespace velled {

std::optional<WeekdayKey> weekdayKeyFromRaw(int raw)
{
    if (raw < 0 || raw > 6)
        return std::nullopt;
    return WeekdayKey(raw);
}

std::optional<WeekdayKey> weekdayKeyFromSundayFirst(int weekday)
{
    // Sunday 1 gives 6 % 7 = 6, Monday 2 gives 7 % 7 = 0 and Saturday 7 gives 12 % 7 = 5.
    if (weekday < 1 || weekday > 7)
        return std::nullopt;
    // 1 = Sunday, 2 = Monday, …
    return WeekdayKey((weekday + 5) % 7);
}

// Needs a valid date: Qt numbers days 1 to 7 from Monday but returns 0 for an invalid one, which
// would become -1 here.
WeekdayKey weekdayKeyOf(QDate date) { return WeekdayKey(date.dayOfWeek() - 1); }

QString weekdayLabel(WeekdayKey key)
{
    switch (key) {
    case WeekdayKey::monday:
        return QStringLiteral("Mo");
    case WeekdayKey::tuesday:
        return QStringLiteral("Di");
    case WeekdayKey::wednesday:
        return QStringLiteral("Mi");
    case WeekdayKey::thursday:
        return QStringLiteral("Do");
    case WeekdayKey::friday:
        return QStringLiteral("Fr");
    case WeekdayKey::saturday:
        return QStringLiteral("Sa");
    case WeekdayKey::sunday:
        return QStringLiteral("So");
    }
    return {};
}

DayFileReader::DayFileReader(QString folder, QTimeZone zone, bool logSkipped)
    : m_folder(std::move(folder))
    , m_zone(std::move(zone))
    , m_logSkipped(logSkipped)
{
}

DayFileReader::DayFileReader(const FolvinStore& store, bool logSkipped)
    : DayFileReader(store.log().folder(), store.log().timeZone(), logSkipped)
{
}

QString DayFileReader::fileFor(QDate day) const
{
    return m_folder + QLatin1Char('/') + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
}

QList<Folvin> DayFileReader::read(QDate day, const QDateTime& now) const
{
    const QString path = fileFor(day);
    const files::ReadResult file = files::readAll(path);
    // Returning before the log call keeps days without a file out of the log.
    if (file.status == files::ReadStatus::Missing)
        return {};
    // Stays empty after a failed read as well as a failed decode, so both end in the branch below.
    std::optional<QList<Folvin>> folvins;
    if (file.status == files::ReadStatus::Ok)
        folvins = storefiles::decodeFolvins(file.data, now);
    if (!folvins) {
        // Only read here: the store moves a bad file aside when it next writes that day.
        if (m_logSkipped)
            log::error(logLifecycle(), QStringLiteral("history: day file skipped, it does not decode: %1")
                                           .arg(QFileInfo(path).fileName()));
        return {};
    }
    return *folvins;
}

namespace WeekAggregator {

QDate dayOf(const QDateTime& moment, const QTimeZone& zone) { return moment.toTimeZone(zone).date(); }

// Monday (1) moves by 0 days, Wednesday (3) by -2 and Sunday (7) by -6.
QDate weekStartDay(QDate day) { return day.addDays(1 - day.dayOfWeek()); }

QDateTime weekStart(const QDateTime& moment, const QTimeZone& zone)
{
    const QDate day = dayOf(moment, zone);
    if (!day.isValid())
        return moment;
    // Qt returns the first moment that exists on that day, which is later than 00:00 where a clock
    // change skips midnight.
    const QDateTime start = weekStartDay(day).startOfDay(zone);
    return start.isValid() ? start : moment;
}

IsoWeek isoWeek(QDate day)
{
    int year = 0;
    // The year comes from the week, not the date: 2024-12-30 lies in week 1 of 2025, so its key is
    // "2025-W01".
    const int week = day.weekNumber(&year);
    return {year, week};
}

QString weekKey(QDate day)
{
    const IsoWeek w = isoWeek(day);
    return QStringLiteral("%1-W%2").arg(w.year, 4, 10, QLatin1Char('0')).arg(w.week, 2, 10, QLatin1Char('0'));
}

QString weekKey(const QDateTime& moment, const QTimeZone& zone) { return weekKey(dayOf(moment, zone)); }

WeekMap loadWeek(const QDateTime& containing, bool includeCurrent, const DayFileReader& files,
                 const std::optional<Folvin>& current, const QDateTime& now)
{
    const QDate monday = weekStartDay(dayOf(containing, files.zone()));
    const QDate today = dayOf(now, files.zone());
    WeekMap map;
    for (WeekdayKey key : workWeekdayKeys) {
        const QDate day = monday.addDays(rawValue(key));
        if (!day.isValid())
            continue;
        QList<Folvin> list = files.read(day, now);
        // Both dates are taken in the reader's zone. On a Saturday or Sunday no key matches today,
        // so the running Folvin is left out.
        if (includeCurrent && current && day == today)
            list.append(*current);
        map[key] = std::move(list);
    }
    return map;
}

WeekMap loadWeek(const QDateTime& containing, bool includeCurrent, const FolvinStore& store, const QDateTime& now)
{
    // This reader is built with logging off, so undecodable files read as empty days without a log
    // entry.
    return loadWeek(containing, includeCurrent, DayFileReader(store), store.current(), now);
}

int activeDays(const WeekMap& map)
{
    int count = 0;
    // Counts lists, not Folvins: lists of 2, 0 and 5 make 2 active days.
    for (const auto& [key, list] : map)
        count += list.isEmpty() ? 0 : 1;
    return count;
}

bool hasActiveWeek(const WeekMap& map, int minDays) { return activeDays(map) >= minDays; }

} // namespace WeekAggregator
} // namespace velled
