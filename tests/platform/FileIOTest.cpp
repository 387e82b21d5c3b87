#include "platform/FileIO.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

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

} // namespace
