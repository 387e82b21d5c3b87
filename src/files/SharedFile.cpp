#include "files/SharedFile.h"

#include "files/FileIO.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velled {

namespace {

using ErrorKind = SharedFile::Error::Kind;

[[noreturn]] void throwErrno(int error)
{
    if (error == ENOENT)
        throw SharedFile::Error(ErrorKind::missing);
    throw SharedFile::Error(ErrorKind::fileSystem, QString::fromLocal8Bit(std::strerror(error)));
}

SharedFile::Snapshot snapshotOf(const struct stat& st)
{
    return {quint64(st.st_dev),          quint64(st.st_ino),          qint64(st.st_size),
            qint64(st.st_mtim.tv_sec),   qint64(st.st_mtim.tv_nsec),  qint64(st.st_ctim.tv_sec),
            qint64(st.st_ctim.tv_nsec),  unsigned(st.st_mode & 07777)};
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// Writes the bytes into a new temporary file with the mode; returns its path.
QByteArray writeTemp(const QByteArray& target, const QByteArray& bytes, mode_t mode)
{
    for (int attempt = 0;; ++attempt) {
        // Hidden, so the programs that list the folder ignore it.
        const QByteArray temp = files::temporaryPathFor(target);
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 8)
                continue;
            // A missing folder here is a failed write, not a missing file.
            throw SharedFile::Error(ErrorKind::fileSystem, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (!files::writeFully(fd, bytes) || ::fsync(fd) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temp.constData());
            throwErrno(error);
        }
        if (::close(fd) != 0) {
            const int error = errno;
            ::unlink(temp.constData());
            throwErrno(error);
        }
        return temp;
    }
}

// The whole file from its start; throws on failure.
QByteArray readAll(int fd, qint64 sizeHint)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(sizeHint));
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        offset += n;
    }
    return bytes;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The file opened for reading, with what it held when read.
struct OpenedFile {
    FileDescriptor fd;
    SharedFile::Content content;
};

OpenedFile openFile(const QByteArray& native)
{
    OpenedFile file{FileDescriptor(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)), {}};
    if (file.fd.get() < 0)
        throwErrno(errno);
    struct stat st {};
    if (::fstat(file.fd.get(), &st) != 0)
        throwErrno(errno);
    if (!S_ISREG(st.st_mode))
        throw SharedFile::Error(ErrorKind::fileSystem, QStringLiteral("Not a regular file"));
    file.content.raw = readAll(file.fd.get(), qint64(st.st_size));
    // A write between fstat and read shows as another size or time on the next check.
    file.content.snapshot = snapshotOf(st);
    return file;
}

std::optional<SharedFile::Snapshot> snapshotOfFd(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return snapshotOf(st);
}

std::optional<SharedFile::Snapshot> snapshotOfPath(const QByteArray& native)
{
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return snapshotOf(st);
}

bool sameFile(const SharedFile::Snapshot& a, const SharedFile::Snapshot& b)
{
    return a.device == b.device && a.inode == b.inode;
}

// The file at the path is still the file that was read, with the bytes that were read.
bool stillAsRead(const QByteArray& native, const OpenedFile& file)
{
    const auto atPath = snapshotOfPath(native);
    if (!atPath || *atPath != file.content.snapshot || snapshotOfFd(file.fd.get()) != file.content.snapshot)
        return false;
    try {
        return readAll(file.fd.get(), file.content.snapshot.size) == file.content.raw;
    } catch (const SharedFile::Error&) {
        return false;
    }
}

// A file saved within the last second may be in the middle of an editor's save.
bool changedLately(const SharedFile::Snapshot& snapshot)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ageNs = (qint64(now.tv_sec) - snapshot.mtimeSec) * 1000000000LL
        + (qint64(now.tv_nsec) - snapshot.mtimeNsec);
    return ageNs < 1000000000LL;
}

