#include "app/AppDelegate.h"

#include "app/AppDiagnostics.h"
#include "app/AppNotionSource.h"
#include "app/AppOnboarding.h"
#include "app/AppSettings.h"
#include "app/AppTrelloReminders.h"
#include "app/DebugHooks.h"
#include "app/SessionAdapters.h"
#include "app/SourceLinks.h"
#include "app/StatusCard.h"
#include "app/StatusItemController.h"
#include "core/PersistenceHealthMonitor.h"
#include "core/SchemaDriftStore.h"
#include "core/SessionColorSchemeConfig.h"
#include "core/WriteFeedbackStore.h"
#include "day/AwarenessPingScheduler.h"
#include "day/DayStartScheduler.h"
#include "day/DayStartStore.h"
#include "day/MorningScreenController.h"
#include "day/RhythmModeStore.h"
#include "day/RhythmStartToastController.h"
#include "day/RhythmStateStore.h"
#include "dayline/TimelinePanelController.h"
#include "dayline/card/AchievementCardWindowController.h"
#include "files/Defaults.h"
#include "files/FileIO.h"
#include "files/LocalSecretStore.h"
#include "files/Log.h"
#include "files/Paths.h"
#include "onboarding/OnboardingStore.h"
#include "onboarding/OnboardingWindow.h"
#include "picker/DestinationProvider.h"
#include "picker/ObsidianSubgoalReader.h"
#include "picker/PickerBindings.h"
#include "picker/PickerModel.h"
#include "picker/PickerView.h"
#include "picker/SubgoalPreload.h"
#include "pill/PillPanelController.h"
#include "pill/PillPositionStore.h"
#include "pill/PillToolsPanelController.h"
#include "pill/PillView.h"
#include "pill/SubtasksPanelController.h"
#include "platform/BuildSettings.h"
#include "platform/DialogLoops.h"
#include "platform/FloatingPanel.h"
#include "platform/FloatingWindow.h"
#include "platform/NetworkMonitor.h"
#include "platform/PlainText.h"
#include "platform/ProcessStart.h"
#include "platform/ScreenInfo.h"
#include "platform/SingleInstance.h"
#include "platform/SoftwareUpdater.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemKeyring.h"
#include "platform/WindowRecall.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/obsidian/ObsidianDailyNote.h"
#include "sources/SourceSettings.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianSource.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/obsidian/ObsidianVaultWriter.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"
#include "store/DestinationStore.h"
#include "store/FolvinStore.h"
#include "store/LogindSleepMonitor.h"
#include "store/PauseSplitThreshold.h"
#include "store/StoreFiles.h"
#include "store/SystemEventWatcher.h"
#include "store/writeback/FolvinStoreSink.h"
#include "store/writeback/ObsidianWriteBack.h"
#include "store/writeback/WriteBackDispatch.h"
#include "ui/FirstPaintWatch.h"
#include "ui/PopoverHost.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>

