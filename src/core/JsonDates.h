#pragma once

#include <QDateTime>
#include <QJsonValue>

#include <optional>

namespace velled {

// The two date forms of the program's files.
enum class DateForm {
    // state.json: a JSON number, seconds since 2001-01-01 00:00:00 UTC, fraction included.
    ReferenceSeconds,
    // Day files and pending.json: ISO 8601 text in UTC, whole seconds ("2026-03-14T09:05:00Z").
    Iso8601,
};

QJsonValue encodeDate(const QDateTime& date, DateForm form);
// Nothing when the value is not a date of that form or falls outside the years 1 to 9999
// in UTC (the ISO 8601 form cannot hold it). Decoded dates are UTC (converting
// thousands of them to local time costs more than the whole parse).
std::optional<QDateTime> decodeDate(const QJsonValue& value, DateForm form);

QString toIso8601(const QDateTime& date);
std::optional<QDateTime> fromIso8601(const QString& text);

// UUIDs are written in the standard 8-4-4-4-12 form, upper case; read in either case.
QString uuidString(const QUuid& uuid);
std::optional<QUuid> parseUuid(const QJsonValue& value);

} // namespace velled
