// The welcome tour: its completion flag, its window, and the hand-over to the panels.
#include "app/AppDelegate.h"
#include "app/AppOnboarding.h"
#include "app/AppTrelloReminders.h"

#include "day/DayStartStore.h"
#include "onboarding/FolderRemindersAccess.h"
#include "onboarding/OnboardingStore.h"
#include "onboarding/OnboardingWindow.h"
#include "pill/PillPanelController.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/AppleRemindersConfig.h"
#include "sources/trello/TrelloClient.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloTokenStore.h"

#include <QApplication>

namespace velled {

namespace {

// The Trello token store and connect flow as the connect step reads them.
class TrelloSignIn final : public BrowserSignIn {
public:
    TrelloSignIn(TrelloTokenStore& tokens, TrelloConnectFlow& flow) : m_tokens(tokens), m_flow(flow)
    {
        for (auto signal : {&TrelloTokenStore::tokenChanged, &TrelloTokenStore::handleChanged})
            connect(&m_tokens, signal, this, &BrowserSignIn::changed);
        connect(&m_flow, &TrelloConnectFlow::lastErrorChanged, this, &BrowserSignIn::changed);
    }
    bool isConnected() const override { return m_tokens.isConnected(); }
    std::optional<QString> accountName() const override { return m_tokens.handle(); }
    std::optional<QString> lastError() const override { return m_flow.lastError(); }
    void start() override { m_flow.start(); }

private:
    TrelloTokenStore& m_tokens;
    TrelloConnectFlow& m_flow;
};

} // namespace

AppOnboardingParts::AppOnboardingParts() = default;
AppOnboardingParts::~AppOnboardingParts() = default;

void AppDelegate::buildOnboarding()
{
    m_tour = std::make_unique<AppOnboardingParts>();
    AppOnboardingParts& tour = *m_tour;
    tour.store = std::make_unique<OnboardingStore>(m_defaults);
    AppleRemindersConfig* reminders = &m_trelloReminders->remindersConfig();
    tour.remindersAccess = std::make_unique<FolderRemindersAccess>(*reminders);
    tour.trelloSignIn = std::make_unique<TrelloSignIn>(m_trelloReminders->trelloTokens(),
                                                       m_trelloReminders->trelloConnectFlow());
    tour.registry = makeTourRegistry();

    OnboardingServices& s = tour.services;
    s.vault = m_vault.get();
    s.obsidianMode = m_obsidianMode.get();
    s.reminders = reminders;
    s.notionPages = m_notionPages.get();
    s.feedback = m_feedback.get();
    s.relayConfigured = !build::oauthRelayUrl().isEmpty();
    // The Notion sign-in joins here as its connect flow lands.
    s.trelloSignIn = tour.trelloSignIn.get();
    s.remindersAccess = tour.remindersAccess.get();
    QPointer<TrelloTokenStore> trelloTokens(&m_trelloReminders->trelloTokens());
    s.trelloBoards.available = [trelloTokens] { return trelloTokens && trelloTokens->isConnected(); };
    s.trelloBoards.load = [trelloTokens]() -> QCoro::Task<QList<TrelloBoardItem>> {
        const TrelloClient client(trelloTokens->token().value_or(QString()), TrelloEndpoint::fromBuild(),
                                  trelloTokens.data());
        QCoro::Task<QList<TrelloClient::Board>> request = client.boards();
        const QList<TrelloClient::Board> boards = co_await std::move(request);
        QList<TrelloBoardItem> items;
        for (const TrelloClient::Board& board : boards)
            items << TrelloBoardItem{board.id, board.name, board.url, board.closed};
        co_return items;
    };
    s.reminderLists.load = [reminders]() -> QCoro::Task<QList<ReminderListItem>> {
        co_return vdirReminderLists(reminders->folder());
    };
    s.remindersAuthChanged = [] { log::info(logReminders(), QStringLiteral("reminders authorization may have changed")); };

    // The panels follow the flag, also when it changes while the program runs.
    connect(tour.store.get(), &OnboardingStore::isCompletedChanged, this, [this] { schedulePanelRefresh(); });
}

OnboardingWindowController* AppDelegate::onboardingWindow() const { return m_tour ? m_tour->window.get() : nullptr; }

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
    if (earlier)
        earlier.release()->deleteLater();
    m_tour->window->show();
    m_tour->window->raise();
    m_tour->window->activateWindow();
    log::info(logLifecycle(), QStringLiteral("Onboarding window presented (first launch)"));
}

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
    // The window closes itself after this returns; it is released on the next turn.
    if (m_tour && m_tour->window)
        m_tour->window.release()->deleteLater();
    log::info(logLifecycle(), QStringLiteral("Onboarding completed"));
}

void AppDelegate::setOnboardingChromeVisible(bool visible)
{
    // The day-line joins these once it is part of the program.
    if (visible) {
        if (m_pill)
            m_pill->orderFront();
    } else if (m_pill) {
        m_pill->orderOut();
    }
}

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
