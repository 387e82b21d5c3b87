#pragma once

#include "app/CallbackRouter.h"
#include "app/ShellRules.h"
#include "app/StatusMenuModel.h"
#include "day/RhythmMode.h"
#include "platform/Clock.h"
#include "platform/SoundPlayer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace velled {

class AchievementCardWindowController;
class AccessibilityPermissionMonitor;
struct AppNotion;
class AppDiagnostics;
class AppTrelloReminders;
class AwarenessPingScheduler;
struct AppOnboardingParts;
struct AppSettingsParts;
class DayStartScheduler;
class DayStartStore;
class Defaults;
class DestinationCatalog;
class DestinationStore;
class FolvinStore;
class HistorySettingsView;
class FullscreenStateMonitor;
class LocalSecretStore;
class LogindSleepMonitor;
class MorningScreenController;
class NetworkMonitor;
class NotionPagesSources;
class NotionTodoSources;
class ObsidianModeConfig;
class ObsidianSource;
class ObsidianSubgoalReader;
class ObsidianVaultStore;
class ObsidianVaultWriter;
class ObsidianWriteBack;
class OnboardingWindowController;
struct OnboardingServices;
class OAuthCallbackHandler;
class PersistenceHealthMonitor;
class PillPanelController;
class PillPositionStore;
class PillToolsPanelController;
class PopoverHost;
class QtScreens;
class RhythmModeStore;
class RhythmStartToastController;
class RhythmStateStore;
class RhythmWorkPhase;
class SchemaDriftStore;
class SessionColorSchemeConfig;
class SettingsNavigation;
class SourceSettings;
class SettingsWindowController;
enum class SettingsSection;
class SoftwareUpdater;
class SourceSubgoalPreloader;
class StatusCardController;
class StatusItemController;
class StoreDestinationProvider;
class StorePingTarget;
class SubtasksPanelController;
class SystemEventWatcher;
class TaskSource;
class TimelinePanelController;
class TrelloBoardSources;
class WindowGuardian;
class WindowGuardianConfig;
class WindowSystem;
class WriteBackDispatch;
class WriteFeedbackStore;
struct FullscreenHooks;
struct InstanceMessage;
struct MorningScreenPick;
struct PickIntent;
struct StartRequest;

