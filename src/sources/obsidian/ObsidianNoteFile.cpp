#include "sources/obsidian/ObsidianNoteFile.h"

#include "sources/obsidian/ObsidianFileError.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velled {

namespace {

const QByteArray kBom("\xEF\xBB\xBF", 3);

[[noreturn]] void throwErrno(int error)
{
    if (error == ENOENT)
        throw ObsidianFileError(ObsidianFileError::Kind::fileMissing);
    throw ObsidianFileError(ObsidianFileError::Kind::fileSystem, QString::fromLocal8Bit(std::strerror(error)));
}

ObsidianNoteFile::Snapshot snapshotOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
            qint64(st.st_mtim.tv_nsec), unsigned(st.st_mode & 07777)};
}

bool writeFully(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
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

// A hidden temporary file next to the target, so the vault's app ignores it.
QByteArray tempPathFor(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    return path.left(slash + 1) + '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
        + ".tmp";
}

// Writes the bytes into a new temporary file with the mode; returns its path.
QByteArray writeTemp(const QByteArray& target, const QByteArray& bytes, mode_t mode)
{
    for (int attempt = 0;; ++attempt) {
        const QByteArray temp = tempPathFor(target);
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 8)
                continue;
            // A missing folder here is a failed write, not a missing note.
            throw ObsidianFileError(ObsidianFileError::Kind::fileSystem, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (!writeFully(fd, bytes) || ::fsync(fd) != 0) {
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

// The whole file and its status; throws on failure.
QByteArray readFile(const QByteArray& native, struct stat* status)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throwErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throwErrno(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ObsidianFileError(ObsidianFileError::Kind::fileSystem, QStringLiteral("Not a regular file"));
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throwErrno(error);
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    if (status)
        *status = st;
    return bytes;
}

// The current bytes, or a null array when they cannot be read.
QByteArray readBytes(const QByteArray& native)
{
    try {
        return readFile(native, nullptr);
    } catch (const ObsidianFileError&) {
        return {};
    }
}

} // namespace

QString ObsidianNoteFile::resolve(const QString& path)
{
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        throwErrno(errno);
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

ObsidianNoteFile::Content ObsidianNoteFile::read(const QString& realPath)
{
    struct stat st {};
    const QByteArray bytes = readFile(QFile::encodeName(realPath), &st);
    Content content;
    const auto text = decode(bytes, &content.bom);
    if (!text)
        throw ObsidianFileError(ObsidianFileError::Kind::notUtf8);
    content.text = *text;
    content.snapshot = snapshotOf(st);
    content.raw = bytes;
    return content;
}

bool ObsidianNoteFile::replaceIfUnchanged(const QString& realPath, const QByteArray& bytes, const Content& read)
{
    const Snapshot& snapshot = read.snapshot;
    const QByteArray native = QFile::encodeName(realPath);
    const QByteArray temp = writeTemp(native, bytes, mode_t(snapshot.mode));
    ::chmod(temp.constData(), mode_t(snapshot.mode));

    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        throwErrno(error);
    }
    if (!S_ISREG(st.st_mode) || snapshotOf(st) != snapshot || readBytes(native) != read.raw) {
        ::unlink(temp.constData());
        return false;
    }
    if (::rename(temp.constData(), native.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        throwErrno(error);
    }
    syncFolder(folderOf(native));
    return true;
}

bool ObsidianNoteFile::createExclusively(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0)
        return false;
    // link(2) never replaces: the note appears complete or not at all.
    const QByteArray temp = writeTemp(native, bytes, 0666);
    if (::link(temp.constData(), native.constData()) == 0) {
        ::unlink(temp.constData());
        syncFolder(folderOf(native));
        return true;
    }
    const int linkError = errno;
    ::unlink(temp.constData());
    if (linkError == EEXIST)
        return false;
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EOPNOTSUPP && linkError != EXDEV
        && linkError != EMLINK)
        throwErrno(linkError);

    // File systems without hard links: exclusive creation, then the content.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throwErrno(errno);
    }
    if (!writeFully(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(native.constData());
        throwErrno(error);
    }
    ::close(fd);
    syncFolder(folderOf(native));
    return true;
}

std::optional<QString> ObsidianNoteFile::decode(const QByteArray& bytes, bool* bom)
{
    const bool hasBom = bytes.startsWith(kBom);
    const QByteArray body = hasBom ? bytes.mid(3) : bytes;
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    // Only text that encodes back to the same bytes is edited, so untouched lines stay exact.
    if (text.toUtf8() != body)
        return std::nullopt;
    if (bom)
        *bom = hasBom;
    return text;
}

QByteArray ObsidianNoteFile::encode(const QString& text, bool bom)
{
    QByteArray bytes = text.toUtf8();
    if (bom)
        bytes.prepend(kBom);
    return bytes;
}

} // namespace velled
