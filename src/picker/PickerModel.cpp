/*
 * Holds the picker's state and turns every input into the lists, highlight and hover that a view
 * reads. Typed text, pending tasks and loader results each follow one path: store the value,
 * recompute the lists that depend on it, drop the highlight, then emit changed(), so a slot
 * reading the getters sees lists that agree. Keyboard rows share one numbering, the filtered
 * pending tasks first and the candidates after them. The three kinds of pick all end in hand(),
 * which lets one through until shown() runs again.
 */
#include "picker/PickerModel.h"

#include "picker/CandidateLoader.h"
#include "platform/Observable.h"

namespace velled {

PickerModel::PickerModel(Clock& clock, SchemaDriftStore* drift, PickerActions actions, Options options,
                         QObject* parent)
    : QObject(parent)
    , m_drift(drift)
    , m_actions(std::move(actions))
    , m_options(options)
    , m_loader(new CandidateLoader(clock, drift, this))
{
    // The highlight is an index, not a candidate, so after new results the same number could mean
    // another row; it is dropped before anyone is told.
    connect(m_loader, &CandidateLoader::resultsChanged, this, [this] {
        recomputeCandidates();
        resetHighlight();
        emit changed();
    });
    // Drift entries are read from the store on demand in driftEntries(), so there is nothing to
    // recompute and the signal is passed straight on.
    if (m_drift)
        connect(m_drift, &SchemaDriftStore::entriesChanged, this, &PickerModel::changed);
}

PickerModel::~PickerModel() = default;

void PickerModel::setSources(QList<TaskSource*> sources)
{
    m_loader->setSources(std::move(sources));
}

void PickerModel::setPendingTasks(QList<VelledItem> pending)
{
    if (!setIfChanged(m_pending, std::move(pending)))
        return;
    recomputePending();
    resetHighlight();
    emit changed();
}

void PickerModel::setOnline(bool online)
{
    // The online state adds or removes no keyboard row, so unlike the setters around it this one
    // leaves the highlight alone.
    if (setIfChanged(m_online, online))
        emit changed();
}

QString PickerModel::headerText() const
{
    return m_options.isSwitching ? tr("Switch to") : tr("What's the one thing?");
}

void PickerModel::setDraftName(const QString& text)
{
    if (!setIfChanged(m_draftName, text))
        return;
    recomputePending();
    resetHighlight();
    emit draftNameChanged(m_draftName);
    emit changed();
    // Comes last because a load may finish at once: resultsChanged then runs with the new text and
    // its pending matches already in place.
    m_loader->reload(m_draftName);
}

const QList<TaskCandidate>& PickerModel::sourceSuggestions() const
{
    return m_loader->candidates();
}

const QList<PickerSourceFailure>& PickerModel::sourceFailures() const
{
    return m_loader->failures();
}

QList<PickerSourceFailure> PickerModel::shownFailures() const
{
    return m_online ? m_loader->failures() : QList<PickerSourceFailure>{};
}

QList<SchemaDriftStore::Entry> PickerModel::driftEntries() const
{
    return m_drift ? m_drift->entries() : QList<SchemaDriftStore::Entry>{};
}

void PickerModel::hoverEnter(const QUuid& pendingId)
{
    if (setIfChanged(m_hoveredPendingId, std::optional<QUuid>(pendingId)))
        emit changed();
}

void PickerModel::hoverLeave(const QUuid& pendingId)
{
    // Entering the next row may come before leaving this one; that row keeps the hover.
    if (m_hoveredPendingId != pendingId)
        return;
    // Example: with the order enter B, leave A, the hover is already B, so the leave of A returns
    // above and B stays lit.
    m_hoveredPendingId.reset();
    emit changed();
}

QList<PickerModel::Row> PickerModel::navigableRows() const
{
    QList<Row> rows;
    rows.reserve(navigableRowCount());
    for (const VelledItem& item : m_filteredPending)
        rows.append(Row{item, std::nullopt});
    // With two pending tasks and three candidates, rows 0 and 1 are pending and rows 2 to 4 are
    // candidates; submit() splits an index the same way.
    for (qsizetype i = 0, n = candidateRowCount(); i < n; ++i)
        rows.append(Row{std::nullopt, candidateRow(i)});
    return rows;
}

qsizetype PickerModel::candidateRowCount() const
{
    if (m_options.flattenSections)
        return m_flatRows.size();
    qsizetype count = 0;
    for (const CandidateGroup& group : m_groups.groups)
        count += group.visibleCount();
    return count;
}

// Walks the groups, subtracting the rows each one shows. With groups showing 10 and 3 rows, row 11
// becomes 1 after the first group, so it is the second item of the second group. The row must be
// below candidateRowCount(); past that the flat list is read out of range or the unreachable end
// is hit. The reference points into the current lists, which the next recompute replaces.
const TaskCandidate& PickerModel::candidateRow(qsizetype row) const
{
    if (m_options.flattenSections)
        return m_flatRows[row];
    for (qsizetype g = 0; g < m_groups.groups.size(); ++g) {
        const qsizetype shown = m_groups.groups[g].visibleCount();
        if (row < shown)
            return m_groups.candidate(g, row);
        row -= shown;
    }
    Q_UNREACHABLE();
}

qsizetype PickerModel::navigableRowCount() const
{
    return m_filteredPending.size() + candidateRowCount();
}

void PickerModel::moveHighlight(int delta)
{
    const auto count = int(navigableRowCount());
    std::optional<int> next;
    if (count > 0) {
        // No highlight counts as row -1, so Down from nothing lands on row 0 and Up from row 0
        // gives -1, which clears the highlight. At the bottom it stays: with three rows, row 2
        // plus 1 is cut back to 2. It does not wrap round.
        const int from = m_highlight ? *m_highlight : -1;
        const int to = std::min(from + delta, count - 1);
        if (to >= 0)
            next = to;
    }
    if (setIfChanged(m_highlight, next))
        emit changed();
}

void PickerModel::submit()
{
    if (!m_highlight) {
        commitDraft();
        return;
    }
    const qsizetype row = *m_highlight;
    if (row < m_filteredPending.size())
        pickPending(m_filteredPending[row]);
    else if (row < navigableRowCount())
        pickCandidate(candidateRow(row - m_filteredPending.size()));
}

void PickerModel::shown()
{
    // The only place that allows a pick again after one was made.
    m_picked = false;
    emit focusFieldRequested();
    m_loader->reload(QString());
}

void PickerModel::hidden()
{
    m_loader->cancel();
}

void PickerModel::commitDraft()
{
    // Surrounding blanks are cut from the name handed on, and text of blanks alone picks nothing.
    const QString name = m_draftName.trimmed();
    if (name.isEmpty())
        return;
    hand(PickIntent{name, std::nullopt, std::nullopt});
}

void PickerModel::pickCandidate(const TaskCandidate& candidate)
{
    hand(PickIntent{candidate.title, candidate.reference(), std::nullopt});
}

void PickerModel::pickPending(const VelledItem& item)
{
    hand(PickIntent{item.title, std::nullopt, item.id});
}

void PickerModel::hand(const PickIntent& intent)
{
    if (m_picked)
        return;
    // Set before the callback, so a second pick made while the owner is still handling the first
    // is dropped too.
    m_picked = true;
    if (m_actions.onPick)
        m_actions.onPick(intent);
}

void PickerModel::removePending(const QUuid& id)
{
    // The model's own list is not touched here; the row goes when setPendingTasks() brings a list
    // without it.
    if (m_actions.removePendingTask)
        m_actions.removePendingTask(id);
}

void PickerModel::createTaskForLater()
{
    // A copy of the text, needed because the draft is emptied below. This does not go through
    // hand(), so a pick is still possible afterwards.
    const QString title = m_draftName.trimmed();
    if (title.isEmpty())
        return;
    if (m_actions.addPendingTask)
        m_actions.addPendingTask(title);
    // Cleared before the text changes: the load for "" may finish at once.
    m_loader->clearCandidates();
    setDraftName(QString());
    emit focusFieldRequested();
}

void PickerModel::endDay()
{
    if (m_actions.endDay)
        m_actions.endDay();
    if (m_actions.close)
        m_actions.close();
}

void PickerModel::fixDrift(const QString& entryId)
{
    if (m_drift)
        m_drift->remove(entryId);
    if (m_actions.openSettings)
        m_actions.openSettings();
}

void PickerModel::recomputeCandidates()
{
    const QList<QList<TaskCandidate>>& answers = m_loader->answers();
    // Only the list for the chosen layout is filled; the other stays empty, which is why each
    // reader checks the same option.
    if (m_options.flattenSections)
        m_flatRows = PickerOrdering::flatList(answers);
    else
        m_groups = PickerOrdering::grouped(answers);
}

void PickerModel::recomputePending()
{
    m_filteredPending = PickerOrdering::filteredPending(m_pending, m_draftName);
}

void PickerModel::resetHighlight()
{
    m_highlight.reset();
}

} // namespace velled
