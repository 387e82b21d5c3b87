#pragma once

#include "app/CallbackRouter.h"
#include "app/ShellRules.h"
#include "app/StatusMenuModel.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace velled {

class AwarenessPingScheduler;
class DayStartScheduler;
class DayStartStore;
class Defaults;
class FolvinStore;
class LogindSleepMonitor;
class ObsidianModeConfig;
class ObsidianSource;
class ObsidianVaultStore;
class TaskSource;
class OAuthCallbackHandler;
class PersistenceHealthMonitor;
class RhythmModeStore;
class RhythmStateStore;
class RhythmWorkPhase;
class SoftwareUpdater;
class SoundPlayer;
class StatusItemController;
class StorePingTarget;
class SystemEventWatcher;
class WriteFeedbackStore;
struct InstanceMessage;

// How the delegate meets the outside world; tests replace the parts a user would click.
struct AppDelegateOptions {
    // The data folder (state.json, sessions/, pending.json); the user's by default.
    QString dataDir;
    // Asks "Wrap up before you go?"; a modal box unless a test answers.
    std::function<QuitAnswer(const QuitAlertText&)> askQuit;
    // Ends the event loop with the exit code.
    std::function<void(int)> exitApp;
    // Off in tests: no sound device, no system bus.
    bool systemSounds = true;
    bool systemSleepMonitor = true;
};

// Builds the running program at launch in a fixed order and owns what it builds, keeps
// the floating panels in line with the day, routes the callbacks that return on the
// "velled" scheme, and decides what quitting needs.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using Options = AppDelegateOptions;

    AppDelegate(Defaults& defaults, Clock& clock, Options options = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The running delegate; set at construction, never cleared while it lives.
    static AppDelegate* current();

    // The start-up order.
    void launch();

    // A message from a second `velled` process: a URL to handle, or a reopen request.
    void handleInstanceMessage(const InstanceMessage& message);
    QCoro::Task<CallbackRouteResult> handleCallbackUrl(QByteArray raw);
    // The Notion and Trello connect flows; they must outlive the delegate.
    void setCallbackFlows(OAuthCallbackHandler* notion, OAuthCallbackHandler* trello);

    // The user started Velled again while it runs: a closed day opens again.
    void handleReopen();
    // "Quit Velled": quits at once, or asks first while a Folvin runs on a working day.
    void requestQuit();
    // SIGTERM or SIGINT: quits without asking, through the same clean path.
    void terminate(int signalNumber);
    // After the event loop ended: saves the session, stops timers and joins the
    // threads; every object the launch built is gone afterwards.
    void shutdown();

    // The panel rule; the decision of the last run, nothing while onboarding runs.
    void refreshPanelVisibility();
    std::optional<bool> panelsVisible() const { return m_panelsVisible; }
    void morningScreenVisibilityChanged(bool visible);

    // Opens the running task where it came from (the pill's double tap); false when it
    // has no source or no link can be made.
    QCoro::Task<bool> openCurrentTaskInSource();

    StatusSnapshot statusSnapshot() const;
    void perform(StatusAction action);

    FolvinStore* store() const { return m_store.get(); }
    DayStartStore* days() const { return m_days.get(); }
    WriteFeedbackStore* feedback() const { return m_feedback.get(); }
    ObsidianVaultStore* vault() const { return m_vault.get(); }
    // The task sources in the order the picker and the morning screen ask them.
    const QList<TaskSource*>& taskSources() const { return m_taskSources; }
    StatusItemController* statusItem() const { return m_statusItem; }
    SoftwareUpdater* updater() const { return m_updater; }

Q_SIGNALS:
    void launched();

private:
    void buildSessionStores();
    void buildTaskSources();
    void startSchedulers();
    void wireSystemEvents();
    void trackChanges();
    void schedulePanelRefresh();
    bool onboardingCompleted() const;
    bool dayOpen() const;
    void activate();
    void quitNow();

    Defaults& m_defaults;
    Clock& m_clock;
    Options m_options;

    std::unique_ptr<WriteFeedbackStore> m_feedback;
    std::unique_ptr<PersistenceHealthMonitor> m_health;
    std::unique_ptr<SoundPlayer> m_sounds;
    std::unique_ptr<RhythmModeStore> m_modes;
    std::unique_ptr<RhythmStateStore> m_rhythmState;
    std::unique_ptr<RhythmWorkPhase> m_rhythm;
    std::unique_ptr<FolvinStore> m_store;
    std::unique_ptr<ObsidianVaultStore> m_vault;
    std::unique_ptr<ObsidianModeConfig> m_obsidianMode;
    std::unique_ptr<ObsidianSource> m_obsidian;
    QList<TaskSource*> m_taskSources;
    std::unique_ptr<DayStartStore> m_days;
    std::unique_ptr<DayStartScheduler> m_dayScheduler;
    std::unique_ptr<StorePingTarget> m_pingTarget;
    std::unique_ptr<AwarenessPingScheduler> m_pings;
    std::unique_ptr<SystemEventWatcher> m_systemEvents;
    std::unique_ptr<LogindSleepMonitor> m_sleepMonitor;
    SoftwareUpdater* m_updater = nullptr;
    StatusItemController* m_statusItem = nullptr;
    Timeout m_debugFeedbackHook;

    OAuthCallbackHandler* m_notionFlow = nullptr;
    OAuthCallbackHandler* m_trelloFlow = nullptr;
    bool m_morningScreenVisible = false;
    std::optional<bool> m_panelsVisible;
    bool m_panelRefreshQueued = false;
    bool m_shutDown = false;
};

} // namespace velled
