// The iCalendar codec of the reminders store (files/CalendarCodec.h). Files are read by
// a content-line reader of our own, the same one the completion's splice walks, so the two
// agree on every line and on where every component begins and ends; libical writes new
// lines and works out times in a file's own VTIMEZONE. Part of the service module: uses
// only Qt, libical and that header.

#include "services/CalendarCodecIcal.h"

#include "files/CalendarCodec.h"

#include <QDate>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QTime>
#include <QTimeZone>

#include <libical/ical.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace velled {

namespace {

// A libical component freed with its scope.
struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using IcalComponent = std::unique_ptr<icalcomponent, ComponentDeleter>;

// ---- content lines ----

enum class Name : quint8 {
    blank,
    malformed,
    other,
    begin,
    end,
    uid,
    summary,
    description,
    due,
    created,
    completed,
    status,
    rrule,
    rdate,
    sequence,
    recurrenceId,
    percentComplete,
    lastModified,
    tzid,
};

// One content line: its bytes in the file and its text with the folding undone.
struct Line {
    qsizetype begin = 0;
    // Past the line end of its last folded part.
    qsizetype end = 0;
    QByteArray text;
    Name name = Name::blank;
    // Where the name ends, where the parameters begin (past any white space after the
    // name), and the value.
    qsizetype nameEnd = 0;
    qsizetype paramsStart = 0;
    qsizetype valueStart = 0;
    // The component the line belongs to; for BEGIN and END the one they open or close.
    int owner = -1;

    QByteArrayView value() const { return QByteArrayView(text).sliced(valueStart); }
    // ";NAME=value;…" as written.
    QByteArrayView params() const { return QByteArrayView(text).sliced(paramsStart, valueStart - 1 - paramsStart); }
};

struct Component {
    QByteArray name; // upper case
    int parent = -1;
    int beginLine = 0;
    int endLine = -1;
};

struct Calendar {
    QList<Line> lines;
    // The first is the VCALENDAR.
    QList<Component> components;
    // A line that names BEGIN or END but does not read as one: another reader may open or
    // close a component there.
    bool unclearStructure = false;
};

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// What libical drops from the end of a property's name (C's white space; a line break
// never stands inside a line): "STATUS\v:…" is STATUS to it.
bool isNameSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool sameName(QByteArrayView a, const char* b)
{
    return qstrnicmp(a.data(), a.size(), b, qsizetype(qstrlen(b))) == 0;
}

Name nameOf(QByteArrayView name)
{
    static constexpr std::pair<const char*, Name> names[] = {
        {"BEGIN", Name::begin},
        {"END", Name::end},
        {"UID", Name::uid},
        {"SUMMARY", Name::summary},
        {"DESCRIPTION", Name::description},
        {"DUE", Name::due},
        {"CREATED", Name::created},
        {"COMPLETED", Name::completed},
        {"STATUS", Name::status},
        {"RRULE", Name::rrule},
        {"RDATE", Name::rdate},
        {"SEQUENCE", Name::sequence},
        {"RECURRENCE-ID", Name::recurrenceId},
        {"PERCENT-COMPLETE", Name::percentComplete},
        {"LAST-MODIFIED", Name::lastModified},
        {"TZID", Name::tzid},
    };
    for (const auto& [text, value] : names) {
        if (sameName(name, text))
            return value;
    }
    return Name::other;
}

// Whether a line that does not read starts with the word BEGIN or END.
bool namesBeginOrEnd(QByteArrayView text)
{
    text = trimmedBlanks(text);
    qsizetype letters = 0;
    while (letters < text.size() && ((text[letters] >= 'A' && text[letters] <= 'Z')
                                     || (text[letters] >= 'a' && text[letters] <= 'z')))
        ++letters;
    return sameName(text.first(letters), "BEGIN") || sameName(text.first(letters), "END");
}

bool isToken(QByteArrayView text) { return !text.isEmpty() && std::all_of(text.begin(), text.end(), isNameChar); }

// Name, parameters (quoted values may hold ':' and ';') and value of a line.
void classify(Line& line, bool& unclear)
{
    const QByteArray& text = line.text;
    if (std::all_of(text.begin(), text.end(), isBlank)) {
        line.name = Name::blank;
        return;
    }
    qsizetype i = 0;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    line.nameEnd = i;
    qsizetype params = i;
    while (params < text.size() && isNameSpace(text[params]))
        ++params;
    line.paramsStart = params;
    qsizetype colon = -1;
    if (i > 0 && params < text.size() && (text[params] == ':' || text[params] == ';')) {
        bool quoted = false;
        for (qsizetype j = params; j < text.size(); ++j) {
            if (text[j] == '"')
                quoted = !quoted;
            else if (text[j] == ':' && !quoted) {
                colon = j;
                break;
            }
        }
    }
    if (colon < 0) {
        line.name = Name::malformed;
        unclear = unclear || namesBeginOrEnd(text);
        return;
    }
    line.valueStart = colon + 1;
    line.name = nameOf(QByteArrayView(text).first(i));
    if ((line.name == Name::begin || line.name == Name::end) && (colon != i || !isToken(trimmedBlanks(line.value())))) {
        line.name = Name::malformed;
        unclear = true;
    }
}

// The file's content lines and components; nothing when it is not one well-formed
// VCALENDAR (blank lines aside).
std::optional<Calendar> readCalendar(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    Calendar calendar;
    const qsizetype size = bytes.size();
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    calendar.lines.reserve(size / 32 + 4);
    while (pos < size) {
        const qsizetype newline = bytes.indexOf('\n', pos);
        const qsizetype next = newline < 0 ? size : newline + 1;
        qsizetype stop = newline < 0 ? size : newline;
        if (stop > pos && bytes[stop - 1] == '\r')
            --stop;
        if (isBlank(bytes[pos]) && !calendar.lines.isEmpty()) {
            Line& last = calendar.lines.last();
            if (stop > pos + 1)
                last.text.append(bytes.constData() + pos + 1, stop - pos - 1);
            last.end = next;
        } else {
            Line line;
            line.begin = pos;
            line.end = next;
            line.text = QByteArray::fromRawData(bytes.constData() + pos, stop - pos);
            calendar.lines.append(std::move(line));
        }
        pos = next;
    }

    QList<int> open;
    for (int i = 0; i < calendar.lines.size(); ++i) {
        Line& line = calendar.lines[i];
        classify(line, calendar.unclearStructure);
        if (line.name == Name::begin) {
            const QByteArray name = trimmedBlanks(line.value()).toByteArray().toUpper();
            if (open.isEmpty() && (!calendar.components.isEmpty() || name != "VCALENDAR"))
                return std::nullopt;
            calendar.components.append({name, open.isEmpty() ? -1 : open.last(), i, -1});
            open.append(int(calendar.components.size() - 1));
            line.owner = open.last();
        } else if (line.name == Name::end) {
            if (open.isEmpty() || calendar.components[open.last()].name != trimmedBlanks(line.value()).toByteArray().toUpper())
                return std::nullopt;
            calendar.components[open.last()].endLine = i;
            line.owner = open.takeLast();
        } else if (!open.isEmpty()) {
            line.owner = open.last();
        } else if (line.name != Name::blank) {
            return std::nullopt;
        }
    }
    if (!open.isEmpty() || calendar.components.isEmpty())
        return std::nullopt;
    return calendar;
}

// ---- values ----

// A TEXT value's bytes: \n and \N a line break, \t \r \b \f those characters, \\ \; \, \"
// \: the character itself; any other backslash stays as written.
QByteArray decodeText(QByteArrayView raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\' || i + 1 == raw.size()) {
            out.append(c);
            continue;
        }
        const char next = raw[++i];
        switch (next) {
        case 'n': case 'N': out.append('\n'); break;
        case 't': case 'T': out.append('\t'); break;
        case 'r': case 'R': out.append('\r'); break;
        case 'b': case 'B': out.append('\b'); break;
        case 'f': case 'F': out.append('\f'); break;
        case '\\': case ';': case ',': case '"': case ':': out.append(next); break;
        default:
            out.append('\\');
            out.append(next);
        }
    }
    return out;
}

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

