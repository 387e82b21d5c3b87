#include "sources/obsidian/ObsidianVaultScanner.h"

#include "core/SourceReference.h"
#include "platform/HeapPages.h"
#include "sources/obsidian/ObsidianMarkdownParser.h"
#include "sources/obsidian/ObsidianTaskRef.h"
#include "sources/obsidian/ObsidianVaultPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>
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
bool scannerLinkLeavesVault(const QByteArray& link, const std::optional<QString>& vaultReal)
{
    const QString target = QFileInfo(QFile::decodeName(link)).canonicalFilePath();
    return !vaultReal || target.isEmpty() || !target.startsWith(*vaultReal + QLatin1Char('/'));
}

// Notes are read in chunks of this many, each chunk by whichever thread takes it first.
constexpr std::size_t kChunkNotes = 48;

// Depth first, entries of a folder in name order, a folder's notes right where it stands.
// Each note found goes to `found` at once, so reading can start while the walk goes on.
template <typename Found>
void walk(const QByteArray& folder, Found& found, int depth, const std::optional<QString>& vaultReal)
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
        QByteArray path;
        path.reserve(folder.size() + 1 + entry.name.size());
        path.append(folder).append('/').append(entry.name);
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat(path.constData(), &st) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            walk(path, found, depth + 1, vaultReal);
            continue;
        }
        // Regular files and symlinks into the vault; folders behind symlinks are not entered.
        if ((type == DT_REG || type == DT_LNK) && isMarkdownName(entry.name) && !isConflictName(entry.name)
            && !(type == DT_LNK && scannerLinkLeavesVault(path, vaultReal)))
            found(std::move(path));
    }
}

const QByteArray kBom("\xEF\xBB\xBF");
const QByteArray kOpenTask("- [ ] ");

// An open task needs "- [ ] " at the very start of a line.
bool mayHoldOpenTask(QByteArrayView bytes)
{
    if (bytes.startsWith(kOpenTask) || (bytes.startsWith(kBom) && bytes.sliced(3).startsWith(kOpenTask)))
        return true;
    return ::memmem(bytes.data(), size_t(bytes.size()), "\n- [ ] ", 7) != nullptr;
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
    qint64 mtimeNs = 0;
};

// Reads a regular file (following a symlink) into `bytes`, unless it changed before the
// cutoff. The buffer is the caller's, so a thread reading many notes reuses its pages.
NoteBytes readNote(const QByteArray& path, std::optional<qint64> cutoffNs, QByteArray& bytes)
{
    NoteBytes note;
    bytes.resize(0);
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
    const auto expected = qsizetype(st.st_size);
    bytes.resize(std::max<qsizetype>(expected, 4096));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(filled + std::max<qsizetype>(filled, 4096));
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            bytes.resize(0);
            return note;
        }
        filled += n;
        if (filled > kMaxNoteBytes) {
            ::close(fd);
            bytes.resize(0);
            note.outcome = ReadOutcome::TooLarge;
            return note;
        }
        // The size the file had when opened, read whole: no further read to see the end.
        if (n == 0 || (filled == expected && expected > 0))
            break;
    }
    ::close(fd);
    bytes.resize(filled);
    note.outcome = ReadOutcome::Ok;
    return note;
}

// A line opens or closes fenced code: white space, then three backticks or tildes.
bool isFenceBytes(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    // Wider white space is rare: the text parser decides.
    if (i < line.size() && uchar(line[i]) >= 0x80)
        return ObsidianMarkdownParser::isFenceLine(QString::fromUtf8(line));
    const QByteArrayView t = line.sliced(i);
    return t.startsWith("```") || t.startsWith("~~~");
}

// The open, unindented tasks of a note's UTF-8 text, as the text parser reads them: only
// the lines that may be one are turned into text.
template <typename Found>
void openTasks(QByteArrayView text, Found&& found)
{
    if (text.startsWith(kBom))
        text = text.sliced(3);
    bool inFence = false;
    qsizetype start = 0;
    qsizetype index = 0;
    const char* data = text.data();
    const qsizetype size = text.size();
    for (;;) {
        const auto* lf = static_cast<const char*>(::memchr(data + start, '\n', size_t(size - start)));
        const qsizetype end = lf ? lf - data : size;
        const QByteArrayView line(data + start, end - start);
        if (isFenceBytes(line)) {
            inFence = !inFence;
        } else if (!inFence && line.startsWith(kOpenTask)) {
            const QString lineText = QString::fromUtf8(line);
            for (ObsidianTaskLine& task : ObsidianMarkdownParser::parseTasks(lineText)) {
                if (task.statusChar == u' ' && task.indent == 0)
                    found(index, std::move(task.title));
            }
        }
        if (!lf)
            return;
        start = end + 1;
        ++index;
    }
}

QString relativeTo(const QString& notePath, const QString& vaultPrefix)
{
    return notePath.startsWith(vaultPrefix) ? notePath.mid(vaultPrefix.size()) : notePath;
}

// The notes of one chunk and what they gave, in walk order; taken by one thread.
struct Chunk {
    std::vector<QByteArray> paths;
    ScanResult found;
    std::atomic<bool> taken{false};
    std::atomic<bool> done{false};
};

