#pragma once

#include "onboarding/OnboardingServices.h"
#include "onboarding/WizardStep.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace velled {

// Which block the connect step shows, first match wins: connected, failed, timed out,
// waiting for the browser, else ready. `unavailable` stands before them all where the
// build cannot sign in to the source at all (no relay address, no connect flow).
enum class ConnectBlock { connected, unavailable, failed, timedOut, waiting, ready };

struct ConnectBlockInputs {
    bool isConnected = false;
    bool unavailable = false;
    bool hasError = false;
    bool didTimeout = false;
    bool awaitingConnect = false;
    bool browserSource = true; // Notion, Trello (or no source)
};

ConnectBlock connectBlock(const ConnectBlockInputs& in);

// How a step that needs Notion or Trello connected says to go on while it is not: back to
// the connect step where this build can sign in to it, else only the way on the run has.
QString notConnectedWayOn(const OnboardingServices& services, bool trello, bool firstLaunch);
// Why the build cannot sign in to the source through its relay: it has no relay address,
// or one the rule refuses. Nothing while it has one to use.
std::optional<QString> noRelayText(const OnboardingServices& services, const QString& sourceName);

// The page on which one source is connected: a browser sign-in for Notion and Trello,
// the reminders folder, or the vault. It never advances by itself: success turns the
// status block green and shows "Continue".
class ConnectSourceStep final : public WizardStep {
    Q_OBJECT

public:
    static constexpr int kBrowserTimeoutMs = 30000;

    ConnectSourceStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent = nullptr);
    ~ConnectSourceStep() override;

    ConnectBlock block() const;
    bool isConnected() const;
    std::optional<QString> connectError() const;
    QString successMessage() const;
    bool awaitingConnect() const { return m_awaitingConnect; }
    bool isRequestingReminders() const { return m_isRequestingReminders; }
    // The vault picker while it is open.
    QDialog* vaultPickerDialog() const { return m_pickerDialog; }

    void startConnect();
    // "Choose another folder…" of the reminders step: another folder, also while one is
    // connected.
    void chooseAnotherRemindersFolder();
    void retry();
    void cancelWaiting();
    // The browser wait ran out (the timer's action).
    void browserTimedOut();

protected:
    QWidget* build() override;
    void flowChanged() override;

private:
    enum class Kind { notion, trello, reminders, obsidian };
    Kind kind() const;
    BrowserSignIn* signIn() const;
    bool unavailable() const;
    QString unavailableText() const;
    void refresh();
    void setAwaiting(bool awaiting);
    enum class RemindersAsk { access, anotherFolder };
    QCoro::Task<void> requestReminders(RemindersAsk ask);
    // A reminders folder is set: "Choose another folder…" is offered.
    bool offersAnotherRemindersFolder() const;
    QCoro::Task<void> checkRemindersOnAppear();
    void openVaultPicker();
    QWidget* statusBlock(QWidget* parent);

    OnboardingServices& m_services;
    bool m_remindersAuthorized = false;
    bool m_isRequestingReminders = false;
    bool m_awaitingConnect = false;
    bool m_didTimeout = false;
    bool m_lastConnected = false;
    std::optional<QString> m_lastError;
    QTimer m_browserTimeout;
    QPointer<QDialog> m_pickerDialog;
};

} // namespace velled