// A value's bytes as text: UTF-8, a leading U+FEFF kept (QString::fromUtf8 drops it);
// bytes that are not UTF-8 are Latin-1, as older programs write.
QString textOf(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

// Encoded text as a TEXT value that decodes back to it (a NUL, which no file holds, left out).
QByteArray encodeText(const QByteArray& encoded)
{
    QByteArray out;
    out.reserve(encoded.size() + 16);
    for (const char c : encoded) {
        switch (c) {
        case '\\': out.append("\\\\"); break;
        case ';': out.append("\\;"); break;
        case ',': out.append("\\,"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\0': break;
        default: out.append(c);
        }
    }
    return out;
}

// A content line folded at 75 bytes, never right after a CR (which a reader would take for
// part of the line end) nor, where the text is UTF-8, inside a character.
QByteArray folded(const QByteArray& line, const QByteArray& eol)
{
    QByteArray out;
    out.reserve(line.size() + line.size() / 70 * (eol.size() + 1) + eol.size());
    const auto afterCr = [&](qsizetype at) { return line[at - 1] == '\r'; };
    const auto inCharacter = [&](qsizetype at) { return (uchar(line[at]) & 0xC0) == 0x80; };
    qsizetype pos = 0;
    while (true) {
        const qsizetype room = pos == 0 ? 75 : 74;
        qsizetype cut = line.size();
        if (line.size() - pos > room) {
            cut = pos + room;
            // A character is at most four bytes; a longer run of continuation bytes is no
            // UTF-8 and is cut anywhere.
            for (qsizetype back = 0; back < 4 && cut - back > pos + 1; ++back) {
                if (!inCharacter(cut - back) && !afterCr(cut - back)) {
                    cut -= back;
                    break;
                }
            }
            while (cut < line.size() && afterCr(cut))
                ++cut;
        }
        if (pos > 0)
            out.append(' ');
        out.append(line.constData() + pos, cut - pos);
        out.append(eol);
        if (cut >= line.size())
            return out;
        pos = cut;
    }
}

// A parameter's value (its first, unquoted), if the line has it.
std::optional<QByteArray> paramOf(const Line& line, const char* wanted)
{
    const QByteArrayView params = line.params();
    qsizetype pos = 0;
    while (pos < params.size()) {
        // params[pos] is ';'
        const qsizetype start = pos + 1;
        bool quoted = false;
        qsizetype stop = start;
        while (stop < params.size() && (quoted || params[stop] != ';')) {
            if (params[stop] == '"')
                quoted = !quoted;
            ++stop;
        }
        const QByteArrayView param = params.sliced(start, stop - start);
        const qsizetype equals = param.indexOf('=');
        if (equals > 0 && sameName(param.first(equals), wanted)) {
            QByteArrayView value = param.sliced(equals + 1);
            const qsizetype comma = value.startsWith('"') ? value.indexOf('"', 1) + 1 : value.indexOf(',');
            if (comma > 0)
                value = value.first(comma);
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.sliced(1, value.size() - 2);
            return value.toByteArray();
        }
        pos = stop;
    }
    return std::nullopt;
}

struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool isDate = false;
    bool utc = false;
};

int digits(QByteArrayView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A DATE ("20261216") or DATE-TIME ("20261216T090000", "…Z") value.
std::optional<DateTime> parseDateTime(QByteArrayView text)
{
    text = trimmedBlanks(text);
    DateTime t;
    if (text.size() == 8) {
        t.isDate = true;
    } else if ((text.size() == 15 || (text.size() == 16 && (text[15] == 'Z' || text[15] == 'z')))
               && (text[8] == 'T' || text[8] == 't')) {
        t.utc = text.size() == 16;
        t.hour = digits(text, 9, 2);
        t.minute = digits(text, 11, 2);
        t.second = digits(text, 13, 2);
    } else {
        return std::nullopt;
    }
    t.year = digits(text, 0, 4);
    t.month = digits(text, 4, 2);
    t.day = digits(text, 6, 2);
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > QDate(t.year, t.month, 1).daysInMonth())
        return std::nullopt;
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60)
        return std::nullopt;
    return t;
}