// The quit question as a message box, with the task's name as plain text.
std::unique_ptr<QMessageBox> makeQuitAlert(const QuitAlertText& text);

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
    // Where sounds go instead of the system's (tests listen here); used when set.
    std::function<std::unique_ptr<SoundPlayer::Output>()> soundOutput;
    // How long after the launch a picker is laid out off screen (its fonts and text
    // shaping load then, not on the user's first opening); negative: never.
    int pickerWarmUpMs = 2000;
    // Whether the desktop shows a tray; QSystemTrayIcon's answer unless a test says.
    std::function<bool()> trayAvailable;
    // The program's launch: when a returning user's day-line and pill come up, they are
    // shown as soon as they are built and the rest is built after the pill's first
    // frame. Tests build everything within launch().
    bool panelsFirst = false;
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

    // The start-up order. With panelsFirst, part of it may run after launch() returns;
    // launched() says when all of it has.
    void launch();

    // A message from a second `velled` process: a URL to handle, or a reopen request.
    void handleInstanceMessage(const InstanceMessage& message);
    QCoro::Task<CallbackRouteResult> handleCallbackUrl(QByteArray raw);
    // The Notion and Trello connect flows; they must outlive the delegate.
    void setCallbackFlows(OAuthCallbackHandler* notion, OAuthCallbackHandler* trello);

    // The user started Velled again while it runs: a closed day opens again, and the
    // windows of ours that are open come back in front.
    void handleReopen();
    // "Quit Velled": quits at once, or asks first while a Folvin runs on a working day. Asked
    // again while the question is open, it asks nothing more; a quit that comes meanwhile
    // (SIGTERM, the session's end) stands, whatever the box answers.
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
    // The day-line, pill and subtasks panels on screen, or off it.
    void showPanels();
    void hidePanels();

    // The welcome tour (AppOnboarding.cpp): its window, its end, its chrome steps and
    // "Show welcome tour again".
    void presentOnboarding();
    void finishOnboarding();
    void setOnboardingChromeVisible(bool visible);
    void resetOnboarding();
    OnboardingWindowController* onboardingWindow() const;

    // Opens the running task where it came from (the pill's double tap); false when it
    // has no source or no link can be made.
    QCoro::Task<bool> openCurrentTaskInSource();

    // The pill's gestures. A tap or a point tap first answers a pending suggestion or
    // ping, or closes the popover that is up; only then does it act.
    void handlePillTap();
    void handlePillPointTap();

    // The popovers under the pill; each replaces the one before.
    void showActionsPopover();
    void showPickerPopover(bool isSwitching);
    void warmUpPicker();
    void showStartTaskPopover(const PickIntent& intent, bool isSwitching);
    void showDonePopover();
    void showRhythmPopover();
    // The start-task popover's Start: the picked task becomes the running Folvin.
    void startPickedTask(const PickIntent& intent, bool isSwitching, const StartRequest& request);
    void rhythmModePicked(RhythmMode mode);
    void openSettingsFromToolsBar();
    // Closes the popover and forgets it; dismissPopover only closes it.
    void closePopover();
    void dismissPopover();
    // The popover last opened from the pill, while it exists.
    PopoverHost* popover() const;

    TimelinePanelController* timeline() const { return m_timeline.get(); }
    PillPanelController* pill() const { return m_pill.get(); }
    SubtasksPanelController* subtasks() const { return m_subtasks.get(); }
    MorningScreenController* morningScreen() const { return m_morningScreen.get(); }
    PillToolsPanelController* toolsPanel() const { return m_toolsPanel.get(); }
    RhythmStartToastController* rhythmStartToast() const { return m_rhythmToast.get(); }
    DestinationStore* destinations() const { return m_destinations.get(); }
    RhythmModeStore* rhythmModes() const { return m_modes.get(); }
    // The weekly card window (AppWeeklyCard.cpp).
    AchievementCardWindowController* cardWindow() const { return m_cardWindow.get(); }
    // "Show this week's card…": this week with the running Folvin, whatever its activity.
    void showThisWeeksCard();
    // The History section for the settings window to mount; it reads the day files
    // when first shown.
    HistorySettingsView* makeHistoryPane(QWidget* parent = nullptr);
    // The desktop, its fullscreen windows, and keeping windows out of the day-line's strip.
    WindowSystem* windowSystem() const { return m_windowSystem.get(); }
    FullscreenStateMonitor* fullscreenMonitor() const { return m_fullscreen.get(); }
    // The settings window (AppSettings.cpp): the one window, and the section it shows.
    SettingsWindowController* settingsWindow() const;
    SettingsNavigation* settingsNavigation() const;
    // Opens the settings window on a section.
    void showSettingsSection(SettingsSection section);
    AccessibilityPermissionMonitor* windowAccess() const { return m_windowAccess.get(); }
    WindowGuardianConfig* windowGuardianConfig() const { return m_guardianConfig.get(); }
    WindowGuardian* windowGuardian() const { return m_guardian.get(); }
    SessionColorSchemeConfig* colorScheme() const { return m_colors.get(); }

    // The Notion connection, sources and connect flow, once launched.
    AppNotion* notion() const { return m_notion.get(); }

    StatusSnapshot statusSnapshot() const;
    void perform(StatusAction action);

    FolvinStore* store() const { return m_store.get(); }
    DayStartStore* days() const { return m_days.get(); }
    WriteFeedbackStore* feedback() const { return m_feedback.get(); }
    ObsidianVaultStore* vault() const { return m_vault.get(); }
    SourceSettings* sourceSettings() const { return m_sourceSettings.get(); }
    // The task sources in the order the picker and the morning screen ask them.
    const QList<TaskSource*>& taskSources() const { return m_taskSources; }
    StatusItemController* statusItem() const { return m_statusItem; }
    // What the tray would carry, on screen where no tray is.
    StatusCardController* statusCard() const { return m_statusCard.get(); }
    // The status menu at a point of the screen (the pill's and the card's right click).
    void showStatusMenu(const QPoint& at);
    SoftwareUpdater* updater() const { return m_updater; }
    // Self-diagnostics and the usage ping; the settings window shows both.
    AppDiagnostics* diagnostics() const { return m_diagnostics.get(); }

