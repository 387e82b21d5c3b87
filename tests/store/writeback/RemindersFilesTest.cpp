// Reminder files as sync tools leave them beside the program: copies of one reminder in
// several files, symbolic links, files replaced while a completion runs, and writes the
// file system's clock cannot tell apart. Listed through the source, completed through
// the write-back, as the picker and the done path do.
#include "files/SharedFile.h"
#include "store/writeback/RemindersWorld.h"

#include <QDirIterator>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace velled;
using namespace velled::test;

namespace {

using Moment = SharedFile::Moment;

struct Reminders : RemindersWorld {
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
        EXPECT_TRUE(awaitTask(reminders.completeReminder(uid, note)).has_value());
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

QByteArray completedTodo(const QByteArray& uid, const QByteArray& created)
{
    return VdirFixture::todo(uid, "Renew passport",
                             "CREATED:" + created + "\nSTATUS:COMPLETED\nCOMPLETED:20260301T080000Z\n");
}

bool isCompleted(const QByteArray& bytes) { return bytes.contains("\nSTATUS:COMPLETED\r\n") || bytes.contains("\nSTATUS:COMPLETED\n"); }

// The lines that say when and how the reminder was completed.
QByteArrayList completionLinesOf(const QByteArray& bytes)
{
    QByteArrayList lines;
    for (const QByteArray& line : bytes.split('\n')) {
        for (const char* name : {"STATUS", "COMPLETED", "PERCENT-COMPLETE", "SEQUENCE"}) {
            if (line.startsWith(QByteArray(name) + ':'))
                lines.append(line);
        }
    }
    return lines;
}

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

// ---- copies of one UID ----

TEST(RemindersFiles, ACopiedReminderIsOfferedOnceAndCompletingCompletesAnOpenCopy)
{
    const struct {
        const char* name;
        QByteArray first;
        QByteArray second;
        bool offered;
        // The copy the completion must write; the other keeps its bytes.
        const char* written;
    } cases[] = {
        {"both open", openTodo("dup", "20260101T000000Z"), openTodo("dup", "20260102T000000Z"), true, "a.ics"},
        {"the older copy completed elsewhere", completedTodo("dup", "20260101T000000Z"),
         openTodo("dup", "20260102T000000Z"), false, "b.ics"},
        {"the newer copy completed elsewhere", openTodo("dup", "20260101T000000Z"),
         completedTodo("dup", "20260102T000000Z"), false, "a.ics"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reminders r;
        r.vdir.file(QStringLiteral("home"), QStringLiteral("a.ics"), c.first);
        r.vdir.file(QStringLiteral("home"), QStringLiteral("b.ics"), c.second);
        r.vdir.file(QStringLiteral("home"), QStringLiteral("other.ics"), openTodo("other", "20260103T000000Z"));
        const QStringList before = c.offered ? QStringList{"dup", "other"} : QStringList{"other"};
        EXPECT_EQ(r.offered(), before);

        // A Folvin started from it is done: the open copy is completed, the other stays as it was.
        EXPECT_EQ(r.complete(QStringLiteral("dup"), QStringLiteral("- sent")), QString());
        const QString untouched = QString::fromLatin1(c.written) == u"a.ics" ? QStringLiteral("home/b.ics")
                                                                            : QStringLiteral("home/a.ics");
        const QByteArray written = r.read(QStringLiteral("home/") + QString::fromLatin1(c.written));
        EXPECT_TRUE(isCompleted(written)) << written.constData();
        EXPECT_TRUE(written.contains("- sent"));
        EXPECT_EQ(r.read(untouched), untouched.endsWith(u"a.ics") ? c.first : c.second);
        EXPECT_EQ(r.offered(), QStringList{"other"});

        // Done again (a second Folvin on it, later): a completed copy is never stamped
        // twice; one still open is completed and takes the note, else the first copy (the
        // one the reminder is read from) takes it.
        for (int again = 0; again < 2; ++again) {
            r.w.clock.advanceSecs(60);
            const QByteArray a = r.read(QStringLiteral("home/a.ics"));
            const QByteArray b = r.read(QStringLiteral("home/b.ics"));
            const QString noted =
                isCompleted(a) && !isCompleted(b) ? QStringLiteral("home/b.ics") : QStringLiteral("home/a.ics");
            EXPECT_EQ(r.complete(QStringLiteral("dup"), QStringLiteral("- again")), QString());
            for (const auto& [name, was] : {std::pair(QStringLiteral("home/a.ics"), a), std::pair(QStringLiteral("home/b.ics"), b)}) {
                SCOPED_TRACE(name.toStdString());
                const QByteArray now = r.read(name);
                EXPECT_TRUE(isCompleted(now));
                if (isCompleted(was)) {
                    EXPECT_EQ(completionLinesOf(now), completionLinesOf(was));
                }
                if (name == noted) {
                    EXPECT_EQ(now.count("- again"), was.count("- again") + 1);
                } else {
                    EXPECT_EQ(now, was);
                }
            }
        }
    }
}

// ---- symbolic links ----

TEST(RemindersFiles, ALinkIsFollowedOnlyInsideTheRemindersFolderAndStaysALink)
{
    test::TempDir outside;
    const QString outsideFile = outside.write(QStringLiteral("elsewhere.ics"), openTodo("far", "20260101T000000Z"));
    outside.write(QStringLiteral("list/x.ics"), openTodo("farlist", "20260101T000000Z"));

    Reminders r;
    // The linked file lies in a folder of the store that is no list.
    r.vdir.file(QStringLiteral(".store"), QStringLiteral("t.ics"), openTodo("near", "20260101T000000Z"));
    const auto link = [&](const QString& target, const QString& name) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(r.path(name)).constData()), 0);
    };
    link(QStringLiteral("../.store/t.ics"), QStringLiteral("home/near.ics"));
    link(outsideFile, QStringLiteral("home/far.ics"));
    link(outside.file(QStringLiteral("list")), QStringLiteral("linked-list"));