// A SEQUENCE value as libical reads it (as atoi does: white space, a sign, then digits up
// to the first other character), from 0 (also for a negative one) up to the largest
// 32-bit number, which stands for any larger one.
qint64 sequenceNumber(QByteArrayView raw)
{
    constexpr qint64 largest = std::numeric_limits<int>::max();
    qsizetype i = 0;
    while (i < raw.size() && (isNameSpace(raw[i]) || raw[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < raw.size() && (raw[i] == '+' || raw[i] == '-'))
        negative = raw[i++] == '-';
    qint64 value = 0;
    for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i)
        value = std::min(value * 10 + (raw[i] - '0'), largest);
    return negative ? 0 : value;
}

// ---- time zones ----

// QTimeZone reads the zone database on construction: once per name. Names come from
// files, so the table is emptied before it grows large.
QTimeZone namedZone(const QByteArray& tzid)
{
    static QMutex mutex;
    static QHash<QByteArray, QTimeZone> zones;
    QMutexLocker lock(&mutex);
    auto found = zones.constFind(tzid);
    if (found == zones.constEnd()) {
        if (zones.size() >= 256)
            zones.clear();
        found = zones.insert(tzid, QTimeZone::isTimeZoneIdAvailable(tzid) ? QTimeZone(tzid) : QTimeZone());
    }
    return *found;
}

// libical works out a zone's offsets by listing every change of its rules up to five
// years past the time asked for (at least the present), and steps a rule year by year, or
// hour by hour, until it matches or the year 20000: a rule that repeats hourly, daily for
// centuries or never matches costs seconds and hundreds of megabytes. A zone is used only
// when its rules are the yearly ones calendars write (in given months, on given weekdays
// or days of the month), each matching within any 28 years, and its changes stay few.
constexpr int kLastRuleYear = 2582;
constexpr double kMaxZoneSteps = 4000;

template <size_t N>
QList<short> listOf(const short (&list)[N])
{
    QList<short> out;
    for (size_t i = 0; i < N && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.append(list[i]);
    return out;
}

bool isPlainYearlyRule(const icalrecurrencetype& rule, const icaltimetype& start)
{
    if (rule.freq != ICAL_YEARLY_RECURRENCE || (rule.rscale && *rule.rscale) || !listOf(rule.by_second).isEmpty()
        || !listOf(rule.by_minute).isEmpty() || !listOf(rule.by_hour).isEmpty() || !listOf(rule.by_year_day).isEmpty()
        || !listOf(rule.by_week_no).isEmpty() || !listOf(rule.by_set_pos).isEmpty())
        return false;
    QList<int> months;
    for (const short month : listOf(rule.by_month)) {
        if (icalrecurrencetype_month_is_leap(month))
            return false;
        months.append(icalrecurrencetype_month_month(month));
    }
    const QList<short> monthDays = listOf(rule.by_month_day);
    const QList<short> weekdays = listOf(rule.by_day);
    if (months.isEmpty()) {
        if (!monthDays.isEmpty() || !weekdays.isEmpty())
            return false;
        months.append(start.month);
    }
    for (int year = 2001; year < 2029; ++year) {
        for (const int month : months) {
            if (month < 1 || month > 12)
                return false;
            const int length = QDate(year, month, 1).daysInMonth();
            for (int day = 1; day <= length; ++day) {
                const bool onDay = monthDays.isEmpty() ? !weekdays.isEmpty() || day == start.day
                                                       : monthDays.contains(day) || monthDays.contains(day - length - 1);
                const int weekday = QDate(year, month, day).dayOfWeek() % 7 + 1; // libical: Sunday is 1
                const bool onWeekday = weekdays.isEmpty() || std::any_of(weekdays.begin(), weekdays.end(), [&](short w) {
                    const int position = icalrecurrencetype_day_position(w);
                    return int(icalrecurrencetype_day_day_of_week(w)) == weekday
                        && (position == 0 || position == (day - 1) / 7 + 1 || position == -((length - day) / 7 + 1));
                });
                if (onDay && onWeekday)
                    return true;
            }
        }
    }
    return false;
}

// Steps through the years until the rule runs out, and the changes it lists up to endYear.
double yearlyRuleSteps(const icalrecurrencetype& rule, int startYear, int endYear)
{
    const int untilYear = icaltime_is_null_time(rule.until) ? kLastRuleYear : std::min(rule.until.year, kLastRuleYear);
    const double interval = std::max<double>(1, rule.interval);
    const auto years = [&](int lastYear) { return lastYear < startYear ? 0.0 : (lastYear - startYear + 1) / interval; };
    const QList<short> weekdays = listOf(rule.by_day);
    double perMonth = std::max<double>(1, listOf(rule.by_month_day).size());
    if (listOf(rule.by_month_day).isEmpty() && !weekdays.isEmpty()) {
        perMonth = 0;
        for (const short w : weekdays)
            perMonth += icalrecurrencetype_day_position(w) == 0 ? 5 : 1;
    }
    double changes = years(std::min(untilYear, endYear)) * std::max<double>(1, listOf(rule.by_month).size()) * perMonth;
    if (rule.count > 0)
        changes = std::min<double>(changes, rule.count);
    return years(untilYear) + changes + 1;
}

bool zoneIsCheap(icalcomponent* vtimezone, int year)
{
    const int endYear = std::min(std::max(year, QDate::currentDate().year()) + 5, kLastRuleYear);
    double steps = 0;
    for (icalcomponent* part = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); part;
         part = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(part);
        if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT)
            continue;
        icalproperty* startProp = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
        const icaltimetype start = startProp ? icalproperty_get_dtstart(startProp) : icaltime_null_time();
        steps += 1 + icalcomponent_count_properties(part, ICAL_RDATE_PROPERTY);
        for (icalproperty* prop = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY); prop;
             prop = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(prop);
            if (!isPlainYearlyRule(rule, start))
                return false;
            steps += yearlyRuleSteps(rule, startProp ? start.year : endYear, endYear);
        }
        if (steps > kMaxZoneSteps)
            return false;
    }
    return true;
}