protected:
    // The session's end (the application's Quit event) quits as terminate() does.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void launched();
    // A moment at which the weekly card may open on its own ("acceptResumeSuggestion",
    // "acceptPauseSuggestion", "confirmPing", and the store's and the pings' own).
    void weeklyCardTriggered(const QString& trigger);

private:
    // Whether the desktop shows a tray now (it can come and go).
    bool desktopHasTray() const;
    void buildSessionStores();
    void buildTaskSources();
    void buildWriteBack();
    void buildNotion();
    void resetNotion();
    // The day-line and the pill, then everything else.
    void buildPanels();
    void launchRest();
    // Shows the day-line and the pill before the rest is built, when the launch will
    // show them and nothing else first (the welcome tour, the morning screen).
    bool showPanelsEarly();
    void buildControllers();
    void buildWeeklyCard();
    // The day-line and what it shares with the pill: the desktop and its fullscreen
    // windows (AppDayLine.cpp).
    void buildDayLine();
    FullscreenHooks fullscreenHooks();
    void wireDayLine();
    void startWindowGuardian();
    void shutDownDayLine();
    void wirePillGestures();
    void startSchedulers();
    void wireSystemEvents();
    void buildOnboarding();
    void wireTourTail(OnboardingServices& services);
    void trackChanges();
    void schedulePanelRefresh();
    bool onboardingCompleted() const;
    // Answers a pending suggestion or ping, or closes the shown popover: true when the
    // gesture ends there.
    bool acceptPendingOnTap();
    PopoverHost* openPopover(QWidget* content, bool withToolsBar);
    QWidget* makeMorningPicker(std::function<void(const MorningScreenPick&)> onPick,
                               std::function<void()> close);
    NetworkMonitor& network();
    // Opens the settings window, or brings the open one forward, on the chosen section.
    void showSettingsWindow();
    void buildSettings();
    QWidget* makeSettingsPane(SettingsSection section, QWidget* parent);
    QWidget* makeSourcesPane(QWidget* parent);
    bool dayOpen() const;
    // Brings the modal box that waits for an answer, if any, back in front.
    void activate();
    // A second launch: the windows of ours that are open come back in front.
    void bringWindowsForward();
    void quitNow();

    Defaults& m_defaults;
    Clock& m_clock;
    Options m_options;

    std::unique_ptr<WriteFeedbackStore> m_feedback;
    std::unique_ptr<LocalSecretStore> m_secrets;
    std::unique_ptr<PersistenceHealthMonitor> m_health;
    std::unique_ptr<SoundPlayer> m_sounds;
    std::unique_ptr<RhythmModeStore> m_modes;
    std::unique_ptr<RhythmStateStore> m_rhythmState;
    std::unique_ptr<RhythmWorkPhase> m_rhythm;
    std::unique_ptr<FolvinStore> m_store;
    std::unique_ptr<AppDiagnostics> m_diagnostics;
    // The one owner of the sources' settings: every store below writes through it.
    std::unique_ptr<SourceSettings> m_sourceSettings;
    std::unique_ptr<ObsidianVaultStore> m_vault;
    std::unique_ptr<ObsidianModeConfig> m_obsidianMode;
    std::unique_ptr<ObsidianSource> m_obsidian;
    std::unique_ptr<AppTrelloReminders> m_trelloReminders;
    QList<TaskSource*> m_taskSources;
    std::unique_ptr<SchemaDriftStore> m_drift;
    std::unique_ptr<NetworkMonitor> m_network;

    // Write-back: the configured places, the remembered destination, the vault's one
    // writer and the dispatch that hands each finished step to its source.
    std::unique_ptr<NotionTodoSources> m_notionDatabases;
    std::unique_ptr<NotionPagesSources> m_notionPages;
    std::unique_ptr<TrelloBoardSources> m_trelloBoards;
    std::unique_ptr<DestinationCatalog> m_catalog;
    std::unique_ptr<DestinationStore> m_destinations;
    std::unique_ptr<ObsidianVaultWriter> m_vaultWriter;
    std::unique_ptr<WriteBackDispatch> m_dispatch;
    std::unique_ptr<ObsidianWriteBack> m_obsidianWriteBack;
    std::unique_ptr<StoreDestinationProvider> m_destinationProvider;
    std::unique_ptr<ObsidianSubgoalReader> m_subgoalReader;
    std::unique_ptr<SourceSubgoalPreloader> m_preloader;
    std::unique_ptr<AppNotion> m_notion;

    // The floating controllers.
    std::unique_ptr<QtScreens> m_screens;
    std::unique_ptr<SessionColorSchemeConfig> m_colors;
    std::unique_ptr<WindowSystem> m_windowSystem;
    std::unique_ptr<FullscreenStateMonitor> m_fullscreen;
    std::unique_ptr<TimelinePanelController> m_timeline;
    std::unique_ptr<AccessibilityPermissionMonitor> m_windowAccess;
    std::unique_ptr<WindowGuardianConfig> m_guardianConfig;
    std::unique_ptr<WindowGuardian> m_guardian;
    std::unique_ptr<PillPositionStore> m_positions;
    std::unique_ptr<PillPanelController> m_pill;
    std::unique_ptr<SubtasksPanelController> m_subtasks;
    std::unique_ptr<MorningScreenController> m_morningScreen;
    std::unique_ptr<PillToolsPanelController> m_toolsPanel;
    std::unique_ptr<RhythmStartToastController> m_rhythmToast;
    QPointer<PopoverHost> m_popover;
    // Every popover still alive, the closing ones too: gone before the stores at shutdown.
    QList<QPointer<PopoverHost>> m_popovers;
    Timeout m_settingsPopoverClose;

    std::unique_ptr<DayStartStore> m_days;
    std::unique_ptr<AppOnboardingParts> m_tour;
    std::unique_ptr<AppSettingsParts> m_settings;
    std::unique_ptr<DayStartScheduler> m_dayScheduler;
    std::unique_ptr<StorePingTarget> m_pingTarget;
    std::unique_ptr<AwarenessPingScheduler> m_pings;
    std::unique_ptr<SystemEventWatcher> m_systemEvents;
    std::unique_ptr<LogindSleepMonitor> m_sleepMonitor;
    SoftwareUpdater* m_updater = nullptr;
    StatusItemController* m_statusItem = nullptr;
    std::unique_ptr<StatusCardController> m_statusCard;
    Timeout m_debugFeedbackHook;
    std::unique_ptr<AchievementCardWindowController> m_cardWindow;

    OAuthCallbackHandler* m_notionFlow = nullptr;
    OAuthCallbackHandler* m_trelloFlow = nullptr;
    bool m_morningScreenVisible = false;
    std::optional<bool> m_panelsVisible;
    bool m_panelRefreshQueued = false;
    bool m_shutDown = false;
    bool m_launchRestDone = false;
    // The quit question is open.
    bool m_askingQuit = false;
    // The event loop was told to end.
    bool m_quitting = false;
};

} // namespace velled
