#include "files/LocalSecretStore.h"
#include "files/Paths.h"
#include "platform/SystemKeyring.h"
#include "support/AwaitTask.h"
#include "support/FileChecks.h"
#include "support/LogCapture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace velled;
using Outcome = KeyringReply::Outcome;
using test::bytesOf;
using test::filesIn;
using test::modeOf;

namespace {

const QString kNotion = QStringLiteral("notionAccessToken");
const QString kToken = QStringLiteral("secret_Abc123xyz");

std::optional<QString> readSecret(const LocalSecretStore& store, const QString& key)
{
    return test::valueOrThrow<std::optional<QString>>(test::awaitTask(store.read(key)));
}

TEST(SystemKeyring, WithoutASessionBusEveryCallIsUnavailable)
{
    SystemKeyring keyring;
    const QString service = QStringLiteral("Velled");
    const struct {
        const char* name;
        std::function<QCoro::Task<KeyringReply>()> call;
    } cases[] = {
        {"read", [&] { return keyring.read(service, kNotion); }},
        {"write", [&] { return keyring.write(service, kNotion, kToken.toUtf8()); }},
        {"remove", [&] { return keyring.remove(service, kNotion); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyringReply reply = test::valueOrThrow<KeyringReply>(test::awaitTask(c.call()));
        EXPECT_EQ(reply.outcome, Outcome::Unavailable);
        EXPECT_TRUE(reply.secret.isEmpty());
    }
}

// No session bus in tests: the real keyring backend fails at once and the store keeps
// the secret in its file, exactly as on a desktop without a keyring.
TEST(LocalSecretStore, WithoutAKeyringKeepsEachSecretInAPrivateFile)
{
    test::LogCapture log;
    LocalSecretStore store(std::make_shared<SystemKeyring>());
    const QString folder = LocalSecretStore::defaultFolder();
    EXPECT_EQ(folder, paths::xdgDataHome() + QStringLiteral("/Velled/secrets"));

    ASSERT_TRUE(test::awaitTask(store.write(kToken, kNotion)));
    const QString file = folder + QStringLiteral("/notionAccessToken");
    EXPECT_EQ(bytesOf(file), kToken.toUtf8()); // the bytes and nothing else
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("notionAccessToken")}); // no temporary left
    EXPECT_EQ(readSecret(store, kNotion), kToken);

    // A new token replaces the old one entirely, and a loosened file comes back as 0600.
    ::chmod(QFile::encodeName(file).constData(), 0644);
    ASSERT_TRUE(test::awaitTask(store.write(QStringLiteral("t2"), kNotion)));
    EXPECT_EQ(bytesOf(file), QByteArray("t2"));
    EXPECT_EQ(modeOf(file), 0600);

    // An empty secret is an empty file.
    ASSERT_TRUE(test::awaitTask(store.write(QString(), QStringLiteral("trelloAccessToken"))));
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/trelloAccessToken")), QByteArray());
    EXPECT_EQ(modeOf(folder + QStringLiteral("/trelloAccessToken")), 0600);

    ASSERT_TRUE(test::awaitTask(store.remove(kNotion)));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(readSecret(store, kNotion), std::nullopt);
    // Deleting what is not there is quiet.
    ASSERT_TRUE(test::awaitTask(store.remove(kNotion)));

    EXPECT_FALSE(log.anyContains(kToken));
}

} // namespace