// A VTIMEZONE of a file, as libical reads it.
struct OwnZone {
    IcalComponent calendar;
    icaltimezone* zone = nullptr;
};

// A local time in a file's own VTIMEZONE (its BEGIN to END lines), in UTC. libical lists a
// zone's changes once per zone object, which for rules from 1601 takes milliseconds, so
// zones are kept, by their text: files from one program share theirs. The kept zones are
// used under the lock only.
std::expected<QDateTime, QString> inOwnZone(const QByteArray& vtimezone, const QByteArray& tzid, const DateTime& t)
{
    static QMutex mutex;
    static QHash<QByteArray, std::shared_ptr<OwnZone>> zones;
    QMutexLocker lock(&mutex);
    const QByteArray key = tzid + '\n' + vtimezone;
    std::shared_ptr<OwnZone> own = zones.value(key);
    if (!own) {
        QByteArray text = "BEGIN:VCALENDAR\r\n" + vtimezone;
        if (!text.endsWith('\n'))
            text.append("\r\n");
        text.append("END:VCALENDAR\r\n");
        own = std::make_shared<OwnZone>();
        own->calendar.reset(icalparser_parse_string(text.constData()));
        own->zone = own->calendar ? icalcomponent_get_timezone(own->calendar.get(), tzid.constData()) : nullptr;
        if (zones.size() >= 32)
            zones.clear();
        zones.insert(key, own);
    }
    if (!own->zone)
        return std::unexpected(QStringLiteral("(unknown time zone)"));
    if (!zoneIsCheap(icaltimezone_get_component(own->zone), t.year))
        return std::unexpected(QStringLiteral("(time zone too costly to work out)"));
    // libical lists changes up to 2582 and, asked for a later year, lists them again on
    // every call: such a year takes the offset of the same day 400 years before (the
    // calendar repeats every 400 years).
    int year = t.year;
    while (year > kLastRuleYear - 5)
        year -= 400;
    icaltimetype local = icaltime_null_time();
    local.year = year;
    local.month = t.month;
    local.day = t.day;
    local.hour = t.hour;
    local.minute = t.minute;
    local.second = std::min(t.second, 59);
    const QTime time(t.hour, t.minute, local.second);
    const qint64 offset = QDateTime(QDate(year, t.month, t.day), time, QTimeZone::utc()).toSecsSinceEpoch()
        - qint64(icaltime_as_timet_with_zone(local, own->zone));
    return QDateTime(QDate(t.year, t.month, t.day), time, QTimeZone::utc()).addSecs(-offset);
}

