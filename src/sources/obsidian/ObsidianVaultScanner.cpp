#include "sources/obsidian/ObsidianVaultScanner.h"

#include "core/SourceReference.h"
#include "sources/obsidian/ObsidianMarkdownParser.h"
#include "sources/obsidian/ObsidianTaskRef.h"
#include "sources/obsidian/ObsidianVaultPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velled::ObsidianVaultScanner {

namespace {

constexpr qint64 kSecondsPerDay = 86400;

struct DirEntry {
    QByteArray name;
    unsigned char type;
};

bool isMarkdownName(const QByteArray& name) { return name.size() > 3 && name.endsWith(".md"); }

bool isConflictName(const QByteArray& name)
{
    return ObsidianMarkdownParser::isConflictCopy(QFile::decodeName(name));
}

// A note reached through a symlink counts only when it resolves inside the vault.
bool linksOutOf(const QByteArray& path, const std::optional<QString>& vaultReal)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    const QString target = QFileInfo(QFile::decodeName(path)).canonicalFilePath();
    return !vaultReal || target.isEmpty() || !target.startsWith(*vaultReal + QLatin1Char('/'));
}

// Depth first, entries of a folder in name order, a folder's notes right where it stands.
void walk(const QByteArray& folder, QList<QByteArray>& notes, int depth)
{
    if (depth > 256)
        return;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    std::vector<DirEntry> entries;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        entries.push_back({QByteArray(entry->d_name), entry->d_type});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });

    for (const DirEntry& entry : entries) {
        const QByteArray path = folder + '/' + entry.name;
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat(path.constData(), &st) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            walk(path, notes, depth + 1);
            continue;
        }
        // Regular files and symlinks (checked when read); folders behind symlinks are not entered.
        if ((type == DT_REG || type == DT_LNK) && isMarkdownName(entry.name) && !isConflictName(entry.name))
            notes.append(path);
    }
}

// An open task needs "- [ ] " at the very start of a line.
bool mayHoldOpenTask(const QByteArray& bytes)
{
    static const QByteArray marker("- [ ] ");
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    if (bytes.startsWith(marker) || (bytes.startsWith("\xEF\xBB\xBF") && bytes.mid(3, 6) == marker))
        return true;
    return ::memmem(data, size_t(size), "\n- [ ] ", 7) != nullptr;
}

std::optional<QString> decodeStrict(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

enum class ReadOutcome { Ok, Skipped, TooLarge };

struct NoteBytes {
    ReadOutcome outcome = ReadOutcome::Skipped;
    QByteArray bytes;
    qint64 mtimeNs = 0;
};

// Reads a regular file (following a symlink), unless it changed before the cutoff.
NoteBytes readNote(const QByteArray& path, std::optional<qint64> cutoffNs)
{
    NoteBytes note;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return note;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return note;
    }
    note.mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (cutoffNs && note.mtimeNs < *cutoffNs) {
        ::close(fd);
        return note;
    }
    if (st.st_size > kMaxNoteBytes) {
        ::close(fd);
        note.outcome = ReadOutcome::TooLarge;
        return note;
    }
    note.bytes.resize(qsizetype(st.st_size));
    qsizetype filled = 0;
    for (;;) {
        if (filled == note.bytes.size())
            note.bytes.resize(filled + 4096);
        const ssize_t n = ::read(fd, note.bytes.data() + filled, size_t(note.bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return note;
        }
        if (n == 0)
            break;
        filled += n;
        if (filled > kMaxNoteBytes) {
            ::close(fd);
            note.bytes.clear();
            note.outcome = ReadOutcome::TooLarge;
            return note;
        }
    }
    ::close(fd);
    note.bytes.resize(filled);
    note.outcome = ReadOutcome::Ok;
    return note;
}

struct NoteScan {
    QList<TaskCandidate> candidates;
    bool tooLarge = false;
};

QString relativeTo(const QString& notePath, const QString& vaultPrefix)
{
    return notePath.startsWith(vaultPrefix) ? notePath.mid(vaultPrefix.size()) : notePath;
}

} // namespace

