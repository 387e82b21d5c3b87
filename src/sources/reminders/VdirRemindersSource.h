#pragma once

#include "core/TaskSource.h"
#include "sources/SourceSettings.h"
#include "sources/reminders/RemindersStore.h"
#include "sources/reminders/VdirRemindersConfig.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace velled {

class Clock;

// Tasks from the reminders store: the open reminders of the chosen lists, within the
// chosen due-date window, matching the typed text. Also lists the lists and writes new
// and completed reminders for the write-back. Keeps no state between calls.
class VdirRemindersSource final : public QObject, public TaskSource {
    Q_OBJECT

public:
    static inline const QString sourceId = sourceids::reminders;

    struct ReminderList {
        QString id;
        QString title;
        bool isDefault = false;
        bool operator==(const ReminderList&) const = default;
    };

    // The store's error: saveFailed, reminderNotFound or permissionDenied.
    using WriteError = RemindersStoreError;

    VdirRemindersSource(RemindersStore& store, VdirRemindersConfig& config, Clock& clock, QObject* parent = nullptr);

    QCoro::Task<SourceAuthorizationStatus> authorizationStatus() override;
    QCoro::Task<QList<TaskCandidate>> candidates(QString matching) override;

    // Switches a source the user had turned off back on (as `run`'s change); true when the
    // store may be written. Nothing to prompt on Linux: access is the folder's own.
    QCoro::Task<bool> requestAccess(SourceRun run);
    // Empty unless authorised.
    QCoro::Task<QList<ReminderList>> reminderLists();
    // The new reminder's UID. Throws WriteError.
    QCoro::Task<QString> createReminder(QString title, std::optional<QString> listIdentifier,
                                        std::optional<QDateTime> dueDate, bool hasTime);
    // What was written: the reminder completed, or one completed already given the note
    // (or nothing, without a note). Throws WriteError.
    QCoro::Task<RemindersStore::Completion> completeReminder(QString identifier, std::optional<QString> note);

    // The picker's rule, as a pure function of the store's open reminders (in store
    // order), its lists and the settings at `now`.
    struct Filter {
        QString matching;
        VdirRemindersConfig::TimeMode timeMode = VdirRemindersConfig::TimeMode::all;
        bool includeUndated = true;
        QDateTime now;
    };
    static QList<TaskCandidate> filterCandidates(const QList<ReminderRecord>& reminders,
                                                 const QList<ReminderListInfo>& lists, const Filter& filter);

    static SourceAuthorizationStatus statusFor(RemindersAccess access);

    RemindersStore& store() const { return m_store; }

    // Someone asked for access or changed the folder: observers re-read the status.
    void notifyAuthChanged() { Q_EMIT authChanged(); }

Q_SIGNALS:
    void authChanged();

private:
    RemindersStore& m_store;
    VdirRemindersConfig& m_config;
    Clock& m_clock;
};

} // namespace velled
