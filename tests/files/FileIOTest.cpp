#include "files/FileIO.h"
#include "files/Log.h"
#include "files/SharedFile.h"
#include "support/LongNames.h"
#include "support/LookAlikeTemporaries.h"
#include "support/NameCalls.h"
#include "support/RenamesOver.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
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
using test::longNames;
using test::NameCallStandIn;
using test::namesIn;
using files::NameCall;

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

// After each new copy only the newest few stay, the new one whatever the clock said; a copy
// a record holds (to put back later) stays however many newer ones come, and does not count
// among the newest.
TEST(CopiesAside, OnlyTheNewestFewStayAndNeverOneARecordHolds)
{
    const QDateTime start(QDate(2026, 3, 10), QTime(9, 30, 5), Qt::UTC);
    const struct {
        const char* name;
        // Which copy the record holds, by the order they were made; -1: none.
        int held;
    } cases[] = {
        {"none held", -1},
        {"the oldest held", 0},
        {"one in the middle held", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString path = dir.write(QStringLiteral("velled.desktop"), "entry");
        QStringList made;
        QStringList held;
        for (int n = 0; n < 9; ++n) {
            // Two copies a second: the count in the name orders them.
            const QDateTime now = start.addSecs(n / 2);
            const auto kept = files::copyAside(path, QByteArray::number(n), now);
            ASSERT_TRUE(kept);
            made << QFileInfo(*kept).fileName();
            if (n == c.held)
                held << made.last();
            files::removeOlderCopiesAside(path, *kept, 3, logSettings(), held);

            // The new one, the two newest others, and the held one.
            QStringList others = made.first(made.size() - 1);
            for (const QString& name : held)
                others.removeAll(name);
            QStringList expected = held + others.mid(std::max<qsizetype>(0, others.size() - 2));
            if (!expected.contains(made.last()))
                expected << made.last();
            expected.sort();
            QStringList copies = namesIn(dir.path());
            copies.removeAll(QStringLiteral("velled.desktop"));
            copies.sort();
            EXPECT_EQ(listed(copies), listed(expected)) << "after copy " << n;
        }
    }
}

// A name appears under the chosen name for the copy between the check and the move, on
// file systems with and without a no-replace rename and hard links: whatever appears
// stays as it is, and the damaged file takes the next free name.
TEST(MoveAside, NeverReplacesANameTakenBeforeOrMeanwhile)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 30, 5), Qt::UTC);
    const QString plain = QStringLiteral("pending.json.unreadable-20260310T093005Z");
    const auto counted = [&](int n) { return plain + u'-' + QString::number(n); };
    struct Case {
        const char* name;
        QStringList takenBefore;
        int appearing; // names taken at the move, one at each try
        QString expected;
    };
    const Case cases[] = {
        {"a free name", {}, 0, plain},
        {"the name taken before", {plain}, 0, counted(2)},
        {"the name taken at the move", {}, 1, counted(2)},
        {"names taken at three moves in a row", {}, 3, counted(4)},
        {"names taken before and at two moves", {plain, counted(2)}, 2, counted(5)},
    };
    enum class FileSystem { renamesWithoutReplacing, linksOnly, neither };
    const std::pair<const char*, FileSystem> fileSystems[] = {
        {"rename without replacing", FileSystem::renamesWithoutReplacing},
        {"hard links only", FileSystem::linksOnly},
        {"neither", FileSystem::neither},
    };
    for (const bool copy : {false, true}) {
        for (const auto& [fsName, fs] : fileSystems) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(copy ? "copy, " : "move, ") + fsName + ", " + c.name);
                test::TempDir dir;
                const QString path = dir.write(QStringLiteral("pending.json"), "{broken");
                for (const QString& name : c.takenBefore)
                    dir.write(name, name.toUtf8());
                int appeared = 0;
                const NameCall moving =
                    fs == FileSystem::renamesWithoutReplacing ? NameCall::renameWithoutReplacing : NameCall::hardLink;
                const NameCallStandIn standIn([&](NameCall call, const QByteArray&, const QByteArray& to) -> std::optional<int> {
                    if (call == moving && appeared < c.appearing) {
                        ++appeared;
                        const QString name = QFileInfo(QFile::decodeName(to)).fileName();
                        dir.write(name, name.toUtf8());
                    }
                    if (call == NameCall::renameWithoutReplacing && fs != FileSystem::renamesWithoutReplacing)
                        return EINVAL;
                    if (call == NameCall::hardLink && fs == FileSystem::neither)
                        return ENOSYS;
                    return std::nullopt;
                });
                const auto kept = copy ? files::copyAside(path, "{broken as read", now) : files::moveAside(path, now);

                ASSERT_TRUE(kept) << kept.error().toStdString();
                EXPECT_EQ(QFileInfo(*kept).fileName().toStdString(), c.expected.toStdString());
                EXPECT_EQ(appeared, c.appearing);
                EXPECT_EQ(dir.read(c.expected).toStdString(), copy ? "{broken as read" : "{broken");
                EXPECT_EQ(dir.read(QStringLiteral("pending.json")).toStdString(), copy ? "{broken" : "");
                EXPECT_EQ(dir.exists(QStringLiteral("pending.json")), copy);
                // Every other file holds its own name, as it was written, and nothing else is left.
                QStringList others = namesIn(dir.path());
                others.removeAll(c.expected);
                others.removeAll(QStringLiteral("pending.json"));
                EXPECT_EQ(others.size(), c.takenBefore.size() + c.appearing) << listed(others);
                for (const QString& name : others)
                    EXPECT_EQ(dir.read(name).toStdString(), name.toStdString());
            }
        }
    }
}

