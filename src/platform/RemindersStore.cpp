/*
 * Keeps reminders as iCalendar files, one folder for each list, and answers queries from a new
 * look at those folders. refresh() stats the files, parses those whose size or time changed and
 * caches the sorted result; the UID lookups and the open reminders go through it. The writing
 * methods first demand full access and then replace whole files. m_mutex guards the folder, the
 * cache and the sorted listing, and is not held while files are read. Cached entries are shared
 * and const, so a listing handed out stays whole when a later one replaces the cache.
 */
#include "platform/RemindersStore.h"

#include "platform/CalendarCodec.h"
#include "platform/FileIO.h"
#include "platform/Log.h"
#include "platform/ServiceFactories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velled {

RemindersStoreError::RemindersStoreError(Kind kind, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_kind(kind)
{
}

// What one file held when it was looked at. Size and time are the stamp that the next listing
// compares. A file that was skipped also gets an entry, with valid false, so it is not read and
// logged again while its stamp stands.
struct RemindersStore::FileEntry {
    QString path;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool valid = false;
    qint64 createdMs = 0;
    ReminderRecord record;
};

namespace {

using ReminderEntryRef = std::shared_ptr<const RemindersStore::FileEntry>;

struct FileStamp {
    qint64 size = -1;
    qint64 mtimeNs = 0;
};

// Gives nothing for a missing path or for something other than a regular file. The time is counted
// in nanoseconds: 2 s and 5 ns become 2000000005, so two writes within one second can still be
// told apart.
std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString readSmallTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first 4096 bytes count. A failed decode gives an empty string, like a file that
    // does not open, and listFolders() takes that as "not set".
    const auto text = files::decodeUtf8(file.read(4096));
    return text ? text->trimmed() : QString();
}

// The iCalendar reader and writer, from the service module the first time a file is read
// or written; nullptr when the module is missing.
const CalendarCodec* calendarCodec()
{
    // A static local is set up once even when several pool threads arrive together; the others
    // wait for it. The answer, nullptr included, then stands until the process ends.
    static const CalendarCodec* const codec = [] {
        const ServiceFactories* factories = serviceFactories();
        return factories && factories->calendarCodec ? factories->calendarCodec() : nullptr;
    }();
    return codec;
}

// Leaves listId empty: the calendar text does not know its folder, so the caller has to fill it
// in.
ReminderRecord recordOf(CalendarTodo todo)
{
    ReminderRecord record;
    record.uid = std::move(todo.uid);
    record.title = std::move(todo.summary);
    record.notes = std::move(todo.description);
    record.due = std::move(todo.due);
    record.dueIsDate = todo.dueIsDate;
    record.completed = todo.completed;
    record.recurring = todo.recurring;
    record.created = std::move(todo.created);
    return record;
}

// The bytes of a reminder file, opened relative to its folder and read with plain system
// calls: a cold listing reads thousands of them, and QFile's checks and the path walk
// cost more than the read. Nothing when the file cannot be read; more than `limit` bytes
// when it grew past it.
std::optional<QByteArray> readFileBytes(int dirFd, const QByteArray& name, qint64 sizeHint, qint64 limit)
{
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    // One byte more than the size seen, so an unchanged file ends in a short read: a hint of 100
    // asks for 101 bytes, gets 100, and one call was enough. The upper bound of limit + 1 leaves
    // room for the single extra byte by which the caller sees that the file is too large.
    bytes.resize(std::clamp<qint64>(sizeHint + 1, 1, limit + 1));
    qsizetype used = 0;
    bool ok = true;
    while (used <= limit) {
        // The buffer is full, so the file grew after its size was taken. With a hint of 100 and a
        // limit of 1000 it goes 101, 202, 404, 808, 1001; once 1001 bytes are in, the loop
        // condition ends the reading.
        if (used == bytes.size())
            bytes.resize(std::min<qint64>(bytes.size() * 2, limit + 1));
        const qsizetype wanted = bytes.size() - used;
        const ssize_t n = ::read(fd, bytes.data() + used, size_t(wanted));
        // A signal came before any byte was read; asking again loses nothing.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        used += n;
        // A regular file reads short only at its end: no second call to learn that.
        if (n < wanted)
            break;
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    bytes.truncate(used);
    return bytes;
}

// The result is never null: a skipped file comes back with its stamp and list id but valid false.
// The stamp was taken before the read, so when a file changes in between, the entry keeps the
// older stamp and the next listing sees a difference and reads it again.
std::shared_ptr<const RemindersStore::FileEntry> parseFile(const QString& path, int dirFd, const QByteArray& name,
                                                           const QString& listId, FileStamp stamp)
{
    auto entry = std::make_shared<RemindersStore::FileEntry>();
    entry->path = path;
    entry->size = stamp.size;
    entry->mtimeNs = stamp.mtimeNs;
    entry->record.listId = listId;
    const auto skip = [&](const QString& reason) {
        log::error(logReminders(), QStringLiteral("skipped reminder file %1: %2").arg(log::priv(path), reason));
        return entry;
    };
    if (stamp.size > RemindersStore::maxFileSize)
        return skip(QStringLiteral("too large"));
    const std::optional<QByteArray> bytes = readFileBytes(dirFd, name, stamp.size, RemindersStore::maxFileSize);
    if (!bytes)
        return skip(QStringLiteral("unreadable"));
    // Checked a second time on the bytes themselves, since the file may have grown after the stamp
    // was taken.
    if (bytes->size() > RemindersStore::maxFileSize)
        return skip(QStringLiteral("too large"));
    const CalendarCodec* codec = calendarCodec();
    if (!codec)
        return skip(QStringLiteral("no iCalendar reader"));
    auto todo = codec->parseTodo(*bytes);
    if (!todo)
        return skip(todo.error().reason);
    if (!todo->leftOut.isEmpty())
        log::error(logReminders(), QStringLiteral("left out of reminder file %1: %2")
                                       .arg(log::priv(path), todo->leftOut.join(QStringLiteral(", "))));
    ReminderRecord record = recordOf(std::move(*todo));
    // Set again because the assignment below replaces the record that already had it. Without it
    // refresh() would take no cached entry as unchanged, as it compares the list id too.
    record.listId = listId;
    // A reminder without a creation time gets the lowest number and so sorts before the dated ones
    // of its list.
    entry->createdMs = record.created ? record.created->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    entry->record = std::move(record);
    entry->valid = true;
    return entry;
}

// The folder's name itself is the list's id; hidden folders are no lists.
std::optional<QString> listIdFromFolder(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'.'))
        return std::nullopt;
    return name;
}

} // namespace

