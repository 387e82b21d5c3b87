#pragma once

#include "sources/obsidian/ObsidianBlockID.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace velled {

class Clock;

// The one serial writer of vault notes: every edit of the program goes through its queue
// (one at a time, in the order asked) on a worker thread and is awaited, so the GUI never
// waits for the disk and two edits of one note never interleave. Note paths are taken
// relative to the vault and refused (ObsidianFileError outsideVault) when they would lead
// outside it. Failures are thrown as ObsidianFileError. A block id it issued in a note is
// never issued there again while it lives.
class ObsidianVaultWriter {
public:
    explicit ObsidianVaultWriter(Clock& clock);
    ~ObsidianVaultWriter();
    ObsidianVaultWriter(const ObsidianVaultWriter&) = delete;
    ObsidianVaultWriter& operator=(const ObsidianVaultWriter&) = delete;

    // A note below the vault and the block id of a task line in it.
    struct NoteTask {
        QString relativePath;
        QString blockId;
        bool operator==(const NoteTask&) const = default;
    };

    // Gives the task at the line its block id (the one it has, or a new one), after
    // checking the line is still the open task with that title.
    QCoro::Task<QString> stampTask(QString vaultPath, QString relativePath, qint64 lineIndex, QString expectedTitle);
    // Ticks the task, removes our markers from it and its subtasks, writes the note below it.
    QCoro::Task<void> markDone(QString vaultPath, QString relativePath, QString taskId, QStringList subtaskIds,
                               std::optional<QString> note);
    QCoro::Task<void> setChecked(QString vaultPath, QString relativePath, QString blockId, bool checked);
    QCoro::Task<void> removeMarker(QString vaultPath, QString relativePath, QString blockId);
    QCoro::Task<void> removeTaskLine(QString vaultPath, QString relativePath, QString blockId);
    // Returns the new child's block id.
    QCoro::Task<QString> addChildTask(QString vaultPath, QString relativePath, QString parentId, QString title);
    // Today's daily note (created with its folders when missing) gets the task.
    QCoro::Task<NoteTask> appendTaskToDailyNote(QString vaultPath, QString title);
    // Today's daily note gets the titles under "## Follow-ups"; returns the note's path.
    QCoro::Task<QString> appendFollowUpsToDailyNote(QString vaultPath, QStringList titles);

    // The real file of a note of the vault; throws outsideVault.
    static QString resolve(const QString& vaultPath, const QString& relativePath);

private:
    struct Outcome {
        std::exception_ptr error;
    };
    QCoro::Task<void> enqueue(std::function<void()> work);

    Clock& m_clock;
    ObsidianBlockID::IssuedIds m_issued;
    std::unique_ptr<QThreadPool> m_queue;
};

} // namespace velled
