#include "picker/PickerOrdering.h"

#include "core/SourceReference.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <vector>

namespace velled {

namespace {

QCollator caseInsensitiveCollator(const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

QList<TaskCandidate> CandidateGroup::visibleItems() const
{
    return items.mid(0, PickerOrdering::kGroupRowCap);
}

QString PickerOrdering::fallbackSourceName(const QString& sourceId)
{
    if (sourceId == sourceids::appleReminders)
        return QStringLiteral("Apple Reminders");
    if (sourceId == sourceids::notion)
        return QStringLiteral("Notion");
    if (sourceId == sourceids::trello)
        return QStringLiteral("Trello");
    if (sourceId == sourceids::obsidian)
        return QStringLiteral("Obsidian");
    return QStringLiteral("Sources");
}

QString PickerOrdering::originOf(const TaskCandidate& candidate)
{
    return candidate.originName ? *candidate.originName : fallbackSourceName(candidate.sourceId);
}

QString PickerOrdering::statusOf(const TaskCandidate& candidate)
{
    return candidate.section ? *candidate.section : fallbackSourceName(candidate.sourceId);
}

QList<TaskCandidate> PickerOrdering::flatList(const QList<TaskCandidate>& loaded, const QLocale& locale)
{
    const QCollator collator = caseInsensitiveCollator(locale);
    std::vector<qsizetype> order(loaded.size());
    for (qsizetype i = 0; i < loaded.size(); ++i)
        order[size_t(i)] = i;

    // The load index as last key makes the order total, so the first rows of a partial
    // sort are exactly those of a stable full sort.
    const auto before = [&](qsizetype a, qsizetype b) {
        const TaskCandidate& ca = loaded[a];
        const TaskCandidate& cb = loaded[b];
        if (ca.sectionRank != cb.sectionRank)
            return ca.sectionRank < cb.sectionRank;
        const int byTitle = collator.compare(ca.title, cb.title);
        if (byTitle != 0)
            return byTitle < 0;
        return a < b;
    };
    const auto shown = std::min<size_t>(order.size(), kFlatRowCap);
    std::partial_sort(order.begin(), order.begin() + qsizetype(shown), order.end(), before);

    QList<TaskCandidate> rows;
    rows.reserve(qsizetype(shown));
    for (size_t i = 0; i < shown; ++i)
        rows.append(loaded[order[i]]);
    return rows;
}

GroupedSuggestions PickerOrdering::grouped(const QList<TaskCandidate>& loaded, const QLocale& locale)
{
    GroupedSuggestions result;
    if (loaded.isEmpty())
        return result;

    QList<CandidateGroup> groups;
    QHash<QString, qsizetype> groupOfKey;
    QString firstOrigin;
    bool severalOrigins = false;
    for (const TaskCandidate& candidate : loaded) {
        const QString origin = originOf(candidate);
        if (groups.isEmpty())
            firstOrigin = origin;
        else if (!severalOrigins && origin != firstOrigin)
            severalOrigins = true;

        const QString status = statusOf(candidate);
        QString key = origin + kKeySeparator + status;
        const auto found = groupOfKey.constFind(key);
        if (found != groupOfKey.cend()) {
            CandidateGroup& group = groups[*found];
            group.items.append(candidate);
            group.rank = std::min(group.rank, candidate.sectionRank);
            continue;
        }
        groupOfKey.insert(key, groups.size());
        groups.append(CandidateGroup{std::move(key), origin, status, candidate.sectionRank, {candidate}});
    }

    const QCollator collator = caseInsensitiveCollator(locale);
    std::stable_sort(groups.begin(), groups.end(), [&](const CandidateGroup& a, const CandidateGroup& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return collator.compare(a.headerOrigin, b.headerOrigin) < 0;
    });
    result.groups = std::move(groups);
    result.showsOriginBadges = severalOrigins;
    return result;
}

QList<VelledItem> PickerOrdering::filteredPending(const QList<VelledItem>& pending, const QString& typed)
{
    const QString q = typed.trimmed().toLower();
    if (q.isEmpty())
        return pending;
    QList<VelledItem> matching;
    for (const VelledItem& item : pending) {
        if (item.title.toLower().contains(q) || (item.note && item.note->toLower().contains(q)))
            matching.append(item);
    }
    return matching;
}

} // namespace velled
