#pragma once

#include "onboarding/OnboardingFlow.h"

#include <QString>

#include <memory>

namespace velled {

class VdirRemindersConfig;
class NotionConnectFlow;
class NotionTodoSources;
class NotionTokenStore;
class ObsidianVaultStore;
class TrelloBoardSources;
class TrelloConnectFlow;
class TrelloTokenStore;

// The stores the settings wizards start from; any may be missing in a build without
// that source.
struct SettingsFlowStores {
    NotionTokenStore* notionTokens = nullptr;
    NotionConnectFlow* notionConnect = nullptr;
    NotionTodoSources* notionDatabases = nullptr;
    TrelloTokenStore* trelloTokens = nullptr;
    TrelloConnectFlow* trelloConnect = nullptr;
    TrelloBoardSources* trelloBoards = nullptr;
    VdirRemindersConfig* reminders = nullptr;
    ObsidianVaultStore* vault = nullptr;
};

// Fresh wizard runs for one source inside a detail pane. A run's step list asks whether
// the source is connected as the run starts: connecting inside the run shows "Continue"
// on the connect step instead of jumping ahead.
std::unique_ptr<OnboardingFlow> makeNotionAddFlow(const SettingsFlowStores& stores, OnboardingFlow::NotionMode kind);
// Nothing when no mapping is saved for the database.
std::unique_ptr<OnboardingFlow> makeNotionReconfigureFlow(const SettingsFlowStores& stores, const QString& databaseId);
std::unique_ptr<OnboardingFlow> makeRemindersFlow(const SettingsFlowStores& stores);
std::unique_ptr<OnboardingFlow> makeTrelloAddFlow(const SettingsFlowStores& stores);
// Nothing when no mapping is saved for the board.
std::unique_ptr<OnboardingFlow> makeTrelloReconfigureFlow(const SettingsFlowStores& stores, const QString& boardId);

} // namespace velled
