/*
 * Converts dates and UUIDs between Qt values and the JSON values that records are saved as.
 * encodeDate and decodeDate branch on the form: Iso8601 goes through the two text functions, the
 * other form through a count of seconds from one fixed reference date. Both decoding paths end in
 * storable, so the caller gets a valid UTC date or nothing. A value of the wrong JSON type is
 * refused, not converted.
 */
#include "core/JsonDates.h"

#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace velled {

namespace {

const QDateTime& referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

// Checked before toInt, which alone would accept a sign, as in "+9".
bool isDigits(QStringView s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

// The ISO 8601 form holds four-digit years, so a moment is kept only when its UTC year
// is one the files can hold: anything else would be written in a form no reader takes.
std::optional<QDateTime> storable(const QDateTime& date)
{
    if (!date.isValid())
        return std::nullopt;
    // The year is judged after the zone is applied: "0001-01-01T00:30:00+01:00" falls before year
    // 1 in UTC and is refused.
    const int year = date.toUTC().date().year();
    if (year < 1 || year > 9999)
        return std::nullopt;
    return date;
}

} // namespace

QString toIso8601(const QDateTime& date)
{
    // The Z is literal text, true only because of toUTC. Milliseconds are dropped: 09:05:00.750 is
    // written as 09:05:00Z.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// The size test comes first because it guards the fixed indexes: 19 characters of date and time,
// plus at least one of zone.
std::optional<QDateTime> fromIso8601(const QString& text)
{
    // yyyy-MM-ddTHH:mm:ss[.fff]( Z | ±hh:mm | ±hhmm )
    if (text.size() < 20 || text[4] != u'-' || text[7] != u'-' || (text[10] != u'T' && text[10] != u't')
        || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const QStringView s(text);
    if (!isDigits(s.mid(0, 4)) || !isDigits(s.mid(5, 2)) || !isDigits(s.mid(8, 2)) || !isDigits(s.mid(11, 2))
        || !isDigits(s.mid(14, 2)) || !isDigits(s.mid(17, 2)))
        return std::nullopt;
    const QDate date(s.mid(0, 4).toInt(), s.mid(5, 2).toInt(), s.mid(8, 2).toInt());
    const QTime time(s.mid(11, 2).toInt(), s.mid(14, 2).toInt(), s.mid(17, 2).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qsizetype i = 19;
    int msecs = 0;
    if (i < s.size() && s[i] == u'.') {
        const qsizetype start = ++i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
            ++i;
        if (i == start)
            return std::nullopt;
        // Digits past the third are cut, not rounded, and short fractions are padded: ".5" gives
        // 500, ".1239" gives 123.
        QString frac = s.mid(start, i - start).left(3).toString();
        while (frac.size() < 3)
            frac.append(u'0');
        msecs = frac.toInt();
    }
    int offsetSecs = 0;
    const QStringView zone = s.mid(i);
    if (zone == u"Z" || zone == u"z") {
        offsetSecs = 0;
    } else if (zone.size() == 6 && (zone[0] == u'+' || zone[0] == u'-') && zone[3] == u':'
               && isDigits(zone.mid(1, 2)) && isDigits(zone.mid(4, 2))) {
        offsetSecs = zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60;
        if (zone[0] == u'-')
            offsetSecs = -offsetSecs;
    } else if (zone.size() == 5 && (zone[0] == u'+' || zone[0] == u'-') && isDigits(zone.mid(1, 4))) {
        offsetSecs = zone.mid(1, 2).toInt() * 3600 + zone.mid(3, 2).toInt() * 60;
        if (zone[0] == u'-')
            offsetSecs = -offsetSecs;
    } else {
        return std::nullopt;
    }
    QDateTime utc(date, time, Qt::UTC);
    // Local time minus its offset is UTC: 12:00 at +05:30 (19800 seconds) becomes 06:30.
    return storable(utc.addMSecs(msecs).addSecs(-offsetSecs));
}

QJsonValue encodeDate(const QDateTime& date, DateForm form)
{
    if (form == DateForm::Iso8601)
        return toIso8601(date);
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

std::optional<QDateTime> decodeDate(const QJsonValue& value, DateForm form)
{
    if (form == DateForm::Iso8601) {
        if (!value.isString())
            return std::nullopt;
        return fromIso8601(value.toString());
    }
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    // Far beyond the years a file can hold, and the milliseconds could overflow.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e12)
        return std::nullopt;
    // Rounds instead of truncating, since a double may hold a decimal fraction slightly too low
    // and lose a millisecond.
    return storable(referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0))));
}

QString uuidString(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuid(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // QUuid::fromString also takes the form in braces; the length test leaves only the plain one.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !isxdigit(c.toLatin1()) || c.unicode() > 0x7f)
            return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // A null result can mean a failed parse or the all-zero UUID itself, so the text decides
    // which.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

} // namespace velled
