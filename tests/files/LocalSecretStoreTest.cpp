/*
 * Checks how a secret is stored under a key, either in a keyring or in one file per key in a
 * private folder. Most tests build a store on a fake keyring (two pass null for files only), start
 * a write, read or remove, await its task, then look at the fake's items, the folder and the
 * captured log. A read prefers the file to the keyring, so much here hinges on which files remain
 * after a write or remove. The last two tests leave tasks pending on purpose, to check call order
 * and waiting for idle.
 */
#include "files/LocalSecretStore.h"
#include "files/Paths.h"
#include "support/AwaitTask.h"
#include "support/FakeKeyring.h"
#include "support/FileChecks.h"
#include "support/FileSizeLimit.h"
#include "support/LongNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using namespace velled;
using Outcome = KeyringReply::Outcome;
using test::bytesOf;
using test::filesIn;
using test::modeOf;

namespace {

// Letters only, so the file name equals the key; the folder listing in
// AFailedWriteKeepsTheOldToken relies on that.
const QString kNotion = QStringLiteral("notionAccessToken");
// Sixteen ASCII bytes with no blanks at either end: trimming on read leaves it unchanged, and it
// exceeds the 8-byte limit used below.
const QString kToken = QStringLiteral("secret_Abc123xyz");

// ASSERT_TRUE leaves only this helper, so a calling test carries on after a failed open. The mode
// is set by chmod at the end, which makes it independent of the umask.
void writeBytes(const QString& path, const QByteArray& bytes, int mode = 0600)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// nullopt means that no secret was found; a task that failed goes through valueOrThrow instead of
// being read as an absent secret.
std::optional<QString> readSecret(const LocalSecretStore& store, const QString& key)
{
    return test::valueOrThrow<std::optional<QString>>(test::awaitTask(store.read(key)));
}


TEST(LocalSecretStore, NamesFilesByTheKeyDirectlyInsideTheFolder)
{
    // Each dot and slash becomes one underscore, so no separator or parent step survives: the six
    // characters of "../../" give six underscores before "escape".
    const struct {
        const char* key;
        const char* file;
    } cases[] = {
        {"notionAccessToken", "notionAccessToken"},
        {"a/b", "a_b"},
        {"../../escape", "______escape"},
        {"com.example/token.v2", "com_example_token_v2"},
    };
    LocalSecretStore store(std::make_shared<test::FakeKeyring>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto path = store.fileFor(QString::fromUtf8(c.key));
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, LocalSecretStore::defaultFolder() + QLatin1Char('/') + QString::fromUtf8(c.file));
    }
    // No key, no secret: nothing reaches the keyring or the folder.
    EXPECT_FALSE(store.fileFor(QString()));
    // The value comes first and the key second. Both are QString, so swapped arguments would still
    // compile.
    EXPECT_FALSE(test::awaitTask(store.write(kToken, QString())));
    EXPECT_EQ(readSecret(store, QString()), std::nullopt);
    EXPECT_TRUE(filesIn(LocalSecretStore::defaultFolder()).isEmpty());
}

TEST(LocalSecretStore, ReadsTheFileTrimmedAndStrictlyAsUtf8)
{
    // The byte 0xff never occurs in UTF-8, so that case must give nullopt, not a token with a
    // replacement character in it.
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QString> expected;
    } cases[] = {
        {"plain", "tok", QStringLiteral("tok")},
        {"newline", "tok\n", QStringLiteral("tok")},
        {"spaces and CRLF", "  tok \r\n", QStringLiteral("tok")},
        {"non-ASCII", "t\xc3\xb6k", QStringLiteral("t\u00f6k")},
        {"not UTF-8 counts as none", "to\xffk", std::nullopt},
    };
    LocalSecretStore store(std::make_shared<test::FakeKeyring>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Truncates what the previous case wrote. The fake keyring holds nothing, so a value found
        // here can only come from the file.
        writeBytes(*store.fileFor(kNotion), c.bytes);
        EXPECT_EQ(readSecret(store, kNotion), c.expected);
    }
}

TEST(LocalSecretStore, WhenTheKeyringAnswersTheSecretLivesThereAndNoFileRemains)
{
    auto keyring = std::make_shared<test::FakeKeyring>();
    LocalSecretStore store(keyring);
    const QString file = *store.fileFor(kNotion);
    // A file left from a time without a keyring.
    writeBytes(file, "old");

    ASSERT_TRUE(test::awaitTask(store.write(kToken, kNotion)));
    // The service name is spelled out, so a change to it fails here; items already stored under
    // the old name would no longer be found.
    EXPECT_EQ(keyring->items.value({QStringLiteral("Velled"), kNotion}), kToken.toUtf8());
    // A file left behind would win over the keyring, and the next read would return "old" instead
    // of the new token.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(readSecret(store, kNotion), kToken);

    ASSERT_TRUE(test::awaitTask(store.remove(kNotion)));
    EXPECT_TRUE(keyring->items.isEmpty());
    EXPECT_EQ(readSecret(store, kNotion), std::nullopt);
}

