#include "files/FileIO.h"

#include "files/Log.h"
#include "files/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velled::files {

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void syncDir(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A temporary's name after the target's: the marker proves it the program's own, which a
// shape alone (a dot, random-looking letters, ".tmp") never does.
constexpr char kTemporaryMarker[] = ".velled-";
constexpr char kTemporaryEnding[] = ".tmp";
constexpr qsizetype kRandomDigits = 16;
// The longest name of a folder entry, in bytes.
constexpr qsizetype kNameMax = 255;

// Exactly "." + a name + the marker + 16 lower-case hex digits + ".tmp".
bool isTemporaryName(QByteArrayView name)
{
    const QByteArrayView marker(kTemporaryMarker);
    const qsizetype tailSize = marker.size() + kRandomDigits + QByteArrayView(kTemporaryEnding).size();
    if (name.size() <= 1 + tailSize || !name.startsWith('.') || !name.endsWith(kTemporaryEnding))
        return false;
    const QByteArrayView tail = name.last(tailSize);
    if (!tail.startsWith(marker))
        return false;
    for (const char c : tail.sliced(marker.size(), kRandomDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// No other descriptor has the file open: an exclusive lease is granted only then. Where
// leases are not had, the age alone decides.
bool openElsewhere(int folderFd, const char* name)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno != ENOENT;
    const bool busy = ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (!busy)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return busy;
}

// By name alone: the random part makes it unique, and a folder may be reached by several paths.
struct TemporariesInUse {
    QMutex mutex;
    QSet<QByteArray> names;
};

TemporariesInUse& temporariesInUse()
{
    static TemporariesInUse inUse;
    return inUse;
}

bool inUseHere(const QByteArray& name)
{
    TemporariesInUse& inUse = temporariesInUse();
    const QMutexLocker lock(&inUse.mutex);
    return inUse.names.contains(name);
}

QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

} // namespace

QByteArray temporaryPathFor(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray random =
        QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(kRandomDigits, '0');
    QByteArrayView name = QByteArrayView(target).sliced(slash + 1);
    // The marked parts take 29 bytes of the 255 a name may have: a longer name gives way,
    // cut before a character rather than inside one (a UTF-8 sequence has at most 3
    // continuation bytes).
    const qsizetype room = kNameMax - 1 - QByteArrayView(kTemporaryMarker).size() - kRandomDigits
        - QByteArrayView(kTemporaryEnding).size();
    if (name.size() > room) {
        qsizetype cut = room;
        for (int back = 0; back < 3 && (uchar(name[cut]) & 0xC0) == 0x80; ++back)
            --cut;
        name = name.first(cut);
    }
    return target.left(slash + 1) + '.' + name.toByteArray() + kTemporaryMarker + random + kTemporaryEnding;
}

TemporaryInUse::TemporaryInUse(const QByteArray& path) : m_name(nameOf(path))
{
    TemporariesInUse& inUse = temporariesInUse();
    const QMutexLocker lock(&inUse.mutex);
    inUse.names.insert(m_name);
}

TemporaryInUse::~TemporaryInUse()
{
    TemporariesInUse& inUse = temporariesInUse();
    const QMutexLocker lock(&inUse.mutex);
    inUse.names.remove(m_name);
}

int removeStaleTemporaries(const QString& folder, std::chrono::seconds grace)
{
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    DIR* listing = ::fdopendir(folderFd);
    if (!listing) {
        ::close(folderFd);
        return 0;
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 staleBefore = qint64(now.tv_sec) - qint64(grace.count());
    int removed = 0;
    while (const struct dirent* entry = ::readdir(listing)) {
        if (!isTemporaryName(QByteArrayView(entry->d_name)))
            continue;
        struct stat st {};
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || qint64(st.st_mtim.tv_sec) >= staleBefore)
            continue;
        if (inUseHere(QByteArray(entry->d_name)) || openElsewhere(folderFd, entry->d_name))
            continue;
        if (::unlinkat(folderFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

bool writeFully(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

std::expected<void, QString> replaceFile(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return std::unexpected(errnoText(errno));
    return {};
}

namespace {

// Writes the bytes into a new file at the temporary path; on failure nothing is left there.
std::expected<void, QString> writeTemporary(const QByteArray& nativeTemp, const QByteArray& data, mode_t mode,
                                            bool durable)
{
    const int fd = ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return std::unexpected(errnoText(errno));
    ::fchmod(fd, mode);
    if (!writeFully(fd, data) || (durable && ::fsync(fd) != 0)) {
        const int error = errno;
        ::close(fd);
        ::unlink(nativeTemp.constData());
        return std::unexpected(errnoText(error));
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(nativeTemp.constData());
        return std::unexpected(errnoText(error));
    }
    return {};
}

} // namespace

std::expected<void, QString> writeAtomically(const QString& path, const QByteArray& data,
                                             const WriteOptions& options)
{
    const QFileInfo target(path);
    const QString dir = target.absolutePath();
    if (!paths::ensureDir(dir, 0700))
        return std::unexpected(QStringLiteral("cannot create folder"));

    const QByteArray nativeTemp = options.tempName == TempName::Hidden
        ? QFile::encodeName(dir + QStringLiteral("/.") + target.fileName() + QStringLiteral(".tmp"))
        : temporaryPathFor(QFile::encodeName(dir + u'/' + target.fileName()));

    mode_t mode = static_cast<mode_t>(options.newFileMode);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        mode = st.st_mode & 07777;

    if (options.sweepStaleTemporaries)
        removeStaleTemporaries(dir);
    // A stale temporary file from a crash is replaced.
    ::unlink(nativeTemp.constData());
    if (auto written = writeTemporary(nativeTemp, data, mode, options.durable); !written)
        return written;
    if (::rename(nativeTemp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(nativeTemp.constData());
        return std::unexpected(errnoText(error));
    }
    if (options.durable)
        syncDir(dir);
    return {};
}

ReadResult readAll(const QString& path, qint64 maxBytes)
{
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Missing only where the path names nothing after the open failed. Not asked first
        // with QFile::exists(): that can say "missing" while another thread or program
        // renames a new copy over the path.
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return result;
        result.status = ReadStatus::Unreadable;
        result.error = file.errorString();
        return result;
    }
    result.data = maxBytes < 0 ? file.readAll() : file.read(maxBytes);
    if (file.error() != QFileDevice::NoError) {
        result.status = ReadStatus::Unreadable;
        result.error = file.errorString();
        result.data.clear();
        return result;
    }
    result.status = ReadStatus::Ok;
    return result;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

namespace {

// "<path>.unreadable-<UTC stamp>", with a count when that name is taken: past the highest
// count of that second, so the names of one second keep the order they were made in, also
// after the older ones were removed.
QString asideName(const QString& path, const QDateTime& now)
{
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString plain = path + QStringLiteral(".unreadable-") + stamp;
    const QFileInfo plainInfo(plain);
    const QString counted = plainInfo.fileName() + QLatin1Char('-');
    int n = QFileInfo::exists(plain) || plainInfo.isSymLink() ? 2 : 1;
    for (const QString& name : plainInfo.absoluteDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System)) {
        bool ok = false;
        const int taken = name.startsWith(counted) ? name.sliced(counted.size()).toInt(&ok) : 0;
        if (ok && taken >= n && taken < 1'000'000)
            n = taken + 1;
    }
    QString aside = n == 1 ? plain : plain + QLatin1Char('-') + QString::number(n);
    for (; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = plain + QLatin1Char('-') + QString::number(n + 1);
    return aside;
}

NameCallHook& nameCallHook()
{
    static NameCallHook hook;
    return hook;
}

std::optional<int> standIn(NameCall call, const QByteArray& from, const QByteArray& to)
{
    if (const NameCallHook& hook = nameCallHook())
        return hook(call, from, to);
    return std::nullopt;
}

// The file at the path is the one described.
bool names(const QByteArray& path, const struct stat& file)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

} // namespace

int moveWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    const int renamed = renameWithoutReplacing(from, to);
    if (!lacksRenameFlags(renamed))
        return renamed;
    // A second name, then the first one goes.
    const int linked = hardLink(from, to);
    if (linked == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (!makesNoHardLinks(linked))
        return linked;
    // Neither call is had: an empty file of our own takes the name first, and the rename
    // replaces only that one, while it still is ours.
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    struct stat held {};
    const bool known = ::fstat(fd, &held) == 0;
    ::close(fd);
    if (!known || !names(to, held))
        return EEXIST;
    if (::rename(from.constData(), to.constData()) != 0) {
        const int error = errno;
        if (names(to, held))
            ::unlink(to.constData());
        return error;
    }
    return 0;
}

namespace {

// A name taken meanwhile is passed over for the next free one, this many times.
constexpr int kAsideAttempts = 16;

// Moves the file at `from` aside of the file at `path` (moveAside's names).
std::expected<QString, QString> placeAside(const QByteArray& from, const QString& path, const QDateTime& now)
{
    for (int attempt = 0; attempt < kAsideAttempts; ++attempt) {
        const QString aside = asideName(path, now);
        const int error = moveWithoutReplacing(from, QFile::encodeName(aside));
        if (error == 0)
            return aside;
        if (error != EEXIST)
            return std::unexpected(errnoText(error));
    }
    return std::unexpected(errnoText(EEXIST));
}

} // namespace

int hardLink(const QByteArray& from, const QByteArray& to)
{
    if (const auto answer = standIn(NameCall::hardLink, from, to))
        return *answer;
    return ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
}

int renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (const auto answer = standIn(NameCall::renameWithoutReplacing, from, to))
        return *answer;
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

bool lacksRenameFlags(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// EPERM is the kernel's answer where a file system has no link operation, ENOSYS a FUSE
// file system's, EOPNOTSUPP (ENOTSUP) one whose server has none; for a fresh file beside
// its target, EXDEV and EMLINK also mean that no second name can be had.
bool makesNoHardLinks(int error)
{
    return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV
        || error == EMLINK;
}

void setNameCallHookForTests(NameCallHook hook) { nameCallHook() = std::move(hook); }

std::expected<QString, QString> copyAside(const QString& path, const QByteArray& bytes, const QDateTime& now)
{
    const QFileInfo target(path);
    const QByteArray temp = temporaryPathFor(QFile::encodeName(target.absoluteFilePath()));
    if (auto written = writeTemporary(temp, bytes, 0600, true); !written)
        return std::unexpected(written.error());
    auto kept = placeAside(temp, path, now);
    if (!kept)
        ::unlink(temp.constData());
    else
        syncDir(target.absolutePath());
    return kept;
}

std::expected<QString, QString> moveAside(const QString& path, const QDateTime& now)
{
    return placeAside(QFile::encodeName(path), path, now);
}

namespace {

// Where a name stands among the copies kept aside of the file `fileName`: the UTC stamp and
// the count of "<file>.unreadable-<yyyyMMddTHHmmssZ>[-n]" (n from 2, as asideName gives
// them). Nothing for every other name, however much alike: those are the user's or another
// program's.
std::optional<std::pair<QString, qint64>> keptCopyOrder(const QString& fileName, const QString& name)
{
    const QString prefix = fileName + QStringLiteral(".unreadable-");
    constexpr qsizetype kStamp = 16;
    if (!name.startsWith(prefix) || name.size() < prefix.size() + kStamp)
        return std::nullopt;
    const QString stamp = name.sliced(prefix.size(), kStamp);
    for (qsizetype i = 0; i < kStamp; ++i) {
        const bool digit = stamp[i] >= u'0' && stamp[i] <= u'9';
        if (i == 8 ? stamp[i] != u'T' : i == kStamp - 1 ? stamp[i] != u'Z' : !digit)
            return std::nullopt;
    }
    if (!QDate::fromString(stamp.first(8), QStringLiteral("yyyyMMdd")).isValid()
        || !QTime::fromString(stamp.sliced(9, 6), QStringLiteral("HHmmss")).isValid())
        return std::nullopt;
    const QStringView count = QStringView(name).sliced(prefix.size() + kStamp);
    if (count.isEmpty())
        return std::pair(stamp, qint64(1));
    if (count.size() < 2 || count.size() > 10 || count[0] != u'-' || count[1] == u'0')
        return std::nullopt;
    qint64 n = 0;
    for (const QChar c : count.sliced(1)) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n >= 2 ? std::optional(std::pair(stamp, n)) : std::nullopt;
}

} // namespace

QList<QFileInfo> copiesAside(const QString& path)
{
    const QFileInfo info(path);
    QList<QFileInfo> copies;
    for (const QFileInfo& entry : info.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        if (entry.isFile() && !entry.isSymLink() && keptCopyOrder(info.fileName(), entry.fileName()))
            copies.append(entry);
    }
    return copies;
}

void removeOlderCopiesAside(const QString& path, const QString& newCopy, qsizetype keep,
                            const QLoggingCategory& category, const QStringList& held)
{
    const QString fileName = QFileInfo(path).fileName();
    const QString newName = QFileInfo(newCopy).fileName();
    QList<std::pair<std::pair<QString, qint64>, QFileInfo>> older;
    for (const QFileInfo& copy : copiesAside(path)) {
        if (copy.fileName() != newName && !held.contains(copy.fileName()))
            older.append({*keptCopyOrder(fileName, copy.fileName()), copy});
    }
    std::sort(older.begin(), older.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (qsizetype i = keep - 1; i < older.size(); ++i) {
        const QString name = older[i].second.fileName();
        if (QFile::remove(older[i].second.filePath()))
            log::info(category, QStringLiteral("%1: removed %2, an older copy kept aside").arg(fileName, name));
        else
            log::error(category, QStringLiteral("%1: could not remove %2, an older copy kept aside").arg(fileName, name));
    }
}

std::optional<QString> copyAsideHolding(const QString& path, const QByteArray& bytes)
{
    for (const QFileInfo& copy : copiesAside(path)) {
        if (copy.size() != bytes.size())
            continue;
        QFile f(copy.filePath());
        if (f.open(QIODevice::ReadOnly) && f.read(bytes.size() + 1) == bytes)
            return copy.fileName();
    }
    return std::nullopt;
}

} // namespace velled::files
