#include "sources/reminders/RemindersStore.h"

#include "files/CalendarCodec.h"
#include "files/FileIO.h"
#include "files/Log.h"
#include "files/SharedFile.h"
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
#include <cstdlib>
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

namespace {

// What tells one version of a file from the next: a write within the file system's time
// step may keep the size and the modification time, but it moves the change time, and a
// file replaced by rename is another inode.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

std::optional<QString> realPathOf(const QString& path)
{
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

bool isBelow(const QString& path, const QString& root)
{
    if (root.isEmpty())
        return false;
    if (root == u"/")
        return path.size() > 1 && path.startsWith(u'/');
    return path.size() > root.size() + 1 && path.startsWith(root) && path.at(root.size()) == u'/';
}

} // namespace

struct RemindersStore::FileEntry {
    QString path;
    FileStamp stamp;
    // Where the entry leads when it is a symbolic link.
    std::optional<QString> linkTarget;
    bool valid = false;
    qint64 createdMs = 0;
    ReminderRecord record;
};

namespace {

using ReminderEntryRef = std::shared_ptr<const RemindersStore::FileEntry>;

QString readSmallTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto text = files::decodeUtf8(file.read(4096));
    return text ? text->trimmed() : QString();
}

// The iCalendar reader and writer, from the service module the first time a file is read
// or written; nullptr when the module is missing.
const CalendarCodec* calendarCodec()
{
    static const CalendarCodec* const codec = [] {
        const ServiceFactories* factories = serviceFactories();
        return factories && factories->calendarCodec ? factories->calendarCodec() : nullptr;
    }();
    return codec;
}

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
    bytes.resize(std::clamp<qint64>(sizeHint + 1, 1, limit + 1));
    qsizetype used = 0;
    bool ok = true;
    while (used <= limit) {
        if (used == bytes.size())
            bytes.resize(std::min<qint64>(bytes.size() * 2, limit + 1));
        const qsizetype wanted = bytes.size() - used;
        const ssize_t n = ::read(fd, bytes.data() + used, size_t(wanted));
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

std::shared_ptr<const RemindersStore::FileEntry> parseFile(const QString& path, int dirFd, const QByteArray& name,
                                                           const QString& listId, FileStamp stamp,
                                                           const std::optional<QString>& linkTarget,
                                                           const QString& root)
{
    auto entry = std::make_shared<RemindersStore::FileEntry>();
    entry->path = path;
    entry->stamp = stamp;
    entry->linkTarget = linkTarget;
    entry->record.listId = listId;
    const auto skip = [&](const QString& reason) {
        log::error(logReminders(), QStringLiteral("skipped reminder file %1: %2").arg(log::priv(path), reason));
        return entry;
    };
    // A link is followed only where it stays inside the reminders folder, as for notes.
    if (linkTarget && !isBelow(*linkTarget, root))
        return skip(QStringLiteral("links outside the reminders folder"));
    if (stamp.size > RemindersStore::maxFileSize)
        return skip(QStringLiteral("too large"));
    const std::optional<QByteArray> bytes = readFileBytes(dirFd, name, stamp.size, RemindersStore::maxFileSize);
    if (!bytes)
        return skip(QStringLiteral("unreadable"));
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
    record.listId = listId;
    entry->createdMs = record.created ? record.created->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    entry->record = std::move(record);
    entry->valid = true;
    return entry;
}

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
    m_pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    m_pool->setExpiryTimeout(5000);
}

RemindersStore::~RemindersStore() { m_pool->waitForDone(); }

void RemindersStore::setFolder(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    if (folder == m_folder)
        return;
    m_folder = folder;
    m_cache.clear();
    m_sorted.clear();
    m_sortedListOrder.clear();
}

QString RemindersStore::folder() const
{
    QMutexLocker lock(&m_mutex);
    return m_folder;
}

RemindersAccess RemindersStore::access() const
{
    const QString root = folder();
    if (root.isEmpty())
        return RemindersAccess::notDetermined;
    const QByteArray native = QFile::encodeName(root);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return RemindersAccess::denied;
    if (::access(native.constData(), R_OK | X_OK) != 0)
        return RemindersAccess::denied;
    if (::access(native.constData(), W_OK) != 0)
        return RemindersAccess::restricted;
    return RemindersAccess::fullAccess;
}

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
    std::optional<QString> realRoot;
    for (const QString& name : names) {
        const auto id = listIdFromFolder(name);
        if (!id)
            continue;
        ListFolder folder;
        folder.path = dir.filePath(name);
        // A linked folder is a list only where it stays inside the reminders folder.
        if (QFileInfo(folder.path).isSymLink()) {
            if (!realRoot)
                realRoot = realPathOf(root).value_or(QString());
            if (!isBelow(realPathOf(folder.path).value_or(QString()), *realRoot))
                continue;
        }
        folder.info.id = *id;
        folder.info.title = readSmallTextFile(folder.path + QStringLiteral("/displayname"));
        if (folder.info.title.isEmpty())
            folder.info.title = name;
        const QString color = readSmallTextFile(folder.path + QStringLiteral("/color"));
        if (!color.isEmpty())
            folder.info.color = color;
        folders.append(folder);
    }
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

QList<ReminderEntryRef> RemindersStore::refresh()
{
    // A directory entry of a list folder, looked at on a pool thread.
    struct Item {
        qsizetype folder = 0;
        QByteArray name;
        unsigned char type = DT_UNKNOWN;
    };
    const QList<ListFolder> folders = listFolders();
    const QString root = realPathOf(folder()).value_or(QString());
    QHash<QString, ReminderEntryRef> cache;
    {
        QMutexLocker lock(&m_mutex);
        cache = m_cache;
    }
    // The folders stay open until their files are read: each is opened relative to it.
    std::vector<std::unique_ptr<DIR, int (*)(DIR*)>> openFolders;
    std::vector<int> folderFds(size_t(folders.size()), -1);
    QList<Item> items;
    items.reserve(cache.size());
    for (qsizetype f = 0; f < folders.size(); ++f) {
        DIR* dir = ::opendir(QFile::encodeName(folders.at(f).path).constData());
        if (!dir)
            continue;
        openFolders.emplace_back(dir, ::closedir);
        folderFds[size_t(f)] = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir))
            items.append({f, QByteArray(entry->d_name), entry->d_type});
    }
    // Each file is looked at (and read, unless the cache holds it unchanged) by whichever
    // of the pool's threads or this one comes next, so a thread the machine holds back
    // holds up nobody; the stat calls alone are most of a listing when nothing changed.
    std::vector<ReminderEntryRef> entries(size_t(items.size()));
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
            const FileStamp stamp = stampOf(st);
            bool isLink = item.type == DT_LNK;
            if (item.type == DT_UNKNOWN) {
                struct stat own {};
                isLink = ::fstatat(dirFd, item.name.constData(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
            }
            // Only links pay for the walk to their target; "" when it cannot be resolved.
            const std::optional<QString> linkTarget =
                isLink ? std::optional(realPathOf(path).value_or(QString())) : std::nullopt;
            const auto cached = cache.constFind(path);
            if (cached != cache.constEnd() && (*cached)->stamp == stamp && (*cached)->linkTarget == linkTarget
                && (*cached)->record.listId == folder.info.id) {
                entries[size_t(i)] = *cached;
            } else {
                entries[size_t(i)] = parseFile(path, dirFd, item.name, folder.info.id, stamp, linkTarget, root);
                anyRead = true;
            }
        }
    };
    constexpr qsizetype filesPerThread = 64;
    QList<QFuture<void>> helpers;
    for (qsizetype n = std::min<qsizetype>(m_pool->maxThreadCount(), items.size() / filesPerThread); n > 0; --n)
        helpers.append(QtConcurrent::run(m_pool.get(), work));
    work();
    for (QFuture<void>& helper : helpers)
        helper.waitForFinished();
    openFolders.clear();

    QHash<QString, ReminderEntryRef> fresh;
    fresh.reserve(items.size());
    for (const ReminderEntryRef& entry : entries) {
        if (entry)
            fresh.insert(entry->path, entry);
    }
    QList<ReminderEntryRef> result;
    QMutexLocker lock(&m_mutex);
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
        if (entry->valid)
            ranked.push_back({listRank.value(entry->record.listId), entry});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.list != b.list)
            return a.list < b.list;
        if (a.entry->createdMs != b.entry->createdMs)
            return a.entry->createdMs < b.entry->createdMs;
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
    // A UID copied into several files (a sync tool's conflict copy) is one reminder, done
    // once any copy is: duplicates go before completed ones, so completing one copy does
    // not bring the other back.
    QSet<QString> done;
    for (const ReminderEntryRef& entry : entries) {
        if (entry->record.completed)
            done.insert(entry->record.uid);
    }
    QList<ReminderRecord> open;
    open.reserve(entries.size());
    QSet<QString> seen;
    seen.reserve(entries.size());
    for (const ReminderEntryRef& entry : entries) {
        const ReminderRecord& record = entry->record;
        if (record.completed || (!listIds.isEmpty() && !listIds.contains(record.listId)))
            continue;
        if (seen.contains(record.uid) || done.contains(record.uid))
            continue;
        seen.insert(record.uid);
        open.append(record);
    }
    return open;
}

