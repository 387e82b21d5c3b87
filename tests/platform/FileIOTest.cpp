#include "platform/FileIO.h"
#include "platform/SharedFile.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velled;

namespace {

TEST(WriteAtomically, ReplacesTheFileAndKeepsItsMode)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("state.json"), "old");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    ASSERT_TRUE(files::writeAtomically(path, "new", {.tempName = files::TempName::Hidden}));
    EXPECT_EQ(dir.read(QStringLiteral("state.json")), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(WriteAtomically, CreatesMissingFoldersAndFailsWithoutTouchingTheTarget)
{
    test::TempDir dir;
    ASSERT_TRUE(files::writeAtomically(dir.file(QStringLiteral("a/b/c.json")), "x"));
    EXPECT_EQ(dir.read(QStringLiteral("a/b/c.json")), QByteArray("x"));

    // A target that is a folder cannot be replaced: error, folder intact.
    QDir().mkpath(dir.file(QStringLiteral("busy/inner")));
    EXPECT_FALSE(files::writeAtomically(dir.file(QStringLiteral("busy")), "y"));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("busy/inner"))).isDir());
}

TEST(MoveAside, KeepsTheBytesUnderAStampedNameAndNeverOverwrites)
{
    test::TempDir dir;
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 30, 5), Qt::UTC);
    dir.write(QStringLiteral("pending.json"), "{broken");
    const auto first = files::moveAside(dir.file(QStringLiteral("pending.json")), now);
    ASSERT_TRUE(first);
    EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("pending.json.unreadable-20260310T093005Z"));
    EXPECT_FALSE(dir.exists(QStringLiteral("pending.json")));

    dir.write(QStringLiteral("pending.json"), "{broken again");
    const auto second = files::moveAside(dir.file(QStringLiteral("pending.json")), now);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(dir.read(QFileInfo(*first).fileName()), QByteArray("{broken"));
    EXPECT_EQ(dir.read(QFileInfo(*second).fileName()), QByteArray("{broken again"));

    // With the first one gone, a third of that second still sorts after the second.
    ASSERT_TRUE(QFile::remove(*first));
    dir.write(QStringLiteral("pending.json"), "{broken a third time");
    const auto third = files::moveAside(dir.file(QStringLiteral("pending.json")), now);
    ASSERT_TRUE(third);
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("pending.json.unreadable-20260310T093005Z-2"));
    EXPECT_EQ(QFileInfo(*third).fileName(), QStringLiteral("pending.json.unreadable-20260310T093005Z-3"));
}

TEST(DecodeUtf8, IsStrict)
{
    EXPECT_EQ(files::decodeUtf8("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(files::decodeUtf8("\xef\xbb\xbftext"), QStringLiteral("text"));
    EXPECT_EQ(files::decodeUtf8("bad \xff byte"), std::nullopt);
    EXPECT_EQ(files::decodeUtf8("cut \xc3"), std::nullopt);
    EXPECT_EQ(files::decodeUtf8("\xed\xa0\x80"), std::nullopt); // a lone surrogate
}

TEST(ReadAll, TellsMissingFromUnreadable)
{
    test::TempDir dir;
    EXPECT_EQ(files::readAll(dir.file(QStringLiteral("none"))).status, files::ReadStatus::Missing);
    QDir().mkpath(dir.file(QStringLiteral("folder")));
    EXPECT_EQ(files::readAll(dir.file(QStringLiteral("folder"))).status, files::ReadStatus::Unreadable);
    dir.write(QStringLiteral("ok"), "bytes");
    const auto ok = files::readAll(dir.file(QStringLiteral("ok")));
    EXPECT_EQ(ok.status, files::ReadStatus::Ok);
    EXPECT_EQ(ok.data, QByteArray("bytes"));
}

// A file last written the given number of seconds ago.
QString agedBy(const QString& path, int seconds)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
    return path;
}

QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// What a killed writer leaves: a note's and a reminder's temporary, ten minutes old.
const QString kStaleNote = QStringLiteral(".Today.md.3k2j5h6g7f8d9.tmp");
const QString kStaleReminder = QStringLiteral(".5f1c0a2e-8d1b-4c3e-9f0a-1b2c3d4e5f60.ics.1z9y8x7w6v5u.tmp");

// Everything in the folder but the stale temporaries stays: a write in flight (fresh), and
// the user's files that merely look like ours.
QStringList fillFolder(const test::TempDir& dir)
{
    agedBy(dir.write(kStaleNote, "half a note"), 600);
    agedBy(dir.write(kStaleReminder, "BEGIN:VCALENDAR"), 600);
    const QStringList kept = {
        QStringLiteral(".Today.md.1a2b3c4d5e6f7.tmp"),     // another process's write in flight
        QStringLiteral(".Today.md.tmp"),                   // no random part
        QStringLiteral(".Today.md.bak.tmp"),               // too short to be ours
        QStringLiteral(".syncthing.Today.md.tmp"),         // another tool's
        QStringLiteral("Today.md.3k2j5h6g7f8d9.tmp"),      // not hidden
        QStringLiteral(".Today.md.3K2J5H6G7F8D9.tmp"),     // upper case
        QStringLiteral(".Today.md.3k2j5h6g7f8d9.tmp.bak"), // another ending
        QStringLiteral(".Today.md.3w5e11264sgsg.tmp"),     // beyond 64 bits
        QStringLiteral(".Today.md.0k2j5h6g7f8d9.tmp"),     // a leading zero
        QStringLiteral(".k2j5h6g7f8d9.tmp"),               // no name before it
        QStringLiteral("Today.md"),
    };
    for (const QString& name : kept)
        dir.write(name, "the user's");
    for (const QString& name : kept.mid(1))
        agedBy(dir.file(name), 600);
    // A folder and a link with the shape of ours are not files of ours.
    QDir().mkpath(dir.file(QStringLiteral(".Old.md.5h6g7f8d93k2j.tmp")));
    QFile::link(dir.file(QStringLiteral("Today.md")), dir.file(QStringLiteral(".Link.md.7f8d93k2j5h6g.tmp")));
    agedBy(dir.file(QStringLiteral(".Link.md.7f8d93k2j5h6g.tmp")), 600);
    QStringList all = kept;
    all << QStringLiteral(".Old.md.5h6g7f8d93k2j.tmp") << QStringLiteral(".Link.md.7f8d93k2j5h6g.tmp");
    all.sort();
    return all;
}

TEST(StaleTemporaries, OnlyOurOwnOldOnesAreRemoved)
{
    test::TempDir dir;
    const QStringList kept = fillFolder(dir);
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 2);
    EXPECT_EQ(namesIn(dir.path()), kept);
    // A second sweep finds nothing more to do.
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 0);
    EXPECT_EQ(files::removeStaleTemporaries(dir.file(QStringLiteral("missing"))), 0);
}

