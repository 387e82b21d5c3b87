// Soaks of the file writers against another program writing the same file (not run in CI).
//
// The vault writer: a child process edits the note the whole time in one of three ways,
// adding one numbered line per edit:
//   append    opens the note for appending and writes its line;
//   truncate  reads the note, opens it truncating, waits 0 to 100 ms, writes it back with its line;
//   rename    reads the note, writes it with its line to a temporary file, renames that over it.
// Meanwhile this process runs the write-backs (a task appended to the note each time). At the
// end every line of the other program must be in the note, and every task whose write-back
// reported success.
//
// The reminders store (reminders): each write-back completes a reminder while a sync tool
// replaces its file by rename with its own copy, a new revision each time, every 0 to 0.3 ms,
// a random number of times from the moment the completion starts. Then the file must hold
// the sync tool's last revision, as the sync tool wrote it or completed on top of it: a
// completion built on an older revision lost the sync tool's edit.
//
//   velled_write_soak <append|truncate|rename|reminders> [write-backs (1000)] [folder]
#include "sources/obsidian/ObsidianFileError.h"
#include "sources/obsidian/ObsidianFileWriter.h"
#include "sources/reminders/RemindersStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onTerm(int) { g_stop = 1; }

void sleepMs(long ms)
{
    struct timespec t {ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR && !g_stop) {
    }
}