// The file as this process last left it: a file that still is exactly that was not
// touched by anyone since, so there is nothing to wait for.
class OwnWrites {
public:
    void remember(const QByteArray& native, const SharedFile::Snapshot& snapshot)
    {
        const QMutexLocker lock(&m_mutex);
        m_last.insert(native, snapshot);
    }
    bool isLast(const QByteArray& native, const SharedFile::Snapshot& snapshot) const
    {
        const QMutexLocker lock(&m_mutex);
        const auto it = m_last.constFind(native);
        return it != m_last.cend() && *it == snapshot;
    }

private:
    mutable QMutex m_mutex;
    QHash<QByteArray, SharedFile::Snapshot> m_last;
};

OwnWrites& ownWrites()
{
    static OwnWrites writes;
    return writes;
}

SharedFile::Interleave& interleaveHook()
{
    static SharedFile::Interleave hook;
    return hook;
}

// Long enough for an editor's truncate and write to both land.
constexpr auto kSettle = std::chrono::milliseconds(200);

void reach(SharedFile::Moment moment, bool pause)
{
    if (const auto& hook = interleaveHook())
        hook(moment);
    else if (pause)
        std::this_thread::sleep_for(kSettle);
}

// Lines counted by their bytes, for telling whether an edit is still in a file.
QHash<QByteArray, int> lineCounts(const QByteArray& bytes)
{
    QHash<QByteArray, int> counts;
    for (const QByteArray& line : bytes.split('\n'))
        ++counts[line];
    return counts;
}

// What the change did to the file (lines added or removed) still shows in the current bytes.
bool changeStillThere(const QByteArray& before, const QByteArray& after, const QByteArray& current)
{
    const auto was = lineCounts(before);
    const auto wanted = lineCounts(after);
    const auto now = lineCounts(current);
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (it.value() > was.value(it.key()) && now.value(it.key()) < it.value())
            return false;
    }
    for (auto it = was.cbegin(); it != was.cend(); ++it) {
        if (it.value() > wanted.value(it.key()) && now.value(it.key()) > wanted.value(it.key()))
            return false;
    }
    return true;
}

// Swaps the two names in one step; false where the file system cannot.
bool exchangeNames(const QByteArray& a, const QByteArray& b)
{
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (files::lacksRenameFlags(errno))
        return false;
    throwErrno(errno);
}

// Attempts at an edit of a file that other programs keep changing, and settle pauses
// without seeing it hold still.
constexpr int kReapplyLimit = 3;
constexpr int kSettleLimit = 8;

// again: nothing of the attempt was ever in place; overtaken: it was in place for a while.
enum class ReplaceResult { done, again, overtaken };

struct Attempt {
    QByteArray before;
    QByteArray after;
};

// The open file still holds the bytes it held (a rename changes only its ctime).
bool stillHolds(int fd, const SharedFile::Snapshot& was, const QByteArray& bytes)
{
    const auto now = snapshotOfFd(fd);
    if (!now || now->size != was.size || now->mtimeSec != was.mtimeSec || now->mtimeNsec != was.mtimeNsec)
        return false;
    try {
        return readAll(fd, was.size) == bytes;
    } catch (const SharedFile::Error&) {
        return false;
    }
}

bool namesFile(const QByteArray& native, const SharedFile::Snapshot& file)
{
    const auto at = snapshotOfPath(native);
    return at && sameFile(*at, file);
}

// A read lease on the file as read. It cannot be had while another process holds the file
// open for writing (an editor between its truncate and its write, say), and while it is
// held such an open waits and shows as a break in progress, so nothing can write into the
// file unnoticed while it is swapped out. File systems without leases fall back to the
// checks of the content alone.
class ReadLease {
public:
    explicit ReadLease(int fd) : m_fd(fd)
    {
        // A break is noted through the lease itself; its signal is one that is ignored.
        ::fcntl(fd, F_SETSIG, SIGURG);
        if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
            m_state = State::held;
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            m_state = State::openForWriting;
    }
    ~ReadLease()
    {
        if (m_state == State::held)
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    }
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    bool openForWritingElsewhere() const { return m_state == State::openForWriting; }
    // Someone opened the file for writing since the lease was taken.
    bool broken() const { return m_state == State::held && ::fcntl(m_fd, F_GETLEASE) != F_RDLCK; }

private:
    enum class State { unsupported, held, openForWriting };
    int m_fd;
    State m_state = State::unsupported;
};