ReminderEntryRef RemindersStore::findUid(const QString& uid, Prefer prefer)
{
    if (uid.isEmpty())
        return nullptr;
    ReminderEntryRef first;
    for (const ReminderEntryRef& entry : refresh()) {
        if (entry->record.uid != uid)
            continue;
        if (entry->record.completed == (prefer == Prefer::completed))
            return entry;
        if (!first)
            first = entry;
    }
    return first;
}

void RemindersStore::forget(const QString& uid)
{
    QMutexLocker lock(&m_mutex);
    m_cache.removeIf([&](const auto& item) { return item.value()->record.uid == uid; });
}

std::optional<ReminderRecord> RemindersStore::reminder(const QString& uid)
{
    const ReminderEntryRef entry = findUid(uid, Prefer::completed);
    return entry ? std::optional(entry->record) : std::nullopt;
}

std::optional<QString> RemindersStore::fileForUid(const QString& uid)
{
    const ReminderEntryRef entry = findUid(uid, Prefer::open);
    return entry ? std::optional(entry->path) : std::nullopt;
}

QString RemindersStore::createReminder(const NewReminder& reminder, const QDateTime& now)
{
    requireFullAccess();
    const QList<ListFolder> folders = listFolders();
    const ListFolder* target = nullptr;
    for (const ListFolder& folder : folders) {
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
    const QByteArray bytes =
        codec->newTodoCalendar(uid, reminder.title, now, reminder.due, reminder.hasTime).replace("\n", "\r\n");

    const QString path = target->path + u'/' + uid + QStringLiteral(".ics");
    if (auto written = files::writeAtomically(path, bytes, {.sweepStaleTemporaries = true}); !written)
        throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, written.error());
    return uid;
}

