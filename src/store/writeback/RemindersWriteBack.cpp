/*
 * Passes new, follow-up and finished reminders to the reminders source and sorts what comes back.
 * Each method awaits one call, keeps any exception until the handler has closed, and turns it into
 * an outcome that selects the notice and supplies the log text. No connection check comes first: a
 * revoked permission shows up only as an error of the call itself.
 */
#include "store/writeback/RemindersWriteBack.h"

#include "core/SourceError.h"
#include "files/Log.h"
#include "sources/reminders/VdirRemindersSource.h"

#include <exception>

namespace velled {

namespace {

// The flag chooses between the two notices each write has; the description goes to the log only.
struct WriteOutcome {
    bool denied = false;
    QString description;
};

// Only the source's own write error can count as denied. Any other exception is described
// generically and leads to the "failed" notice.
WriteOutcome outcomeOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VdirRemindersSource::WriteError& e) {
        return {e.kind() == VdirRemindersSource::WriteError::Kind::permissionDenied, e.description()};
    } catch (...) {
        return {false, describeException(std::current_exception())};
    }
}

// Turns an empty identifier into no value, so the source is never asked for a list whose name is
// empty.
std::optional<QString> listOrDefault(const QString& listIdentifier)
{
    return listIdentifier.isEmpty() ? std::nullopt : std::optional(listIdentifier);
}

} // namespace

RemindersWriteBack::RemindersWriteBack(VdirRemindersSource& source, WriteBackResults results)
    : m_source(source)
    , m_results(std::move(results))
{
}

QCoro::Task<void> RemindersWriteBack::createReminder(QString title, QString listIdentifier,
                                                     std::optional<QDateTime> dueDate, bool hasTime, QUuid folvinId,
                                                     TaskDestination destination)
{
    const WriteBackResults back = m_results;
    std::exception_ptr error;
    QString uid;
    try {
        auto create = m_source.createReminder(title, listOrDefault(listIdentifier), dueDate, hasTime);
        uid = co_await std::move(create);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const WriteOutcome outcome = outcomeOf(error);
        back.post(outcome.denied ? taskDenied : taskFailed);
        log::error(logReminders(), QStringLiteral("reminder create failed: ") + outcome.description);
        co_return;
    }
    // The list goes through the same conversion as in the call above, so a reminder created
    // without a chosen list carries none in its reference either.
    back.attachSourceRef(SourceReference{sourceids::reminders, uid, listOrDefault(listIdentifier)}, folvinId);
    back.remember(destination);
    log::info(logReminders(), QStringLiteral("reminder created → %1").arg(log::priv(uid)));
}

// Success leaves only a log line, as nothing is attached to the origin. On failure the title and
// the origin's id go to the local fallback together with the notice.
QCoro::Task<void> RemindersWriteBack::createFollowUp(FollowUpDraft draft, QString listIdentifier, Folvin origin)
{
    const WriteBackResults back = m_results;
    std::exception_ptr error;
    try {
        auto create = m_source.createReminder(draft.title, listOrDefault(listIdentifier), draft.dueDate, draft.hasTime);
        co_await std::move(create);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const WriteOutcome outcome = outcomeOf(error);
        log::error(logReminders(), QStringLiteral("follow-up create failed: ") + outcome.description);
        back.saveFollowUpLocally(draft.title, origin.id, outcome.denied ? followUpDenied : followUpFailed);
        co_return;
    }
    log::info(logReminders(), QStringLiteral("follow-up created in list %1").arg(log::priv(listIdentifier)));
}

// The source may find the reminder already completed. That counts as success: it is logged in its
// own words and posts no notice.
QCoro::Task<void> RemindersWriteBack::completeReminder(QString reminderId, std::optional<QString> note)
{
    const WriteBackResults back = m_results;
    std::exception_ptr error;
    RemindersStore::Completion completion = RemindersStore::Completion::completed;
    try {
        auto complete = m_source.completeReminder(reminderId, note);
        completion = co_await std::move(complete);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const WriteOutcome outcome = outcomeOf(error);
        log::error(logReminders(), QStringLiteral("mark-completed failed: ") + outcome.description);
        back.post(outcome.denied ? completeDenied : completeFailed);
        co_return;
    }
    switch (completion) {
    case RemindersStore::Completion::completed: {
        // An empty note counts as none here, so the log mentions a note only when there was text.
        const bool withNote = note && !note->isEmpty();
        log::info(logReminders(),
                  QStringLiteral("item completed%1").arg(withNote ? QStringLiteral(" (with note)") : QString()));
        break;
    }
    case RemindersStore::Completion::noteAdded:
        log::info(logReminders(), QStringLiteral("item was already completed; note added"));
        break;
    case RemindersStore::Completion::alreadyCompleted:
        log::info(logReminders(), QStringLiteral("item was already completed"));
        break;
    }
}

} // namespace velled
