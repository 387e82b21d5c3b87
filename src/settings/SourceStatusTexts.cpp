/*
 * Builds short display strings from the state, counts and names the caller passes in, and keeps
 * nothing between calls. The status functions are chains of early returns in which the first match
 * decides: the disconnected text comes first, then what is picked, then the account name, then a
 * bare "Connected." line. The mapping summaries instead collect the parts that are set and join
 * them with a middle dot. The last two functions turn a config container into a list sorted by
 * name.
 */
#include "settings/SourceStatusTexts.h"

#include <algorithm>

namespace velled::source_texts {

namespace {

const QString kDot = QStringLiteral(" · ");

// Adds a plain "s" for any count but 1, so 0 gives "0 pages", 1 gives "1 page" and 3 gives "3
// pages". Only nouns with a regular plural fit.
QString countOf(qsizetype n, const QString& noun)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString notionStatusLine(bool connected, qsizetype databases, qsizetype pages, const std::optional<QString>& workspace)
{
    if (!connected)
        return QStringLiteral("Search and vell tasks from your Notion databases or pages.");
    // Needs both counts above zero, since both are printed: 2 databases and 1 page read "2
    // databases · 1 page active".
    if (databases > 0 && pages > 0)
        return countOf(databases, QStringLiteral("database")) + kDot + countOf(pages, QStringLiteral("page")) +
               QStringLiteral(" active");
    if (databases > 0)
        return countOf(databases, QStringLiteral("database")) + QStringLiteral(" active");
    if (pages > 0)
        return countOf(pages, QStringLiteral("page")) + QStringLiteral(" active");
    // The workspace name appears only while nothing is picked, as any count above zero has
    // returned by now.
    if (workspace)
        return QStringLiteral("Connected to %1. No databases or pages picked yet.").arg(*workspace);
    return QStringLiteral("Connected. No databases or pages picked yet.");
}

QString trelloStatusLine(bool connected, qsizetype boards, const std::optional<QString>& handle)
{
    if (!connected)
        return QStringLiteral("Search and vell open cards from your Trello boards.");
    if (boards > 0)
        return countOf(boards, QStringLiteral("board")) + QStringLiteral(" active");
    if (handle)
        return QStringLiteral("Connected as @%1. No boards picked yet.").arg(*handle);
    return QStringLiteral("Connected. No boards picked yet.");
}

QString remindersStatusLine(SourceAuthorizationStatus status, qsizetype enabledLists)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // here when a status is added.
    switch (status) {
    case SourceAuthorizationStatus::denied:
    case SourceAuthorizationStatus::restricted:
        return QStringLiteral("Permission denied. Check that Velled may read the reminders folder.");
    case SourceAuthorizationStatus::authorized:
        if (enabledLists == 0)
            return QStringLiteral("Connected. Velled reads incomplete reminders from all your lists.");
        // The inner text is finished before it fills the outer %1: 1 ends in "from 1 selected
        // list.", 3 in "from 3 selected lists."
        return QStringLiteral("Connected. Velled reads incomplete reminders from %1.")
            .arg(enabledLists == 1 ? QStringLiteral("1 selected list") : QStringLiteral("%1 selected lists").arg(enabledLists));
    case SourceAuthorizationStatus::notConfigured:
    case SourceAuthorizationStatus::notDetermined:
        break;
    }
    return QStringLiteral("Read incomplete reminders from the lists in a reminders folder.");
}

QString obsidianStatusLine(bool connected, bool vaultMissing, const std::optional<QString>& vaultName,
                           ObsidianModeConfig::Mode mode, qsizetype folders)
{
    if (!connected) {
        if (vaultMissing)
            return QStringLiteral("Vault not found — re-pick or disconnect.");
        // SourcesSettingsView::refresh compares the line with this same constant to decide on
        // inline code, so a reworded copy returned here would lose that styling.
        return obsidianInvitation;
    }
    QString reads;
    switch (mode) {
    case ObsidianModeConfig::Mode::dailyNote:
        reads = QStringLiteral("Reads today's daily note.");
        break;
    case ObsidianModeConfig::Mode::recencyCrawl:
        reads = QStringLiteral("Reads recently changed notes.");
        break;
    case ObsidianModeConfig::Mode::folderMode:
        reads = QStringLiteral("Reads recent notes in %1.").arg(countOf(folders, QStringLiteral("folder")));
        break;
    }
    // The two-argument arg fills both places in one pass, so a vault name that itself holds "%2"
    // stays as typed. Chained calls would put the mode sentence into the name.
    if (vaultName)
        return QStringLiteral("Connected to %1. %2").arg(*vaultName, reads);
    return QStringLiteral("Connected. ") + reads;
}

QString notionMappingSummary(const NotionTodoSources::SourceConfig& config)
{
    // The order is fixed and unset parts are left out: two backlog statuses and a done status
    // "Shipped" give "2 backlog · done: Shipped".
    QStringList parts;
    if (!config.nextStatuses.isEmpty())
        parts << QStringLiteral("%1 backlog").arg(config.nextStatuses.size());
    if (config.workingStatus)
        parts << QStringLiteral("working: ") + *config.workingStatus;
    if (config.doneStatus)
        parts << QStringLiteral("done: ") + *config.doneStatus;
    if (parts.isEmpty())
        return QStringLiteral("No statuses mapped yet");
    return parts.join(kDot);
}

QString trelloMappingSummary(const TrelloBoardSources::BoardConfig& config)
{
    QStringList parts;
    if (!config.nextListIds.isEmpty())
        parts << countOf(config.nextListIds.size(), QStringLiteral("backlog list"));
    // The config holds list ids here, so the summary says only that a list is set.
    if (config.workingListId)
        parts << QStringLiteral("working set");
    if (config.doneListId)
        parts << QStringLiteral("done set");
    if (parts.isEmpty())
        return QStringLiteral("No lists mapped — showing all open cards");
    return parts.join(kDot);
}

QString remindersListSummary(qsizetype enabledLists)
{
    if (enabledLists == 0)
        return QStringLiteral("All reminder lists · Edit");
    if (enabledLists == 1)
        return QStringLiteral("1 list selected · Edit");
    return QStringLiteral("%1 lists selected · Edit").arg(enabledLists);
}

QList<NotionTodoSources::SourceConfig> databasesByName(const NotionTodoSources::Configs& configs)
{
    QList<NotionTodoSources::SourceConfig> list = configs.values();
    // Both names are composed before the comparison, so an "é" stored as one character sorts like
    // an "e" with a combining accent. Equal names keep the order values() gave.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.databaseName.normalized(QString::NormalizationForm_C) < b.databaseName.normalized(QString::NormalizationForm_C); });
    return list;
}

QList<TrelloBoardSources::BoardConfig> boardsByName(const TrelloBoardSources::Configs& configs)
{
    QList<TrelloBoardSources::BoardConfig> list = configs.values();
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.boardName.normalized(QString::NormalizationForm_C) < b.boardName.normalized(QString::NormalizationForm_C); });
    return list;
}

} // namespace velled::source_texts