// ---- the VTODO ----

// A top-level VTODO's first line of each property the program uses.
struct TodoLines {
    int component = -1;
    int uid = -1;
    int summary = -1;
    int description = -1;
    int due = -1;
    int created = -1;
    int completed = -1;
    int status = -1;
    int sequence = -1;
    int lastModified = -1;
    int recurrenceId = -1;
    bool recurring = false;
};

QList<TodoLines> todosOf(const Calendar& calendar)
{
    QList<TodoLines> todos;
    std::vector<int> todoOf(size_t(calendar.components.size()), -1);
    for (int c = 0; c < calendar.components.size(); ++c) {
        if (calendar.components[c].parent == 0 && calendar.components[c].name == "VTODO") {
            todoOf[size_t(c)] = int(todos.size());
            todos.append(TodoLines{c});
        }
    }
    for (int i = 0; i < calendar.lines.size(); ++i) {
        const Line& line = calendar.lines[i];
        if (line.owner < 0 || todoOf[size_t(line.owner)] < 0)
            continue;
        TodoLines& todo = todos[todoOf[size_t(line.owner)]];
        const auto first = [i](int& slot) {
            if (slot < 0)
                slot = i;
        };
        switch (line.name) {
        case Name::uid: first(todo.uid); break;
        case Name::summary: first(todo.summary); break;
        case Name::description: first(todo.description); break;
        case Name::due: first(todo.due); break;
        case Name::created: first(todo.created); break;
        case Name::completed: first(todo.completed); break;
        case Name::status: first(todo.status); break;
        case Name::sequence: first(todo.sequence); break;
        case Name::lastModified: first(todo.lastModified); break;
        case Name::recurrenceId:
            if (!trimmedBlanks(line.value()).isEmpty())
                first(todo.recurrenceId);
            break;
        case Name::rrule:
        case Name::rdate:
            todo.recurring = todo.recurring || !trimmedBlanks(line.value()).isEmpty();
            break;
        default: break;
        }
    }
    return todos;
}

QString uidOf(const Calendar& calendar, const TodoLines& todo)
{
    if (todo.uid < 0)
        return {};
    return textOf(decodeText(calendar.lines[todo.uid].value())).trimmed();
}

struct ReadTodo {
    CalendarTodo todo;
    TodoLines lines;
};

std::unexpected<CalendarParseError> notCalendar(const QString& reason)
{
    return std::unexpected(CalendarParseError{false, reason});
}

std::unexpected<CalendarParseError> badTodo(const QString& reason)
{
    return std::unexpected(CalendarParseError{true, reason});
}

class Reader {
public:
    Reader(const QByteArray& bytes, const Calendar& calendar)
        : m_bytes(bytes)
        , m_calendar(calendar)
    {
    }

