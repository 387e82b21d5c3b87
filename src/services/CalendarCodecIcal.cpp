// The iCalendar codec of the reminders store, over libical (platform/CalendarCodec.h).
// Part of the service module: uses only Qt, libical and that header.

#include "services/CalendarCodecIcal.h"

#include "platform/CalendarCodec.h"

#include <QDate>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTime>
#include <QTimeZone>

#include <libical/ical.h>

#include <algorithm>
#include <memory>

namespace velled {

namespace {

// A libical component freed with its scope.
struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

bool isValidTime(const icaltimetype& t)
{
    if (icaltime_is_null_time(t) || t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1)
        return false;
    if (t.day > icaltime_days_in_month(t.month, t.year))
        return false;
    if (t.is_date)
        return true;
    return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second <= 60;
}

// The TZID parameter of a date-time property, if any.
QByteArray tzidOf(icalproperty* prop)
{
    icalparameter* param = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
    if (!param)
        return {};
    const char* tzid = icalparameter_get_tzid(param);
    return tzid ? QByteArray(tzid) : QByteArray();
}

// QTimeZone reads the zone database on construction: once per name.
QTimeZone namedZone(const QByteArray& tzid)
{
    static QMutex mutex;
    static QHash<QByteArray, QTimeZone> zones;
    QMutexLocker lock(&mutex);
    auto found = zones.constFind(tzid);
    if (found == zones.constEnd())
        found = zones.insert(tzid, QTimeZone::isTimeZoneIdAvailable(tzid) ? QTimeZone(tzid) : QTimeZone());
    return *found;
}

// The moment a DUE, CREATED or similar value names: UTC, a named zone (the system's
// zone database first, then the file's own VTIMEZONE) or floating local time.
std::optional<QDateTime> momentOf(icalproperty* prop, const icaltimetype& t, icalcomponent* calendar)
{
    // Kept in UTC: comparing local times converts them again on every comparison.
    if (t.is_date)
        return QDateTime(QDate(t.year, t.month, t.day), QTime(0, 0), Qt::LocalTime).toUTC();
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, std::min(t.second, 59));
    if (icaltime_is_utc(t))
        return QDateTime(date, time, QTimeZone::utc());
    const QByteArray tzid = tzidOf(prop);
    if (tzid.isEmpty())
        return QDateTime(date, time, Qt::LocalTime).toUTC();
    const QTimeZone zone = namedZone(tzid);
    if (zone.isValid())
        return QDateTime(date, time, zone).toUTC();
    if (icaltimezone* own = icalcomponent_get_timezone(calendar, tzid.constData())) {
        const time_t secs = icaltime_as_timet_with_zone(t, own);
        return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    }
    return std::nullopt;
}

// Whether the component carries a parse error libical noted instead of failing.
bool hasParseError(icalcomponent* component)
{
    return icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY) != nullptr;
}

std::unexpected<CalendarParseError> notCalendar(const QString& reason)
{
    return std::unexpected(CalendarParseError{false, reason});
}

std::unexpected<CalendarParseError> badTodo(const QString& reason)
{
    return std::unexpected(CalendarParseError{true, reason});
}

std::expected<CalendarTodo, CalendarParseError> readTodo(icalcomponent* todo, icalcomponent* calendar)
{
    CalendarTodo out;
    const char* uid = icalcomponent_get_uid(todo);
    if (!uid || !*uid)
        return badTodo(QStringLiteral("no UID"));
    out.uid = QString::fromUtf8(uid);
    if (const char* summary = icalcomponent_get_summary(todo))
        out.summary = QString::fromUtf8(summary);
    if (const char* description = icalcomponent_get_description(todo))
        out.description = QString::fromUtf8(description);

    for (const icalproperty_kind kind : {ICAL_DUE_PROPERTY, ICAL_DTSTART_PROPERTY, ICAL_COMPLETED_PROPERTY,
                                         ICAL_CREATED_PROPERTY}) {
        icalproperty* prop = icalcomponent_get_first_property(todo, kind);
        if (!prop)
            continue;
        const icaltimetype t = icalvalue_get_datetime(icalproperty_get_value(prop));
        if (!isValidTime(t))
            return badTodo(QStringLiteral("bad date"));
        if (kind == ICAL_DUE_PROPERTY) {
            out.due = momentOf(prop, t, calendar);
            if (!out.due)
                return badTodo(QStringLiteral("bad date"));
            out.dueIsDate = t.is_date;
        } else if (kind == ICAL_CREATED_PROPERTY) {
            out.created = momentOf(prop, t, calendar);
        } else if (kind == ICAL_COMPLETED_PROPERTY) {
            out.completed = true;
        }
    }
    const icalproperty_status status = icalcomponent_get_status(todo);
    if (status == ICAL_STATUS_COMPLETED || status == ICAL_STATUS_CANCELLED)
        out.completed = true;
    out.recurring = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(todo, ICAL_RDATE_PROPERTY);
    icalproperty* sequence = icalcomponent_get_first_property(todo, ICAL_SEQUENCE_PROPERTY);
    out.sequence = sequence ? icalproperty_get_sequence(sequence) : 0;
    return out;
}

