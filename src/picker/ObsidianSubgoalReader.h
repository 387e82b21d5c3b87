#pragma once

#include "picker/SubgoalPreload.h"
#include "sources/obsidian/ObsidianMarkdownParser.h"
#include "sources/obsidian/ObsidianTaskRef.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

namespace velled {

class ObsidianVaultStore;
class ObsidianVaultWriter;

// The open Obsidian task lines nested under a task, offered as its subgoals. Lines that
// have no block id get one written into the note, so the session store can find them
// again; a line that cannot be stamped is left out.
class ObsidianSubgoalReader {
public:
    // Both must outlive every read.
    ObsidianSubgoalReader(ObsidianVaultStore& vault, ObsidianVaultWriter& writer);

    // Empty when the reference, the vault, the note or the parent line cannot be found.
    QCoro::Task<QList<PreloadedSubgoal>> read(QString externalId);
    // This reader for the start-task popover's preloader.
    SourceSubgoalPreloader::Reader asReader();

    // The parent's task line, then the open task lines nested under it (deeper levels
    // included) up to the next task line that is not indented further, in file order.
    static std::optional<ObsidianTaskLine> parentOf(const QList<ObsidianTaskLine>& tasks, const ObsidianTaskRef& ref);
    static QList<ObsidianTaskLine> openChildren(const QList<ObsidianTaskLine>& tasks, const ObsidianTaskLine& parent);

private:
    QPointer<ObsidianVaultStore> m_vault;
    ObsidianVaultWriter& m_writer;
};

} // namespace velled