TEST(LocalSecretStore, TheFileWinsOverTheKeyringAndTheItemIsLeftInPlace)
{
    auto keyring = std::make_shared<test::FakeKeyring>();
    keyring->items.insert({QStringLiteral("Velled"), kNotion}, "from-keyring");
    LocalSecretStore store(keyring);

    // Only the keyring holds it (what older versions left there): found.
    EXPECT_EQ(readSecret(store, kNotion), QStringLiteral("from-keyring"));

    writeBytes(*store.fileFor(kNotion), "from-file\n");
    EXPECT_EQ(readSecret(store, kNotion), QStringLiteral("from-file"));
    // Reading neither moves nor deletes the keyring item, even while a file hides it.
    EXPECT_EQ(keyring->items.value({QStringLiteral("Velled"), kNotion}), QByteArray("from-keyring"));

    // Keyring data that is not UTF-8 is no secret.
    QFile::remove(*store.fileFor(kNotion));
    // 0xc3 opens a two-byte sequence, but "(" is 0x28, outside the 0x80 to 0xbf range of a
    // continuation byte. The file had to go first, or the read would have found that.
    keyring->items.insert({QStringLiteral("Velled"), kNotion}, "\xc3(");
    EXPECT_EQ(readSecret(store, kNotion), std::nullopt);
}

TEST(LocalSecretStore, AKeyringThatRefusesFallsBackToTheFileAndSaysWhy)
{
    const struct {
        const char* name;
        Outcome mode;
        bool failWrites;
        bool errorLogged;
        // A missing keyring is no fault: said once at info level, however often it is asked.
        int fileStoreLines;
    } cases[] = {
        {"no keyring service", Outcome::Unavailable, false, false, 1},
        {"keyring refuses everything", Outcome::Failed, false, true, 0},
        {"keyring refuses writes", Outcome::Ok, true, true, 0},
    };
    // Compared as a whole message, so a change to the store's wording must be made here too.
    const QString fileStoreLine =
        QStringLiteral("keyring not available (the keyring said no): secrets are kept in the secrets folder");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so the line counts below start at zero.
        test::LogCapture log;
        auto keyring = std::make_shared<test::FakeKeyring>();
        keyring->mode = c.mode;
        keyring->failWrites = c.failWrites;
        LocalSecretStore store(keyring);

        ASSERT_TRUE(test::awaitTask(store.write(kToken, kNotion)));
        EXPECT_EQ(bytesOf(*store.fileFor(kNotion)), kToken.toUtf8());
        EXPECT_EQ(readSecret(store, kNotion), kToken);
        EXPECT_EQ(log.contains(QStringLiteral("lifecycle"), QStringLiteral("keyring write failed: the keyring said no")),
                  c.errorLogged);
        EXPECT_FALSE(log.anyContains(kToken));

        // Removing succeeds even when the keyring refuses. It also clears the file, so the next
        // case starts without one.
        ASSERT_TRUE(test::awaitTask(store.remove(kNotion)));
        EXPECT_FALSE(QFile::exists(*store.fileFor(kNotion)));
        EXPECT_EQ(readSecret(store, kNotion), std::nullopt);
        EXPECT_EQ(readSecret(store, QStringLiteral("trelloAccessToken")), std::nullopt);

        const QList<test::LogCapture::Entry> entries = log.entries();
        // Five operations have run on this store by now (a write, a remove and three reads), yet
        // an unavailable keyring may account for just one info line.
        EXPECT_EQ(std::count_if(entries.cbegin(), entries.cend(),
                                [&](const test::LogCapture::Entry& e) {
                                    return e.message == fileStoreLine && e.type == QtInfoMsg;
                                }),
                  c.fileStoreLines);
        // In the third case the mode is Ok and only writes are refused, so a write error is logged
        // but no read error.
        EXPECT_EQ(log.contains(QStringLiteral("lifecycle"), QStringLiteral("keyring read failed: the keyring said no")),
                  c.mode == Outcome::Failed);
    }
}

TEST(LocalSecretStore, AFailedWriteKeepsTheOldToken)
{
    test::LogCapture log;
    LocalSecretStore store(nullptr); // files only
    ASSERT_TRUE(test::awaitTask(store.write(QStringLiteral("old"), kNotion)));

    // Files may grow to 8 bytes: the longer new token cannot be written.
    auto written = [&] {
        // The write is awaited inside the lambda, so it finishes while the limit holds; the checks
        // that follow run outside that scope.
        const test::FileSizeLimit limit(8);
        return test::awaitTask(store.write(kToken, kNotion));
    }();

    ASSERT_FALSE(written);
    // The error is an exception_ptr, so it must be rethrown to reach its kind. Another exception
    // type would pass the catch and fail the test.
    try {
        std::rethrow_exception(written.error());
    } catch (const LocalSecretStoreError& e) {
        EXPECT_EQ(e.kind(), LocalSecretStoreError::Kind::WriteFailed);
        EXPECT_FALSE(e.description().contains(kToken));
    }
    EXPECT_EQ(readSecret(store, kNotion), QStringLiteral("old"));
    EXPECT_EQ(filesIn(LocalSecretStore::defaultFolder()), QStringList{kNotion}); // no temporary left
    EXPECT_FALSE(log.anyContains(kToken));
}

