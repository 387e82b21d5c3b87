/*
 * Finds the open tasks nested under one task of a note and gives each a reference by block id. A
 * read parses the reference, resolves the note, parses its lines on a worker thread, finds the
 * parent and walks down from it, stamping children that lack an id. A note that cannot be read
 * gives an empty result; a child that cannot be stamped is dropped while the rest go on.
 */
#include "picker/ObsidianSubgoalReader.h"

#include "sources/obsidian/ObsidianNoteFile.h"
#include "sources/obsidian/ObsidianVaultPaths.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/obsidian/ObsidianVaultWriter.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace velled {

namespace {

// Reads and parses the note on a worker thread; nothing when it cannot be read.
QList<ObsidianTaskLine> tasksOfNote(const QString& realPath)
{
    try {
        const ObsidianNoteFile::Content content = ObsidianNoteFile::read(realPath);
        return ObsidianMarkdownParser::parseTasks(content.text);
    } catch (...) {
        return {};
    }
}

} // namespace

ObsidianSubgoalReader::ObsidianSubgoalReader(ObsidianVaultStore& vault, ObsidianVaultWriter& writer)
    : m_vault(&vault)
    , m_writer(writer)
{
}

std::optional<ObsidianTaskLine> ObsidianSubgoalReader::parentOf(const QList<ObsidianTaskLine>& tasks,
                                                                const ObsidianTaskRef& ref)
{
    // The first match in file order wins; a task without a block id never equals the reference's
    // id.
    for (const ObsidianTaskLine& task : tasks) {
        if (const auto blockId = ref.blockId(); blockId && task.blockId == *blockId)
            return task;
        if (const auto line = ref.lineIndex(); line && task.lineIndex == *line)
            return task;
    }
    return std::nullopt;
}

QList<ObsidianTaskLine> ObsidianSubgoalReader::openChildren(const QList<ObsidianTaskLine>& tasks,
                                                            const ObsidianTaskLine& parent)
{
    QList<ObsidianTaskLine> open;
    for (const ObsidianTaskLine& task : tasks) {
        if (task.lineIndex <= parent.lineIndex)
            continue;
        if (task.indent <= parent.indent)
            break;
        if (task.statusChar == QLatin1Char(' '))
            open.append(task);
    }
    return open;
}

SourceSubgoalPreloader::Reader ObsidianSubgoalReader::asReader()
{
    // The callable holds `this`, so the reader must outlive its use by the preloader.
    return [this](QString externalId) { return read(std::move(externalId)); };
}

// The id comes by value because a reference parameter of a coroutine could dangle after the first
// co_await.
QCoro::Task<QList<PreloadedSubgoal>> ObsidianSubgoalReader::read(QString externalId)
{
    const std::optional<ObsidianTaskRef> ref = ObsidianTaskRef::parse(externalId);
    if (!ref || !m_vault)
        co_return {};
    // Copied before the first co_await: the store may go away while the read waits, and m_vault is
    // not looked at again.
    const QString vaultPath = m_vault->vaultPath();
    if (vaultPath.isEmpty())
        co_return {};
    // Only a note inside the vault's real folder is read, whatever the reference says.
    const std::optional<QString> note = ObsidianVaultPaths::resolveNote(vaultPath, ref->relativePath);
    if (!note)
        co_return {};

    const QList<ObsidianTaskLine> tasks = co_await QtConcurrent::run(tasksOfNote, *note);
    const std::optional<ObsidianTaskLine> parent = parentOf(tasks, *ref);
    if (!parent)
        co_return {};

    QList<PreloadedSubgoal> found;
    for (const ObsidianTaskLine& child : openChildren(tasks, *parent)) {
        QString blockId = child.blockId.value_or(QString());
        if (blockId.isEmpty()) {
            // Stamps are awaited one after another, so this read never has two writes to the note
            // under way.
            try {
                blockId = co_await m_writer.stampTask(vaultPath, ref->relativePath, child.lineIndex, child.title);
            } catch (...) {
                blockId.clear();
            }
        }
        if (blockId.isEmpty())
            continue;
        // A block id still finds the task after lines are added above it; a line index would not.
        found.append({child.title, ObsidianTaskRef::blockForm(ref->relativePath, blockId)});
    }
    co_return found;
}

} // namespace velled
