#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

class QThreadPool;

namespace velled {

// One reminders list: a sub-folder of the reminders folder.
struct ReminderListInfo {
    // The sub-folder's name; stable while the folder exists.
    QString id;
    // From the folder's "displayname" file, else the folder's name.
    QString title;
    // From the folder's "color" file, when there is one.
    std::optional<QString> color;

    bool operator==(const ReminderListInfo&) const = default;
};

// What the program reads of one VTODO.
struct ReminderRecord {
    QString uid;
    QString listId;
    QString title;
    // The due moment; for an all-day DUE the start of that day in the local time zone.
    std::optional<QDateTime> due;
    bool dueIsDate = false;
    QString notes;
    bool completed = false;
    bool recurring = false;
    std::optional<QDateTime> created;

    bool operator==(const ReminderRecord&) const = default;
};

enum class RemindersAccess {
    notDetermined, // no folder chosen
    denied,        // the folder is missing or cannot be read
    restricted,    // the folder can be read but not written
    fullAccess,
};

class RemindersStoreError : public std::runtime_error {
public:
    enum class Kind { saveFailed, reminderNotFound, permissionDenied };
    RemindersStoreError(Kind kind, const QString& description);
    Kind kind() const { return m_kind; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// The reminders store on Linux: a vdir folder as CalDAV sync tools write it. One
// sub-folder per list (its title in "displayname", its colour in "color"), one .ics file
// per reminder holding one VTODO (or a recurring one beside its overridden occurrences),
// read and written through the service module's codec (files/CalendarCodec.h).
//
// A reminder is found by its UID, never by a path built from an id; copies of a UID in
// several files (a sync tool's conflict copies) are one reminder, completed once any copy
// is. Completing it replaces only the content lines it changes; every other byte of the
// file (other tools' X- properties, alarms, relations, folding, line endings) stays as it
// was, and a sync tool's copy renamed over the file meanwhile is never lost
// (files/SharedFile.h). Files that are not readable iCalendar with such a VTODO are
// skipped with one log line and never written, as are links that lead outside the folder;
// a link inside it is written at its target. Parsed files are cached by path and by what
// changes with every write (inode, size, modification and change time).
//
// Every method blocks on file work: call it off the GUI thread. Thread-safe.
class RemindersStore {
public:
    // Larger files are skipped unread.
    static constexpr qint64 maxFileSize = 1024 * 1024;

    explicit RemindersStore(QString folder = {});
    ~RemindersStore();
    RemindersStore(const RemindersStore&) = delete;
    RemindersStore& operator=(const RemindersStore&) = delete;

    void setFolder(const QString& folder);
    QString folder() const;

    RemindersAccess access() const;

    // The lists, by title (then id).
    QList<ReminderListInfo> lists() const;
    // The list new reminders go to when none is named: the first list.
    std::optional<QString> defaultListId() const;

    // Every reminder not completed (nor cancelled) of the given lists, all lists when
    // empty: list by list in list order, within a list oldest first.
    QList<ReminderRecord> incompleteReminders(const QSet<QString>& listIds = {});

    // The reminder with this UID, completed or not; of copies in several files, a
    // completed one when there is one, as the listing counts it.
    std::optional<ReminderRecord> reminder(const QString& uid);
    // The .ics file that holds it: of several copies, the open one that completing writes.
    std::optional<QString> fileForUid(const QString& uid);

    struct NewReminder {
        QString title;
        // A list id from lists(); none: the default list.
        std::optional<QString> listId;
        std::optional<QDateTime> due;
        // Whether the due moment carries a time of day (then an alarm rings at it).
        bool hasTime = false;
    };
    // Writes a new reminder and returns its UID. Throws RemindersStoreError.
    QString createReminder(const NewReminder& reminder, const QDateTime& now);

    enum class Completion {
        completed,
        // Completed or cancelled already (elsewhere, or by an earlier call): that completion
        // stands, and the note was added to its notes.
        noteAdded,
        // Completed or cancelled already, and there was no note (or the same completion
        // with its note stood there already): nothing was written.
        alreadyCompleted,
    };
    // Marks the reminder completed at `now`, appending the note (after a blank line) to
    // its notes when the note is not empty; of several copies an open one. One completed
    // or cancelled already (every copy, when there are several) keeps its completion and
    // still gets the note, in the copy reminder() reads. A recurring reminder is never
    // completed as a whole series: that fails with saveFailed, as does a file that keeps
    // changing. Throws RemindersStoreError.
    Completion completeReminder(const QString& uid, const std::optional<QString>& note, const QDateTime& now);

    // One parsed file of the cache.
    struct FileEntry;

private:
    struct ListFolder {
        ReminderListInfo info;
        QString path;
    };
    QList<ListFolder> listFolders() const;
    // Brings the cache up to date with the folder and returns the valid entries.
    QList<std::shared_ptr<const FileEntry>> refresh();
    // Of several copies of the UID, the first in the preferred state, else the first.
    enum class Prefer { open, completed };
    std::shared_ptr<const FileEntry> findUid(const QString& uid, Prefer prefer);
    // Drops the UID's cached files, so the next read sees the store's own write.
    void forget(const QString& uid);
    void requireFullAccess() const;

    mutable QMutex m_mutex;
    QString m_folder;
    QHash<QString, std::shared_ptr<const FileEntry>> m_cache;
    // The valid entries of the last listing in their order, and the list order it used.
    QList<std::shared_ptr<const FileEntry>> m_sorted;
    QStringList m_sortedListOrder;
    std::unique_ptr<QThreadPool> m_pool;
};

} // namespace velled