// The file store writes through a temporary: a key as long as a file name may be still
// gets its file, and no temporary stays beside it.
TEST(LocalSecretStore, EveryKeyThatMakesAFileNameIsWritten)
{
    LocalSecretStore store(nullptr); // files only
    for (const auto& [label, key] : test::longNames()) {
        SCOPED_TRACE(label);
        const auto written = test::awaitTask(store.write(kToken, key));
        ASSERT_TRUE(written);
        EXPECT_EQ(readSecret(store, key), kToken);
        // The exact listing shows both that the key is used unchanged as the file name and that
        // nothing lies beside it.
        EXPECT_EQ(filesIn(LocalSecretStore::defaultFolder()), QStringList{key});
        // Without this, the next key's listing would hold two names.
        ASSERT_TRUE(test::awaitTask(store.remove(key)));
    }
}

TEST(LocalSecretStore, AFolderThatCannotBeMadeMeansNoSecretAndAnIoError)
{
    // The data folder's place is taken by a file.
    writeBytes(paths::dataDir(), "not a folder");
    auto keyring = std::make_shared<test::FakeKeyring>();
    // With no keyring to take the token, the write has to go to the folder and so meets the
    // obstacle.
    keyring->mode = Outcome::Unavailable;
    LocalSecretStore store(keyring);

    auto written = test::awaitTask(store.write(kToken, kNotion));
    ASSERT_FALSE(written);
    try {
        std::rethrow_exception(written.error());
    } catch (const LocalSecretStoreError& e) {
        EXPECT_EQ(e.kind(), LocalSecretStoreError::Kind::IoFailed);
    }
    // Only the write reports the obstacle: a read finds no secret, and a remove succeeds as there
    // is nothing to delete.
    EXPECT_EQ(readSecret(store, kNotion), std::nullopt);
    EXPECT_TRUE(test::awaitTask(store.remove(kNotion)));
}

TEST(LocalSecretStore, ALooserFolderIsClosedAgainOnTheNextAccess)
{
    LocalSecretStore store(std::make_shared<test::FakeKeyring>());
    const QString folder = LocalSecretStore::defaultFolder();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // This read finds nothing, yet it must tighten the folder from 0755 to 0700, so it has to come
    // before the mode check.
    EXPECT_EQ(readSecret(store, kNotion), std::nullopt);
    EXPECT_EQ(modeOf(folder), 0700);
}

TEST(LocalSecretStore, OperationsRunInCallOrderSoADeleteAfterAWriteWins)
{
    for (const Outcome mode : {Outcome::Ok, Outcome::Unavailable}) {
        SCOPED_TRACE(int(mode));
        auto keyring = std::make_shared<test::FakeKeyring>();
        keyring->mode = mode;
        auto store = std::make_unique<LocalSecretStore>(keyring);
        // Started together, as a disconnect clicked while the connect still saves.
        auto writing = store->write(kToken, kNotion);
        // Neither task is awaited before the next starts. If the remove overtook the write, the
        // token would stay; if the read overtook the remove, it would still see the token.
        auto removing = store->remove(kNotion);
        auto reading = store->read(kNotion);
        // The store may go away; its work still finishes.
        const QString file = *store->fileFor(kNotion);
        // The path is fetched before this, since fileFor needs a living store.
        store.reset();
        ASSERT_TRUE(test::awaitTask(std::move(writing)));
        ASSERT_TRUE(test::awaitTask(std::move(removing)));
        EXPECT_EQ(test::valueOrThrow<std::optional<QString>>(test::awaitTask(std::move(reading))), std::nullopt);
        EXPECT_TRUE(keyring->items.isEmpty());
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST(LocalSecretStore, QuittingWaitsForTheTokenBeingSaved)
{
    auto keyring = std::make_shared<test::FakeKeyring>();
    LocalSecretStore store(keyring);
    EXPECT_TRUE(store.isIdle());
    auto writing = store.write(kToken, kNotion);
    auto reading = store.read(kNotion);
    EXPECT_FALSE(store.isIdle());
    // Five seconds is the upper bound for the wait. Both pending tasks must be done by then.
    store.waitUntilIdle(std::chrono::seconds(5));
    EXPECT_TRUE(store.isIdle());
    // Checked before either task is awaited: the token is saved because of the wait, not because a
    // caller collected the result.
    EXPECT_EQ(keyring->items.value({LocalSecretStore::service(), kNotion}), kToken.toUtf8());
    EXPECT_EQ(test::valueOrThrow<std::optional<QString>>(test::awaitTask(std::move(reading))), kToken);
    ASSERT_TRUE(test::awaitTask(std::move(writing)));
}

} // namespace
