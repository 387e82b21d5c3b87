#pragma once

#include "core/TaskSource.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/trello/TrelloBoardSources.h"

#include <QString>

#include <optional>

namespace velled {

// The one-line summaries of the Sources pane and its detail panes.
namespace source_texts {

QString notionStatusLine(bool connected, qsizetype databases, qsizetype pages, const std::optional<QString>& workspace);
QString trelloStatusLine(bool connected, qsizetype boards, const std::optional<QString>& handle);
// Follows the enabled lists: all of them when none is picked.
QString remindersStatusLine(SourceAuthorizationStatus status, qsizetype enabledLists);
// The Obsidian line while no vault is chosen: the program's own text, its back-quoted
// part shown as inline code.
inline const QString obsidianInvitation = QStringLiteral("Read `- [ ]` tasks from a local Obsidian vault.");
// Follows the reading mode.
QString obsidianStatusLine(bool connected, bool vaultMissing, const std::optional<QString>& vaultName,
                           ObsidianModeConfig::Mode mode, qsizetype folders);

QString notionMappingSummary(const NotionTodoSources::SourceConfig& config);
QString trelloMappingSummary(const TrelloBoardSources::BoardConfig& config);
// "All reminder lists · Edit", "1 list selected · Edit", "3 lists selected · Edit".
QString remindersListSummary(qsizetype enabledLists);

// Configured items by name in plain code-point order (upper case before lower case).
QList<NotionTodoSources::SourceConfig> databasesByName(const NotionTodoSources::Configs& configs);
QList<TrelloBoardSources::BoardConfig> boardsByName(const TrelloBoardSources::Configs& configs);

} // namespace source_texts

} // namespace velled