// Every name a folder entry takes gets a temporary of the program's marked form that fits
// too: the name is cut between two characters only where it must be, and the sweep knows
// the temporary as its own.
TEST(TemporaryNames, FitEveryNameAndAreSweptWhenStale)
{
    test::TempDir dir;
    int stale = 0;
    for (const auto& [label, name] : longNames() + longNames(QStringLiteral(".md"))) {
        SCOPED_TRACE(label + ", ending in " + name.right(3).toStdString());
        ASSERT_LE(name.toUtf8().size(), 255);
        const QByteArray temp = files::temporaryPathFor(QFile::encodeName(dir.file(name)));
        const QByteArray tempName = temp.mid(temp.lastIndexOf('/') + 1);
        EXPECT_EQ(temp.left(temp.lastIndexOf('/')), QFile::encodeName(dir.path()));
        EXPECT_LE(tempName.size(), 255);
        // The longest start of the name, in whole characters, that leaves room for the rest.
        QString kept = name;
        while (kept.toUtf8().size() > 255 - 29)
            kept.chop(kept.back().isLowSurrogate() ? 2 : 1);
        const auto decoded = files::decodeUtf8(tempName);
        ASSERT_TRUE(decoded) << "cut inside a character";
        EXPECT_TRUE(decoded->startsWith(u'.' + kept + QStringLiteral(".velled-"))) << decoded->toStdString();
        EXPECT_EQ(tempName.size(), kept.toUtf8().size() + 29);

        const QString written = dir.write(QFile::decodeName(tempName), "half a note");
        ASSERT_TRUE(QFileInfo::exists(written));
        agedBy(written, 600);
        ++stale;
    }
    // One written just now is a write in flight.
    const QByteArray inFlight = files::temporaryPathFor(QFile::encodeName(dir.file(longNames().last().name)));
    const QString inFlightName = QFile::decodeName(inFlight.mid(inFlight.lastIndexOf('/') + 1));
    dir.write(inFlightName, "in flight");
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), stale);
    EXPECT_EQ(listed(namesIn(dir.path())), inFlightName.toStdString());
}

TEST(WriteAtomically, WritesEveryNameTheFileSystemTakes)
{
    test::TempDir dir;
    for (const auto& [label, name] : longNames()) {
        SCOPED_TRACE(label);
        const QString path = dir.file(name);
        ASSERT_TRUE(files::writeAtomically(path, "new", {.sweepStaleTemporaries = true}));
        const auto replaced = files::writeAtomically(path, "replaced");
        ASSERT_TRUE(replaced) << replaced.error().toStdString();
        EXPECT_EQ(dir.read(name).toStdString(), "replaced");
        EXPECT_EQ(listed(namesIn(dir.path())), name.toStdString());
        QFile::remove(path);
    }
}