// Whether this file system tells (through leases) that a file is open elsewhere.
bool leasesTellOpenFiles(const test::TempDir& dir)
{
    const QByteArray probe = QFile::encodeName(dir.write(QStringLiteral("lease-probe"), "x"));
    const int held = ::open(probe.constData(), O_RDONLY);
    const int fd = ::open(probe.constData(), O_RDONLY);
    const bool tells = ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0 && errno == EAGAIN;
    ::close(fd);
    ::close(held);
    ::unlink(probe.constData());
    return tells;
}

TEST(StaleTemporaries, OneThatSomeoneHoldsOpenStays)
{
    test::TempDir dir;
    if (!leasesTellOpenFiles(dir))
        GTEST_SKIP() << "no leases on this file system";
    const QString path = agedBy(dir.write(kStaleNote, "half a note"), 600);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 0);
    EXPECT_TRUE(dir.exists(kStaleNote));
    ::close(fd);
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 1);
}

// The next write in the folder, of a note or a reminder, sweeps it.
TEST(StaleTemporaries, WritingInTheFolderRemovesThem)
{
    const std::pair<const char*, std::function<void(const QString& folder)>> writes[] = {
        {"a note edited",
         [](const QString& folder) {
             SharedFile::rewrite(folder + QStringLiteral("/Today.md"),
                                 [](const SharedFile::Content& c) { return c.raw + "- [ ] More\n"; },
                                 SharedFile::Settle::never);
         }},
        {"a note created",
         [](const QString& folder) {
             EXPECT_TRUE(SharedFile::createExclusively(folder + QStringLiteral("/New.md"), "- [ ] First\n"));
         }},
        {"a reminder created",
         [](const QString& folder) {
             EXPECT_TRUE(files::writeAtomically(folder + QStringLiteral("/new.ics"), "BEGIN:VCALENDAR\r\n"));
         }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        QStringList kept = fillFolder(dir);
        write(dir.path());
        QStringList now = namesIn(dir.path());
        now.removeAll(QStringLiteral("New.md"));
        now.removeAll(QStringLiteral("new.ics"));
        EXPECT_EQ(now, kept);
    }
}

TEST(StaleTemporaries, OneThisProcessMarksInUseStays)
{
    test::TempDir dir;
    const QString path = agedBy(dir.write(kStaleNote, "a note swapped out"), 600);
    {
        const files::TemporaryInUse inUse(QFile::encodeName(path));
        EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 0);
        EXPECT_TRUE(dir.exists(kStaleNote));
    }
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 1);
}

// While a rewrite has a note swapped out, the old note carries a temporary's name (and its
// old time) for a moment: a sweep then must not take it.
TEST(StaleTemporaries, ANoteSwappedOutForAMomentIsNotTakenForOne)
{
    test::TempDir dir;
    const QString path = agedBy(dir.write(QStringLiteral("Today.md"), "- [ ] Old\n"), 600);
    int removed = -1;
    QStringList during;
    SharedFile::setInterleaveForTests([&](SharedFile::Moment moment) {
        if (moment != SharedFile::Moment::afterReplace || removed >= 0)
            return;
        during = namesIn(dir.path());
        removed = files::removeStaleTemporaries(dir.path(), std::chrono::seconds(0));
    });
    EXPECT_NO_THROW(SharedFile::rewrite(path, [](const SharedFile::Content& c) { return c.raw + "- [ ] New\n"; }));
    SharedFile::setInterleaveForTests({});
    ASSERT_EQ(during.size(), 2) << during.join(u' ').toStdString();
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(dir.read(QStringLiteral("Today.md")), QByteArray("- [ ] Old\n- [ ] New\n"));
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("Today.md")});
}

} // namespace

