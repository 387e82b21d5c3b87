#pragma once

#include "store/writeback/SourceWriters.h"
#include "store/writeback/WriteBackSink.h"

#include <QString>

namespace velled {

class VdirRemindersSource;

// Writes the session's results into the reminders store: a typed task becomes a new
// reminder (and the running Folvin's source), a follow-up becomes a reminder (or a
// pending task when that fails), and a finished reminder is completed with its note.
class RemindersWriteBack final : public RemindersWriter {
public:
    static inline const QString taskDenied = QStringLiteral("Reminders permission revoked — task running locally only");
    static inline const QString taskFailed = QStringLiteral("Reminders unavailable — task running locally only");
    static inline const QString followUpDenied =
        QStringLiteral("Reminders permission revoked — follow-up saved locally");
    static inline const QString followUpFailed = QStringLiteral("Reminders unavailable — follow-up saved locally");
    static inline const QString completeDenied =
        QStringLiteral("Reminders permission revoked — check the folder in Sources");
    static inline const QString completeFailed =
        QStringLiteral("Reminders: couldn't mark reminder as done — check Sources");

    // Not owned; the source must outlive every write started here.
    RemindersWriteBack(VdirRemindersSource& source, WriteBackResults results);

    QCoro::Task<void> createReminder(QString title, QString listIdentifier, std::optional<QDateTime> dueDate,
                                     bool hasTime, QUuid folvinId, TaskDestination destination) override;
    QCoro::Task<void> createFollowUp(FollowUpDraft draft, QString listIdentifier, Folvin origin) override;
    QCoro::Task<void> completeReminder(QString reminderId, std::optional<QString> note) override;

private:
    VdirRemindersSource& m_source;
    WriteBackResults m_results;
};

} // namespace velled