std::string readAll(const char* path)
{
    std::string out;
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return out;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    ::close(fd);
    return out;
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The other program. Plain POSIX calls only: it runs in a forked child.
[[noreturn]] void editor(const std::string& mode, const std::string& note, const std::string& countFile)
{
    std::signal(SIGTERM, onTerm);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> pause(20, 400), gap(0, 100);
    long written = 0;
    while (!g_stop) {
        const std::string line = "editor line " + std::to_string(written + 1) + "\n";
        bool ok = false;
        if (mode == "append") {
            const int fd = ::open(note.c_str(), O_WRONLY | O_APPEND);
            ok = fd >= 0 && writeAll(fd, line);
            if (fd >= 0)
                ::close(fd);
        } else if (mode == "truncate") {
            std::string text = readAll(note.c_str());
            const int fd = ::open(note.c_str(), O_WRONLY | O_TRUNC);
            if (fd >= 0) {
                sleepMs(gap(random));
                if (!text.empty() && text.back() != '\n')
                    text += '\n';
                ok = writeAll(fd, text + line);
                ::close(fd);
            }
        } else {
            std::string text = readAll(note.c_str());
            if (!text.empty() && text.back() != '\n')
                text += '\n';
            const std::string temp = note + ".editor~";
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ok = fd >= 0 && writeAll(fd, text + line) && ::close(fd) == 0
                && ::rename(temp.c_str(), note.c_str()) == 0;
        }
        if (ok)
            ++written;
        sleepMs(pause(random));
    }
    const int fd = ::open(countFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        writeAll(fd, std::to_string(written));
        ::close(fd);
    }
    ::_exit(0);
}

// ---- reminders ----

// The sync tool's copy of the reminder of a round, at a revision.
std::string syncCopy(int round, int revision)
{
    const std::string r = std::to_string(round);
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Soak//Sync//EN\r\nBEGIN:VTODO\r\nUID:soak-" + r
        + "\r\nDTSTAMP:20261201T080000Z\r\nSUMMARY:Soak round " + r
        + "\r\nSTATUS:NEEDS-ACTION\r\nX-SYNC-REVISION:" + std::to_string(revision)
        + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

// Writes the bytes to a hidden temporary file and renames it over the path, as sync tools do.
bool replaceByRename(const std::string& path, const std::string& bytes)
{
    const size_t slash = path.rfind('/');
    const std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".sync~";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0 && writeAll(fd, bytes) && ::close(fd) == 0 && ::rename(temp.c_str(), path.c_str()) == 0;
}

long revisionIn(const std::string& bytes)
{
    const std::string key = "X-SYNC-REVISION:";
    const size_t at = bytes.find(key);
    return at == std::string::npos ? -1 : std::atol(bytes.c_str() + at + key.size());
}

int soakReminders(int writeBacks, const QString& folder)
{
    using namespace velled;
    const QString list = folder + QStringLiteral("/soak");
    QDir().mkpath(list);
    const std::string path = QFile::encodeName(list + QStringLiteral("/reminder.ics")).toStdString();
    RemindersStore store(folder);
    std::mt19937 random(std::random_device{}());
    // From no replacement at all to more than a completion lasts.
    std::uniform_int_distribution<int> renames(0, 6);
    std::uniform_int_distribution<long> gapNs(0, 300000);

    int succeeded = 0, reported = 0, endedLast = 0, lost = 0, notAsWritten = 0, replacedAfter = 0;
    long replacements = 0;
    QStringList reasons;
    for (int round = 1; round <= writeBacks; ++round) {
        if (!replaceByRename(path, syncCopy(round, 0)))
            return 1;
        const int count = renames(random);
        std::vector<long> gaps;
        for (int k = 0; k < count; ++k)
            gaps.push_back(gapNs(random));
        std::atomic<int> last{0};
        std::thread sync([&] {
            for (int k = 1; k <= count; ++k) {
                struct timespec t {0, gaps[size_t(k - 1)]};
                ::nanosleep(&t, nullptr);
                if (replaceByRename(path, syncCopy(round, k)))
                    last = k;
            }
        });
        bool ok = true;
        try {
            store.completeReminder(QStringLiteral("soak-%1").arg(round), QStringLiteral("- soaked"),
                                   QDateTime::currentDateTimeUtc());
        } catch (const RemindersStoreError& e) {
            ok = false;
            reasons.append(e.description());
        }
        sync.join();
        replacements += last;
        ok ? ++succeeded : ++reported;

        const std::string now = readAll(path.c_str());
        if (now.find("STATUS:COMPLETED") != std::string::npos) {
            ++endedLast;
            if (revisionIn(now) != last)
                ++lost;
            if (!ok)
                ++notAsWritten;
        } else {
            if (now != syncCopy(round, last))
                ++notAsWritten;
            if (ok)
                ++replacedAfter;
        }
    }
    reasons.removeDuplicates();
    std::printf("mode reminders write-backs %d: succeeded %d, reported %d (%s); sync tool replacements %ld; "
                "completion ended last %d, of them built on an older revision (lost) %d; sync copy ended last %d "
                "(after a reported success %d), not as written %d\n",
                writeBacks, succeeded, reported, reasons.join(QStringLiteral("; ")).toLocal8Bit().constData(),
                replacements, endedLast, lost, writeBacks - endedLast, replacedAfter, notAsWritten);
    return lost == 0 && notAsWritten == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace velled;
    const std::string mode = argc > 1 ? argv[1] : "append";
    if (mode != "append" && mode != "truncate" && mode != "rename" && mode != "reminders") {
        std::fprintf(stderr, "usage: %s <append|truncate|rename|reminders> [write-backs] [folder]\n", argv[0]);
        return 2;
    }
    const int writeBacks = argc > 2 ? std::atoi(argv[2]) : 1000;
    QTemporaryDir temp;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : temp.path();
    QDir().mkpath(folder);
    if (mode == "reminders")
        return soakReminders(writeBacks, folder);
    const QString note = folder + QStringLiteral("/Soak.md");
    const QString countFile = folder + QStringLiteral("/editor-count");
    {
        QFile f(note);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        f.write("# Soak\n");
    }

    const pid_t child = ::fork();
    if (child == 0)
        editor(mode, QFile::encodeName(note).toStdString(), QFile::encodeName(countFile).toStdString());

    QSet<QString> ours;
    int reported = 0;
    QStringList reasons;
    for (int i = 0; i < writeBacks; ++i) {
        try {
            ours.insert(ObsidianFileWriter::appendTask(note, QStringLiteral("write-back %1").arg(i + 1),
                                                       QDateTime::currentDateTime()));
        } catch (const ObsidianFileError& e) {
            ++reported;
            reasons.append(e.description());
        }
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);

    const QString text = QString::fromUtf8(readAll(QFile::encodeName(note).constData()));
    const long editorWrote = std::atol(readAll(QFile::encodeName(countFile).constData()).c_str());
    QSet<long> editorSeen;
    static const QRegularExpression editorLine(QStringLiteral("^editor line (\\d+)$"),
                                               QRegularExpression::MultilineOption);
    for (auto it = editorLine.globalMatch(text); it.hasNext();)
        editorSeen.insert(it.next().captured(1).toLong());
    long editorLost = 0;
    for (long k = 1; k <= editorWrote; ++k)
        editorLost += editorSeen.contains(k) ? 0 : 1;
    int oursLost = 0;
    for (const QString& id : ours)
        oursLost += text.contains(QStringLiteral(" ^") + id) ? 0 : 1;

    reasons.removeDuplicates();
    std::printf("mode %-8s write-backs %d: succeeded %lld, reported %d (%s); ours lost %d; "
                "editor lines written %ld, lost %ld\n",
                mode.c_str(), writeBacks, static_cast<long long>(ours.size()), reported,
                reasons.join(QStringLiteral("; ")).toLocal8Bit().constData(), oursLost, editorWrote, editorLost);
    return editorLost == 0 && oursLost == 0 ? 0 : 1;
}
