#pragma once

#include "core/SourceError.h"
#include "core/TaskCandidate.h"
#include "core/VelledItem.h"

#include <QList>
#include <QLocale>
#include <QString>

namespace velled {

// A source that gave nothing in the last completed load, shown as one row.
struct PickerSourceFailure {
    QString id;
    QString displayName;
    SourceError error;

    bool operator==(const PickerSourceFailure&) const = default;
};

// Where a candidate lies among the sources' answers.
struct CandidateRef {
    qint32 answer = 0;
    qint32 index = 0;
    bool operator==(const CandidateRef&) const = default;
};

// One section of the grouped candidate list: the candidates of one origin and status.
struct CandidateGroup {
    QString key; // origin + U+001F + status
    QString headerOrigin;
    QString headerStatus;
    int rank = 0; // the smallest sectionRank of all items, shown or not
    // Every candidate of the group, in load order, as where it lies in the answers.
    QList<CandidateRef> items;

    // How many of the items are drawn as rows.
    qsizetype visibleCount() const;

    bool operator==(const CandidateGroup&) const = default;
};

struct GroupedSuggestions {
    // The answers the groups point into, shared with the loader (no candidate is copied).
    QList<QList<TaskCandidate>> answers;
    QList<CandidateGroup> groups; // in display order
    bool showsOriginBadges = false;

    const TaskCandidate& candidate(qsizetype group, qsizetype item) const
    {
        const CandidateRef ref = groups[group].items[item];
        return answers[ref.answer][ref.index];
    }

    bool operator==(const GroupedSuggestions&) const = default;
};

// What the picker shows of the loaded candidates and the pending tasks. Pure functions of
// their inputs; titles and origins compare the way the user's locale sorts, ignoring case.
class PickerOrdering {
public:
    static constexpr int kFlatRowCap = 15;
    static constexpr int kGroupRowCap = 10;
    static constexpr QChar kKeySeparator = QChar(0x1F);

    // The name that stands in for a missing origin or section.
    static const QString& fallbackSourceName(const QString& sourceId);
    // The candidate's own strings where it has them: grouping thousands of candidates
    // reads them without writing to each one's shared text.
    static const QString& originOf(const TaskCandidate& candidate);
    static const QString& statusOf(const TaskCandidate& candidate);

    // The flat list: by rank, then title; ties keep load order; at most 15 rows. The
    // loaded candidates are the answers one after another.
    static QList<TaskCandidate> flatList(const QList<QList<TaskCandidate>>& answers,
                                         const QLocale& locale = QLocale());
    static QList<TaskCandidate> flatList(const QList<TaskCandidate>& loaded, const QLocale& locale = QLocale());

    // The grouped list: groups by rank, then origin; ties keep the order their first
    // candidate was loaded in. Badges only when the candidates have several origins.
    static GroupedSuggestions grouped(const QList<QList<TaskCandidate>>& answers, const QLocale& locale = QLocale());
    static GroupedSuggestions grouped(const QList<TaskCandidate>& loaded, const QLocale& locale = QLocale());

    // The pending tasks whose title or note contains the typed text, in store order.
    static QList<VelledItem> filteredPending(const QList<VelledItem>& pending, const QString& typed);
};

} // namespace velled
