/*
 * Turns session events into single edits of vault notes, each run as a coroutine that checks its
 * reference and the vault, awaits one call of the vault writer, and then reports. The steps build
 * on each other: stamping swaps a line reference for a block reference, and ticking a task done or
 * hanging a child under it accepts only the block form. The block id stored for an added child is
 * in turn what a later toggle or removal looks up. An exception from an edit is caught and logged;
 * depending on the write, it also posts a notice or saves the follow-ups locally.
 */
#include "store/writeback/ObsidianWriteBack.h"

#include "files/Log.h"
#include "sources/obsidian/ObsidianFileError.h"
#include "sources/obsidian/ObsidianTaskRef.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/obsidian/ObsidianVaultWriter.h"

#include <exception>

namespace velled {

// Every write below reads what it needs of this object before its first co_await and
// only its own copies after it: a write may outlive the writer that started it.

namespace {

// Rethrows the stored exception to get its type back. The vault's own error type is caught first
// so that its description is used, and anything that is not a std::exception gets the text of the
// unknown kind, so the log line always has a reason.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ObsidianFileError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return ObsidianFileError(ObsidianFileError::Kind::unknown).description();
    }
}

void logFailure(const QString& what, const std::exception_ptr& error)
{
    log::error(logObsidian(), what + QStringLiteral(" failed: ") + describe(error));
}

// Builds the reference a running Folvin gets once its line has a marker. The note's path goes in
// twice: inside the external id, which the code here parses back, and as the reference's third
// field.
SourceReference blockReference(const QString& relativePath, const QString& blockId)
{
    return SourceReference{sourceids::obsidian, ObsidianTaskRef::blockForm(relativePath, blockId), relativePath};
}

// The task a reference of the Obsidian source names, if it does.
std::optional<ObsidianTaskRef> obsidianTask(const std::optional<SourceReference>& ref)
{
    if (!ref || ref->sourceId != sourceids::obsidian)
        return std::nullopt;
    return ObsidianTaskRef::parse(ref->externalId);
}

// Accepts only ids in block form; a missing id, one that doesn't parse and one in line form all
// give nothing. It sees no source id, so callers must establish that the task belongs to this
// source.
std::optional<ObsidianTaskRef> blockTask(const std::optional<QString>& externalId)
{
    if (!externalId)
        return std::nullopt;
    auto parsed = ObsidianTaskRef::parse(*externalId);
    if (!parsed || !parsed->isBlockId())
        return std::nullopt;
    return parsed;
}

} // namespace

ObsidianWriteBack::ObsidianWriteBack(const ObsidianVaultStore& vault, ObsidianVaultWriter& writer,
                                     WriteBackResults results)
    : m_vault(vault)
    , m_writer(writer)
    , m_results(std::move(results))
{
}

bool ObsidianWriteBack::isConnected() const
{
    return m_vault.isConnected();
}

// Returns the path by value, so a write keeps its own copy while it is suspended, even if the
// connection changes meanwhile.
std::optional<QString> ObsidianWriteBack::vaultPath() const
{
    if (!m_vault.isConnected())
        return std::nullopt;
    return m_vault.vaultPath();
}

// Works only on a reference still in line form; one that already has a block id ends here, so a
// task is not stamped twice through this path. The Folvin must also still be the current one,
// because its name is handed to the writer along with the line index.
QCoro::Task<void> ObsidianWriteBack::stampTask(SourceReference ref, QUuid folvinId)
{
    const WriteBackResults back = m_results;
    if (!back.store())
        co_return;
    const auto task = obsidianTask(ref);
    if (!task || !task->isLine())
        co_return;
    // The line is checked against the name the Folvin runs under before it is stamped.
    const auto running = back.current();
    if (!running || running->id != folvinId)
        co_return;
    const auto vault = vaultPath();
    if (!vault)
        co_return;

    // Declared outside the try because the success path below needs the id after the handler has
    // closed. The error is kept the same way, which leaves one exit for failure and one for
    // success.
    QString blockId;
    std::exception_ptr error;
    try {
        auto edit = m_writer.stampTask(*vault, task->relativePath, *task->lineIndex(), running->name);
        blockId = co_await std::move(edit);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logFailure(QStringLiteral("stamp"), error);
        back.post(stampFailed);
        co_return;
    }
    // Attached only after the edit succeeded. A failed stamp leaves the line reference in place,
    // and markTaskDone and subtaskAdded then skip the task.
    back.attachSourceRef(blockReference(task->relativePath, blockId), folvinId);
    log::info(logObsidian(),
              QStringLiteral("stamped %1 on %2").arg(log::priv(blockId), log::priv(task->relativePath)));
}