TEST(SharedFile, CreatesAndRewritesEveryNameTheFileSystemTakes)
{
    test::TempDir dir;
    for (const auto& [label, name] : longNames(QStringLiteral(".md"))) {
        SCOPED_TRACE(label);
        const QString path = dir.file(name);
        ASSERT_NO_THROW(EXPECT_TRUE(SharedFile::createExclusively(path, "- [ ] First\n")));
        ASSERT_NO_THROW(SharedFile::rewrite(path, [](const SharedFile::Content& c) { return c.raw + "- [ ] More\n"; },
                                            SharedFile::Settle::never));
        EXPECT_EQ(dir.read(name).toStdString(), "- [ ] First\n- [ ] More\n");
        EXPECT_EQ(listed(namesIn(dir.path())), name.toStdString());
        QFile::remove(path);
    }
}

// Where the file system makes no hard links, a new file is created exclusively instead,
// once; any other failure of the link is the write's failure. A file another program puts
// at the name meanwhile is never replaced.
TEST(SharedFile, CreatesExclusivelyWhereTheFileSystemMakesNoHardLinks)
{
    enum class Outcome { created, refused, failed };
    struct Case {
        const char* name;
        int error;
        Outcome outcome;
    };
    static_assert(ENOTSUP == EOPNOTSUPP, "one row stands for both");
    const Case cases[] = {
        {"EPERM", EPERM, Outcome::created},
        {"ENOSYS", ENOSYS, Outcome::created},
        {"EOPNOTSUPP", EOPNOTSUPP, Outcome::created},
        {"EXDEV", EXDEV, Outcome::created},
        {"EMLINK", EMLINK, Outcome::created},
        {"EEXIST", EEXIST, Outcome::refused},
        {"ENOSPC", ENOSPC, Outcome::failed},
        {"EDQUOT", EDQUOT, Outcome::failed},
        {"EACCES", EACCES, Outcome::failed},
        {"EROFS", EROFS, Outcome::failed},
        {"ENAMETOOLONG", ENAMETOOLONG, Outcome::failed},
        {"EIO", EIO, Outcome::failed},
    };
    for (const bool theirsAppears : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (theirsAppears ? ", another program's note appears" : ""));
            test::TempDir dir;
            int links = 0;
            const NameCallStandIn standIn([&](NameCall call, const QByteArray&, const QByteArray&) -> std::optional<int> {
                if (call != NameCall::hardLink)
                    return std::nullopt;
                ++links;
                if (theirsAppears)
                    dir.write(QStringLiteral("n.md"), "theirs");
                return c.error;
            });
            std::optional<bool> created;
            try {
                created = SharedFile::createExclusively(dir.file(QStringLiteral("n.md")), "ours");
            } catch (const SharedFile::Error& e) {
                EXPECT_EQ(e.kind(), SharedFile::Error::Kind::fileSystem);
                EXPECT_EQ(e.detail().toStdString(), QString::fromLocal8Bit(std::strerror(c.error)).toStdString());
            }
            EXPECT_EQ(links, 1);
            EXPECT_EQ(created, c.outcome == Outcome::failed ? std::nullopt
                                                            : std::optional(c.outcome == Outcome::created && !theirsAppears));
            const bool ours = c.outcome == Outcome::created && !theirsAppears;
            EXPECT_EQ(listed(namesIn(dir.path())), ours || theirsAppears ? "n.md" : "");
            if (ours || theirsAppears) {
                EXPECT_EQ(dir.read(QStringLiteral("n.md")).toStdString(), ours ? "ours" : "theirs");
            }
        }
    }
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

// A file another thread or program replaces by renaming a new copy over it is read whole,
// old or new, and never taken for missing.
TEST(ReadAll, AFileRenamedOverWhileReadIsNeverMissing)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("f"), "first copy");
    test::RenamesOver other(path, "first copy", "second copy");
    int reads = 0;
    QStringList seen;
    EXPECT_TRUE(test::waitUntil([&] {
        const files::ReadResult read = files::readAll(path);
        ++reads;
        const QString what = read.status == files::ReadStatus::Ok ? QString::fromUtf8(read.data)
            : read.status == files::ReadStatus::Missing          ? QStringLiteral("missing")
                                                                  : QStringLiteral("unreadable: ") + read.error;
        if (!seen.contains(what))
            seen << what;
        return other.renames() >= 2000;
    }));
    seen.sort();
    EXPECT_EQ(seen.join(u'|').toStdString(), "first copy|second copy") << reads << " reads";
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

