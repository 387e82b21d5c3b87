#include "app/AppDelegate.h"

#include "app/DebugHooks.h"
#include "app/StatusItemController.h"
#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/ProcessStart.h"
#include "platform/SingleInstance.h"
#include "platform/SoftwareUpdater.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

namespace velled {

namespace {

QPointer<AppDelegate> g_current;

QuitAnswer askWithMessageBox(const QuitAlertText& text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Velled"), text.message);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(text.informative);
    QPushButton* endDay = box.addButton(QStringLiteral("End the day"), QMessageBox::AcceptRole);
    QPushButton* justQuit = box.addButton(QStringLiteral("Just quit"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(endDay);
    box.setEscapeButton(cancel);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.raise();
    box.activateWindow();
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
    if (!m_options.askQuit)
        m_options.askQuit = askWithMessageBox;
    if (!m_options.exitApp)
        m_options.exitApp = [](int code) { QCoreApplication::exit(code); };
    g_current = this;
}

AppDelegate::~AppDelegate() = default;

AppDelegate* AppDelegate::current() { return g_current.data(); }

void AppDelegate::launch()
{
    // 1–2: the session store and self-diagnostics.
    // 3: the updater.
    m_updater = new SoftwareUpdater(build::updateFeedUrl(), build::version(), this);

    // 4: developer hooks.
    const DebugHookSwitches hooks = DebugHookSwitches::fromEnvironment();
    if (hooks.resetCardFlag)
        resetAchievementCardFlag(m_defaults);

    // 5–12: sources, floating controllers, schedulers.

    // 13: the status item.
    m_statusItem = new StatusItemController([this] { return statusSnapshot(); },
                                            [self = QPointer(this)](StatusAction action) {
                                                if (self)
                                                    self->perform(action);
                                            },
                                            this);
    m_statusItem->setup();
    log::info(logLifecycle(),
              QStringLiteral("start-up: status item set %1 ms after process start").arg(millisecondsSinceProcessStart()));

    // 15–18: onboarding or panels, change tracking, accessibility and window guardian.
    refreshPanelVisibility();
    Q_EMIT launched();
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
}

void AppDelegate::requestQuit()
{
    const QuitRuleInputs inputs{onboardingCompleted(), dayDone(), dayOpen(), currentFolvinName()};
    if (quitDecision(inputs) == QuitDecision::quitNow) {
        quitNow();
        return;
    }
    activate();
    switch (m_options.askQuit(quitAlertText(inputs.currentFolvinName))) {
    case QuitAnswer::endTheDay:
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
    m_defaults.sync();
    QThreadPool::globalInstance()->waitForDone();
}

void AppDelegate::refreshPanelVisibility()
{
    const std::optional<bool> visible =
        panelsVisible({onboardingCompleted(), dayDone(), dayOpen(), m_morningScreenVisible});
    Q_UNUSED(visible);
}

StatusSnapshot AppDelegate::statusSnapshot() const
{
    StatusSnapshot snapshot;
    snapshot.version = build::version();
    snapshot.onboardingCompleted = onboardingCompleted();
    snapshot.dayOpen = dayOpen();
    snapshot.dayDone = dayDone();
    return snapshot;
}

bool AppDelegate::onboardingCompleted() const
{
    return m_defaults.boolValue(QStringLiteral("Velled.Onboarding.completed"), false);
}

bool AppDelegate::dayOpen() const { return true; }

bool AppDelegate::dayDone() const { return false; }

std::optional<QString> AppDelegate::currentFolvinName() const { return std::nullopt; }

void AppDelegate::perform(StatusAction action)
{
    switch (action) {
    case StatusAction::checkForUpdates:
        m_updater->checkForUpdates();
        break;
    case StatusAction::quit:
        requestQuit();
        break;
    default:
        break;
    }
}

void AppDelegate::activate()
{
    // No main window: coming forward means raising whatever window of ours is open.
    if (QWidget* window = QApplication::activeModalWidget()) {
        window->raise();
        window->activateWindow();
    }
}

} // namespace velled