// Makes the tick, the subtask markers and the note one edit, so the writer gets them together.
// Sources other than Obsidian, and tasks without a block id, end without a notice; only a failed
// edit posts one.
QCoro::Task<void> ObsidianWriteBack::markTaskDone(Folvin finished, std::optional<QString> note)
{
    const WriteBackResults back = m_results;
    if (!back.store())
        co_return;
    // A task still known by its line was never stamped: nothing names it safely.
    const auto task = obsidianTask(finished.sourceRef);
    if (!task || !task->isBlockId())
        co_return;
    // Collects the block ids of subtasks in the task's own note, ticked or not, since the edit
    // below opens just that file. With the task in a.md and subtasks in a.md, b.md and one without
    // an id, only the first is passed on.
    QStringList subtaskIds;
    for (const VelledItem& subtask : finished.subtasks) {
        if (const auto sub = blockTask(subtask.externalId); sub && sub->relativePath == task->relativePath)
            subtaskIds.append(*sub->blockId());
    }
    const auto vault = vaultPath();
    if (!vault)
        co_return;

    std::exception_ptr error;
    try {
        auto edit = m_writer.markDone(*vault, task->relativePath, *task->blockId(), subtaskIds, note);
        co_await std::move(edit);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logFailure(QStringLiteral("done write-back"), error);
        back.post(doneFailed);
        co_return;
    }
    log::info(logObsidian(), QStringLiteral("folvin done in %1").arg(log::priv(task->relativePath)));
}

// Unlike the stamp, this reports a missing vault, because the user picked this destination and the
// task now exists only locally. The Folvin gets its source reference from the path and block id
// the writer returns.
QCoro::Task<void> ObsidianWriteBack::appendTaskToDailyNote(QString title, QUuid folvinId,
                                                           TaskDestination destination)
{
    const WriteBackResults back = m_results;
    const auto vault = vaultPath();
    if (!vault) {
        back.post(taskNotConnected);
        co_return;
    }

    ObsidianVaultWriter::NoteTask added;
    std::exception_ptr error;
    try {
        auto edit = m_writer.appendTaskToDailyNote(*vault, title);
        added = co_await std::move(edit);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        back.post(taskFailed);
        logFailure(QStringLiteral("free-text append"), error);
        co_return;
    }
    // Both calls belong to the success path: the destination is remembered only once a task has
    // really been written there.
    back.attachSourceRef(blockReference(added.relativePath, added.blockId), folvinId);
    back.remember(destination);
    log::info(logObsidian(), QStringLiteral("free-text task appended → %1").arg(log::priv(added.blockId)));
}

QCoro::Task<void> ObsidianWriteBack::appendFollowUpsToDailyNote(QStringList titles, Folvin origin)
{
    const WriteBackResults back = m_results;
    // Captures by reference, which holds across the await because the titles, the origin and the
    // results copy all live in the coroutine's frame. Each title is saved by its own call with the
    // same notice, so three titles make three calls.
    const auto keepLocally = [&](const QString& notice) {
        for (const QString& title : titles)
            back.saveFollowUpLocally(title, origin.id, notice);
    };
    const auto vault = vaultPath();
    if (!vault) {
        keepLocally(followUpsNotConnected);
        co_return;
    }

    // The titles go out as one edit, so success or failure counts for the whole list: after an
    // exception every title is saved locally, not just some.
    std::exception_ptr error;
    try {
        auto edit = m_writer.appendFollowUpsToDailyNote(*vault, titles);
        co_await std::move(edit);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        keepLocally(followUpFailed);
        logFailure(QStringLiteral("follow-ups append"), error);
        co_return;
    }
    log::info(logObsidian(), QStringLiteral("follow-ups appended (%1)").arg(titles.size()));
}

