/*
 * Turns the sources' answers into what the picker lists: one short sorted list, or groups by
 * origin and status, and separately the pending tasks that match the typed text. Sorting and
 * grouping work on positions in the answers instead of on the candidates. flatList() copies out
 * the few winners at the end, while grouped() returns the answers together with positions into
 * them. No result depends on an earlier call.
 */
#include "picker/PickerOrdering.h"

#include "core/SourceReference.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace velled {

namespace {

QCollator caseInsensitiveCollator(const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Equal texts; one shared string (a list's or board's name on each of its tasks) is
// known equal without reading it.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

} // namespace

// A group of 12 items shows 10 and one of 3 shows 3. The items beyond the cap stay in the list and
// still count towards the group's rank.
qsizetype CandidateGroup::visibleCount() const
{
    return std::min<qsizetype>(items.size(), PickerOrdering::kGroupRowCap);
}

const QString& PickerOrdering::fallbackSourceName(const QString& sourceId)
{
    // Static strings, so the function can return a reference and a missing name costs no new
    // string per candidate. An id that matches none of the four gets the last name.
    static const QString reminders = QStringLiteral("Reminders");
    static const QString notion = QStringLiteral("Notion");
    static const QString trello = QStringLiteral("Trello");
    static const QString obsidian = QStringLiteral("Obsidian");
    static const QString other = QStringLiteral("Sources");
    if (sourceId == sourceids::reminders)
        return reminders;
    if (sourceId == sourceids::notion)
        return notion;
    if (sourceId == sourceids::trello)
        return trello;
    if (sourceId == sourceids::obsidian)
        return obsidian;
    return other;
}

// The reference is into the candidate itself or to a static string, so it must not outlive the
// candidate. A name that is present but empty is used as it is.
const QString& PickerOrdering::originOf(const TaskCandidate& candidate)
{
    return candidate.originName ? *candidate.originName : fallbackSourceName(candidate.sourceId);
}

const QString& PickerOrdering::statusOf(const TaskCandidate& candidate)
{
    // With neither origin nor section, a candidate gets the same fallback for both and lands in a
    // group whose two headers are equal.
    return candidate.section ? *candidate.section : fallbackSourceName(candidate.sourceId);
}

QList<TaskCandidate> PickerOrdering::flatList(const QList<QList<TaskCandidate>>& answers, const QLocale& locale)
{
    const QCollator collator = caseInsensitiveCollator(locale);
    std::vector<CandidateRef> order;
    for (qint32 a = 0; a < qint32(answers.size()); ++a) {
        for (qint32 i = 0; i < qint32(answers[a].size()); ++i)
            order.push_back({a, i});
    }

    // The load position as last key makes the order total, so the first rows of a
    // partial sort are exactly those of a stable full sort.
    const auto before = [&](CandidateRef a, CandidateRef b) {
        const TaskCandidate& ca = answers[a.answer][a.index];
        const TaskCandidate& cb = answers[b.answer][b.index];
        if (ca.sectionRank != cb.sectionRank)
            return ca.sectionRank < cb.sectionRank;
        // Titles that compare equal fall through to the load position, where {0, 4} comes before
        // {1, 0}.
        const int byTitle = collator.compare(ca.title, cb.title);
        if (byTitle != 0)
            return byTitle < 0;
        return std::pair(a.answer, a.index) < std::pair(b.answer, b.index);
    };
    // With 40 candidates only the first 15 places are sorted; with 6 all of them are. Taking the
    // minimum also keeps the middle iterator inside the vector, and with no candidates it leaves
    // an empty range.
    const auto shown = std::min<size_t>(order.size(), kFlatRowCap);
    std::partial_sort(order.begin(), order.begin() + qsizetype(shown), order.end(), before);

    QList<TaskCandidate> rows;
    rows.reserve(qsizetype(shown));
    for (size_t i = 0; i < shown; ++i)
        rows.append(answers[order[i].answer][order[i].index]);
    return rows;
}

QList<TaskCandidate> PickerOrdering::flatList(const QList<TaskCandidate>& loaded, const QLocale& locale)
{
    // The braces build a list with one answer in it, so every position has answer 0 and ties keep
    // the order of the loaded list.
    return flatList(QList<QList<TaskCandidate>>{loaded}, locale);
}

GroupedSuggestions PickerOrdering::grouped(const QList<QList<TaskCandidate>>& answers, const QLocale& locale)
{
    GroupedSuggestions result;
    // Candidates come in runs of one origin and status: the group of the one before is
    // tried before the table, and the table is keyed without building a string.
    QList<CandidateGroup> groups;
    // The keys are views, so the strings they look at must stay alive and unmoved for as long as
    // the table is searched.
    QHash<std::pair<QStringView, QStringView>, qsizetype> groupOf;
    qsizetype last = -1;
    bool severalOrigins = false;
    for (qint32 a = 0; a < qint32(answers.size()); ++a) {
        const QList<TaskCandidate>& answer = answers[a];
        for (qint32 i = 0; i < qint32(answer.size()); ++i) {
            const TaskCandidate& candidate = answer[i];
            const QString& origin = originOf(candidate);
            const QString& status = statusOf(candidate);
            // Comparing with the first group is enough: one origin that differs from it already
            // makes two. Once that is known, the comparison is skipped.
            if (!groups.isEmpty() && !severalOrigins && !sameText(origin, groups.first().headerOrigin))
                severalOrigins = true;

            qsizetype g = last;
            if (g < 0 || !sameText(groups[g].headerOrigin, origin) || !sameText(groups[g].headerStatus, status)) {
                const auto found = groupOf.constFind({origin, status});
                if (found != groupOf.cend()) {
                    g = *found;
                } else {
                    g = groups.size();
                    // The separator keeps pairs apart that would otherwise join to the same text,
                    // such as "ab" with "c" and "a" with "bc".
                    groups.append(
                        CandidateGroup{origin + kKeySeparator + status, origin, status, candidate.sectionRank, {}});
                    // Views of the group's own copies, whose text stays put as the list grows.
                    groupOf.insert({groups.last().headerOrigin, groups.last().headerStatus}, g);
                }
            }
            CandidateGroup& group = groups[g];
            group.items.append({a, i});
            // A group ranks by its best candidate: ranks 2, 0 and 1 give 0, even when the one with
            // 0 lies beyond the rows shown.
            group.rank = std::min(group.rank, candidate.sectionRank);
            last = g;
        }
    }
    // Returns the default result without the answers, so loads that found nothing compare equal
    // however many empty answers they had.
    if (groups.isEmpty())
        return result;

    const QCollator collator = caseInsensitiveCollator(locale);
    // Reorders the groups, so the indexes and views in the table above no longer hold; it must not
    // be searched from here on. Status is not compared: two statuses of one origin with equal rank
    // keep the order in which they were first loaded.
    std::stable_sort(groups.begin(), groups.end(), [&](const CandidateGroup& a, const CandidateGroup& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return collator.compare(a.headerOrigin, b.headerOrigin) < 0;
    });
    // The positions in the groups mean something only against this very list, so the two are
    // stored together.
    result.answers = answers;
    result.groups = std::move(groups);
    result.showsOriginBadges = severalOrigins;
    return result;
}

GroupedSuggestions PickerOrdering::grouped(const QList<TaskCandidate>& loaded, const QLocale& locale)
{
    return grouped(QList<QList<TaskCandidate>>{loaded}, locale);
}

QList<VelledItem> PickerOrdering::filteredPending(const QList<VelledItem>& pending, const QString& typed)
{
    // Typing " Milk " searches for "milk". Blanks alone count as no filter and give back the whole
    // list.
    const QString q = typed.trimmed().toLower();
    if (q.isEmpty())
        return pending;
    QList<VelledItem> matching;
    for (const VelledItem& item : pending) {
        if (lowerContains(item.title, q) || (item.note && lowerContains(*item.note, q)))
            matching.append(item);
    }
    return matching;
}

} // namespace velled