    std::expected<ReadTodo, CalendarParseError> read() const
    {
        const QList<TodoLines> todos = todosOf(m_calendar);
        if (todos.isEmpty())
            return notCalendar(QStringLiteral("no VTODO"));
        // Beside a recurring VTODO, the occurrences other programs changed: the same UID,
        // each with a RECURRENCE-ID.
        const TodoLines* series = &todos.first();
        if (todos.size() > 1) {
            const auto isSeries = [](const TodoLines& t) { return t.recurrenceId < 0; };
            if (std::count_if(todos.begin(), todos.end(), isSeries) != 1)
                return notCalendar(QStringLiteral("more than one VTODO"));
            series = &*std::find_if(todos.begin(), todos.end(), isSeries);
            const QString uid = uidOf(m_calendar, *series);
            const bool oneSeries = !uid.isEmpty() && std::all_of(todos.begin(), todos.end(), [&](const TodoLines& t) {
                return uidOf(m_calendar, t) == uid;
            });
            if (!oneSeries)
                return notCalendar(QStringLiteral("more than one VTODO"));
        }

        ReadTodo out;
        out.lines = *series;
        CalendarTodo& todo = out.todo;
        todo.uid = uidOf(m_calendar, *series);
        if (todo.uid.isEmpty())
            return badTodo(QStringLiteral("no UID"));
        if (series->summary >= 0)
            todo.summary = textOf(decodeText(line(series->summary).value()));
        if (series->description >= 0)
            todo.description = textOf(decodeText(line(series->description).value()));
        if (series->due >= 0) {
            if (const auto due = moment(series->due, QStringLiteral("DUE"), todo.leftOut)) {
                todo.due = due->first;
                todo.dueIsDate = due->second;
            }
        }
        if (series->created >= 0) {
            if (const auto created = moment(series->created, QStringLiteral("CREATED"), todo.leftOut))
                todo.created = created->first;
        }
        todo.completed = series->completed >= 0 && !trimmedBlanks(line(series->completed).value()).isEmpty();
        if (series->status >= 0) {
            const QByteArrayView status = trimmedBlanks(line(series->status).value());
            todo.completed = todo.completed || sameName(status, "COMPLETED") || sameName(status, "CANCELLED");
        }
        todo.recurring = series->recurring || todos.size() > 1;
        if (series->sequence >= 0)
            todo.sequence = int(std::min<qint64>(sequenceNumber(line(series->sequence).value()),
                                                 std::numeric_limits<int>::max() - 1));
        return out;
    }

private:
    const Line& line(int index) const { return m_calendar.lines[index]; }

    // The moment a DUE or CREATED names, in UTC, and whether it is a date; nothing, with
    // what was left out noted, when it does not read. Floating times and dates are local;
    // a named zone is the system's, else the file's own VTIMEZONE.
    std::optional<std::pair<QDateTime, bool>> moment(int index, const QString& what, QStringList& leftOut) const
    {
        const Line& prop = line(index);
        if (trimmedBlanks(prop.value()).isEmpty())
            return std::nullopt;
        const auto t = parseDateTime(prop.value());
        if (!t) {
            leftOut.append(what + QStringLiteral(" (unreadable)"));
            return std::nullopt;
        }
        const QDate date(t->year, t->month, t->day);
        // Kept in UTC: comparing local times converts them again on every comparison.
        if (t->isDate)
            return std::pair(QDateTime(date, QTime(0, 0), Qt::LocalTime).toUTC(), true);
        const QTime time(t->hour, t->minute, std::min(t->second, 59));
        if (t->utc)
            return std::pair(QDateTime(date, time, QTimeZone::utc()), false);
        const std::optional<QByteArray> tzid = paramOf(prop, "TZID");
        if (!tzid || tzid->isEmpty())
            return std::pair(QDateTime(date, time, Qt::LocalTime).toUTC(), false);
        if (const QTimeZone zone = namedZone(*tzid); zone.isValid())
            return std::pair(QDateTime(date, time, zone).toUTC(), false);
        const auto inOwnZone = inFileZone(*tzid, *t);
        if (!inOwnZone) {
            leftOut.append(what + u' ' + inOwnZone.error());
            return std::nullopt;
        }
        return std::pair(*inOwnZone, false);
    }

    std::expected<QDateTime, QString> inFileZone(const QByteArray& tzid, const DateTime& t) const
    {
        for (const Line& prop : m_calendar.lines) {
            if (prop.name != Name::tzid || prop.owner <= 0)
                continue;
            const Component& owner = m_calendar.components[prop.owner];
            if (owner.parent == 0 && owner.name == "VTIMEZONE" && trimmedBlanks(prop.value()) == tzid) {
                const qsizetype from = line(owner.beginLine).begin;
                return inOwnZone(m_bytes.mid(from, line(owner.endLine).end - from), tzid, t);
            }
        }
        return std::unexpected(QStringLiteral("(unknown time zone)"));
    }

    const QByteArray& m_bytes;
    const Calendar& m_calendar;
};

std::expected<ReadTodo, CalendarParseError> readTodo(const QByteArray& bytes, const std::optional<Calendar>& calendar)
{
    if (!calendar)
        return notCalendar(QStringLiteral("not iCalendar"));
    return Reader(bytes, *calendar).read();
}

// ---- writing ----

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

// Whether a DATE-TIME value names `now` in UTC, to the second.
bool namesMoment(QByteArrayView value, const QDateTime& now)
{
    const auto t = parseDateTime(value);
    if (!t || !t->utc)
        return false;
    const QDateTime at = now.toUTC();
    return t->year == at.date().year() && t->month == at.date().month() && t->day == at.date().day()
        && t->hour == at.time().hour() && t->minute == at.time().minute() && t->second == at.time().second();
}

