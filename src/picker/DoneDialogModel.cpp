/*
 * Holds what the user enters in the mark-done dialog and turns it into one DoneRequest on confirm.
 * Setters emit changed() only when a value really differs, so a view can write back what it reads
 * without causing a loop. Destinations load in a coroutine between shown() and hidden(); a
 * generation counter makes a load that was overtaken stop at its next resumption. confirm() and
 * cancel() share m_finished, so at most one of the two callbacks runs, and only once.
 */
#include "picker/DoneDialogModel.h"

#include "picker/DraftList.h"
#include "pill/BulletTextEditor.h"
#include "platform/Observable.h"

#include <QPointer>
#include <QSet>

namespace velled {

DoneDialogModel::DoneDialogModel(Input input, Actions actions, DestinationProvider* catalog, QObject* parent)
    : QObject(parent)
    , m_input(std::move(input))
    , m_actions(std::move(actions))
    , m_catalog(catalog)
{
}

DoneDialogModel::~DoneDialogModel() = default;

int DoneDialogModel::doneCount() const
{
    return int(std::count_if(m_input.subtasks.cbegin(), m_input.subtasks.cend(), [](const VelledItem& s) { return s.done; }));
}

QList<VelledItem> DoneDialogModel::openSubtasks() const
{
    QList<VelledItem> open;
    for (const VelledItem& subtask : m_input.subtasks) {
        if (!subtask.done)
            open.append(subtask);
    }
    return open;
}

QString DoneDialogModel::countText() const
{
    return QString::number(doneCount()) + QLatin1Char('/') + QString::number(m_input.subtasks.size());
}

QString DoneDialogModel::summaryText() const
{
    const int open = openCount();
    if (open == 0)
        return tr("All subtasks complete.");
    // With three subtasks of which one is done, this reads "2 of 3 still open".
    return tr("%1 of %2 still open — will be archived as-is.").arg(open).arg(m_input.subtasks.size());
}

QString DoneDialogModel::copyLinkText() const
{
    const int open = openCount();
    return open == 1 ? tr("Add 1 open as follow-up") : tr("Add %1 open as follow-ups").arg(open);
}

QString DoneDialogModel::doneButtonText() const
{
    const int open = openCount();
    return open == 0 ? tr("Done") : tr("Done · archive %1 open").arg(open);
}

void DoneDialogModel::setNoteText(const QString& text)
{
    if (setIfChanged(m_noteText, text))
        emit changed();
}

// Parses each editor line into level and body, then writes the level back through indentUnits, so
// nesting survives the trimming of the body. Lines with an empty body are dropped wherever they
// stand, and a note made only of such lines becomes an empty string.
QString DoneDialogModel::normalizedNote(const QString& editorText)
{
    QStringList lines;
    for (const QStringView line : QStringView(editorText).split(u'\n')) {
        const BulletLine parsed = BulletTextEditor::parseLine(line);
        const QString body = parsed.body.trimmed();
        if (body.isEmpty())
            continue;
        lines.append(BulletTextEditor::indentUnits(parsed.level) + body);
    }
    return lines.join(QLatin1Char('\n'));
}

void DoneDialogModel::setNewFollowUpText(const QString& text)
{
    if (setIfChanged(m_newFollowUpText, text))
        emit changed();
}

// The pointer leads into m_drafts, so it must not be kept across anything that adds or removes
// drafts.
DoneDialogModel::Draft* DoneDialogModel::findDraft(const QUuid& id)
{
    for (Draft& draft : m_drafts) {
        if (draft.id == id)
            return &draft;
    }
    return nullptr;
}

std::optional<QDateTime> DoneDialogModel::draftDueDate(const QUuid& id) const
{
    for (const Draft& draft : m_drafts) {
        if (draft.id == id)
            return draft.dueDate;
    }
    return std::nullopt;
}

bool DoneDialogModel::draftHasTime(const QUuid& id) const
{
    for (const Draft& draft : m_drafts) {
        if (draft.id == id)
            return draft.hasTime;
    }
    return false;
}

void DoneDialogModel::setDraftDueDate(const QUuid& id, const std::optional<QDateTime>& dueDate)
{
    Draft* draft = findDraft(id);
    if (draft && setIfChanged(draft->dueDate, dueDate))
        emit changed();
}

void DoneDialogModel::setDraftHasTime(const QUuid& id, bool hasTime)
{
    Draft* draft = findDraft(id);
    if (draft && setIfChanged(draft->hasTime, hasTime))
        emit changed();
}

void DoneDialogModel::selectDestination(const TaskDestination& destination)
{
    // Once the user has chosen, the preselection that may still be on its way loses.
    m_destinationPicked = true;
    if (setIfChanged(m_selected, destination))
        emit changed();
}

void DoneDialogModel::shown()
{
    // Every showing takes a new number, so a load still waiting from an earlier showing gives up
    // and two loads cannot both write their results.
    const quint64 generation = ++m_generation;
    // Once per dialog; showing again only retries a load that was cut short.
    if (m_catalog && !m_destinationsDone)
        loadDestinations(generation);
}

void DoneDialogModel::hidden()
{
    // Leaves a running load with an outdated number; it ends at its next check and
    // m_destinationsDone stays false, so the next shown() starts over.
    ++m_generation;
}

QCoro::Task<void> DoneDialogModel::loadDestinations(quint64 generation)
{
    // The model can be destroyed while the coroutine waits. self has to be tested before
    // m_generation, because reading the member needs a living model.
    QPointer<DoneDialogModel> self(this);
    QList<TaskDestination> available = co_await m_catalog->availableDestinations();
    if (!self || generation != m_generation)
        co_return;
    // Published before the defaults arrive, so the menu can appear and be used while the
    // preselection is still loading.
    m_available = std::move(available);
    emit changed();

    const DestinationProvider::FollowUpDefaults defaults = co_await m_catalog->followUpDefaults(m_input.folvinSourceRef);
    if (!self || generation != m_generation)
        co_return;
    // Set only after both waits, so a dialog hidden between them loads both parts again. It is
    // also set when the user has already picked, as nothing is left to load.
    m_destinationsDone = true;
    if (m_destinationPicked)
        co_return;
    if (setIfChanged(m_selected, preselectedFollowUpDestination(m_available, defaults)))
        emit changed();
}

void DoneDialogModel::addFollowUp()
{
    if (!drafts::addTyped(m_drafts, m_newFollowUpText))
        return;
    emit changed();
    emit focusAddFieldRequested();
}

void DoneDialogModel::removeFollowUp(const QUuid& id)
{
    if (drafts::remove(m_drafts, id))
        emit changed();
}

void DoneDialogModel::copyOpenSubtasks()
{
    // Holds the draft texts from before the copy. Copying twice therefore adds nothing new, a
    // removed draft can be copied back, and open subtasks that share a title each get their own
    // draft.
    QSet<QString> present;
    for (const Draft& draft : m_drafts)
        present.insert(draft.text);
    bool added = false;
    for (const VelledItem& subtask : openSubtasks()) {
        if (present.contains(subtask.title))
            continue;
        m_drafts.append(Draft{QUuid::createUuid(), subtask.title, std::nullopt, false});
        added = true;
    }
    if (added)
        emit changed();
}

void DoneDialogModel::confirm()
{
    if (m_finished)
        return;
    // Set before the callback runs, so a confirm() or cancel() called from inside it returns at
    // once.
    m_finished = true;
    DoneRequest request;
    request.note = normalizedNote(m_noteText);
    for (const Draft& draft : m_drafts)
        request.followUps.append(FollowUpDraft{draft.text, draft.dueDate, draft.hasTime});
    // Text still in the add field counts as a follow-up: two drafts plus "Call back" in the field
    // give three, the last without a due date.
    const QString left = m_newFollowUpText.trimmed();
    if (!left.isEmpty())
        request.followUps.append(FollowUpDraft{left, std::nullopt, false});
    if (!request.followUps.isEmpty())
        request.destination = m_selected;
    if (m_actions.onConfirm)
        m_actions.onConfirm(request);
}

void DoneDialogModel::cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_actions.onCancel)
        m_actions.onCancel();
}

} // namespace velled