// Swaps what was swapped out (now at temp) back in place of ours. Another program may
// rename its own file over ours meanwhile: that one is newer, so it goes back instead.
void putBack(const QByteArray& temp, const QByteArray& native, const SharedFile::Snapshot& ours)
{
    std::optional<SharedFile::Snapshot> leaving = ours;
    for (int turn = 0; turn < 8; ++turn) {
        const auto arriving = snapshotOfPath(temp);
        reach(SharedFile::Moment::puttingBack, false);
        if (!exchangeNames(temp, native))
            break;
        const auto left = snapshotOfPath(temp);
        if (!left || (leaving && sameFile(*left, *leaving)))
            break;
        leaving = arriving;
    }
    ::unlink(temp.constData());
}

// One attempt at replacing the file as read by the bytes.
ReplaceResult replaceOnce(const QByteArray& native, const OpenedFile& file, const QByteArray& bytes, bool waitAfter)
{
    const auto& read = file.content.snapshot;
    const QByteArray temp = writeTemp(native, bytes, mode_t(read.mode));
    const files::TemporaryInUse inUse(temp);
    ::chmod(temp.constData(), mode_t(read.mode));
    const FileDescriptor oursFd(::open(temp.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    const auto ours = snapshotOfFd(oursFd.get());
    if (!ours || !stillAsRead(native, file)) {
        ::unlink(temp.constData());
        return ReplaceResult::again;
    }
    reach(SharedFile::Moment::beforeReplace, false);
    const ReadLease lease(file.fd.get());
    if (lease.openForWritingElsewhere()) {
        ::unlink(temp.constData());
        return ReplaceResult::again;
    }

    const bool exchanged = exchangeNames(temp, native);
    if (!exchanged && ::rename(temp.constData(), native.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        throwErrno(error);
    }
    // When exchanged, "temp" now names what was at the path just before.
    const auto swappedOutIsRead = [&] {
        return !lease.broken() && (!exchanged || namesFile(temp, read))
            && stillHolds(file.fd.get(), read, file.content.raw);
    };
    reach(SharedFile::Moment::afterReplace, false);
    bool clean = swappedOutIsRead();
    if (clean && waitAfter) {
        // Writes through a descriptor opened before the swap land in the old file.
        reach(SharedFile::Moment::settling, true);
        clean = swappedOutIsRead();
    }
    const bool oursUntouched = namesFile(native, *ours) && stillHolds(oursFd.get(), *ours, bytes);

    if (!clean && oursUntouched) {
        // Another program wrote into the file we read, or renamed its own over it: its
        // file goes back in place and the edit is made again on what it wrote.
        if (exchanged) {
            putBack(temp, native, *ours);
        } else {
            const QByteArray back = writeTemp(native, readAll(file.fd.get(), 0), mode_t(read.mode));
            if (::rename(back.constData(), native.constData()) != 0)
                ::unlink(back.constData());
        }
        syncFolder(folderOf(native));
        return ReplaceResult::overtaken;
    }
    if (exchanged)
        ::unlink(temp.constData());
    syncFolder(folderOf(native));
    if (oursUntouched) {
        if (const auto written = snapshotOfFd(oursFd.get()))
            ownWrites().remember(native, *written);
        return ReplaceResult::done;
    }
    // The file changed after the swap: done only when the edit survived that.
    try {
        return changeStillThere(file.content.raw, bytes, openFile(native).content.raw) ? ReplaceResult::done
                                                                                        : ReplaceResult::overtaken;
    } catch (const SharedFile::Error& e) {
        if (e.kind() == ErrorKind::missing)
            throw;
        return ReplaceResult::overtaken;
    }
}

} // namespace

SharedFile::Error::Error(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
    switch (kind) {
    case Kind::missing:
        m_what = "The file no longer exists";
        break;
    case Kind::keptChanging:
        m_what = "The file kept changing while it was being edited";
        break;
    case Kind::fileSystem:
        m_what = m_detail.toStdString();
        break;
    }
}

SharedFile::Content SharedFile::read(const QString& realPath) { return openFile(QFile::encodeName(realPath)).content; }

void SharedFile::setInterleaveForTests(Interleave hook) { interleaveHook() = std::move(hook); }

void SharedFile::rewrite(const QString& realPath, const Change& change, Settle settle)
{
    const QByteArray native = QFile::encodeName(realPath);
    int reapplied = 0;
    int settles = 0;
    // Attempts whose bytes were in place for a while before they were overtaken: another
    // program may have read them there and saved them back with its own change.
    std::vector<Attempt> landed;
    // What an earlier attempt did is there already: made again it would be made twice. A
    // program that keeps saving it back does not make it a failure either.
    const auto holdsLanded = [&](const QByteArray& raw) {
        return std::any_of(landed.crbegin(), landed.crend(), [&](const Attempt& attempt) {
            return changeStillThere(attempt.before, attempt.after, raw);
        });
    };
    bool swept = false;
    while (reapplied <= kReapplyLimit) {
        const OpenedFile file = openFile(native);
        if (holdsLanded(file.content.raw))
            return;
        // An editor saving in place truncates before it writes: an empty file, or one
        // saved a moment ago, is read again after a pause. An empty one is taken as empty
        // only once it has stayed so for a second.
        const bool waitAround = settle == Settle::whenChangedLately
            && (file.content.raw.isEmpty() || changedLately(file.content.snapshot))
            && !ownWrites().isLast(native, file.content.snapshot);
        const bool emptied = waitAround && file.content.raw.isEmpty() && changedLately(file.content.snapshot);
        if (waitAround) {
            reach(Moment::settling, true);
            if (!stillAsRead(native, file) || emptied) {
                if (++settles > kSettleLimit)
                    break;
                continue;
            }
        }
        const std::optional<QByteArray> bytes = change(file.content);
        if (!bytes || *bytes == file.content.raw)
            return;
        // Temporaries a killed writer left in the folder go once this one writes there.
        if (!swept) {
            files::removeStaleTemporaries(QFile::decodeName(folderOf(native)));
            swept = true;
        }
        const ReplaceResult result = replaceOnce(native, file, *bytes, waitAround);
        if (result == ReplaceResult::done)
            return;
        if (result == ReplaceResult::overtaken)
            landed.push_back({file.content.raw, *bytes});
        ++reapplied;
    }
    throw SharedFile::Error(ErrorKind::keptChanging);
}

bool SharedFile::createExclusively(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0)
        return false;
    files::removeStaleTemporaries(QFile::decodeName(folderOf(native)));
    // link(2) never replaces: the file appears complete or not at all.
    const QByteArray temp = writeTemp(native, bytes, 0666);
    const int linkError = files::hardLink(temp, native);
    ::unlink(temp.constData());
    if (linkError == 0) {
        syncFolder(folderOf(native));
        if (const auto written = snapshotOfPath(native))
            ownWrites().remember(native, *written);
        return true;
    }
    if (linkError == EEXIST)
        return false;
    if (!files::makesNoHardLinks(linkError))
        throwErrno(linkError);

    // File systems without hard links: exclusive creation, then the content.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throwErrno(errno);
    }
    if (!files::writeFully(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(native.constData());
        throwErrno(error);
    }
    ::close(fd);
    syncFolder(folderOf(native));
    return true;
}

} // namespace velled
