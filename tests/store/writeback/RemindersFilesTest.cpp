// Reminder files as sync tools leave them beside the program: files replaced while a
// completion runs, and writes the file system's clock cannot tell apart. Listed through the source, completed through
// the write-back, as the picker and the done path do.
#include "platform/SharedFile.h"
#include "sources/reminders/AppleRemindersSource.h"
#include "store/writeback/RemindersWriteBack.h"
#include "store/writeback/WriteBackFakes.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/VdirFixture.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace velled;
using namespace velled::test;

namespace {

using Moment = SharedFile::Moment;

struct Reminders {
    WriteBackWorld w;
    VdirFixture vdir;
    AppleRemindersConfig config{w.defaults};
    RemindersStore store{vdir.path()};
    AppleRemindersSource source{store, config, w.clock};
    RemindersWriteBack writeBack{source, w.dispatch.results()};
    LogCapture logs;

    Reminders() { vdir.list(QStringLiteral("home"), QStringLiteral("Home")); }

    // The picker's list.
    QStringList offered()
    {
        QStringList uids;
        const auto candidates = awaitTask(source.candidates({}));
        for (const TaskCandidate& candidate : candidates.value())
            uids.append(candidate.externalId);
        return uids;
    }
    // A Folvin from the reminder marked done; the notice it left, if any.
    QString complete(const QString& uid, const std::optional<QString>& note = std::nullopt)
    {
        w.feedback.dismiss();
        EXPECT_TRUE(awaitTask(writeBack.completeReminder(uid, note)).has_value());
        return w.notice();
    }
    QString path(const QString& name) const { return vdir.path() + u'/' + name; }
    QByteArray read(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Files the store's writes may have left behind (temporary files).
    QStringList hiddenFiles() const
    {
        QStringList names;
        for (QDirIterator it(vdir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString name = QFileInfo(it.next()).fileName();
            if (name.startsWith(u'.'))
                names.append(name);
        }
        return names;
    }
};

QByteArray openTodo(const QByteArray& uid, const QByteArray& created, const QByteArray& extra = {})
{
    return VdirFixture::todo(uid, "Renew passport", "CREATED:" + created + "\nSTATUS:NEEDS-ACTION\n" + extra);
}

bool isCompleted(const QByteArray& bytes) { return bytes.contains("\nSTATUS:COMPLETED\r\n") || bytes.contains("\nSTATUS:COMPLETED\n"); }

// A sync tool's copy of the reminder: open, at a revision of its own.
QByteArray syncCopy(int revision)
{
    return VdirFixture::crlf(VdirFixture::todo("synced", "Call the plumber",
                                               "STATUS:NEEDS-ACTION\nX-SYNC-REVISION:" + QByteArray::number(revision)
                                                   + "\n"));
}

// Replaces the file by rename, as sync tools write.
void replaceByRename(const QString& path, const QByteArray& bytes)
{
    const QString temp = QFileInfo(path).absolutePath() + QStringLiteral("/.sync-tool~");
    QFile f(temp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()), 0);
}

// ---- a sync tool replacing the file ----

// The sync tool acting at the moments the completion could be caught out, on the same
// thread, so every case runs the same way on any machine.
TEST(RemindersFiles, ASyncToolsCopyIsNeverLostToACompletion)
{
    const struct {
        const char* name;
        std::vector<Moment> renames;
        // The revision the file ends at; completed unless the completion failed.
        int revision;
        bool completes;
    } cases[] = {
        {"renamed over just before the swap", {Moment::beforeReplace}, 1, true},
        {"renamed over just after the swap", {Moment::afterReplace}, 1, true},
        {"renamed over before and after", {Moment::beforeReplace, Moment::afterReplace, Moment::beforeReplace}, 3,
         true},
        {"renamed over just before the swap, and again as its copy is put back",
         {Moment::beforeReplace, Moment::puttingBack}, 2, true},
        {"renamed over at every swap", std::vector<Moment>(8, Moment::beforeReplace), 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reminders r;
        const QString file = r.vdir.file(QStringLiteral("home"), QStringLiteral("synced.ics"), syncCopy(0));
        ASSERT_EQ(r.offered(), QStringList{"synced"});
        int revision = 0;
        size_t next = 0;
        SharedFile::setInterleaveForTests([&](Moment moment) {
            if (next < c.renames.size() && c.renames[next] == moment) {
                ++next;
                replaceByRename(file, syncCopy(++revision));
            }
        });
        const QString notice = r.complete(QStringLiteral("synced"), QStringLiteral("- fixed"));
        SharedFile::setInterleaveForTests({});

        const QByteArray after = r.read(QStringLiteral("home/synced.ics"));
        EXPECT_EQ(revision, c.revision);
        if (c.completes) {
            EXPECT_EQ(notice, QString());
            EXPECT_TRUE(isCompleted(after)) << after.constData();
            EXPECT_TRUE(after.contains("X-SYNC-REVISION:" + QByteArray::number(c.revision) + "\r\n"));
            EXPECT_TRUE(r.offered().isEmpty());
        } else {
            EXPECT_EQ(notice, RemindersWriteBack::completeFailed);
            EXPECT_EQ(after, syncCopy(c.revision));
            EXPECT_TRUE(r.logs.contains(QStringLiteral("reminders"),
                                        QStringLiteral("mark-completed failed: the reminder kept changing")));
        }
        EXPECT_TRUE(r.hiddenFiles().isEmpty()) << r.hiddenFiles().join(u' ').toStdString();
    }
}

// A sync tool on a thread of its own replaces the file every 0 to 0.3 ms while the
// completion runs, a random number of times. Whatever the timing, the file ends as the
// sync tool's last copy, as it wrote it or completed on top of it.
TEST(RemindersFiles, ACompletionRacingASyncToolEndsOnTheSyncToolsLastCopy)
{
    Reminders r;
    const QString file = r.vdir.file(QStringLiteral("home"), QStringLiteral("synced.ics"), syncCopy(0));
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        replaceByRename(file, syncCopy(0));
        const int renames = int(random() % 7);
        std::atomic<int> last{0};
        std::thread syncTool([&, seed = random()] {
            std::mt19937 gaps(seed);
            for (int k = 1; k <= renames; ++k) {
                std::this_thread::sleep_for(std::chrono::microseconds(gaps() % 300));
                replaceByRename(file, syncCopy(k));
                last = k;
            }
        });
        const QString notice = r.complete(QStringLiteral("synced"));
        syncTool.join();

        const QByteArray after = r.read(QStringLiteral("home/synced.ics"));
        if (isCompleted(after)) {
            EXPECT_EQ(notice, QString());
            EXPECT_TRUE(after.contains("X-SYNC-REVISION:" + QByteArray::number(last) + "\r\n")) << after.constData();
        } else {
            EXPECT_EQ(after, syncCopy(last));
        }
    }
    EXPECT_TRUE(r.hiddenFiles().isEmpty()) << r.hiddenFiles().join(u' ').toStdString();
}

// ---- what the cache knows of a file ----

// Sets the file's modification time back to what it was, as a file system whose clock
// moves in steps stamps two writes within one step.
void keepModificationTime(const QString& path, const struct stat& before)
{
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(RemindersFiles, AWriteOfTheSameSizeWithinOneClockStepIsSeen)
{
    // Completing this one gives a file of the same size: the padded SEQUENCE is replaced.
    const QByteArray open = openTodo("same", "20260101T000000Z", "SEQUENCE:" + QByteArray(76, '0') + "1\n");
    const struct {
        const char* name;
        std::function<void(Reminders&, const QString& path)> write;
    } cases[] = {
        {"completed by the program",
         [](Reminders& r, const QString&) { EXPECT_EQ(r.complete(QStringLiteral("same")), QString()); }},
        {"completed in place by another program",
         [&](Reminders&, const QString& path) {
             const QByteArray done = QByteArray(open)
                                         .replace("STATUS:NEEDS-ACTION\n", "STATUS:COMPLETED\n")
                                         .replace("SEQUENCE:0", "SEQUENCE:0000");
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(done);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reminders r;
        const QString path = r.vdir.file(QStringLiteral("home"), QStringLiteral("same.ics"), open);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        ASSERT_EQ(r.offered(), QStringList{"same"});

        c.write(r, path);
        const QByteArray written = r.read(QStringLiteral("home/same.ics"));
        ASSERT_EQ(written.size(), open.size()) << written.constData();
        keepModificationTime(path, before);

        EXPECT_TRUE(r.offered().isEmpty());
        // A Folvin still running on it is done later: the reminder is not completed again.
        EXPECT_EQ(r.complete(QStringLiteral("same"), QStringLiteral("- twice")), QString());
        EXPECT_EQ(r.read(QStringLiteral("home/same.ics")), written);
    }
}

} // namespace
