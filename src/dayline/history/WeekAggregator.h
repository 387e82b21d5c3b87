#pragma once

#include "core/Folvin.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <array>
#include <map>
#include <optional>

namespace velled {

class FolvinStore;

// A day of the week, counted from the Monday that starts the ISO week.
enum class WeekdayKey { monday = 0, tuesday, wednesday, thursday, friday, saturday, sunday };

inline constexpr std::array<WeekdayKey, 7> allWeekdayKeys{
    WeekdayKey::monday, WeekdayKey::tuesday,  WeekdayKey::wednesday, WeekdayKey::thursday,
    WeekdayKey::friday, WeekdayKey::saturday, WeekdayKey::sunday,
};
inline constexpr std::array<WeekdayKey, 5> workWeekdayKeys{
    WeekdayKey::monday, WeekdayKey::tuesday, WeekdayKey::wednesday, WeekdayKey::thursday, WeekdayKey::friday,
};

inline int rawValue(WeekdayKey key) { return int(key); }
// Nothing outside 0...6.
std::optional<WeekdayKey> weekdayKeyFromRaw(int raw);
// From a calendar weekday number with 1 = Sunday … 7 = Saturday; nothing for others.
std::optional<WeekdayKey> weekdayKeyFromSundayFirst(int weekday);
WeekdayKey weekdayKeyOf(QDate date);
// The fixed two-letter label of the history rows and the card ("Mo", "Di", …).
QString weekdayLabel(WeekdayKey key);

// The Folvins of a week by weekday, each list in day-file order.
using WeekMap = std::map<WeekdayKey, QList<Folvin>>;

struct IsoWeek {
    int year = 0;
    int week = 0;
    friend bool operator==(const IsoWeek&, const IsoWeek&) = default;
};

// Reads the day files of the "sessions" folder. Days are named in `zone`, as the day log
// names them. A file that is missing reads as an empty day; one that cannot be read or
// decoded too, and is logged once per read when `logSkipped` is set. Never writes.
class DayFileReader {
public:
    DayFileReader(QString folder, QTimeZone zone, bool logSkipped = false);
    explicit DayFileReader(const FolvinStore& store, bool logSkipped = false);

    const QString& folder() const { return m_folder; }
    const QTimeZone& zone() const { return m_zone; }
    QString fileFor(QDate day) const;
    QList<Folvin> read(QDate day, const QDateTime& now) const;

private:
    QString m_folder;
    QTimeZone m_zone;
    bool m_logSkipped;
};

// Gathers a week's Folvins by weekday and tells whether the week earned a card.
namespace WeekAggregator {

// Calendar days throughout: midnight to midnight in `zone`, not velled-days.
QDate dayOf(const QDateTime& moment, const QTimeZone& zone);
// Monday 00:00 of the ISO week that holds the moment.
QDateTime weekStart(const QDateTime& moment, const QTimeZone& zone);
QDate weekStartDay(QDate day);
IsoWeek isoWeek(QDate day);
// "%04d-W%02d" of the ISO week-based year and week.
QString weekKey(QDate day);
QString weekKey(const QDateTime& moment, const QTimeZone& zone);

// Monday to Friday of the week holding `containing`, each read from its day file (present
// also when empty). With `includeCurrent`, the running Folvin is added last to today's list.
WeekMap loadWeek(const QDateTime& containing, bool includeCurrent, const DayFileReader& files,
                 const std::optional<Folvin>& current, const QDateTime& now);
WeekMap loadWeek(const QDateTime& containing, bool includeCurrent, const FolvinStore& store, const QDateTime& now);

// At least `minDays` entries hold a Folvin, whatever their keys.
bool hasActiveWeek(const WeekMap& map, int minDays);
// How many lists of the map hold a Folvin.
int activeDays(const WeekMap& map);

inline constexpr int kActiveWeekMinDays = 3;

} // namespace WeekAggregator
} // namespace velled