namespace {

// The file holds another reminder now, or none: it was replaced since the listing.
struct ReminderMoved {};

// What completing the reminder in the file's bytes comes to.
CalendarCompletion completedFile(const CalendarCodec& codec, const QByteArray& bytes, const QString& uid,
                                 const std::optional<QString>& note, const QDateTime& now)
{
    const auto todo = codec.parseTodo(bytes);
    if (!todo && !todo.error().todoFound)
        throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, QStringLiteral("unreadable reminder"));
    if (!todo || todo->uid != uid)
        throw ReminderMoved{};
    if (todo->recurring)
        throw RemindersStoreError(RemindersStoreError::Kind::saveFailed,
                                  QStringLiteral("a recurring reminder is not completed as a whole series"));

    // Refused where the edit would not read back as the completed reminder.
    auto edited = codec.completion(bytes, now, note);
    if (!edited)
        throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, edited.error());
    return std::move(*edited);
}

} // namespace

RemindersStore::Completion RemindersStore::completeReminder(const QString& uid, const std::optional<QString>& note,
                                                            const QDateTime& now)
{
    requireFullAccess();
    const CalendarCodec* codec = calendarCodec();
    if (!codec)
        throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, QStringLiteral("no iCalendar writer"));
    // A file replaced by one holding another reminder, or removed, is looked up again.
    for (int lookup = 0; lookup < 3; ++lookup) {
        // Of several copies an open one; when every one is completed, the first (the one
        // reminder() reads), which keeps its completion and only takes the note.
        const ReminderEntryRef entry = findUid(uid, Prefer::open);
        if (!entry)
            throw RemindersStoreError(RemindersStoreError::Kind::reminderNotFound, QStringLiteral("no such reminder"));
        if (entry->record.recurring)
            throw RemindersStoreError(RemindersStoreError::Kind::saveFailed,
                                      QStringLiteral("a recurring reminder is not completed as a whole series"));
        // A link is written at its target, which must still lie inside the folder.
        const std::optional<QString> target = realPathOf(entry->path);
        if (!target || !isBelow(*target, realPathOf(folder()).value_or(QString())))
            throw RemindersStoreError(RemindersStoreError::Kind::saveFailed,
                                      QStringLiteral("the reminder file is not inside the reminders folder"));
        // A sync tool may replace the file at any moment: the completion is made on what
        // was read and swapped in only while the file still is that, else made again on
        // what the sync tool wrote (SharedFile). Sync tools replace whole files, so there
        // is no editor's save to wait for. What is made again may already hold this very
        // completion (another program saved over it): then it is done, as the earlier
        // attempt said.
        std::optional<CalendarCompletion::Kind> outcome;
        try {
            SharedFile::rewrite(
                *target,
                [&](const SharedFile::Content& file) -> std::optional<QByteArray> {
                    CalendarCompletion done = completedFile(*codec, file.raw, uid, note, now);
                    if (done.kind != CalendarCompletion::Kind::alreadyApplied || !outcome)
                        outcome = done.kind;
                    if (done.kind == CalendarCompletion::Kind::alreadyApplied
                        || done.kind == CalendarCompletion::Kind::alreadyCompleted)
                        return std::nullopt;
                    return std::move(done.bytes);
                },
                SharedFile::Settle::never);
            forget(uid);
            // Found as this very completion left it before anything was written here: it
            // was completed already.
            switch (outcome.value_or(CalendarCompletion::Kind::alreadyCompleted)) {
            case CalendarCompletion::Kind::completed: return Completion::completed;
            case CalendarCompletion::Kind::noteAdded: return Completion::noteAdded;
            case CalendarCompletion::Kind::alreadyCompleted:
            case CalendarCompletion::Kind::alreadyApplied: return Completion::alreadyCompleted;
            }
            return Completion::alreadyCompleted;
        } catch (const ReminderMoved&) {
        } catch (const SharedFile::Error& e) {
            if (e.kind() == SharedFile::Error::Kind::keptChanging)
                throw RemindersStoreError(RemindersStoreError::Kind::saveFailed,
                                          QStringLiteral("the reminder kept changing"));
            if (e.kind() != SharedFile::Error::Kind::missing)
                throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, e.detail());
        }
    }
    throw RemindersStoreError(RemindersStoreError::Kind::saveFailed, QStringLiteral("the reminder kept changing"));
}

} // namespace velled