// A failure here is only logged. The subtask then keeps no external id, so later toggles and
// removals of it find no line and end quietly.
QCoro::Task<void> ObsidianWriteBack::subtaskAdded(Folvin running, VelledItem subtask)
{
    const WriteBackResults back = m_results;
    // A subtask that came with its id is in the note already.
    if (!back.store() || subtask.externalId)
        co_return;
    // Under a task still known by its line there is no line to hang the child on yet;
    // the stamp's attach catches such subtasks up.
    const auto parent = obsidianTask(running.sourceRef);
    if (!parent || !parent->isBlockId())
        co_return;
    const auto vault = vaultPath();
    if (!vault)
        co_return;

    QString blockId;
    std::exception_ptr error;
    try {
        auto edit = m_writer.addChildTask(*vault, parent->relativePath, *parent->blockId(), subtask.title);
        blockId = co_await std::move(edit);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logFailure(QStringLiteral("subtask append"), error);
        co_return;
    }
    // Stores the full block form, path included, because subtaskLine parses the note's path out of
    // this id instead of taking it from the parent.
    back.setSubtaskExternalId(ObsidianTaskRef::blockForm(parent->relativePath, blockId), subtask.id);
    log::info(logObsidian(), QStringLiteral("subtask appended → %1").arg(log::priv(blockId)));
}

// Holds values rather than references, so the target stays valid while the edit is suspended. The
// line is in block form whenever subtaskLine returns one, which is why callers dereference
// blockId() unchecked.
struct ObsidianWriteBack::SubtaskLine {
    QString vault;
    ObsidianTaskRef line;
};

// Does all the reading of members and all the checks for toggling and removing. The source is
// checked on the running Folvin, since the subtask's id alone doesn't carry it.
std::optional<ObsidianWriteBack::SubtaskLine> ObsidianWriteBack::subtaskLine(const Folvin& running,
                                                                             const VelledItem& subtask) const
{
    if (!m_results.store() || !running.sourceRef || running.sourceRef->sourceId != sourceids::obsidian)
        return std::nullopt;
    auto line = blockTask(subtask.externalId);
    if (!line)
        return std::nullopt;
    auto vault = vaultPath();
    if (!vault)
        return std::nullopt;
    return SubtaskLine{std::move(*vault), std::move(*line)};
}

QCoro::Task<void> ObsidianWriteBack::subtaskToggled(Folvin running, VelledItem subtask)
{
    const auto target = subtaskLine(running, subtask);
    if (!target)
        co_return;

    // Writes the state the subtask had when the write started rather than flipping the line, so
    // repeating the same toggle asks for the same result.
    const bool done = subtask.done;
    std::exception_ptr error;
    try {
        auto edit = m_writer.setChecked(target->vault, target->line.relativePath, *target->line.blockId(), done);
        co_await std::move(edit);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logFailure(QStringLiteral("subtask toggle"), error);
        co_return;
    }
    log::info(logObsidian(),
              QStringLiteral("subtask toggled → %1").arg(done ? QStringLiteral("done") : QStringLiteral("open")));
}

QCoro::Task<void> ObsidianWriteBack::subtaskRemoved(Folvin running, VelledItem subtask)
{
    const auto target = subtaskLine(running, subtask);
    if (!target)
        co_return;

    // Only our marker goes: the line, and whatever the user wrote under it, stay.
    std::exception_ptr error;
    try {
        auto edit = m_writer.removeMarker(target->vault, target->line.relativePath, *target->line.blockId());
        co_await std::move(edit);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logFailure(QStringLiteral("subtask remove"), error);
        co_return;
    }
    log::info(logObsidian(), QStringLiteral("subtask removed"));
}

} // namespace velled
