// The welcome tour: its completion flag, its window, and the hand-over to the panels.
#include "app/AppDelegate.h"
#include "app/AppDiagnostics.h"
#include "app/AppNotionSource.h"
#include "app/AppOnboarding.h"
#include "app/AppSettings.h"
#include "app/AppTrelloReminders.h"

#include "core/SourceReference.h"
#include "core/TaskSource.h"
#include "day/DayStartStore.h"
#include "dayline/TimelinePanelController.h"
#include "diagnostics/HeartbeatService.h"
#include "files/Log.h"
#include "onboarding/FolderRemindersAccess.h"
#include "onboarding/OnboardingStore.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/TourSourceLinks.h"
#include "pill/PillPanelController.h"
#include "settings/SettingsWindow.h"
#include "platform/BuildSettings.h"
#include "platform/DialogLoops.h"
#include "platform/LoginItemManager.h"
#include "platform/ScreenInfo.h"
#include "platform/WindowGuardian.h"
#include "platform/WindowRecall.h"
#include "sources/notion/NotionApi.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "sources/trello/TrelloClient.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloTokenStore.h"
#include "store/writeback/WriteBackDispatch.h"

#include <QApplication>

namespace velled {

namespace {

// A coroutine with the weak pointer as its own argument, so that it stays in the frame while the
// choices load. Without a destination store it answers with the default destination alone.
QCoro::Task<DestinationChoices> tourDestinationChoices(QPointer<DestinationStore> destinations)
{
    if (!destinations)
        co_return DestinationChoices{{TaskDestination()}, TaskDestination()};
    QCoro::Task<DestinationChoices> request = destinations->loadChoices();
    DestinationChoices choices = co_await std::move(request);
    co_return choices;
}

} // namespace

AppOnboardingParts::AppOnboardingParts() = default;
// Members are destroyed in reverse order of declaration, so the window goes first, while the
// services and sign-ins it was built with still exist.
AppOnboardingParts::~AppOnboardingParts() = default;

// Builds the tour's parts without showing the window. The services hold many plain pointers into
// the delegate and m_tour, so those objects must stay in place while the tour can run.
// m_trelloReminders is used untested and has to be built before; m_notion is optional.
void AppDelegate::buildOnboarding()
{
    m_tour = std::make_unique<AppOnboardingParts>();
    AppOnboardingParts& tour = *m_tour;
    tour.store = std::make_unique<OnboardingStore>(m_defaults);
    // A settings file that exists and cannot be read tells nothing of the tour: this is no
    // first launch. Held for the run only; the file is not written over.
    if (m_defaults.unreadable())
        tour.store->setCompleted(true);
    VdirRemindersConfig* reminders = &m_trelloReminders->remindersConfig();
    tour.remindersAccess = std::make_unique<FolderRemindersAccess>(*reminders);
    tour.trelloSignIn = std::make_unique<TrelloSignIn>(m_trelloReminders->trelloTokens(),
                                                       m_trelloReminders->trelloConnectFlow());
    const TrelloEndpoint trello = TrelloEndpoint::fromBuild();
    // Without Notion the sign-in stays null, and so does its pointer in the services; both Notion
    // loaders are left unset and the mapping gets a null api.
    if (m_notion)
        tour.notionSignIn = std::make_unique<NotionSignIn>(*m_notion->tokens, *m_notion->flow);
    tour.registry = makeTourRegistry();

    OnboardingServices& s = tour.services;
    s.settings = m_sourceSettings.get();
    s.vault = m_vault.get();
    s.obsidianMode = m_obsidianMode.get();
    s.reminders = reminders;
    s.notionPages = m_notionPages.get();
    s.feedback = m_feedback.get();
    s.relayConfigured = !build::oauthRelayUrl().isEmpty();
    s.relayRefused = build::oauthRelayRefused();
    s.trelloKeyConfigured = !trello.applicationKey.isEmpty();
    s.notionSignIn = tour.notionSignIn.get();
    s.trelloSignIn = tour.trelloSignIn.get();
    s.remindersAccess = tour.remindersAccess.get();
    s.trelloBoards = trelloBoardLoader(&m_trelloReminders->trelloTokens(), trello);
    // The folder is read from the config at each load, so a folder set during the tour is the one
    // listed.
    s.reminderLists.load = [reminders]() -> QCoro::Task<QList<ReminderListItem>> {
        co_return vdirReminderLists(reminders->folder());
    };
    if (m_notion) {
        s.notionDatabases = notionDatabaseLoader(m_notion->api.get());
        s.notionPageList = notionPageLoader(m_notion->api.get());
    }
    s.mapping = MappingServices{
        .notion = m_notion ? m_notion->api.get() : nullptr,
        .notionConfigs = m_notionDatabases.get(),
        .trelloTokens = &m_trelloReminders->trelloTokens(),
        .trelloEndpoint = trello,
        .trelloConfigs = m_trelloBoards.get(),
    };
    wireTourTail(s);
    s.remindersAuthChanged = [] { log::info(logReminders(), QStringLiteral("reminders authorization may have changed")); };

    // The panels follow the flag, also when it changes while the program runs.
    connect(tour.store.get(), &OnboardingStore::isCompletedChanged, this, [this] { schedulePanelRefresh(); });
}

// Two kinds of wiring meet here. Plain pointers such as the store, the reminders source and the
// heartbeat are read now, so their owners must already be built. The callbacks that hold self look
// things up when called, so they find parts built or replaced later, and do nothing or give a
// fallback once the delegate is gone.
void AppDelegate::wireTourTail(OnboardingServices& s)
{
    QPointer<AppDelegate> self(this);
    s.clock = &m_clock;
    s.store = m_store.get();
    s.remindersSource = &m_trelloReminders->reminders();
    // The first task is looked for in reminders, the Notion databases and pages, and Trello.
    s.candidateSources = [self] {
        QList<TaskSource*> sources;
        if (!self)
            return sources;
        // The outer loop runs over the ids, so the result follows their order whatever the order
        // of m_taskSources: sources held as trello, reminders come out as reminders, trello. A
        // source with another id is left out.
        for (const QString& id : {sourceids::reminders, sourceids::notion, sourceids::notionPage, sourceids::trello}) {
            for (TaskSource* source : self->m_taskSources)
                if (source->id() == id)
                    sources << source;
        }
        return sources;
    };
    QPointer<DestinationStore> destinations(m_destinations.get());
    s.destinationChoices = [destinations] { return tourDestinationChoices(destinations); };
    s.startNewTask = [self](const QString& title, const TaskDestination& destination, bool switching) {
        if (self && self->m_dispatch)
            self->m_dispatch->startNewTask(title, destination, switching);
    };
    s.windowGuardian = [self] { return self ? self->m_guardian.get() : nullptr; };
    s.windowGuardianConfig = [self] { return self ? self->m_guardianConfig.get() : nullptr; };
    s.windowAccess = [self] { return self ? self->m_windowAccess.get() : nullptr; };
    // Counts as one screen when the delegate or its screen list is missing.
    s.screenCount = [self] { return self && self->m_screens ? int(self->m_screens->screens().size()) : 1; };
    s.setLaunchAtLogin = [](bool on) { return LoginItemManager().setEnabled(on); };
    s.heartbeat = m_diagnostics ? &m_diagnostics->heartbeat() : nullptr;
}

// Null before the tour is built or presented, and again after finishOnboarding, even while the
// released window still waits to be freed.
OnboardingWindowController* AppDelegate::onboardingWindow() const { return m_tour ? m_tour->window.get() : nullptr; }

// May be called with a tour window already up: the new one is built first and the old one retired
// after it. The pill's mode is set before its root view is rebuilt, so that the rebuild sees the
// new mode.
void AppDelegate::presentOnboarding()
{
    if (!m_tour)
        return;
    if (m_pill) {
        m_pill->setOnboardingMode(true);
        m_pill->rebuildRootView();
    }
    QPointer<AppDelegate> self(this);
    // Any earlier window goes once the new one stands.
    std::unique_ptr<OnboardingWindowController> earlier = std::move(m_tour->window);
    m_tour->window = std::make_unique<OnboardingWindowController>(
        [self] {
            if (self)
                self->finishOnboarding();
        },
        [self](bool visible) {
            if (self)
                self->setOnboardingChromeVisible(visible);
        },
        m_tour->services, m_tour->registry);
    if (earlier) {
        // Its dialogs close first, as cancelled; the window goes once no dialog loop runs.
        dialog_loops::closeDialogsOf(earlier.get());
        earlier->hide();
        // release() gives up ownership, so from here freeWhenNoLoop alone decides when the earlier
        // window is deleted.
        dialog_loops::freeWhenNoLoop(earlier.release());
    }
    window_recall::bringBack(m_tour->window.get());
    log::info(logLifecycle(), QStringLiteral("Onboarding window presented (first launch)"));
}

// Takes the pill back out of the mode presentOnboarding set. The completion flag is set first, so
// the panels are shown with the tour already marked as done.
void AppDelegate::finishOnboarding()
{
    if (m_tour)
        m_tour->store->markCompleted();
    if (m_days)
        m_days->markActive();
    if (m_pill) {
        m_pill->setOnboardingMode(false);
        m_pill->rebuildRootView();
    }
    showPanels();
    // The window closes itself after this returns; it is released on a later turn, once no
    // dialog loop runs (this may be called from inside one: the window destroyed from
    // outside while a folder dialog is open).
    if (m_tour && m_tour->window)
        dialog_loops::freeWhenNoLoop(m_tour->window.release());
    log::info(logLifecycle(), QStringLiteral("Onboarding completed"));
}

// The timeline is told the user's wish as well as being shown or hidden at once; the pill is only
// shown or hidden. Either may be missing.
void AppDelegate::setOnboardingChromeVisible(bool visible)
{
    if (m_timeline) {
        m_timeline->setUserWantsVisible(visible);
        visible ? m_timeline->orderFront() : m_timeline->orderOut();
    }
    if (m_pill)
        visible ? m_pill->orderFront() : m_pill->orderOut();
}

// The flag is cleared and the panels are hidden before the window comes, the counterpart of
// finishOnboarding, which sets the flag and shows them. A tour window still open is replaced by
// presentOnboarding. Without a tour nothing changes.
void AppDelegate::resetOnboarding()
{
    if (!m_tour)
        return;
    m_tour->store->reset();
    hidePanels();
    presentOnboarding();
    log::info(logLifecycle(), QStringLiteral("Onboarding reset (re-presented from menu)"));
}

} // namespace velled
