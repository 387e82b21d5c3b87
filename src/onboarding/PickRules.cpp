/*
 * Reads edit times, words ages and counters, picks the rows to mark and matches names against the
 * search. The current time is passed in instead of read from a clock, so one caller can use the
 * same moment for several answers. A missing or unreadable date travels on as an empty optional,
 * not as an error.
 */
#include "onboarding/PickRules.h"

#include <QLocale>

namespace velled::pick_rules {

std::optional<QDateTime> parseTimestamp(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(*text, Qt::ISODate);
    // A time without a zone designator is not an internet date and time.
    if (!parsed.isValid() || parsed.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return parsed;
}

std::optional<QString> relativeTimeText(const std::optional<QDateTime>& date, const QDateTime& now)
{
    if (!date)
        return std::nullopt;
    const qint64 a = date->secsTo(now);
    if (a < 0)
        return std::nullopt;
    if (a < 60)
        return QStringLiteral("just now");
    if (a < 3600)
        return QStringLiteral("%1m ago").arg(a / 60);
    if (a < 86400)
        return QStringLiteral("%1h ago").arg(a / 3600);
    const qint64 d = a / 86400;
    if (d < 14)
        return QStringLiteral("%1d ago").arg(d);
    // Tested before the weeks, so weeks cover 14 to 55 days: 55 days give "7w ago", 56 give 56 /
    // 30 = "1mo ago".
    if (d > 55)
        return QStringLiteral("%1mo ago").arg(d / 30);
    return QStringLiteral("%1w ago").arg(d / 7);
}

QSet<qsizetype> recentIndices(const QList<std::optional<QString>>& lastEdited, const QDateTime& now)
{
    QSet<qsizetype> out;
    for (qsizetype i = 0; i < lastEdited.size(); ++i) {
        const std::optional<QDateTime> date = parseTimestamp(lastEdited.at(i));
        // 604800 is seven days in seconds, and exactly seven days still counts. A future date
        // gives a negative number and passes as well.
        if (date && date->secsTo(now) <= 604800)
            out.insert(i);
    }
    if (out.isEmpty() && !lastEdited.isEmpty())
        out.insert(0);
    return out;
}

bool matchesSearch(const QString& name, const QString& search)
{
    if (search.isEmpty())
        return true;
    const QLocale locale;
    // Both sides are lowered by the same locale's rules, or they might not match.
    return locale.toLower(name).contains(locale.toLower(search));
}

QString listsSummary(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("all lists");
    if (count == 1)
        return QStringLiteral("1 list");
    return QStringLiteral("%1 lists").arg(count);
}

QString selectedSummary(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("1 selected");
    return QStringLiteral("%1 selected").arg(count);
}

} // namespace velled::pick_rules