// ---- the store ----

RemindersStore::RemindersStore(QString folder)
    : m_folder(std::move(folder))
    , m_pool(std::make_unique<QThreadPool>())
{
    // At most four threads, even on a machine with sixteen cores, and at least one. Idle ones end
    // after five seconds, so the pool costs nothing between listings.
    m_pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    m_pool->setExpiryTimeout(5000);
}

RemindersStore::~RemindersStore() { m_pool->waitForDone(); }

void RemindersStore::setFolder(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    // Setting the same folder again keeps the cache, so the next listing need not parse everything
    // anew.
    if (folder == m_folder)
        return;
    m_folder = folder;
    // The cached paths and the order belong to the old folder. Clearing also parts m_cache from
    // the copy that a running refresh() may hold, which that call checks before it trusts the old
    // order.
    m_cache.clear();
    m_sorted.clear();
    m_sortedListOrder.clear();
}

QString RemindersStore::folder() const
{
    QMutexLocker lock(&m_mutex);
    return m_folder;
}

// Asks the file system on each call, so a folder that is removed or remounted shows at once. The
// tests go from the worst case to the best: nothing chosen, missing or unreadable, read-only,
// writable.
RemindersAccess RemindersStore::access() const
{
    const QString root = folder();
    if (root.isEmpty())
        return RemindersAccess::notDetermined;
    const QByteArray native = QFile::encodeName(root);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return RemindersAccess::denied;
    // Reading a folder takes both rights: R_OK to list the names, X_OK to reach the files behind
    // them. The leading "::" picks the system call, which this method's own name would otherwise
    // hide.
    if (::access(native.constData(), R_OK | X_OK) != 0)
        return RemindersAccess::denied;
    if (::access(native.constData(), W_OK) != 0)
        return RemindersAccess::restricted;
    return RemindersAccess::fullAccess;
}

// Both writing methods start here. It looks at the top folder only; a list folder that refuses a
// file shows up later as saveFailed.
void RemindersStore::requireFullAccess() const
{
    if (access() != RemindersAccess::fullAccess)
        throw RemindersStoreError(RemindersStoreError::Kind::permissionDenied,
                                  QStringLiteral("no write access to the reminders folder"));
}