struct CrawlState {
    QString vaultPrefix;
    qint64 nowNs = 0;
    std::optional<qint64> cutoffNs;
    std::deque<Chunk> chunks;

    void scanOne(const QByteArray& path, QByteArray& buffer, ScanResult& into) const
    {
        const NoteBytes note = readNote(path, cutoffNs, buffer);
        if (note.outcome == ReadOutcome::TooLarge) {
            into.skippedLarge.append(QFile::decodeName(path));
            return;
        }
        if (note.outcome != ReadOutcome::Ok || !mayHoldOpenTask(buffer) || !QByteArrayView(buffer).isValidUtf8())
            return;
        QString relative;
        QString name;
        int age = 0;
        openTasks(buffer, [&](qsizetype line, QString title) {
            if (relative.isEmpty()) {
                const QString notePath = QFile::decodeName(path);
                relative = relativeTo(notePath, vaultPrefix);
                name = notePath.mid(notePath.lastIndexOf(u'/') + 1).chopped(3);
                age = int(std::max<qint64>(0, (nowNs - note.mtimeNs) / 1'000'000'000 / kSecondsPerDay));
            }
            TaskCandidate& candidate = into.candidates.emplaceBack();
            candidate.externalId = ObsidianTaskRef::lineForm(relative, line);
            candidate.sourceId = sourceids::obsidian;
            candidate.title = std::move(title);
            candidate.context = name;
            candidate.section = name;
            candidate.originName = kRecentNotesOrigin;
            candidate.sectionRank = age;
            candidate.parentExternalId = relative;
        });
    }

    // Reads a chunk into `into`; false when another thread took it first.
    bool run(Chunk& chunk, ScanResult& into)
    {
        if (chunk.taken.exchange(true, std::memory_order_acq_rel))
            return false;
        heappages::preferHugePagesForThisThread();
        thread_local QByteArray buffer;
        for (const QByteArray& path : chunk.paths)
            scanOne(path, buffer, into);
        // A large note's pages are not kept for the next scan.
        if (buffer.capacity() > 256 * 1024)
            buffer = QByteArray();
        return true;
    }

    // On a worker: the chunk's own result, for the caller to take in order.
    void runForCaller(Chunk& chunk)
    {
        if (!run(chunk, chunk.found))
            return;
        chunk.done.store(true, std::memory_order_release);
        chunk.done.notify_one();
    }
};

} // namespace

ScanResult crawl(const QStringList& roots, const QString& vaultPath, const std::optional<QDateTime>& cutoff,
                 const QDateTime& now, QThreadPool* pool)
{
    // Held by the pool's runnables too: one may start after the caller has read every chunk itself.
    auto state = std::make_shared<CrawlState>();
    const QString vault = QDir::cleanPath(vaultPath);
    state->vaultPrefix = vault == u"/" ? vault : vault + QLatin1Char('/');
    state->nowNs = now.toMSecsSinceEpoch() * 1'000'000;
    state->cutoffNs = cutoff ? std::optional<qint64>(cutoff->toMSecsSinceEpoch() * 1'000'000) : std::nullopt;

    QThreadPool* workers = pool ? pool : QThreadPool::globalInstance();
    // With one thread everything is read right here, chunk by chunk as the walk finds them.
    const bool parallel = workers->maxThreadCount() > 1;
    ScanResult result;
    Chunk* filling = nullptr;
    const auto hand = [&] {
        if (!filling)
            return;
        Chunk* chunk = filling;
        filling = nullptr;
        if (parallel)
            workers->start([state, chunk] { state->runForCaller(*chunk); });
        else
            state->run(*chunk, chunk->found);
    };
    auto found = [&](QByteArray&& path) {
        if (!filling) {
            filling = &state->chunks.emplace_back();
            filling->paths.reserve(kChunkNotes);
        }
        filling->paths.push_back(std::move(path));
        if (filling->paths.size() == kChunkNotes)
            hand();
    };
    const std::optional<QString> vaultReal = ObsidianVaultPaths::canonicalVault(vaultPath);
    for (const QString& root : roots)
        walk(QFile::encodeName(QDir::cleanPath(root)), found, 0, vaultReal);
    hand();

    // A chunk no worker has taken yet is read right here, one a worker took is waited for.
    qsizetype total = 0;
    for (Chunk& chunk : state->chunks) {
        if (parallel && !state->run(chunk, chunk.found))
            chunk.done.wait(false, std::memory_order_acquire);
        total += chunk.found.candidates.size();
    }
    // The whole list at once, in walk order, in memory taken in as few faults as it can.
    result.candidates.reserve(total);
    heappages::preferHugePages(result.candidates.data(), total * qsizetype(sizeof(TaskCandidate)));
    for (Chunk& chunk : state->chunks) {
        for (TaskCandidate& candidate : chunk.found.candidates)
            result.candidates.append(std::move(candidate));
        result.skippedLarge.append(chunk.found.skippedLarge);
        chunk.found = {};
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
    QByteArray bytes;
    const NoteBytes note = readNote(QFile::encodeName(*real), std::nullopt, bytes);
    if (note.outcome == ReadOutcome::TooLarge) {
        result.skippedLarge = *real;
        return result;
    }
    if (note.outcome != ReadOutcome::Ok)
        return result;
    const auto text = decodeStrict(bytes);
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
