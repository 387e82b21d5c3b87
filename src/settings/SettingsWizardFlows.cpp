/*
 * Builds wizard runs for adding a source or changing a saved mapping, each handed to the caller as
 * an owned flow standing at its first step. The makers go through one helper, which fixes the
 * connection answers, the mode and the single source. The reconfigure makers first look up the
 * saved mapping, give up with null when there is none, and otherwise copy it into the flow's
 * mark-doing state. The add makers for Notion and Trello clear a leftover connect error before the
 * run is built.
 */
#include "settings/SettingsWizardFlows.h"

#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloTokenStore.h"

namespace velled {

namespace {

// A missing store counts as not connected, so the three answers exist in every build.
std::unique_ptr<OnboardingFlow> settingsFlow(const SettingsFlowStores& stores, const OnboardingFlow::Mode& mode,
                                             OnboardingSourceKind source)
{
    auto flow = std::make_unique<OnboardingFlow>();
    const bool notion = stores.notionTokens && stores.notionTokens->isConnected();
    const bool trello = stores.trelloTokens && stores.trelloTokens->isConnected();
    const bool obsidian = stores.vault && stores.vault->isConnected();
    // Each answer is captured as a plain bool, so the callbacks keep no pointer to a store and
    // give the same reply for the whole run.
    flow->notionConnected = [notion] { return notion; };
    flow->trelloConnected = [trello] { return trello; };
    flow->obsidianConnected = [obsidian] { return obsidian; };
    flow->setMode(mode);
    flow->setPendingSources({source});
    // Both indexes start at 0, the source index pointing at the one entry of the list just set.
    flow->setCurrentSourceIndex(0);
    flow->setCurrentStepIndex(0);
    return flow;
}

// Each field is its own change, in the order the mapping steps read them.
template <typename Field, typename Value>
void seedField(OnboardingFlow& flow, Field OnboardingMarkDoingState::*field, Value value)
{
    // Works on a copy of the current state and sets it back whole, so the fields seeded by earlier
    // calls survive.
    OnboardingMarkDoingState state = flow.markDoingState();
    state.*field = std::move(value);
    flow.setMarkDoingState(state);
}

} // namespace

std::unique_ptr<OnboardingFlow> makeNotionAddFlow(const SettingsFlowStores& stores, OnboardingFlow::NotionMode kind)
{
    // An error from an earlier attempt would otherwise still be there when the new run starts.
    if (stores.notionConnect && stores.notionConnect->lastError())
        stores.notionConnect->clearLastError();
    const OnboardingSourceKind source = kind == OnboardingFlow::NotionMode::page ? OnboardingSourceKind::notionPage()
                                                                                 : OnboardingSourceKind::notionDatabase();
    return settingsFlow(stores, OnboardingAddSource{source}, source);
}

std::unique_ptr<OnboardingFlow> makeNotionReconfigureFlow(const SettingsFlowStores& stores, const QString& databaseId)
{
    if (!stores.notionDatabases)
        return nullptr;
    // Looked up before the flow is built, so an unknown id costs nothing;
    // SourceDetailPane::startWizard() ignores the null result.
    const std::optional<NotionTodoSources::SourceConfig> saved = stores.notionDatabases->config(databaseId);
    if (!saved)
        return nullptr;
    const OnboardingSourceKind source = OnboardingSourceKind::notionDatabase();
    auto flow = settingsFlow(stores, OnboardingReconfigureSource{source, databaseId}, source);
    using S = OnboardingMarkDoingState;
    seedField(*flow, &S::notionStatusProperty, std::optional(saved->statusPropertyName));
    seedField(*flow, &S::notionTitleProperty, saved->titlePropertyName);
    seedField(*flow, &S::notionPeopleProperty, saved->ownerPropertyName);
    seedField(*flow, &S::notionWorkingStatus, saved->workingStatus);
    seedField(*flow, &S::notionDoneStatus, saved->doneStatus);
    seedField(*flow, &S::selectedColumns, QSet<QString>(saved->nextStatuses.begin(), saved->nextStatuses.end()));
    seedField(*flow, &S::ownerOnly, saved->ownerOnly);
    return flow;
}

std::unique_ptr<OnboardingFlow> makeRemindersFlow(const SettingsFlowStores& stores)
{
    const OnboardingSourceKind source = OnboardingSourceKind::reminders();
    auto flow = settingsFlow(stores, OnboardingAddSource{source}, source);
    // The lists enabled come ticked: one the user unticks is taken out.
    if (stores.reminders)
        flow->setSelectedRemindersListIds(stores.reminders->enabledListIds());
    // Without a reminders store the flow keeps the selection it was created with.
    return flow;
}

std::unique_ptr<OnboardingFlow> makeTrelloAddFlow(const SettingsFlowStores& stores)
{
    if (stores.trelloConnect && stores.trelloConnect->lastError())
        stores.trelloConnect->clearLastError();
    const OnboardingSourceKind source = OnboardingSourceKind::trello();
    return settingsFlow(stores, OnboardingAddSource{source}, source);
}

std::unique_ptr<OnboardingFlow> makeTrelloReconfigureFlow(const SettingsFlowStores& stores, const QString& boardId)
{
    if (!stores.trelloBoards)
        return nullptr;
    const std::optional<TrelloBoardSources::BoardConfig> saved = stores.trelloBoards->config(boardId);
    if (!saved)
        return nullptr;
    const OnboardingSourceKind source = OnboardingSourceKind::trello();
    auto flow = settingsFlow(stores, OnboardingReconfigureSource{source, boardId}, source);
    using S = OnboardingMarkDoingState;
    seedField(*flow, &S::trelloWorkingListId, saved->workingListId);
    seedField(*flow, &S::trelloDoneListId, saved->doneListId);
    // The same field serves both sources: here it holds list ids, in the Notion flow statuses.
    seedField(*flow, &S::selectedColumns, QSet<QString>(saved->nextListIds.begin(), saved->nextListIds.end()));
    seedField(*flow, &S::ownerOnly, saved->ownerOnly);
    return flow;
}

} // namespace velled