QList<RemindersStore::ListFolder> RemindersStore::listFolders() const
{
    const QString root = folder();
    QList<ListFolder> folders;
    if (root.isEmpty())
        return folders;
    const QDir dir(root);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name);
    for (const QString& name : names) {
        const auto id = listIdFromFolder(name);
        if (!id)
            continue;
        ListFolder folder;
        folder.path = dir.filePath(name);
        folder.info.id = *id;
        // Read again on each call, so a changed title or colour shows on the next listing. A
        // missing or blank displayname leaves the folder's name as the title.
        folder.info.title = readSmallTextFile(folder.path + QStringLiteral("/displayname"));
        if (folder.info.title.isEmpty())
            folder.info.title = name;
        const QString color = readSmallTextFile(folder.path + QStringLiteral("/color"));
        if (!color.isEmpty())
            folder.info.color = color;
        folders.append(folder);
    }
    // Titles compare without case, in the locale's order; equal titles go by id, which is unique
    // within the root. defaultListId() and createReminder() without a list take the first folder,
    // so this order also decides where new reminders go.
    std::stable_sort(folders.begin(), folders.end(), [](const ListFolder& a, const ListFolder& b) {
        const int byTitle = QString::localeAwareCompare(a.info.title.toCaseFolded(), b.info.title.toCaseFolded());
        return byTitle != 0 ? byTitle < 0 : a.info.id < b.info.id;
    });
    return folders;
}

QList<ReminderListInfo> RemindersStore::lists() const
{
    QList<ReminderListInfo> lists;
    for (const ListFolder& folder : listFolders())
        lists.append(folder.info);
    return lists;
}

std::optional<QString> RemindersStore::defaultListId() const
{
    const QList<ListFolder> folders = listFolders();
    if (folders.isEmpty())
        return std::nullopt;
    return folders.first().info.id;
}

