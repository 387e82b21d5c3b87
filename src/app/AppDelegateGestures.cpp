// The pill's gestures, the popovers opened under it and what their answers do to the
// session store. Part of AppDelegate.
#include "app/AppDelegate.h"

#include "day/DayPanelPlacement.h"
#include "day/RhythmModeStore.h"
#include "day/RhythmPickerView.h"
#include "day/RhythmStartToastController.h"
#include "picker/AttachedPopoverModel.h"
#include "picker/AttachedPopoverView.h"
#include "picker/DestinationProvider.h"
#include "picker/DoneDialogModel.h"
#include "picker/DoneDialogView.h"
#include "picker/PickerBindings.h"
#include "picker/PickerModel.h"
#include "picker/PickerView.h"
#include "picker/SubgoalPreload.h"
#include "pill/ActionsMenuView.h"
#include "pill/PillPanelController.h"
#include "pill/PillToolsPanelController.h"
#include "pill/PillView.h"
#include "platform/SoundPlayer.h"
#include "store/DestinationStore.h"
#include "store/FolvinStore.h"
#include "store/writeback/WriteBackDispatch.h"
#include "ui/PopoverHost.h"

namespace velled {

namespace {

// The settings shortcut leaves the popover up a moment longer, while the window comes.
constexpr std::chrono::milliseconds kAppDelegateSettingsCloseDelay{250};

} // namespace

PopoverHost* AppDelegate::popover() const { return m_popover.data(); }

// Lets a tap answer whatever is waiting and returns true when the tap is used up, so the caller
// stops there. One tap settles one thing, in this order: with a resume suggestion and a ping both
// pending, it resumes and does not touch the ping. m_store is used untested, so callers check it
// first.
bool AppDelegate::acceptPendingOnTap()
{
    FolvinStore& store = *m_store;
    if (store.dayClosing())
        return true;
    if (store.resumeSuggestedFolvin()) {
        // The suggestion is taken back as it is accepted; left set, it would claim the next tap
        // too.
        store.setResumeSuggestedFolvin(std::nullopt);
        store.resume();
        Q_EMIT weeklyCardTriggered(QStringLiteral("acceptResumeSuggestion"));
        return true;
    }
    if (store.pauseSuggestedFolvin()) {
        store.setPauseSuggestedFolvin(std::nullopt);
        store.pause(PauseInterval::Kind::rhythmPause);
        Q_EMIT weeklyCardTriggered(QStringLiteral("acceptPauseSuggestion"));
        return true;
    }
    if (store.pingActiveFolvin()) {
        store.setPingActiveFolvin(std::nullopt);
        if (m_sounds)
            m_sounds->play(m_sounds->pingConfirmSound(), SoundPlayer::kPingConfirmVolume);
        Q_EMIT weeklyCardTriggered(QStringLiteral("confirmPing"));
        return true;
    }
    // Reached when nothing else was pending. Returning true makes the pill a toggle: otherwise the
    // tap that closes the popover would go on to open a new one.
    if (m_popover && m_popover->isOpen()) {
        closePopover();
        return true;
    }
    return false;
}

void AppDelegate::handlePillTap()
{
    if (m_shutDown || !m_store || !m_pill)
        return;
    if (acceptPendingOnTap())
        return;
    if (m_store->current())
        showActionsPopover();
    else
        showPickerPopover(false);
}

// Takes the same pending answers as handlePillTap, then toggles a pause in place of opening a
// popover. With a current task that task is paused or resumed; with none, the separate idle pause
// begins or ends.
void AppDelegate::handlePillPointTap()
{
    if (m_shutDown || !m_store || !m_pill)
        return;
    if (acceptPendingOnTap())
        return;
    if (const std::optional<Folvin>& current = m_store->current()) {
        if (current->isPaused())
            m_store->resume();
        else
            m_store->pause(PauseInterval::Kind::openEnded);
        return;
    }
    if (m_store->isIdlePaused())
        m_store->endIdlePause();
    else
        m_store->beginIdlePause();
}

// Makes the new host the current popover in place of the one before. Callers check m_pill first,
// as it is used here untested. withToolsBar has no effect without a tools panel.
PopoverHost* AppDelegate::openPopover(QWidget* content, bool withToolsBar)
{
    closePopover();
    auto* host = new PopoverHost(content);
    m_popover = host;
    // m_popover knows the latest host alone; this list also keeps earlier ones. Null entries are
    // dropped at each opening so that it does not grow for the whole run.
    m_popovers.removeAll(nullptr);
    m_popovers.append(host);

    QWidget* anchor = m_pill->hostingView();
    // A click on the pill while its popover is up is the pill's own tap, which closes
    // the popover; it must not close it first as a click outside.
    host->addCompanionWindow(m_pill->panel());
    // The host may ask for the anchor when the view or the pill is gone, so the callback holds
    // weak pointers and then answers with an empty rectangle.
    QPointer<QWidget> view(anchor);
    QPointer<PillPanelController> pill(m_pill.get());
    host->showRelativeTo(
        anchor,
        [view, pill] {
            return view && pill ? DayPanelPlacement::rhythmPopoverAnchorPixels(view->size(), pill->onboardingMode())
                                : QRect();
        },
        PopoverHost::Edge::Below);
    // The bar leaves on the turn after the popover starts closing (the bar sees to it).
    if (withToolsBar && m_toolsPanel)
        m_toolsPanel->attach(host);
    return host;
}

// m_popover is cleared before the host is dismissed, so code that runs during the dismissal
// already sees no popover and may open another. With nothing open this does nothing.
void AppDelegate::closePopover()
{
    if (PopoverHost* host = m_popover.data()) {
        m_popover.clear();
        host->dismiss();
    }
}

// Starts the same dismissal but keeps m_popover, so unlike after closePopover the host can still
// be reached through popover() until it is destroyed or replaced.
void AppDelegate::dismissPopover()
{
    if (m_popover)
        m_popover->dismiss();
}

void AppDelegate::showActionsPopover()
{
    if (m_shutDown || !m_store || !m_pill)
        return;
    QPointer<AppDelegate> self(this);
    ActionsMenuView::Actions actions{
        .onDone =
            [self] {
                if (!self)
                    return;
                self->closePopover();
                self->showDonePopover();
            },
        .onSwitch =
            [self] {
                if (!self)
                    return;
                // The true passed on the next line travels with the pick through
                // showStartTaskPopover to startPickedTask, where it selects switchTo over start.
                self->closePopover();
                self->showPickerPopover(true);
            },
        .onTakeBreak =
            [self] {
                if (!self || !self->m_store)
                    return;
                self->m_store->pause(PauseInterval::Kind::openEnded);
                self->closePopover();
            },
        .onResume =
            [self] {
                if (!self || !self->m_store)
                    return;
                self->m_store->resume();
                self->closePopover();
            },
        .onEndAnyway =
            [self] {
                if (!self || !self->m_store)
                    return;
                self->m_store->endAnyway();
                self->closePopover();
            },
        .onEndDay =
            [self] {
                if (!self || !self->m_store)
                    return;
                // The popover is let go before the store changes, the reverse of the three
                // callbacks above, so whatever endDay sets off finds no current popover.
                self->closePopover();
                self->m_store->endDay();
            },
    };
    openPopover(new ActionsMenuView(*m_store, std::move(actions)), true);
}

void AppDelegate::showPickerPopover(bool isSwitching)
{
    if (m_shutDown || !m_store || !m_pill)
        return;
    QPointer<AppDelegate> self(this);
    PickerActions actions;
    actions.onPick = [self, isSwitching](const PickIntent& intent) {
        if (!self)
            return;
        self->closePopover();
        self->showStartTaskPopover(intent, isSwitching);
    };
    actions.close = [self] {
        if (self)
            self->dismissPopover();
    };
    actions.openSettings = [self] {
        if (self)
            self->showSettingsWindow();
    };
    auto* model = new PickerModel(m_clock, m_drift.get(), withStoreActions(*m_store, std::move(actions)),
                                  {.isSwitching = isSwitching, .flattenSections = false});
    model->setSources(m_taskSources);
    followPendingTasks(*model, *m_store);
    followNetwork(*model, network());
    auto* view = new PickerView(model);
    // The view needs the model in its constructor, so the model is made without a parent and
    // handed to the view afterwards; from then on it is deleted with the view.
    model->setParent(view);
    openPopover(view, true);
}

// The step after the picker. The intent is copied into onStart because the user presses start
// after this call has returned, when the reference may no longer be valid.
void AppDelegate::showStartTaskPopover(const PickIntent& intent, bool isSwitching)
{
    if (m_shutDown || !m_store || !m_pill)
        return;
    QPointer<AppDelegate> self(this);
    AttachedPopoverModel::Actions actions{
        .onStart =
            [self, intent, isSwitching](const StartRequest& request) {
                if (self)
                    self->startPickedTask(intent, isSwitching, request);
            },
        .onCancel =
            [self] {
                if (self)
                    self->dismissPopover();
            },
    };
    auto* model = new AttachedPopoverModel(AttachedPopoverModel::Input::fromPick(intent), std::move(actions),
                                           m_destinationProvider.get(), m_preloader.get());
    auto* view = new AttachedPopoverView(model, m_clock);
    model->setParent(view);
    openPopover(view, false);
}

// Starts the task first and tidies up after: the pending entry goes, the subtasks are added, the
// popover is dismissed. A name of three spaces trims to empty, so the pending entry stays and the
// popover remains open.
void AppDelegate::startPickedTask(const PickIntent& intent, bool isSwitching, const StartRequest& request)
{
    // A name the store would refuse starts nothing, so nothing else may change either.
    if (m_shutDown || !m_store || intent.name.trimmed().isEmpty())
        return;
    FolvinStore& store = *m_store;
    const auto startLocally = [&](const std::optional<SourceReference>& ref) {
        if (isSwitching)
            store.switchTo(intent.name, ref);
        else
            store.start(intent.name, ref);
    };
    if (intent.sourceRef) {
        // A task that lives in a source: the popover's destination and due date play no part.
        startLocally(intent.sourceRef);
    } else if (request.destination && !request.destination->isLocal()) {
        m_dispatch->startNewTask(intent.name, *request.destination, isSwitching, request.dueDate, request.hasTime);
    } else {
        // Taken when the destination is local and also when none was given. Of the three branches
        // this one alone records a destination here; a source task involves no such choice.
        startLocally(std::nullopt);
        m_destinations->remember(TaskDestination());
    }
    if (intent.consumePendingId)
        store.removePendingTask(*intent.consumePendingId);
    // addSubtask names no task, so the drafts have to follow the start.
    for (const SubtaskDraft& draft : request.subtasks)
        store.addSubtask(draft.text, draft.externalId, draft.done);
    dismissPopover();
}

void AppDelegate::showDonePopover()
{
    if (m_shutDown || !m_store || !m_pill)
        return;
    const std::optional<Folvin>& current = m_store->current();
    if (!current)
        return;
    QPointer<AppDelegate> self(this);
    DoneDialogModel::Actions actions{
        .onConfirm =
            [self](const DoneRequest& request) {
                if (!self)
                    return;
                if (self->m_store)
                    self->m_store->done(request.note, request.followUps, request.destination);
                self->dismissPopover();
            },
        .onCancel =
            [self] {
                if (self)
                    self->dismissPopover();
            },
    };
    auto* model = new DoneDialogModel({current->name, current->subtasks, current->sourceRef}, std::move(actions),
                                      m_destinationProvider.get());
    auto* view = new DoneDialogView(model, m_clock);
    model->setParent(view);
    openPopover(view, false);
}

// Needs the mode store, not the session store. The earlier popover is closed before the new view
// is built, so the close inside openPopover finds nothing left to do.
void AppDelegate::showRhythmPopover()
{
    if (m_shutDown || !m_modes || !m_pill)
        return;
    closePopover();
    QPointer<AppDelegate> self(this);
    auto* view = new RhythmPickerView(
        *m_modes, m_defaults,
        [self] {
            if (self)
                self->closePopover();
        },
        [self](RhythmMode mode) {
            if (self)
                self->rhythmModePicked(mode);
        });
    openPopover(view, false);
}

void AppDelegate::rhythmModePicked(RhythmMode mode)
{
    if (m_rhythmToast)
        m_rhythmToast->show(RhythmToastKind::forPick(mode));
}

void AppDelegate::openSettingsFromToolsBar()
{
    if (m_shutDown)
        return;
    showSettingsWindow();
    // Only the popover that was up when the shortcut was pressed is closed.
    QPointer<PopoverHost> asked = m_popover;
    // If popover A was up at the press and B replaced it after 100 ms, then at 250 ms asked is A
    // or null while m_popover is B, so B stays open. With no popover at the press, asked is null
    // and one opened meanwhile is kept too.
    m_settingsPopoverClose = m_clock.after(kAppDelegateSettingsCloseDelay, this, [this, asked] {
        if (asked && asked == m_popover)
            closePopover();
    });
}

} // namespace velled