    EXPECT_EQ(r.offered(), QStringList{"near"});
    QStringList lists;
    for (const ReminderListInfo& list : r.store.lists())
        lists.append(list.id);
    EXPECT_EQ(lists, QStringList{"home"});
    EXPECT_EQ(r.logs.messages(QStringLiteral("reminders")),
              QStringList{QStringLiteral("skipped reminder file <private>: links outside the reminders folder")});

    // Completed at its target; the list entry is still the same link.
    EXPECT_EQ(r.complete(QStringLiteral("near")), QString());
    EXPECT_TRUE(isCompleted(r.read(QStringLiteral(".store/t.ics"))));
    char target[256] = {};
    ASSERT_GT(::readlink(QFile::encodeName(r.path(QStringLiteral("home/near.ics"))).constData(), target,
                         sizeof target - 1),
              0);
    EXPECT_STREQ(target, "../.store/t.ics");
    EXPECT_TRUE(r.offered().isEmpty());
    EXPECT_TRUE(r.hiddenFiles().isEmpty()) << r.hiddenFiles().join(u' ').toStdString();

    // Outside: never written.
    EXPECT_EQ(r.complete(QStringLiteral("far")), RemindersWriteBack::completeFailed);
    EXPECT_EQ(outside.read(QStringLiteral("elsewhere.ics")), openTodo("far", "20260101T000000Z"));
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

// Another program that has the reminder open. Once the completion has swapped its file
// in, the program reads the new file and saves it, plus a line of its own, in place into
// the file it has open: the one the swap moved aside, which then goes back in place.
// Where a read lease is held on that file, the save waits until the lease goes, as the
// program's own open would.
class InPlaceSaver {
public:
    explicit InPlaceSaver(const QString& path)
        : m_path(path)
        , m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
    }
    ~InPlaceSaver() { ::close(m_fd); }

    void reach(Moment moment)
    {
        if (moment == Moment::afterReplace && m_pending.isEmpty() && m_saved.isEmpty()) {
            QFile current(m_path);
            EXPECT_TRUE(current.open(QIODevice::ReadOnly));
            m_pending = current.readAll().replace("\nEND:VTODO", "\nX-EDITOR:saved\nEND:VTODO");
        }
        if (!m_pending.isEmpty())
            trySave();
    }
    // What it saved, once it could.
    QByteArray saved() const { return m_saved; }

private:
    void trySave()
    {
        const QByteArray reopen = "/proc/self/fd/" + QByteArray::number(m_fd);
        const int fd = ::open(reopen.constData(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            EXPECT_EQ(errno, EWOULDBLOCK);
            return;
        }
        EXPECT_EQ(::write(fd, m_pending.constData(), size_t(m_pending.size())), m_pending.size());
        ::close(fd);
        m_saved = std::exchange(m_pending, {});
    }

    QString m_path;
    int m_fd;
    QByteArray m_pending;
    QByteArray m_saved;
};

// The completion is then made again on bytes that already hold it: it is done, the note
// is not added twice, and the program's save stands as it wrote it.
TEST(RemindersFiles, ASaveOfTheCompletedFileInPlaceIsNotCompletedTwice)
{
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QString> note;
        QString logLine;
    } cases[] = {
        {"open, with a note", openTodo("r", "20260101T000000Z", "DESCRIPTION:Old\n"), QStringLiteral("- fixed"),
         QStringLiteral("item completed (with note)")},
        {"open, without a note", openTodo("r", "20260101T000000Z"), std::nullopt, QStringLiteral("item completed")},
        {"completed elsewhere, with a note", completedTodo("r", "20260101T000000Z"), QStringLiteral("- fixed"),
         QStringLiteral("item was already completed; note added")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reminders r;
        const QString file = r.vdir.file(QStringLiteral("home"), QStringLiteral("r.ics"), c.bytes);
        InPlaceSaver other(file);
        SharedFile::setInterleaveForTests([&](Moment moment) { other.reach(moment); });
        const QString notice = r.complete(QStringLiteral("r"), c.note);
        SharedFile::setInterleaveForTests({});

        EXPECT_EQ(notice, QString());
        EXPECT_EQ(r.lines(), QStringList{c.logLine});
        ASSERT_FALSE(other.saved().isEmpty());
        const QByteArray after = r.read(QStringLiteral("home/r.ics"));
        EXPECT_EQ(after, other.saved());
        EXPECT_TRUE(isCompleted(after)) << after.constData();
        if (c.note) {
            EXPECT_EQ(after.count(c.note->toUtf8()), 1) << after.constData();
        }
        EXPECT_TRUE(r.hiddenFiles().isEmpty()) << r.hiddenFiles().join(u' ').toStdString();
    }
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
        // A Folvin still running on it is done later: the reminder is not completed again,
        // only its note is added.
        EXPECT_EQ(r.complete(QStringLiteral("same"), QStringLiteral("- twice")), QString());
        const QByteArray again = r.read(QStringLiteral("home/same.ics"));
        EXPECT_EQ(completionLinesOf(again), completionLinesOf(written));
        EXPECT_EQ(again.count("- twice"), 1);
    }
}

} // namespace