// Works in three steps: collects the names in all list folders, checks them in parallel against a
// copy of the cache, then takes the lock to store and sort the result. Only valid entries are
// returned.
QList<ReminderEntryRef> RemindersStore::refresh()
{
    // A directory entry of a list folder, looked at on a pool thread.
    struct Item {
        qsizetype folder = 0;
        QByteArray name;
    };
    const QList<ListFolder> folders = listFolders();
    QHash<QString, ReminderEntryRef> cache;
    {
        // Copying the hash only adds a reference to shared data, so the lock is brief. The threads
        // below read this copy without a lock because nothing changes it.
        QMutexLocker lock(&m_mutex);
        cache = m_cache;
    }
    // The folders stay open until their files are read: each is opened relative to it.
    std::vector<std::unique_ptr<DIR, int (*)(DIR*)>> openFolders;
    // A folder that does not open keeps -1, and none of its names are collected, so no item leads
    // to that value.
    std::vector<int> folderFds(size_t(folders.size()), -1);
    QList<Item> items;
    items.reserve(cache.size());
    for (qsizetype f = 0; f < folders.size(); ++f) {
        DIR* dir = ::opendir(QFile::encodeName(folders.at(f).path).constData());
        if (!dir)
            continue;
        openFolders.emplace_back(dir, ::closedir);
        folderFds[size_t(f)] = ::dirfd(dir);
        // The name is copied, as the next readdir() may overwrite it. It stays in the file
        // system's own bytes, which name the file exactly even where decoding to text would not.
        while (const dirent* entry = ::readdir(dir))
            items.append({f, QByteArray(entry->d_name)});
    }
    // Each file is looked at (and read, unless the cache holds it unchanged) by whichever
    // of the pool's threads or this one comes next, so a thread the machine holds back
    // holds up nobody; the stat calls alone are most of a listing when nothing changed.
    std::vector<ReminderEntryRef> entries(size_t(items.size()));
    // The counter hands each index to just one thread, and a thread writes only the slot of its
    // index. The vector already has its full size and does not move, so it needs no lock. A slot
    // stays null for a name that is no reminder file.
    std::atomic<qsizetype> next{0};
    std::atomic<bool> anyRead{false};
    const auto work = [&] {
        for (qsizetype i = next++; i < items.size(); i = next++) {
            const Item& item = items.at(i);
            const ListFolder& folder = folders.at(item.folder);
            const QString name = QFile::decodeName(item.name);
            if (name.startsWith(u'.') || !name.endsWith(QStringLiteral(".ics"), Qt::CaseInsensitive))
                continue;
            const int dirFd = folderFds[size_t(item.folder)];
            struct stat st {};
            if (::fstatat(dirFd, item.name.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            const QString path = folder.path + u'/' + name;
            const FileStamp stamp{st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
            const auto cached = cache.constFind(path);
            // Any difference counts, not only a later time: a file restored with an older time is
            // read again too.
            if (cached != cache.constEnd() && (*cached)->size == stamp.size && (*cached)->mtimeNs == stamp.mtimeNs
                && (*cached)->record.listId == folder.info.id) {
                entries[size_t(i)] = *cached;
            } else {
                entries[size_t(i)] = parseFile(path, dirFd, item.name, folder.info.id, stamp);
                anyRead = true;
            }
        }
    };
    constexpr qsizetype filesPerThread = 64;
    QList<QFuture<void>> helpers;
    // This thread works as well, so helpers start only from 64 names on. With four threads in the
    // pool, 63 names get none, 200 get three and 1000 get four.
    for (qsizetype n = std::min<qsizetype>(m_pool->maxThreadCount(), items.size() / filesPerThread); n > 0; --n)
        helpers.append(QtConcurrent::run(m_pool.get(), work));
    work();
    // The helpers use this function's locals by reference, so all must have ended before it goes
    // on.
    for (QFuture<void>& helper : helpers)
        helper.waitForFinished();
    // Not earlier: the stat and open calls of the workers went through these descriptors.
    openFolders.clear();

    // Built from the files just seen, so deleted ones drop out of the cache.
    QHash<QString, ReminderEntryRef> fresh;
    fresh.reserve(items.size());
    for (const ReminderEntryRef& entry : entries) {
        if (entry)
            fresh.insert(entry->path, entry);
    }
    QList<ReminderEntryRef> result;
    QMutexLocker lock(&m_mutex);
    // Renaming a list changes the order without touching a reminder file, so the list order is
    // compared as well. When no file was parsed, each fresh entry came from the copy, and an equal
    // count means that none vanished. If m_cache no longer shares its data with the copy, another
    // call replaced or cleared it meanwhile, and the stored order cannot be used.
    QStringList listOrder;
    for (const ListFolder& folder : folders)
        listOrder.append(folder.info.id);
    // Nothing changed since the last listing: its order stands.
    if (!anyRead && fresh.size() == cache.size() && m_cache.isSharedWith(cache) && listOrder == m_sortedListOrder)
        return m_sorted;
    m_cache = fresh;
    // List order first, then the order the files were made in.
    QHash<QString, int> listRank;
    for (int i = 0; i < folders.size(); ++i)
        listRank.insert(folders.at(i).info.id, i);
    struct Ranked {
        int list;
        ReminderEntryRef entry;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(size_t(m_cache.size()));
    for (const ReminderEntryRef& entry : std::as_const(m_cache)) {
        // Skipped files stay in the cache for their stamp but never reach a listing.
        if (entry->valid)
            ranked.push_back({listRank.value(entry->record.listId), entry});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.list != b.list)
            return a.list < b.list;
        if (a.entry->createdMs != b.entry->createdMs)
            return a.entry->createdMs < b.entry->createdMs;
        // Paths are unique, so the order is fully determined even for files made in the same
        // millisecond.
        return a.entry->path < b.entry->path;
    });
    result.reserve(qsizetype(ranked.size()));
    for (Ranked& item : ranked)
        result.append(std::move(item.entry));
    m_sorted = result;
    m_sortedListOrder = listOrder;
    return result;
}

QList<ReminderRecord> RemindersStore::incompleteReminders(const QSet<QString>& listIds)
{
    const QList<ReminderEntryRef> entries = refresh();
    QList<ReminderRecord> open;
    open.reserve(entries.size());
    QSet<QString> seen;
    seen.reserve(entries.size());
    for (const ReminderEntryRef& entry : entries) {
        const ReminderRecord& record = entry->record;
        // An empty set of ids means all lists, not none. A completed copy is passed over before
        // its UID is noted, so it does not hide an open copy in another file.
        if (record.completed || (!listIds.isEmpty() && !listIds.contains(record.listId)))
            continue;
        // A UID copied into two files is offered once.
        if (seen.contains(record.uid))
            continue;
        seen.insert(record.uid);
        open.append(record);
    }
    return open;
}

// Goes through a new listing on each call, so the answer follows the disk; with several copies of
// a UID the first in listing order is taken. An empty UID finds nothing, which keeps files without
// one from being picked by accident.
ReminderEntryRef RemindersStore::findUid(const QString& uid)
{
    if (uid.isEmpty())
        return nullptr;
    for (const ReminderEntryRef& entry : refresh()) {
        if (entry->record.uid == uid)
            return entry;
    }
    return nullptr;
}

std::optional<ReminderRecord> RemindersStore::reminder(const QString& uid)
{
    const ReminderEntryRef entry = findUid(uid);
    return entry ? std::optional(entry->record) : std::nullopt;
}

std::optional<QString> RemindersStore::fileForUid(const QString& uid)
{
    const ReminderEntryRef entry = findUid(uid);
    return entry ? std::optional(entry->path) : std::nullopt;
}

QString RemindersStore::createReminder(const NewReminder& reminder, const QDateTime& now)
{
    requireFullAccess();
    const QList<ListFolder> folders = listFolders();
    const ListFolder* target = nullptr;
    for (const ListFolder& folder : folders) {
        // Without a list id the first folder matches, the same one defaultListId() names. An
        // unknown id matches none and ends in an error, not in some other list.
        if (reminder.listId ? folder.info.id == *reminder.listId : true) {
            target = &folder;
            break;
        }
    }
    if (!target)
        throw RemindersStoreError(RemindersStoreError::Kind::reminderNotFound, QStringLiteral("no such reminders list"));

    const CalendarCodec* codec = calendarCodec();
    if (!codec)
        throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, QStringLiteral("no iCalendar writer"));
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // iCalendar lines end in CR LF, so each LF from the codec is widened. This fits only text with
    // bare LF: an existing "\r\n" would become "\r\r\n".
    const QByteArray bytes =
        codec->newTodoCalendar(uid, reminder.title, now, reminder.due, reminder.hasTime).replace("\n", "\r\n");

    // The file is named after the new random UID, so it does not land on an existing reminder.
    const QString path = target->path + u'/' + uid + QStringLiteral(".ics");
    if (auto written = files::writeAtomically(path, bytes); !written)
        throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, written.error());
    return uid;
}