// The SEQUENCE line that follows one whose value is `raw` (none: no line), folded and
// ending in "\n": one higher; at or past the largest 32-bit number, which readers cannot
// go beyond, the value as written, so it is never lowered.
QByteArray nextSequenceLine(std::optional<QByteArrayView> raw)
{
    const qint64 number = raw ? sequenceNumber(*raw) : 0;
    if (number >= std::numeric_limits<int>::max())
        return folded("SEQUENCE:" + raw->toByteArray(), "\n");
    return serialized(icalproperty_new_sequence(int(number + 1)));
}

// The lines that mark a VTODO completed at `now`: STATUS, COMPLETED, PERCENT-COMPLETE,
// LAST-MODIFIED, then the SEQUENCE line; folded, each ending in "\n".
QByteArray completionLines(const QDateTime& now, const QByteArray& sequenceLine)
{
    const icaltimetype at = utcTime(now);
    QByteArray out;
    out += serialized(icalproperty_new_status(ICAL_STATUS_COMPLETED));
    out += serialized(icalproperty_new_completed(at));
    out += serialized(icalproperty_new_percentcomplete(100));
    out += serialized(icalproperty_new_lastmodified(at));
    out += sequenceLine;
    return out;
}

bool isCompletionLine(Name name)
{
    return name == Name::status || name == Name::completed || name == Name::percentComplete
        || name == Name::lastModified || name == Name::sequence;
}

// A raw value that ends in a lone backslash, made to end in an escaped one: the same text,
// and safe to write more after.
QByteArray closedEscape(QByteArrayView raw)
{
    qsizetype backslashes = 0;
    while (backslashes < raw.size() && raw[raw.size() - 1 - backslashes] == '\\')
        ++backslashes;
    QByteArray out = raw.toByteArray();
    if (backslashes % 2 == 1)
        out.append('\\');
    return out;
}

// A DESCRIPTION line with the note after its value and a blank line. The value stays byte
// for byte and the note joins it in the line's own encoding: a line read as Latin-1 takes
// the note in Latin-1 where Latin-1 holds it, else the whole line becomes UTF-8, with the
// same text.
QByteArray withNote(const Line& description, const QString& note)
{
    QByteArray value = closedEscape(description.value());
    QByteArray encoded = note.toUtf8();
    if (!isUtf8(value)) {
        if (std::all_of(note.begin(), note.end(), [](QChar c) { return c.unicode() <= 0xFF; }))
            encoded = note.toLatin1();
        else
            value = QString::fromLatin1(value).toUtf8();
    }
    const QByteArray separator = description.value().isEmpty() ? QByteArray() : QByteArrayLiteral("\\n\\n");
    return "DESCRIPTION" + description.params().toByteArray() + ':' + value + separator + encodeText(encoded);
}

// The note as it reads back once written: a NUL, which no file holds, left out.
QString writtenNote(const QString& note)
{
    QString text = note;
    text.remove(QChar(0));
    return text;
}

bool hasNote(const std::optional<QString>& note) { return note && !note->isEmpty(); }

// Whether a completed VTODO holds what completing it at `now` with the note writes: that
// moment in its COMPLETED or LAST-MODIFIED, and the note at the end of its notes.
bool holdsCompletion(const Calendar& calendar, const ReadTodo& read, const QDateTime& now,
                     const std::optional<QString>& note)
{
    const TodoLines& own = read.lines;
    const auto stamped = [&](int line) { return line >= 0 && namesMoment(calendar.lines[line].value(), now); };
    if (!stamped(own.completed) && !stamped(own.lastModified))
        return false;
    if (!hasNote(note))
        return true;
    const QString text = writtenNote(*note);
    const QString& notes = read.todo.description;
    return notes == text || notes.endsWith(QStringLiteral("\n\n") + text);
}

enum class Splice {
    // STATUS, COMPLETED, PERCENT-COMPLETE, LAST-MODIFIED and SEQUENCE give way to new ones.
    complete,
    // Only LAST-MODIFIED gives way: the completion stays as it stands.
    addNote,
};

