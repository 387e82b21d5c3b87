#pragma once

#include "core/SourceReference.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace velled {

// What a link is built from besides the reference itself.
struct SourceLinkContext {
    QString notionHost = QStringLiteral("www.notion.so");
    QString trelloHost = QStringLiteral("trello.com");
    // The configured vault's name; Obsidian links always open the vault configured now.
    std::optional<QString> vaultName;
    // The .ics file that holds the reminder, found by its UID in the reminders folder.
    std::optional<QString> reminderFile;
};

// Where the task of a reference is shown in its own tool: the Notion page, the Trello
// card, the reminder's file (opened by the default calendar handler) or the vault note.
// Nothing for an unknown source, a malformed id or missing configuration.
std::optional<QUrl> sourceUrl(const SourceReference& ref, const SourceLinkContext& context);

// "obsidian://open?vault=…&file=…": the note without its ".md", with "#^" and the block
// id when there is one; both values percent-encoded.
std::optional<QUrl> obsidianNoteUrl(const QString& vaultName, const QString& relativePath,
                                    const std::optional<QString>& blockId);

// Finds the .ics file of a reminder by UID; blocking file work, run off the GUI thread.
using ReminderFileLookup = std::function<std::optional<QString>(const QString& uid)>;

// Builds the link (looking the reminder up on the thread pool) and hands it to the
// desktop's default handler. False when there is no link or nothing opened it.
QCoro::Task<bool> openInSource(SourceReference ref, SourceLinkContext context, ReminderFileLookup findReminderFile);

} // namespace velled
