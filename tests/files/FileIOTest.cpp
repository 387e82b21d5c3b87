#include "files/FileIO.h"
#include "files/SharedFile.h"
#include "support/LookAlikeTemporaries.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>
#include <ctime>
#include <functional>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velled;
using test::agedBy;
using test::Filled;
using test::fillFolder;
using test::kStaleNote;
using test::listed;
using test::namesIn;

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

TEST(StaleTemporaries, OnlyOurOwnOldOnesAreRemoved)
{
    test::TempDir dir;
    const Filled filled = fillFolder(dir.path());
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 2);
    EXPECT_EQ(listed(namesIn(dir.path())), listed(filled.kept));
    // A second sweep finds nothing more to do.
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 0);
    EXPECT_EQ(files::removeStaleTemporaries(dir.file(QStringLiteral("missing"))), 0);
}

// Every name the program makes for a temporary is one its sweep takes for its own,
// whatever the random number (one in sixteen has a leading zero).
TEST(StaleTemporaries, EveryNameMadeForATemporaryIsOneTheSweepRemoves)
{
    test::TempDir dir;
    const QByteArray target = QFile::encodeName(dir.file(QStringLiteral("Ideas.md")));
    QSet<QByteArray> made;
    for (int i = 0; i < 100; ++i) {
        const QByteArray temp = files::temporaryPathFor(target);
        EXPECT_TRUE(temp.startsWith(QFile::encodeName(dir.path()) + "/.Ideas.md.velled-")) << temp.constData();
        made.insert(temp);
        agedBy(dir.write(QFile::decodeName(temp.mid(temp.lastIndexOf('/') + 1)), "half a note"), 600);
    }
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), made.size());
    EXPECT_EQ(listed(namesIn(dir.path())), "");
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

