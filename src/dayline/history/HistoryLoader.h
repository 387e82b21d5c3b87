#pragma once

#include "dayline/history/WeekAggregator.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace velled {

// One day of a listed week.
struct DayEntry {
    QDate date;
    WeekdayKey weekday = WeekdayKey::monday;
    QList<Folvin> folvins;

    friend bool operator==(const DayEntry&, const DayEntry&) = default;
};

// One listed week: its ISO key ("2025-W07"), its Monday and its seven days.
struct WeekBucket {
    QString id;
    QDate weekStart;
    QList<DayEntry> days;

    friend bool operator==(const WeekBucket&, const WeekBucket&) = default;
};

// The read side of the History pane: which days have files, and the weeks they fall in.
// Reads only; whatever cannot be read counts as absent or empty.
namespace HistoryLoader {

// One date per entry of the folder whose name, less its last extension, is a
// "yyyy-MM-dd" day; earliest first. Nothing when the folder cannot be listed.
QList<QDate> listDayDates(const QString& folder);

// Every ISO week holding one of the dates, newest first, each with its seven days read
// from their files.
QList<WeekBucket> buildWeeks(const QList<QDate>& dates, const DayFileReader& files, const QDateTime& now);

// Monday to Friday of the week, each present also when empty.
WeekMap workWeekMap(const WeekBucket& week);
// Every Folvin of the week, the weekend's too.
int folvinCount(const WeekBucket& week);

} // namespace HistoryLoader
} // namespace velled