namespace velled {

namespace {

QPointer<AppDelegate> g_current;

QuitAnswer askWithMessageBox(const QuitAlertText& text)
{
    // Run as every dialog is, so that what is let go while it shows is freed after its loop.
    const dialog_loops::Modal<QMessageBox> box(makeQuitAlert(text).release());
    if (!dialog_loops::exec(box.get()))
        return QuitAnswer::cancel;
    switch (box->buttonRole(box->clickedButton())) {
    case QMessageBox::AcceptRole:
        return QuitAnswer::endTheDay;
    case QMessageBox::DestructiveRole:
        return QuitAnswer::justQuit;
    default:
        return QuitAnswer::cancel;
    }
}

// Temporaries a killed Velled left beside the user's notes and reminders go at start, off
// the GUI thread: in the vault, today's daily-note folder, the reminders folder and its
// lists. Those in other folders of the vault go when a note is next written there.
void sweepStaleTemporaries(std::optional<QString> vault, QString reminders, QDateTime now)
{
    QThreadPool::globalInstance()->start([vault = std::move(vault), reminders = std::move(reminders), now] {
        QStringList folders;
        if (vault) {
            folders << *vault;
            if (const auto daily = ObsidianDailyNote::relativePath(ObsidianDailyNote::readConfig(*vault), now))
                folders << QFileInfo(*vault + u'/' + *daily).absolutePath();
        }
        if (!reminders.isEmpty()) {
            folders << reminders;
            for (const QString& list : QDir(reminders).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                folders << reminders + u'/' + list;
        }
        folders.removeDuplicates();
        int removed = 0;
        for (const QString& folder : std::as_const(folders))
            removed += files::removeStaleTemporaries(folder);
        if (removed > 0)
            log::info(logLifecycle(), QStringLiteral("start-up: removed %1 stale temporary files").arg(removed));
    });
}

} // namespace

std::unique_ptr<QMessageBox> makeQuitAlert(const QuitAlertText& text)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Velled"), text.message);
    box->setTextFormat(Qt::PlainText);
    // The informative text holds the task's name.
    setPlainInformativeText(*box, text.informative);
    QPushButton* endDay = box->addButton(QStringLiteral("End the day"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Just quit"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(endDay); // Return
    box->setEscapeButton(cancel);  // Escape
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    return box;
}

AppDelegate::AppDelegate(Defaults& defaults, Clock& clock, Options options, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_options(std::move(options))
{
    if (m_options.dataDir.isEmpty())
        m_options.dataDir = paths::dataDir();
    if (!m_options.askQuit)
        m_options.askQuit = askWithMessageBox;
    if (!m_options.exitApp)
        m_options.exitApp = [](int code) { QCoreApplication::exit(code); };
    g_current = this;
}

AppDelegate::~AppDelegate() { shutdown(); }

AppDelegate* AppDelegate::current() { return g_current.data(); }

void AppDelegate::launch()
{
    // The order matters: each step uses what the ones before it built.
    // The session's end reaches the application as its Quit event: it quits as SIGTERM does.
    QCoreApplication::instance()->installEventFilter(this);
    // The session store, with what it plays, times and reports through.
    buildSessionStores();
    // The sources' settings: runs a killed launch left open go back before anything shows.
    m_sourceSettings = std::make_unique<SourceSettings>(
        m_defaults, [health = QPointer<PersistenceHealthMonitor>(m_health.get())](const QString& report) {
            storefiles::reportLater(health.data(), QStringLiteral("your settings"), report);
        });
    // Self-diagnostics; the pill reports its slow paths through them.
    m_diagnostics = std::make_unique<AppDiagnostics>(m_defaults, m_clock, *m_store, m_options.dataDir);

    // Developer hooks, each switched on by the presence of its variable.
    const DebugHookSwitches hooks = DebugHookSwitches::fromEnvironment();
    if (hooks.debugWriteFeedback)
        m_debugFeedbackHook = startDebugWriteFeedbackHook(*m_feedback, m_clock);
    if (hooks.resetCardFlag)
        resetAchievementCardFlag(m_defaults);

    // The pill: what a returning user's launch puts on screen.
    buildPanels();
    if (!m_options.panelsFirst || !showPanelsEarly()) {
        buildDayLine();
        launchRest();
        return;
    }
    // The day-line and the rest wait for the pill's first frame, so building them does
    // not hold the frame up; should no frame come (a hidden pill), a moment later.
    auto* firstFrame = new FirstPaintWatch(m_pill->hostingView(), this);
    connect(firstFrame, &FirstPaintWatch::painted, this, [this, firstFrame] {
        firstFrame->deleteLater();
        if (m_shutDown || m_launchRestDone)
            return;
        buildDayLine();
        m_timeline->orderFront();
        launchRest();
    });
}

void AppDelegate::buildPanels()
{
    m_screens = std::make_unique<QtScreens>();
    m_positions = std::make_unique<PillPositionStore>(m_defaults);
    m_pill = std::make_unique<PillPanelController>(PillPanelController::Dependencies{
        .store = *m_store,
        .rhythmModes = *m_modes,
        .rhythmState = *m_rhythmState,
        .positions = *m_positions,
        .clock = m_clock,
        .screens = *m_screens,
        .fullscreen = fullscreenHooks(),
        .instrumentHit = m_diagnostics->instrumentHook(),
    });
}

bool AppDelegate::showPanelsEarly()
{
    // Only what the full launch would show as well: no tour, no morning screen, no day
    // about to roll over, and panels the day's state shows.
    if (!m_store || !m_days || !m_pill || !onboardingCompleted())
        return false;
    if (m_days->needsRollover(m_clock.now()) || m_days->shouldShowMorningScreen())
        return false;
    if (velled::panelsVisible({true, m_store->dayDone(), m_days->isDayOpen(), false}) != true)
        return false;
    m_pill->orderFront();
    return true;
}

void AppDelegate::launchRest()
{
    if (m_shutDown || m_launchRestDone)
        return;
    m_launchRestDone = true;
    m_updater = new SoftwareUpdater(build::updateFeedUrl(), build::version(), this);
    // The task sources and where the session's results go.
    buildTaskSources();
    buildWriteBack();
    sweepStaleTemporaries(m_vault->isConnected() ? std::optional(m_vault->vaultPath()) : std::nullopt,
                          m_trelloReminders->remindersConfig().folder(), m_clock.now());
    buildNotion();
    // The floating controllers beside the pill, the pill's gestures, then the day-start
    // and awareness-ping schedulers and the system events that drive them.
    buildControllers();
    // The weekly card, its weekly offer and the History pane's card button.
    buildWeeklyCard();
    wirePillGestures();
    startSchedulers();
    // The reminders source's state, logged when its folder answers.
    m_trelloReminders->logSourceState();
    wireSystemEvents();
    // The welcome tour's flag and services; its window comes up at the end.
    buildOnboarding();
    // The settings window, opened from the tools bar, the menu and the morning screen.
    buildSettings();

    // The status item.
    m_statusItem = new StatusItemController([this] { return statusSnapshot(); },
                                            [self = QPointer(this)](StatusAction action) {
                                                if (self)
                                                    self->perform(action);
                                            },
                                            this);
    m_statusItem->setup();
    // Ctrl+, and Ctrl+Q, as the menu labels them, also while the settings window is in front.
    if (m_settings)
        connect(m_settings->window.get(), &SettingsWindowController::windowCreated, m_statusItem,
                &StatusItemController::addMenuKeys);
    // The morning screen may have come up before the status item existed.
    if (m_morningScreenVisible)
        m_statusItem->setVisible(false);
    log::info(logLifecycle(),
              QStringLiteral("start-up: status item set %1 ms after process start").arg(millisecondsSinceProcessStart()));
    // Where the desktop shows no tray, what it would carry shows on screen.
    QPointer<AppDelegate> self(this);
    m_statusCard = std::make_unique<StatusCardController>(StatusCardController::Dependencies{
        .clock = m_clock,
        .content = [this] { return statusCardContent(statusSnapshot(), m_morningScreenVisible); },
        .trayAvailable = m_options.trayAvailable,
        .pill = [this]() -> QWidget* { return m_pill ? m_pill->panel() : nullptr; },
        .act =
            [self](StatusAction action) {
                if (self)
                    self->perform(action);
            },
        .openMenu =
            [self](QPoint at) {
                if (self)
                    self->showStatusMenu(at);
            },
    });

    // Onboarding or the panels, then the change tracking that keeps them right.
    refreshPanelVisibility();
    if (!onboardingCompleted())
        presentOnboarding();
    trackChanges();
    // Keeping windows out of the day-line's strip, when the user wants it and the
    // window manager can.
    startWindowGuardian();
    // The picker's fonts and text shaping load when one is first laid out; doing that off
    // screen once the launch has settled keeps the first opening as quick as the next.
    if (m_options.pickerWarmUpMs >= 0)
        QTimer::singleShot(m_options.pickerWarmUpMs, this, &AppDelegate::warmUpPicker);
    Q_EMIT launched();
}

void AppDelegate::buildSessionStores()
{
    m_feedback = std::make_unique<WriteFeedbackStore>(m_clock);
    // The tokens of the connected sources: one store, so keyring calls queue in one line.
    m_secrets = std::make_unique<LocalSecretStore>(std::make_shared<SystemKeyring>());
    m_health = std::make_unique<PersistenceHealthMonitor>(*m_feedback);
    // What the settings file's reader could not use, at this start or when it reads the
    // file again, a file it cannot read and a save that fails (once for each kind) are told
    // once the launch's own work is done.
    // The file tells each kind once itself, so each report is a notice of its own.
    m_defaults.setDamageReporter([health = QPointer<PersistenceHealthMonitor>(m_health.get())](const QString& report) {
        storefiles::reportLater(health.data(), QStringLiteral("your settings"), report,
                                PersistenceHealthMonitor::Notice::eachReport);
    });
    std::unique_ptr<SoundPlayer::Output> output;
    if (m_options.soundOutput)
        output = m_options.soundOutput();
    else if (m_options.systemSounds)
        output = SoundPlayer::systemOutput();
    m_sounds = std::make_unique<SoundPlayer>(m_defaults, std::move(output));
    m_modes = std::make_unique<RhythmModeStore>(m_defaults);
    m_rhythmState = std::make_unique<RhythmStateStore>(*m_modes, m_clock, [this] { return m_store && m_store->current(); });
    m_rhythm = std::make_unique<RhythmWorkPhase>(*m_modes, *m_rhythmState);
    m_store = std::make_unique<FolvinStore>(FolvinStore::Dependencies{
        .dataDir = m_options.dataDir,
        .clock = m_clock,
        .defaults = m_defaults,
        .health = m_health.get(),
        .rhythm = m_rhythm.get(),
        .sounds = m_sounds.get(),
        .pauseSplitThreshold = pauseSplitThreshold(),
    });
    connect(m_store.get(), &FolvinStore::weeklyCardTriggerDue, this, &AppDelegate::weeklyCardTriggered);
    m_days = std::make_unique<DayStartStore>(m_defaults, m_clock, [this] { return onboardingCompleted(); });
}

void AppDelegate::buildTaskSources()
{
    // In the picker's order: reminders, Notion databases, Notion pages, Trello, Obsidian;
    // the others join as they land.
    m_vault = std::make_unique<ObsidianVaultStore>(*m_sourceSettings);
    m_obsidianMode = std::make_unique<ObsidianModeConfig>(*m_sourceSettings);
    m_obsidian = std::make_unique<ObsidianSource>(*m_vault, *m_obsidianMode, *m_feedback, m_clock);
    m_taskSources = {m_obsidian.get()};
    m_drift = std::make_unique<SchemaDriftStore>();
    m_trelloBoards = std::make_unique<TrelloBoardSources>(*m_sourceSettings);
    m_trelloReminders = std::make_unique<AppTrelloReminders>(AppTrelloReminders::Dependencies{
        m_defaults, *m_sourceSettings, m_clock, *m_feedback, *m_drift, *m_trelloBoards, *m_secrets});
    m_trelloReminders->addTaskSources(m_taskSources, m_obsidian.get());
    m_trelloFlow = m_trelloReminders->trelloCallbacks();
}

void AppDelegate::buildWriteBack()
{
    m_notionDatabases = std::make_unique<NotionTodoSources>(*m_sourceSettings);
    m_notionPages = std::make_unique<NotionPagesSources>(*m_sourceSettings);
    m_catalog = std::make_unique<DestinationCatalog>(DestinationCatalog::Sources{
        .notionDatabases = *m_notionDatabases,
        .notionPages = *m_notionPages,
        .trelloBoards = *m_trelloBoards,
        .obsidianVault = *m_vault,
        .reminders = m_trelloReminders.get(),
    });
    m_destinations = std::make_unique<DestinationStore>(m_defaults, *m_catalog);

    // The sink is a child of the store: a write that outlives the store hands nothing back.
    auto* sink = new FolvinStoreSink(*m_store);
    m_dispatch = std::make_unique<WriteBackDispatch>(WriteBackDispatch::Dependencies{
        .store = *sink,
        .feedback = *m_feedback,
        .destinations = *m_destinations,
        .notionDatabases = *m_notionDatabases,
        .trelloBoards = *m_trelloBoards,
        .clock = m_clock,
    });
    // Every vault edit, from the write-backs and the subgoal reader alike, goes
    // through the one writer.
    m_vaultWriter = std::make_unique<ObsidianVaultWriter>(m_clock);
    m_obsidianWriteBack = std::make_unique<ObsidianWriteBack>(*m_vault, *m_vaultWriter, m_dispatch->results());
    // Notion, Trello and the reminders store join as their writers land.
    m_dispatch->setWriters({.obsidian = m_obsidianWriteBack.get()});
    m_trelloReminders->plugWriters(*m_dispatch);
    connectWriteBack(*m_store, *m_dispatch);

    m_destinationProvider = std::make_unique<StoreDestinationProvider>(*m_catalog, *m_destinations);
    m_subgoalReader = std::make_unique<ObsidianSubgoalReader>(*m_vault, *m_vaultWriter);
    m_preloader = std::make_unique<SourceSubgoalPreloader>();
    m_preloader->obsidian = m_subgoalReader->asReader();
    m_preloader->trello = m_trelloReminders->trelloSubgoals();
}

void AppDelegate::buildControllers()
{
    m_subtasks = std::make_unique<SubtasksPanelController>(*m_store, m_defaults, m_clock, *m_screens);
    wireDayLine();

    QPointer<AppDelegate> self(this);
    m_morningScreen = std::make_unique<MorningScreenController>(MorningScreenController::Dependencies{
        .store = *m_store,
        .days = *m_days,
        .clock = m_clock,
        .screens = PanelScreens::fromScreens(*m_screens),
        .makePicker =
            [self](std::function<void(const MorningScreenPick&)> onPick, std::function<void()> close) -> QWidget* {
            return self ? self->makeMorningPicker(std::move(onPick), std::move(close)) : nullptr;
        },
        .onVisibilityChange =
            [self](bool visible) {
                if (self)
                    self->morningScreenVisibilityChanged(visible);
            },
        .openScheduleSettings =
            [self] {
                if (self)
                    self->showSettingsSection(SettingsSection::schedule);
            },
    });

    m_toolsPanel = std::make_unique<PillToolsPanelController>(*m_modes);
    m_toolsPanel->onOpenSettings = [self] {
        if (self)
            self->openSettingsFromToolsBar();
    };
    m_toolsPanel->onOpenRhythmMenu = [self] {
        if (self)
            self->showRhythmPopover();
    };
    m_rhythmToast = std::make_unique<RhythmStartToastController>(m_clock, PanelScreens::fromScreens(*m_screens));
}

void AppDelegate::wirePillGestures()
{
    QPointer<AppDelegate> self(this);
    QPointer<PillPanelController> pill(m_pill.get());
    m_pill->onTap = [self, pill] {
        if (self && pill)
            self->handlePillTap();
    };
    m_pill->onPointTap = [self, pill] {
        if (self && pill)
            self->handlePillPointTap();
    };
    m_pill->onDoubleTap = [self, pill] {
        if (self && pill)
            self->openCurrentTaskInSource();
    };
    // The pill's gestures are its taps and its drag; the status menu comes from its right
    // click only where no tray carries it.
    m_pill->onContextMenu = [self](QPoint at) {
        if (self && !self->desktopHasTray())
            self->showStatusMenu(at);
    };
    // Where the pill is dragged to is the pill's own business.
    m_pill->onDragChanged = [pill](QSizeF) {
        if (pill)
            pill->handleDragChanged();
    };
    m_pill->onDragEnded = [pill](QSizeF) {
        if (pill)
            pill->handleDragEnded();
    };
}

QWidget* AppDelegate::makeMorningPicker(std::function<void(const MorningScreenPick&)> onPick, std::function<void()> close)
{
    PickerActions actions;
    actions.onPick = [onPick = std::move(onPick)](const PickIntent& intent) {
        if (onPick)
            onPick(MorningScreenPick{intent.name, intent.sourceRef, intent.consumePendingId});
    };
    actions.close = std::move(close);
    QPointer<AppDelegate> self(this);
    actions.openSettings = [self] {
        if (self)
            self->showSettingsWindow();
    };
    // Built at launch with the morning screen; it asks its sources only once shown.
    auto* model = new PickerModel(m_clock, m_drift.get(), withStoreActions(*m_store, std::move(actions)),
                                  {.isSwitching = false, .flattenSections = true});
    model->setSources(m_taskSources);
    followPendingTasks(*model, *m_store);
    auto* view = new PickerView(model);
    model->setParent(view);
    return view;
}

void AppDelegate::warmUpPicker()
{
    if (m_shutDown)
        return;
    // No sources: nothing is asked, only the picker's own texts are laid out and drawn, in
    // the popover's window as it opens (whose shadow and body are kept for its width).
    PickerModel model(m_clock, m_drift.get(), PickerActions{}, {});
    PopoverHost host(new PickerView(&model));
    host.layout()->activate();
    host.adjustSize();
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    host.render(&image);
}

NetworkMonitor& AppDelegate::network()
{
    // Made when a picker first needs it, so the launch does not load the backend.
    if (!m_network)
        m_network = std::make_unique<NetworkMonitor>();
    return *m_network;
}

void AppDelegate::startSchedulers()
{
    m_dayScheduler = std::make_unique<DayStartScheduler>(*m_days, m_clock);
    QPointer<MorningScreenController> morning(m_morningScreen.get());
    m_dayScheduler->setMorningScreen([morning] {
        if (morning)
            morning->show();
    });
    m_dayScheduler->start();

    m_pingTarget = std::make_unique<StorePingTarget>(*m_store);
    m_pingTarget->onWeeklyCardTrigger = [self = QPointer(this)](const QString& trigger) {
        if (self)
            Q_EMIT self->weeklyCardTriggered(trigger);
    };
    m_pings = std::make_unique<AwarenessPingScheduler>(*m_pingTarget, *m_days, *m_modes, *m_sounds, m_clock);
    for (auto signal : {&FolvinStore::currentChanged, &FolvinStore::pingActiveFolvinChanged,
                        &FolvinStore::pauseSuggestedFolvinChanged, &FolvinStore::resumeSuggestedFolvinChanged}) {
        connect(m_store.get(), signal, m_pings.get(), &AwarenessPingScheduler::sessionChanged);
    }
    m_pings->start();
}

void AppDelegate::wireSystemEvents()
{
    m_systemEvents = std::make_unique<SystemEventWatcher>(m_clock);
    SystemEventWatcher* events = m_systemEvents.get();
    connect(events, &SystemEventWatcher::willSleep, m_store.get(), &FolvinStore::systemWillSleep);
    connect(events, &SystemEventWatcher::willSleep, m_dayScheduler.get(), &DayStartScheduler::willSleep);
    connect(events, &SystemEventWatcher::didWake, m_store.get(), &FolvinStore::systemDidWake);
    connect(events, &SystemEventWatcher::didWake, m_dayScheduler.get(), &DayStartScheduler::didWake);
    connect(events, &SystemEventWatcher::didWake, m_pings.get(), &AwarenessPingScheduler::systemDidWake);
    connect(events, &SystemEventWatcher::sleptUnnoticed, m_store.get(), &FolvinStore::systemSleptUnnoticed);
    connect(events, &SystemEventWatcher::sleptUnnoticed, m_dayScheduler.get(), &DayStartScheduler::didWake);
    connect(events, &SystemEventWatcher::sleptUnnoticed, m_pings.get(), &AwarenessPingScheduler::systemDidWake);
    connect(events, &SystemEventWatcher::calendarDayChanged, m_store.get(), &FolvinStore::dayChanged);
    // Timers stood still while asleep: what is due by now (a notice's clear) happens at once.
    connect(events, &SystemEventWatcher::didWake, this, [this] { m_clock.checkDeadlines(); });
    connect(events, &SystemEventWatcher::sleptUnnoticed, this, [this] { m_clock.checkDeadlines(); });
    if (m_options.systemSleepMonitor) {
        m_sleepMonitor = std::make_unique<LogindSleepMonitor>();
        connect(m_sleepMonitor.get(), &LogindSleepMonitor::prepareForSleep, events, &SystemEventWatcher::prepareForSleep);
    }
    events->start();
}

void AppDelegate::trackChanges()
{
    // The panel rule reads the day-done flag and the day state with its schedule.
    const auto panels = [this] { schedulePanelRefresh(); };
    connect(m_store.get(), &FolvinStore::dayDoneChanged, this, panels);
    connect(m_days.get(), &DayStartStore::dayStateChanged, this, panels);
    connect(m_days.get(), &DayStartStore::vacationUntilChanged, this, panels);
    connect(m_days.get(), &DayStartStore::activeWeekdaysChanged, this, panels);
    connect(m_days.get(), &DayStartStore::currentDayMarkerChanged, this, panels);

    // The status button and the card read the running Folvin, the notice and the day.
    StatusItemController* item = m_statusItem;
    StatusCardController* card = m_statusCard.get();
    const auto status = [item, card] {
        item->scheduleRefresh();
        card->scheduleRefresh();
    };
    connect(m_store.get(), &FolvinStore::currentChanged, item, status);
    connect(m_store.get(), &FolvinStore::dayDoneChanged, item, status);
    connect(m_feedback.get(), &WriteFeedbackStore::lastErrorChanged, item, status);
    connect(m_days.get(), &DayStartStore::dayStateChanged, item, status);
    connect(m_days.get(), &DayStartStore::vacationUntilChanged, item, status);
    connect(m_days.get(), &DayStartStore::activeWeekdaysChanged, item, status);
    connect(m_days.get(), &DayStartStore::currentDayMarkerChanged, item, status);
    card->refresh();
}

void AppDelegate::schedulePanelRefresh()
{
    if (m_panelRefreshQueued)
        return;
    m_panelRefreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_panelRefreshQueued = false;
        refreshPanelVisibility();
    });
}

void AppDelegate::refreshPanelVisibility()
{
    if (!m_store || !m_days)
        return;
    m_panelsVisible = velled::panelsVisible(
        {onboardingCompleted(), m_store->dayDone(), m_days->isDayOpen(), m_morningScreenVisible});
    if (!m_panelsVisible)
        return;
    if (*m_panelsVisible)
        showPanels();
    else
        hidePanels();
    // Under the pill, or in its place.
    if (m_statusCard)
        m_statusCard->scheduleRefresh();
}

void AppDelegate::showPanels()
{
    if (m_timeline)
        m_timeline->orderFront();
    if (m_pill)
        m_pill->orderFront();
    if (m_subtasks)
        m_subtasks->orderFront();
}

void AppDelegate::hidePanels()
{
    // A popover left behind would float alone where the pill was.
    closePopover();
    if (m_timeline)
        m_timeline->orderOut();
    if (m_pill)
        m_pill->orderOut();
    if (m_subtasks)
        m_subtasks->orderOut();
}

void AppDelegate::morningScreenVisibilityChanged(bool visible)
{
    m_morningScreenVisible = visible;
    if (m_statusItem)
        m_statusItem->setVisible(!visible);
    if (m_statusCard)
        m_statusCard->scheduleRefresh();
    refreshPanelVisibility();
}

bool AppDelegate::desktopHasTray() const
{
    return m_options.trayAvailable ? m_options.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

void AppDelegate::showStatusMenu(const QPoint& at)
{
    if (m_statusItem && !m_shutDown)
        m_statusItem->popupMenu(at);
}

void AppDelegate::handleInstanceMessage(const InstanceMessage& message)
{
    // A URL that comes while the launch is still building waits for its handlers.
    if (!m_launchRestDone && !m_shutDown) {
        connect(
            this, &AppDelegate::launched, this, [this, message] { handleInstanceMessage(message); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    if (message.kind == InstanceMessage::Kind::url)
        handleCallbackUrl(message.url);
    else
        handleReopen();
}

void AppDelegate::setCallbackFlows(OAuthCallbackHandler* notion, OAuthCallbackHandler* trello)
{
    m_notionFlow = notion;
    m_trelloFlow = trello;
}

QCoro::Task<CallbackRouteResult> AppDelegate::handleCallbackUrl(QByteArray raw)
{
    QPointer<AppDelegate> self(this);
    const CallbackRouteResult result = co_await routeCallback(std::move(raw), m_notionFlow, m_trelloFlow);
    if (self && result.activate)
        self->activate();
    co_return result;
}

void AppDelegate::handleReopen()
{
    log::info(logLifecycle(), QStringLiteral("reopen requested"));
    if (m_store)
        m_store->reopenDay();
    bringWindowsForward();
}

void AppDelegate::bringWindowsForward()
{
    // Every window of ours still open comes back; the tour, where the user was led last,
    // ends in front with the focus, unless a box waits for an answer.
    struct Open {
        QWidget* window;
        std::function<void(QWidget*)> show;
    };
    QList<Open> open;
    if (m_cardWindow && m_cardWindow->isPanelVisible())
        open << Open{m_cardWindow->panel(), floating::show};
    if (m_settings && m_settings->window->window())
        open << Open{m_settings->window->window(), {}};
    if (m_tour && m_tour->window)
        open << Open{m_tour->window.get(), {}};
    const bool boxWaits = QApplication::activeModalWidget() != nullptr;
    for (qsizetype i = 0; i < open.size(); ++i)
        window_recall::bringBack(open[i].window, {.activate = !boxWaits && i == open.size() - 1, .show = open[i].show});
    activate();
}

void AppDelegate::requestQuit()
{
    if (!m_store || !m_days) {
        quitNow();
        return;
    }
    const std::optional<QString> running = m_store->current() ? std::optional(m_store->current()->name) : std::nullopt;
    const QuitRuleInputs inputs{onboardingCompleted(), m_store->dayDone(), m_days->isDayOpen(), running};
    if (quitDecision(inputs) == QuitDecision::quitNow) {
        quitNow();
        return;
    }
    activate();
    // The question is on screen already: it is answered once.
    if (m_askingQuit)
        return;
    m_askingQuit = true;
    const QuitAnswer answer = m_options.askQuit(quitAlertText(running));
    m_askingQuit = false;
    // The program is quitting already: no answer keeps it running or ends the day.
    if (!m_store || m_quitting)
        return;
    switch (answer) {
    case QuitAnswer::endTheDay:
        m_store->endDay();
        log::notice(logLifecycle(), QStringLiteral("quit requested: user chose 'End the day' — staying running"));
        break;
    case QuitAnswer::justQuit:
        log::notice(logLifecycle(), QStringLiteral("quit requested: user chose 'Just quit' — terminating"));
        quitNow();
        break;
    case QuitAnswer::cancel:
        log::notice(logLifecycle(), QStringLiteral("quit requested: user cancelled — staying running"));
        break;
    }
}

void AppDelegate::terminate(int signalNumber)
{
    log::notice(logLifecycle(), QStringLiteral("termination requested (signal %1)").arg(signalNumber));
    quitNow();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Logout and the session manager's quit (and QCoreApplication::quit) send the
    // application its Quit event. Left to Qt, it asks every window to close first, and the
    // tour's window would take that for the user being done with the tour. Quitting as
    // SIGTERM does instead puts the source in progress back and leaves the tour to come.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        log::notice(logLifecycle(), QStringLiteral("termination requested (session end)"));
        event->accept();
        quitNow();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::quitNow()
{
    m_quitting = true;
    m_options.exitApp(0);
}

void AppDelegate::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // A token still being saved or read finishes first; a keyring that does not answer holds
    // the quit up for two seconds at most.
    if (m_secrets)
        m_secrets->waitUntilIdle(std::chrono::seconds(2));
    m_debugFeedbackHook.cancel();
    if (m_diagnostics)
        m_diagnostics->stop(); // joins the watchdog thread
    if (m_store)
        m_store->save();
    // Timers and observers first, then the stores they feed, in reverse order of building.
    m_settingsPopoverClose.cancel();
    for (const QPointer<PopoverHost>& popover : std::as_const(m_popovers))
        delete popover.data();
    m_popovers.clear();
    m_settings.reset();
    m_tour.reset();
    m_statusCard.reset();
    delete m_statusItem;
    m_statusItem = nullptr;
    m_cardWindow.reset();
    m_sleepMonitor.reset();
    m_systemEvents.reset();
    m_pings.reset();
    m_pingTarget.reset();
    m_dayScheduler.reset();
    m_rhythmToast.reset();
    m_toolsPanel.reset();
    m_morningScreen.reset();
    m_subtasks.reset();
    m_pill.reset();
    shutDownDayLine();
    m_positions.reset();
    m_screens.reset();
    m_preloader.reset();
    m_subgoalReader.reset();
    m_destinationProvider.reset();
    m_dispatch.reset();
    m_trelloFlow = nullptr;
    m_trelloReminders.reset();
    resetNotion();
    m_obsidianWriteBack.reset();
    m_vaultWriter.reset();
    m_destinations.reset();
    m_catalog.reset();
    m_trelloBoards.reset();
    m_notionPages.reset();
    m_notionDatabases.reset();
    m_network.reset();
    m_drift.reset();
    m_days.reset();
    m_taskSources.clear();
    m_obsidian.reset();
    m_obsidianMode.reset();
    m_vault.reset();
    m_diagnostics.reset();
    m_store.reset();
    m_rhythm.reset();
    m_rhythmState.reset();
    m_modes.reset();
    m_sounds.reset(); // joins the sound thread
    m_health.reset();
    m_feedback.reset();
    m_secrets.reset();
    m_defaults.sync();
    QThreadPool::globalInstance()->waitForDone();
}

QCoro::Task<bool> AppDelegate::openCurrentTaskInSource()
{
    if (!m_store || !m_store->current() || !m_store->current()->sourceRef)
        co_return false;
    SourceLinkContext context;
    context.vaultName = m_vault ? m_vault->vaultName() : std::nullopt;
    ReminderFileLookup findReminder = m_trelloReminders ? m_trelloReminders->reminderFileLookup() : nullptr;
    co_return co_await openInSource(*m_store->current()->sourceRef, context, std::move(findReminder));
}

StatusSnapshot AppDelegate::statusSnapshot() const
{
    StatusSnapshot snapshot;
    snapshot.version = build::version();
    snapshot.onboardingCompleted = onboardingCompleted();
    snapshot.dayOpen = dayOpen();
    if (m_store) {
        snapshot.dayDone = m_store->dayDone();
        snapshot.dayClosing = m_store->dayClosing();
        snapshot.idlePaused = m_store->isIdlePaused();
        if (const auto& current = m_store->current())
            snapshot.running = StatusSnapshot::Running{current->name, current->color, current->isPaused()};
    }
    if (m_feedback)
        snapshot.notice = m_feedback->lastError();
    return snapshot;
}

void AppDelegate::perform(StatusAction action)
{
    if (m_shutDown)
        return;
    switch (action) {
    case StatusAction::none:
        break;
    case StatusAction::reopenVelled:
        m_store->reopenDay();
        break;
    case StatusAction::endTheDay:
        m_store->endDay();
        break;
    case StatusAction::activateToday:
        m_days->activateToday();
        break;
    case StatusAction::notWorkingToday:
        m_days->markOff();
        break;
    case StatusAction::takeBreakIdle:
        m_store->beginIdlePause();
        break;
    case StatusAction::endBreak:
        m_store->endIdlePause();
        break;
    case StatusAction::dismissWriteError:
        m_feedback->dismiss();
        break;
    case StatusAction::openSourcesFromError:
        m_feedback->dismiss();
        showSettingsSection(SettingsSection::sources);
        break;
    case StatusAction::openSettings:
        showSettingsWindow();
        break;
    case StatusAction::showWeeklyCard:
        showThisWeeksCard();
        break;
    case StatusAction::checkForUpdates:
        if (m_updater)
            m_updater->checkForUpdates();
        break;
    case StatusAction::quit:
        requestQuit();
        break;
    }
}

bool AppDelegate::onboardingCompleted() const
{
    if (m_tour)
        return m_tour->store->isCompleted();
    return m_defaults.unreadable() || m_defaults.boolValue(OnboardingStore::completedKey, false);
}

bool AppDelegate::dayOpen() const { return m_days ? m_days->isDayOpen() : true; }

void AppDelegate::activate()
{
    // No main window: coming forward means raising the window of ours that is open.
    if (QWidget* window = QApplication::activeModalWidget())
        window_recall::bringBack(window);
}

} // namespace velled