// Each attempt finds, reads, edits and checks again; "continue" starts over with a new listing,
// while errors that another try would not mend are thrown at once.
void RemindersStore::completeReminder(const QString& uid, const std::optional<QString>& note, const QDateTime& now)
{
    requireFullAccess();
    const CalendarCodec* codec = calendarCodec();
    if (!codec)
        throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, QStringLiteral("no iCalendar writer"));
    // Another program may write the file between our read and our rename: the edit is
    // made on what we read and written only when the file still is what we read.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ReminderEntryRef entry = findUid(uid);
        if (!entry)
            throw RemindersStoreError(RemindersStoreError::Kind::reminderNotFound, QStringLiteral("no such reminder"));
        if (entry->record.recurring)
            throw RemindersStoreError(RemindersStoreError::Kind::saveFailed,
                                      QStringLiteral("a recurring reminder is not completed as a whole series"));
        // Taken before the read on purpose: a write that falls between the two then shows as a
        // different stamp below. Taken afterwards, it would cover up that the edit rests on old
        // bytes.
        const auto before = stampOf(entry->path);
        const files::ReadResult read = files::readAll(entry->path);
        if (read.status != files::ReadStatus::Ok || !before)
            throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, QStringLiteral("cannot read the reminder"));
        const auto todo = codec->parseTodo(read.data);
        if (!todo && !todo.error().todoFound)
            throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, QStringLiteral("unreadable reminder"));
        if (!todo || todo->uid != uid)
            continue; // changed since the scan

        // Refused where the edit would not read back as the completed reminder.
        const auto edited = codec->completedTodo(read.data, now, note);
        if (!edited)
            throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, edited.error());

        // Compared as late as possible, right before the write. If the file was deleted there is
        // no stamp, and the next attempt reports that the reminder is not found.
        const auto current = stampOf(entry->path);
        if (!current || current->size != before->size || current->mtimeNs != before->mtimeNs)
            continue;
        if (auto written = files::writeAtomically(entry->path, *edited); !written)
            throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, written.error());
        return;
    }
    // Three attempts each met a changed file; none of them wrote anything.
    throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, QStringLiteral("the reminder kept changing"));
}

} // namespace velled