// The file's bytes with the VTODO's own lines of the splice (and, with a note, its
// DESCRIPTION lines) replaced, in the file's line ending, where the first of them stood;
// every other byte stays. Refused where the result would not read back as the same
// reminder, completed, with the note after its notes.
std::expected<QByteArray, QString> spliced(const QByteArray& bytes, const Calendar& calendar, const ReadTodo& read,
                                           const QDateTime& now, const std::optional<QString>& note, Splice what)
{
    if (calendar.unclearStructure)
        return std::unexpected(QStringLiteral("a BEGIN or END line that does not read"));
    const QList<Line>& lines = calendar.lines;
    const TodoLines& own = read.lines;
    const Component& todo = calendar.components[own.component];

    const qsizetype firstEnd = bytes.indexOf('\n', lines[todo.beginLine].begin);
    const QByteArray eol = firstEnd > 0 && bytes[firstEnd - 1] == '\r' ? "\r\n" : "\n";
    QByteArray added;
    if (what == Splice::complete) {
        const auto sequence = own.sequence >= 0 ? std::optional(lines[own.sequence].value()) : std::nullopt;
        added = completionLines(now, nextSequenceLine(sequence));
    } else {
        added = serialized(icalproperty_new_lastmodified(utcTime(now)));
    }
    // The note follows the notes as they stand in the file, byte for byte, in every
    // DESCRIPTION (readers differ in which of several they show); written here, not by
    // libical, which drops a text's control characters.
    const bool noted = hasNote(note);
    const QString noteText = noted ? writtenNote(*note) : QString();
    if (noted) {
        bool described = false;
        for (const Line& line : lines) {
            if (line.owner == own.component && line.name == Name::description) {
                added += folded(withNote(line, noteText), "\n");
                described = true;
            }
        }
        if (!described)
            added += folded("DESCRIPTION:" + encodeText(noteText.toUtf8()), "\n");
    }
    if (eol != "\n")
        added.replace("\n", eol);

    const auto owned = [&](const Line& line) {
        if (line.owner != own.component)
            return false;
        if (noted && line.name == Name::description)
            return true;
        return what == Splice::complete ? isCompletionLine(line.name) : line.name == Name::lastModified;
    };
    QByteArray out;
    out.reserve(bytes.size() + added.size());
    out.append(bytes.constData(), lines.first().begin);
    bool inserted = false;
    for (int i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const bool replaced = owned(line);
        const bool nested = line.name == Name::begin && calendar.components[line.owner].parent == own.component;
        if (!inserted && (replaced || nested || i == todo.endLine)) {
            out.append(added);
            inserted = true;
        }
        if (!replaced)
            out.append(bytes.constData() + line.begin, line.end - line.begin);
    }

    // What was written reads back as the same reminder, completed, with its notes.
    const QString& notesBefore = read.todo.description;
    const QString notes = !noted ? notesBefore
        : notesBefore.isEmpty()  ? noteText
                                 : notesBefore + QStringLiteral("\n\n") + noteText;
    const auto back = readTodo(out, readCalendar(out));
    if (!back || back->todo.uid != read.todo.uid || !back->todo.completed || back->todo.recurring
        || back->todo.summary != read.todo.summary || back->todo.description != notes || back->todo.due != read.todo.due
        || back->todo.created != read.todo.created)
        return std::unexpected(QStringLiteral("the edit did not read back"));
    return out;
}

class IcalCalendarCodec final : public CalendarCodec {
public:
    std::expected<CalendarTodo, CalendarParseError> parseTodo(const QByteArray& bytes) const override
    {
        auto read = readTodo(bytes, readCalendar(bytes));
        if (!read)
            return std::unexpected(read.error());
        return std::move(read->todo);
    }

    QByteArray newTodoCalendar(const QString& uid, const QString& summary, const QDateTime& now,
                               const std::optional<QDateTime>& due, bool dueHasTime) const override
    {
        IcalComponent calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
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

    std::expected<QByteArray, QString> completedTodo(const QByteArray& bytes, const QDateTime& now,
                                                     const std::optional<QString>& note) const override
    {
        const std::optional<Calendar> calendar = readCalendar(bytes);
        const auto read = readTodo(bytes, calendar);
        if (!read)
            return std::unexpected(read.error().reason);
        if (read->todo.recurring)
            return std::unexpected(QStringLiteral("a recurring reminder"));
        return spliced(bytes, *calendar, *read, now, note, Splice::complete);
    }

    std::expected<CalendarCompletion, QString> completion(const QByteArray& bytes, const QDateTime& now,
                                                          const std::optional<QString>& note) const override
    {
        using Kind = CalendarCompletion::Kind;
        const std::optional<Calendar> calendar = readCalendar(bytes);
        const auto read = readTodo(bytes, calendar);
        if (!read)
            return std::unexpected(read.error().reason);
        if (read->todo.recurring)
            return std::unexpected(QStringLiteral("a recurring reminder"));
        if (read->todo.completed) {
            if (holdsCompletion(*calendar, *read, now, note))
                return CalendarCompletion{Kind::alreadyApplied, bytes};
            if (!hasNote(note))
                return CalendarCompletion{Kind::alreadyCompleted, bytes};
        }
        const Kind kind = read->todo.completed ? Kind::noteAdded : Kind::completed;
        auto written = spliced(bytes, *calendar, *read, now, note,
                               kind == Kind::completed ? Splice::complete : Splice::addNote);
        if (!written)
            return std::unexpected(written.error());
        return CalendarCompletion{kind, std::move(*written)};
    }
};

} // namespace

const CalendarCodec* icalCalendarCodec()
{
    static const IcalCalendarCodec codec;
    return &codec;
}

} // namespace velled
