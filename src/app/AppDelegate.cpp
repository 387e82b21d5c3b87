#include "app/AppDelegate.h"

#include "app/DebugHooks.h"
#include "app/SessionAdapters.h"
#include "app/SourceLinks.h"
#include "app/StatusItemController.h"
#include "core/PersistenceHealthMonitor.h"
#include "core/WriteFeedbackStore.h"
#include "day/AwarenessPingScheduler.h"
#include "day/DayStartScheduler.h"
#include "day/DayStartStore.h"
#include "day/RhythmModeStore.h"
#include "day/RhythmStateStore.h"
#include "platform/BuildSettings.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ProcessStart.h"
#include "platform/SingleInstance.h"
#include "platform/SoftwareUpdater.h"
#include "platform/SoundPlayer.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianSource.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "store/FolvinStore.h"
#include "store/LogindSleepMonitor.h"
#include "store/PauseSplitThreshold.h"
#include "store/SystemEventWatcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

namespace velled {

namespace {

QPointer<AppDelegate> g_current;

const QString kOnboardingCompletedKey = QStringLiteral("Velled.Onboarding.completed");

QuitAnswer askWithMessageBox(const QuitAlertText& text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Velled"), text.message);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(text.informative);
    QPushButton* endDay = box.addButton(QStringLiteral("End the day"), QMessageBox::AcceptRole);
    QPushButton* justQuit = box.addButton(QStringLiteral("Just quit"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(endDay); // Return
    box.setEscapeButton(cancel);  // Escape
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    if (box.clickedButton() == endDay)
        return QuitAnswer::endTheDay;
    if (box.clickedButton() == justQuit)
        return QuitAnswer::justQuit;
    return QuitAnswer::cancel;
}

} // namespace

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
    // The session store, with what it plays, times and reports through.
    buildSessionStores();
    // Self-diagnostics come here once they exist; then the updater.
    m_updater = new SoftwareUpdater(build::updateFeedUrl(), build::version(), this);

    // Developer hooks, each switched on by the presence of its variable.
    const DebugHookSwitches hooks = DebugHookSwitches::fromEnvironment();
    if (hooks.debugWriteFeedback)
        m_debugFeedbackHook = startDebugWriteFeedbackHook(*m_feedback, m_clock);
    if (hooks.resetCardFlag)
        resetAchievementCardFlag(m_defaults);

    // The task sources.
    buildTaskSources();
    // The floating controllers come here once they exist; then the day-start and
    // awareness-ping schedulers and the system events that drive them.
    startSchedulers();
    wireSystemEvents();

    // The status item.
    m_statusItem = new StatusItemController([this] { return statusSnapshot(); },
                                            [self = QPointer(this)](StatusAction action) {
                                                if (self)
                                                    self->perform(action);
                                            },
                                            this);
    m_statusItem->setup();
    log::info(logLifecycle(),
              QStringLiteral("start-up: status item set %1 ms after process start").arg(millisecondsSinceProcessStart()));

    // Onboarding or the panels, then the change tracking that keeps them right.
    refreshPanelVisibility();
    trackChanges();
    Q_EMIT launched();
}

void AppDelegate::buildSessionStores()
{
    m_feedback = std::make_unique<WriteFeedbackStore>(m_clock);
    m_health = std::make_unique<PersistenceHealthMonitor>(*m_feedback);
    m_sounds = std::make_unique<SoundPlayer>(m_defaults, m_options.systemSounds ? SoundPlayer::systemOutput() : nullptr);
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
}

void AppDelegate::buildTaskSources()
{
    // In the picker's order: reminders, Notion databases, Notion pages, Trello, Obsidian;
    // the others join as they land.
    m_vault = std::make_unique<ObsidianVaultStore>(m_defaults);
    m_obsidianMode = std::make_unique<ObsidianModeConfig>(m_defaults);
    m_obsidian = std::make_unique<ObsidianSource>(*m_vault, *m_obsidianMode, m_defaults, *m_feedback, m_clock);
    m_taskSources = {m_obsidian.get()};
}

void AppDelegate::startSchedulers()
{
    m_days = std::make_unique<DayStartStore>(m_defaults, m_clock, [this] { return onboardingCompleted(); });
    m_dayScheduler = std::make_unique<DayStartScheduler>(*m_days, m_clock);
    m_dayScheduler->start();

    m_pingTarget = std::make_unique<StorePingTarget>(*m_store);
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

    // The status button reads the running Folvin, the notice and the day state.
    StatusItemController* item = m_statusItem;
    const auto button = [item] { item->scheduleRefresh(); };
    connect(m_store.get(), &FolvinStore::currentChanged, item, button);
    connect(m_feedback.get(), &WriteFeedbackStore::lastErrorChanged, item, button);
    connect(m_days.get(), &DayStartStore::dayStateChanged, item, button);
    connect(m_days.get(), &DayStartStore::vacationUntilChanged, item, button);
    connect(m_days.get(), &DayStartStore::activeWeekdaysChanged, item, button);
    connect(m_days.get(), &DayStartStore::currentDayMarkerChanged, item, button);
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
    // The day-line, pill and subtasks panels follow m_panelsVisible once they exist.
}

void AppDelegate::morningScreenVisibilityChanged(bool visible)
{
    m_morningScreenVisible = visible;
    if (m_statusItem)
        m_statusItem->setVisible(!visible);
    refreshPanelVisibility();
}

void AppDelegate::handleInstanceMessage(const InstanceMessage& message)
{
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
    const QuitAnswer answer = m_options.askQuit(quitAlertText(running));
    if (!m_store)
        return;
    switch (answer) {
    case QuitAnswer::endTheDay:
        m_store->endDay();
        log::notice(logLifecycle(), QStringLiteral("applicationShouldTerminate: user chose 'End the day' — staying running"));
        break;
    case QuitAnswer::justQuit:
        log::notice(logLifecycle(), QStringLiteral("applicationShouldTerminate: user chose 'Just quit' — terminating"));
        quitNow();
        break;
    case QuitAnswer::cancel:
        log::notice(logLifecycle(), QStringLiteral("applicationShouldTerminate: user cancelled — staying running"));
        break;
    }
}

void AppDelegate::terminate(int signalNumber)
{
    log::notice(logLifecycle(), QStringLiteral("termination requested (signal %1)").arg(signalNumber));
    quitNow();
}

void AppDelegate::quitNow() { m_options.exitApp(0); }

void AppDelegate::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_debugFeedbackHook.cancel();
    if (m_store)
        m_store->save();
    // Timers and observers first, then the stores they feed, in reverse order of building.
    delete m_statusItem;
    m_statusItem = nullptr;
    m_sleepMonitor.reset();
    m_systemEvents.reset();
    m_pings.reset();
    m_pingTarget.reset();
    m_dayScheduler.reset();
    m_days.reset();
    m_taskSources.clear();
    m_obsidian.reset();
    m_obsidianMode.reset();
    m_vault.reset();
    m_store.reset();
    m_rhythm.reset();
    m_rhythmState.reset();
    m_modes.reset();
    m_sounds.reset(); // joins the sound thread
    m_health.reset();
    m_feedback.reset();
    m_defaults.sync();
    QThreadPool::globalInstance()->waitForDone();
}

QCoro::Task<bool> AppDelegate::openCurrentTaskInSource()
{
    if (!m_store || !m_store->current() || !m_store->current()->sourceRef)
        co_return false;
    SourceLinkContext context;
    context.vaultName = m_vault ? m_vault->vaultName() : std::nullopt;
    // Reminders are found by UID once the reminders store is part of the build.
    co_return co_await openInSource(*m_store->current()->sourceRef, context, {});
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
        // The settings window opens on Sources once it exists.
        break;
    case StatusAction::openSettings:
    case StatusAction::showWeeklyCard:
        // The settings window and the weekly card are added as they land.
        break;
    case StatusAction::checkForUpdates:
        m_updater->checkForUpdates();
        break;
    case StatusAction::quit:
        requestQuit();
        break;
    }
}

bool AppDelegate::onboardingCompleted() const { return m_defaults.boolValue(kOnboardingCompletedKey, false); }

bool AppDelegate::dayOpen() const { return m_days ? m_days->isDayOpen() : true; }

void AppDelegate::activate()
{
    // No main window: coming forward means raising the window of ours that is open.
    if (QWidget* window = QApplication::activeModalWidget()) {
        window->raise();
        window->activateWindow();
    }
}

} // namespace velled
