#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace velled::pick_rules {

// A "last_edited_time" as the services send it, with or without fractional seconds;
// nothing when missing or unreadable.
std::optional<QDateTime> parseTimestamp(const std::optional<QString>& text);

// The age shown after "last edited ": "just now", "5m ago", "3h ago", "4d ago", "2w ago",
// "1mo ago"; nothing for a date in the future or no date.
std::optional<QString> relativeTimeText(const std::optional<QDateTime>& date, const QDateTime& now);

// The positions marked "looks right": edited in the last seven days (a future date
// counts), or the first row when none is.
QSet<qsizetype> recentIndices(const QList<std::optional<QString>>& lastEdited, const QDateTime& now);

// Whether a name passes the search: case-insensitive, locale-aware containment.
bool matchesSearch(const QString& name, const QString& search);

// The counter beside "Continue".
QString listsSummary(qsizetype count);    // reminders: "all lists", "1 list", "3 lists"
QString selectedSummary(qsizetype count); // the others: "1 selected", "2 selected"

} // namespace velled::pick_rules
