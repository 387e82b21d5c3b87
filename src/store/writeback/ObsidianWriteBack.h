#pragma once

#include "store/writeback/SourceWriters.h"
#include "store/writeback/WriteBackSink.h"

#include <QString>

#include <optional>

namespace velled {

class ObsidianVaultStore;
class ObsidianVaultWriter;

// Writes the session's results into the connected vault: the start stamp, the done tick
// with its note, typed tasks and follow-ups in today's daily note, and subtasks as child
// task lines. Every edit goes through the one serial vault writer, which keeps each note
// inside the vault and leaves it untouched when an edit fails. Without a connected vault
// the stamp, done and subtask writes end silently.
class ObsidianWriteBack final : public ObsidianWriter {
public:
    static inline const QString stampFailed = QStringLiteral("Obsidian: couldn't tag the task — check Sources");
    static inline const QString doneFailed = QStringLiteral("Obsidian: couldn't mark task done — check Sources");
    static inline const QString taskNotConnected =
        QStringLiteral("Obsidian: vault not connected — task running locally only");
    static inline const QString taskFailed = QStringLiteral("Obsidian: couldn't append task — running locally only");
    static inline const QString followUpsNotConnected =
        QStringLiteral("Obsidian: vault not connected — follow-ups saved locally");
    static inline const QString followUpFailed = QStringLiteral("Obsidian: couldn't append follow-up — saved locally");

    // Not owned; both must outlive this writer. A write that is under way when it goes
    // still finishes and reports through `results`.
    ObsidianWriteBack(const ObsidianVaultStore& vault, ObsidianVaultWriter& writer, WriteBackResults results);

    bool isConnected() const override;
    QCoro::Task<void> stampTask(SourceReference ref, QUuid folvinId) override;
    QCoro::Task<void> markTaskDone(Folvin finished, std::optional<QString> note) override;
    QCoro::Task<void> appendTaskToDailyNote(QString title, QUuid folvinId, TaskDestination destination) override;
    QCoro::Task<void> appendFollowUpsToDailyNote(QStringList titles, Folvin origin) override;
    QCoro::Task<void> subtaskAdded(Folvin running, VelledItem subtask) override;
    QCoro::Task<void> subtaskToggled(Folvin running, VelledItem subtask) override;
    QCoro::Task<void> subtaskRemoved(Folvin running, VelledItem subtask) override;

private:
    std::optional<QString> vaultPath() const;
    // The vault and the note line of a subtask of a running vault task; nothing when the
    // subtask has no line of ours or no vault is set.
    struct SubtaskLine;
    std::optional<SubtaskLine> subtaskLine(const Folvin& running, const VelledItem& subtask) const;

    const ObsidianVaultStore& m_vault;
    ObsidianVaultWriter& m_writer;
    WriteBackResults m_results;
};

} // namespace velled