icaltimetype utcTime(const QDateTime& moment)
{
    return icaltime_from_timet_with_zone(moment.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
}

// libical's text with "\n" line endings.
QByteArray takeText(char* text)
{
    QByteArray out(text);
    icalmemory_free_buffer(text);
    out.replace("\r\n", "\n");
    return out;
}

// A property as libical writes it (folded); frees the property.
QByteArray serialized(icalproperty* prop)
{
    QByteArray out = takeText(icalproperty_as_ical_string_r(prop));
    icalproperty_free(prop);
    if (!out.endsWith('\n'))
        out.append('\n');
    return out;
}

class IcalCalendarCodec final : public CalendarCodec {
public:
    std::expected<CalendarTodo, CalendarParseError> parseTodo(const QByteArray& bytes) const override
    {
        if (!bytes.startsWith("BEGIN:VCALENDAR"))
            return notCalendar(QStringLiteral("not iCalendar"));
        Component calendar(icalparser_parse_string(bytes.constData()));
        if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT)
            return notCalendar(QStringLiteral("not iCalendar"));
        if (hasParseError(calendar.get()))
            return notCalendar(QStringLiteral("not iCalendar"));
        const int todos = icalcomponent_count_components(calendar.get(), ICAL_VTODO_COMPONENT);
        if (todos == 0)
            return notCalendar(QStringLiteral("no VTODO"));
        if (todos > 1)
            return notCalendar(QStringLiteral("more than one VTODO"));
        icalcomponent* todo = icalcomponent_get_first_component(calendar.get(), ICAL_VTODO_COMPONENT);
        if (hasParseError(todo))
            return notCalendar(QStringLiteral("unreadable property"));
        return readTodo(todo, calendar.get());
    }

    QByteArray newTodoCalendar(const QString& uid, const QString& summary, const QDateTime& now,
                               const std::optional<QDateTime>& due, bool dueHasTime) const override
    {
        Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
        icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
        icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Velled//Velled//EN"));
        icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
        const QByteArray uidBytes = uid.toUtf8();
        const QByteArray title = summary.toUtf8();
        const icaltimetype stamp = utcTime(now);
        icalcomponent_add_property(todo, icalproperty_new_uid(uidBytes.constData()));
        icalcomponent_add_property(todo, icalproperty_new_dtstamp(stamp));
        icalcomponent_add_property(todo, icalproperty_new_created(stamp));
        icalcomponent_add_property(todo, icalproperty_new_lastmodified(stamp));
        icalcomponent_add_property(todo, icalproperty_new_summary(title.constData()));
        icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        if (due) {
            const QDateTime local = due->toLocalTime();
            if (dueHasTime) {
                const icaltimetype at = utcTime(local);
                icalcomponent_add_property(todo, icalproperty_new_due(at));
                icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
                icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
                icalcomponent_add_property(alarm, icalproperty_new_description(title.constData()));
                icaltriggertype trigger{};
                trigger.time = at;
                trigger.duration = icaldurationtype_null_duration();
                icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
                icalcomponent_add_component(todo, alarm);
            } else {
                icaltimetype day = icaltime_null_date();
                day.year = local.date().year();
                day.month = local.date().month();
                day.day = local.date().day();
                day.is_date = 1;
                icalcomponent_add_property(todo, icalproperty_new_due(day));
            }
        }
        icalcomponent_add_component(calendar.get(), todo);
        return takeText(icalcomponent_as_ical_string_r(calendar.get()));
    }

    QByteArray completionLines(const QDateTime& now, int sequence,
                               const std::optional<QString>& description) const override
    {
        const icaltimetype at = utcTime(now);
        QByteArray out;
        out += serialized(icalproperty_new_status(ICAL_STATUS_COMPLETED));
        out += serialized(icalproperty_new_completed(at));
        out += serialized(icalproperty_new_percentcomplete(100));
        out += serialized(icalproperty_new_lastmodified(at));
        out += serialized(icalproperty_new_sequence(sequence));
        if (description)
            out += serialized(icalproperty_new_description(description->toUtf8().constData()));
        return out;
    }
};

} // namespace

const CalendarCodec* icalCalendarCodec()
{
    static const IcalCalendarCodec codec;
    return &codec;
}

} // namespace velled
