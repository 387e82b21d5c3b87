/*
 * Holds what the user enters in the start-task popover and turns it into a single StartRequest.
 * shown() starts loading the destinations of a free-text task and the sub-items of a picked one,
 * and the results arrive later through coroutines. Both loads carry the value of m_generation they
 * began with; shown() and hidden() raise it, so an older load returns without touching the state.
 * Edits are reported through changed(), and the first start() or cancel() sets m_finished and
 * calls its action.
 */
#include "picker/AttachedPopoverModel.h"

#include "picker/DraftList.h"
#include "picker/SourceBadge.h"
#include "platform/Observable.h"

#include <QPointer>

namespace velled {

AttachedPopoverModel::Input AttachedPopoverModel::Input::fromPick(const PickIntent& pick)
{
    Input input;
    input.taskName = pick.name;
    if (pick.sourceRef)
        input.sourceBadge = pick.sourceRef->sourceId;
    input.preload = SourcePreload::forReference(pick.sourceRef);
    input.isFreeText = !pick.sourceRef;
    return input;
}

AttachedPopoverModel::AttachedPopoverModel(Input input, Actions actions, DestinationProvider* catalog,
                                           SubgoalPreloader* preloader, QObject* parent)
    : QObject(parent)
    , m_input(std::move(input))
    , m_actions(std::move(actions))
    , m_catalog(catalog)
    , m_preloader(preloader)
{
}

AttachedPopoverModel::~AttachedPopoverModel() = default;

void AttachedPopoverModel::setNewSubtaskText(const QString& text)
{
    if (setIfChanged(m_newSubtaskText, text))
        emit changed();
}

void AttachedPopoverModel::hoverEnter(const QUuid& id)
{
    if (setIfChanged(m_hoveredId, std::optional<QUuid>(id)))
        emit changed();
}

void AttachedPopoverModel::hoverLeave(const QUuid& id)
{
    // A leave for a row that is no longer the hovered one is ignored, so entering row B before the
    // leave of row A arrives keeps B hovered.
    if (m_hoveredId != id)
        return;
    m_hoveredId.reset();
    emit changed();
}

void AttachedPopoverModel::selectDestination(const TaskDestination& destination)
{
    // Set even when the choice equals the current one, because it still has to keep a later load
    // from replacing it with the preselected destination.
    m_destinationPicked = true;
    if (setIfChanged(m_selected, destination))
        emit changed();
}

void AttachedPopoverModel::setDueDate(const std::optional<QDateTime>& dueDate)
{
    if (setIfChanged(m_dueDate, dueDate))
        emit changed();
}

void AttachedPopoverModel::setHasTime(bool hasTime)
{
    if (setIfChanged(m_hasTime, hasTime))
        emit changed();
}

AttachedPopoverModel::TrailingControl AttachedPopoverModel::trailingControl() const
{
    // Until destinations have loaded, or when none are offered, a free-text task falls through to
    // the checks below.
    if (m_input.isFreeText && !m_available.isEmpty())
        return TrailingControl::destinationMenu;
    if (m_input.sourceBadge)
        return TrailingControl::sourceBadge;
    return TrailingControl::none;
}

QString AttachedPopoverModel::badgeText() const
{
    return m_input.sourceBadge ? sourceBadgeText(*m_input.sourceBadge) : QString();
}

bool AttachedPopoverModel::showsDueDate() const
{
    return m_input.isFreeText && m_selected.kind() == TaskDestination::Kind::reminders;
}

void AttachedPopoverModel::shown()
{
    const quint64 generation = ++m_generation;
    emit focusAddFieldRequested();
    // Each runs once per popover; showing again only retries one that was cut short.
    if (m_input.isFreeText && m_catalog && !m_destinationsDone)
        loadDestinations(generation);
    if (m_input.preload && m_preloader && !m_preloadDone)
        loadSubgoals(generation);
}

void AttachedPopoverModel::hidden()
{
    ++m_generation;
}

QCoro::Task<void> AttachedPopoverModel::loadDestinations(quint64 generation)
{
    QPointer<AttachedPopoverModel> self(this);
    DestinationChoices choices = co_await m_catalog->loadChoices();
    // The self check must come first: m_generation is a member and can't be read once the model is
    // gone.
    if (!self || generation != m_generation)
        co_return;
    // Marked after the generation check, so a load dropped by hidden() is started again by the
    // next shown().
    m_destinationsDone = true;
    m_available = std::move(choices.offered);
    if (!m_destinationPicked)
        m_selected = std::move(choices.preselected);
    emit changed();
}

QCoro::Task<void> AttachedPopoverModel::loadSubgoals(quint64 generation)
{
    QPointer<AttachedPopoverModel> self(this);
    const QList<PreloadedSubgoal> found = co_await m_preloader->preload(*m_input.preload);
    if (!self || generation != m_generation)
        co_return;
    // An empty answer counts as done too, so a source without sub-items is not asked again.
    m_preloadDone = true;
    if (found.isEmpty())
        co_return;
    // The source's sub-items go first; subgoals typed meanwhile follow them.
    QList<Draft> drafts;
    drafts.reserve(found.size() + m_drafts.size());
    for (const PreloadedSubgoal& subgoal : found)
        drafts.append(Draft{QUuid::createUuid(), subgoal.text, subgoal.externalId, false});
    drafts.append(m_drafts);
    m_drafts = std::move(drafts);
    emit changed();
}

void AttachedPopoverModel::addSubgoal()
{
    if (!drafts::addTyped(m_drafts, m_newSubtaskText))
        return;
    emit changed();
    emit focusAddFieldRequested();
}

void AttachedPopoverModel::removeDraft(const QUuid& id)
{
    if (drafts::remove(m_drafts, id))
        emit changed();
}

void AttachedPopoverModel::start()
{
    if (m_finished)
        return;
    // Set before the action runs, so a start() or cancel() made from inside it returns at once.
    m_finished = true;
    StartRequest request;
    for (const Draft& draft : m_drafts)
        request.subtasks.append(SubtaskDraft{draft.text, draft.externalId, draft.done});
    // Text still in the add field counts as a last subgoal: drafts "a" and "b" with " c " in the
    // field give a, b, c.
    const QString left = m_newSubtaskText.trimmed();
    if (!left.isEmpty())
        request.subtasks.append(SubtaskDraft{left, std::nullopt, false});
    if (m_input.isFreeText) {
        request.destination = m_selected;
        // A due date stays in the model when the user switches to another kind of destination, so
        // it is left out of the request here.
        if (m_selected.kind() == TaskDestination::Kind::reminders) {
            request.dueDate = m_dueDate;
            request.hasTime = m_hasTime;
        }
    }
    if (m_actions.onStart)
        m_actions.onStart(request);
}

void AttachedPopoverModel::cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_actions.onCancel)
        m_actions.onCancel();
}

} // namespace velled