ScanResult crawl(const QStringList& roots, const QString& vaultPath, const std::optional<QDateTime>& cutoff,
                 const QDateTime& now, QThreadPool* pool)
{
    const QString vault = QDir::cleanPath(vaultPath);
    const QString vaultPrefix = vault == u"/" ? vault : vault + QLatin1Char('/');
    const qint64 nowNs = now.toMSecsSinceEpoch() * 1'000'000;
    const std::optional<qint64> cutoffNs =
        cutoff ? std::optional<qint64>(cutoff->toMSecsSinceEpoch() * 1'000'000) : std::nullopt;

    QList<QByteArray> notes;
    for (const QString& root : roots)
        walk(QFile::encodeName(QDir::cleanPath(root)), notes, 0);
    const std::optional<QString> vaultReal = ObsidianVaultPaths::canonicalVault(vaultPath);
    notes.removeIf([&](const QByteArray& path) { return linksOutOf(path, vaultReal); });

    const auto scanOne = [&](const QByteArray& path) {
        NoteScan scan;
        NoteBytes note = readNote(path, cutoffNs);
        if (note.outcome == ReadOutcome::TooLarge) {
            scan.tooLarge = true;
            return scan;
        }
        if (note.outcome != ReadOutcome::Ok || !mayHoldOpenTask(note.bytes))
            return scan;
        const auto text = decodeStrict(note.bytes);
        if (!text)
            return scan;
        const QList<ObsidianTaskLine> tasks = ObsidianMarkdownParser::parseTasks(*text);
        const QString notePath = QFile::decodeName(path);
        const QString relative = relativeTo(notePath, vaultPrefix);
        const QString fileName = notePath.mid(notePath.lastIndexOf(u'/') + 1);
        const QString name = fileName.chopped(3);
        const int age = int(std::max<qint64>(0, (nowNs - note.mtimeNs) / 1'000'000'000 / kSecondsPerDay));
        for (const ObsidianTaskLine& task : tasks) {
            if (task.statusChar != u' ' || task.indent != 0)
                continue;
            scan.candidates.append(TaskCandidate{ObsidianTaskRef::lineForm(relative, task.lineIndex),
                                                 sourceids::obsidian, task.title, name, name, kRecentNotesOrigin, age,
                                                 relative});
        }
        return scan;
    };

    QList<NoteScan> scans =
        QtConcurrent::blockingMapped<QList<NoteScan>>(pool ? pool : QThreadPool::globalInstance(), notes, scanOne);

    ScanResult result;
    qsizetype total = 0;
    for (const NoteScan& scan : scans)
        total += scan.candidates.size();
    result.candidates.reserve(total);
    for (qsizetype i = 0; i < scans.size(); ++i) {
        for (TaskCandidate& candidate : scans[i].candidates)
            result.candidates.append(std::move(candidate));
        if (scans[i].tooLarge)
            result.skippedLarge.append(QFile::decodeName(notes[i]));
    }
    return result;
}

DailyNoteResult readDailyNote(const QString& vaultPath, const QDateTime& now)
{
    DailyNoteResult result;
    result.config = ObsidianDailyNote::readConfig(vaultPath);
    const auto relative = ObsidianDailyNote::relativePath(result.config, now);
    if (!relative)
        return result;
    const auto real = ObsidianVaultPaths::resolveNote(vaultPath, *relative);
    if (!real || !QFileInfo::exists(*real))
        return result;
    if (ObsidianMarkdownParser::isConflictCopy(QFileInfo(*relative).fileName())) {
        result.conflictCopy = true;
        return result;
    }
    const NoteBytes note = readNote(QFile::encodeName(*real), std::nullopt);
    if (note.outcome == ReadOutcome::TooLarge) {
        result.skippedLarge = *real;
        return result;
    }
    if (note.outcome != ReadOutcome::Ok)
        return result;
    const auto text = decodeStrict(note.bytes);
    if (!text)
        return result;
    const QList<ObsidianTaskLine> tasks = ObsidianMarkdownParser::parseTasks(*text);
    const QList<ObsidianHeading> headings = ObsidianMarkdownParser::parseHeadings(*text);
    for (const ObsidianTaskLine& task : tasks) {
        if (task.statusChar != u' ' || task.indent != 0)
            continue;
        std::optional<QString> context;
        if (const auto heading = ObsidianMarkdownParser::nearestHeading(task, headings))
            context = heading->text;
        result.candidates.append(TaskCandidate{ObsidianTaskRef::lineForm(*relative, task.lineIndex),
                                               sourceids::obsidian, task.title, context, context, kTodaysNoteOrigin, 0,
                                               *relative});
    }
    return result;
}

} // namespace velled::ObsidianVaultScanner
