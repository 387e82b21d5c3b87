#pragma once

#include "app/CallbackRouter.h"
#include "app/ShellRules.h"
#include "app/StatusMenuModel.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>

namespace velled {

class Clock;
class Defaults;
class OAuthCallbackHandler;
class SoftwareUpdater;
class StatusItemController;
struct InstanceMessage;

// Builds the running program at launch in a fixed order, keeps the floating panels in
// line with the day, routes the callbacks that return on the "velled" scheme, and
// decides what quitting needs.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Asks "Wrap up before you go?"; a modal box unless a test answers.
        std::function<QuitAnswer(const QuitAlertText&)> askQuit;
        // Ends the event loop with the exit code.
        std::function<void(int)> exitApp;
    };

    AppDelegate(Defaults& defaults, Clock& clock, Options options = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The running delegate; set at construction, never cleared while it lives.
    static AppDelegate* current();

    // The start-up order.
    void launch();

    // A message from a second `velled` process: a URL to handle, or a reopen request.
    void handleInstanceMessage(const InstanceMessage& message);
    QCoro::Task<CallbackRouteResult> handleCallbackUrl(QByteArray raw);
    void setCallbackFlows(OAuthCallbackHandler* notion, OAuthCallbackHandler* trello);

    // The user started Velled again while it runs.
    void handleReopen();
    // "Quit Velled": quits at once, or asks first while a Folvin runs on a working day.
    void requestQuit();
    // SIGTERM or SIGINT: quits without asking, through the same clean path.
    void terminate(int signalNumber);
    // After the event loop ended: saves what is pending and joins worker threads.
    void shutdown();

    void refreshPanelVisibility();

    StatusSnapshot statusSnapshot() const;
    StatusItemController* statusItem() const { return m_statusItem; }
    SoftwareUpdater* updater() const { return m_updater; }

Q_SIGNALS:
    void launched();

private:
    bool onboardingCompleted() const;
    bool dayOpen() const;
    bool dayDone() const;
    std::optional<QString> currentFolvinName() const;
    void perform(StatusAction action);
    void activate();
    void quitNow();

    Defaults& m_defaults;
    Clock& m_clock;
    Options m_options;
    SoftwareUpdater* m_updater = nullptr;
    StatusItemController* m_statusItem = nullptr;
    OAuthCallbackHandler* m_notionFlow = nullptr;
    OAuthCallbackHandler* m_trelloFlow = nullptr;
    bool m_morningScreenVisible = false;
    bool m_shutDown = false;
};

} // namespace velled
