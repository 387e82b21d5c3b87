#include "platform/BuildSettings.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionWorld.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloTestSupport.h"
#include "support/FakeKeyring.h"
#include "support/LogCapture.h"

#include <QSet>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using Outcome = OAuthCallbackOutcome;

namespace {

// ---- the shared callback helpers ----

TEST(OAuthHelpers, QueryParametersAndConstantTimeEquals)
{
    const auto query = queryParameters(QUrl(QStringLiteral("velled://oauth/notion?a=1&a=2&bare&empty=&s=%C3%A9%2B+x")));
    EXPECT_EQ(query.value("a"), QStringLiteral("2"));
    EXPECT_FALSE(query.contains("bare"));
    EXPECT_TRUE(query.contains("empty"));
    EXPECT_EQ(query.value("empty"), QString());
    EXPECT_TRUE(queryParameters(QUrl(QStringLiteral("velled://oauth/notion"))).isEmpty());

    EXPECT_TRUE(constantTimeEquals(QString(), QString()));
    EXPECT_FALSE(constantTimeEquals(QStringLiteral("abc"), QStringLiteral("abcd")));
    EXPECT_FALSE(constantTimeEquals(QStringLiteral("abcd"), QStringLiteral("abce")));
    EXPECT_FALSE(constantTimeEquals(QStringLiteral("é"), QStringLiteral("e")));
    EXPECT_TRUE(constantTimeEquals(QStringLiteral("state"), QStringLiteral("state")));

    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString state = makeOAuthState();
        EXPECT_EQ(state.size(), 64);
        EXPECT_TRUE(std::all_of(state.begin(), state.end(),
                                [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }));
        seen.insert(state);
    }
    EXPECT_EQ(seen.size(), 20);
}

// One rule for the sign-in relay of both sources: the sign-in comes back through it, so
// https anywhere, http only to this machine. An address the rule refuses is no relay.
TEST(OAuthRelay, BothSourcesTakeHttpsOrHttpToThisMachineOnly)
{
    struct Case {
        const char* address;
        const char* startBase; // where the start pages lie; none when refused
    };
    const Case cases[] = {
        {"https://relay.example.org", "https://relay.example.org"},
        {"https://relay.example.org/velled/", "https://relay.example.org/velled"},
        {" https://relay.example.org:8443 ", "https://relay.example.org:8443"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
        {"http://[::1]:8123", "http://[::1]:8123"},
        {"http://localhost:8123", "http://localhost:8123"},
        {"http://relay.example.org", nullptr},
        {"http://192.168.1.20:8123", nullptr},
        {"http://127.0.0.1.example.com", nullptr},
        {"http://localhost.example.com:8123", nullptr},
        {"ftp://127.0.0.1/relay", nullptr},
        {"https://packager:secret@relay.example.org", nullptr},
        {"relay.example.org", nullptr},
        {"https://", nullptr},
        {"not an address", nullptr},
        {"", nullptr},
    };
    NotionWorld notion;
    TrelloWorld trello;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QString address = QString::fromUtf8(c.address);
        EXPECT_EQ(build::acceptedRelayUrl(address), c.startBase ? address.trimmed() : QString());

        QList<QUrl> opened;
        const auto open = [&opened](const QUrl& url) {
            opened << url;
            return true;
        };
        NotionConnectFlow notionFlow({notion.tokens, notion.defaults, notion.clock, address, open});
        TrelloConnectFlow trelloFlow({trello.tokens, trello.secrets, trello.clock, trello.server.endpoint(), address, open});
        notionFlow.start();
        trelloFlow.start();
        if (c.startBase) {
            ASSERT_EQ(opened.size(), 2);
            const QString base = QString::fromUtf8(c.startBase);
            EXPECT_EQ(opened[0].toString(QUrl::RemoveQuery), base + QStringLiteral("/oauth/notion/start"));
            EXPECT_EQ(opened[1].toString(QUrl::RemoveQuery), base + QStringLiteral("/oauth/trello/start"));
            EXPECT_TRUE(notionFlow.isWaiting() && trelloFlow.isWaiting());
            EXPECT_FALSE(notionFlow.lastError() || trelloFlow.lastError());
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_FALSE(notionFlow.isWaiting() || trelloFlow.isWaiting());
            EXPECT_EQ(notionFlow.lastError(), NotionConnectFlow::notAvailable);
            EXPECT_EQ(trelloFlow.lastError(), TrelloConnectFlow::noRelayText);
        }
    }
}

// ---- the connect flow ----

struct FlowWorld {
    NotionWorld w;
    QList<QUrl> opened;
    NotionConnectFlow flow{{w.tokens, w.defaults, w.clock, QStringLiteral("https://relay.example/base/"),
                            [this](const QUrl& url) {
                                opened << url;
                                return true;
                            }}};

    FlowWorld() { w.tokens.clear(); }

    // The number of the last attempt started.
    quint64 attempt = 0;

    QString started()
    {
        attempt = flow.start();
        return QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));
    }
    Outcome callback(const QString& query)
    {
        return NotionWorld::run(flow.handleCallback(QUrl(QStringLiteral("velled://oauth/notion?") + query)));
    }
};

// The relay form-encodes the callback's values: a "+" is a space, an encoded plus a plus.
TEST(OAuthHelpers, QueryValuesAreFormDecoded)
{
    const struct {
        const char* encoded;
        const char* decoded;
    } cases[] = {
        {"Acme+Workspace", "Acme Workspace"},
        {"Acme%20Workspace", "Acme Workspace"},
        {"C%2B%2B+Club", "C++ Club"},
        {"%C3%A9%2B+x", "é+ x"},
        {"a+%2B+b", "a + b"},
        {"++", "  "},
        {"%2B", "+"},
        {"%252B", "%2B"},
    };
    for (const auto& c : cases) {
        const QUrl url(QStringLiteral("velled://oauth/notion?v=") + QLatin1String(c.encoded));
        EXPECT_EQ(queryParameters(url).value(QStringLiteral("v")), QString::fromUtf8(c.decoded)) << c.encoded;
    }
    // Names are decoded the same way.
    EXPECT_EQ(queryParameters(QUrl(QStringLiteral("velled://x?a+b=1"))).value(QStringLiteral("a b")), QStringLiteral("1"));
}

TEST(NotionConnectFlow, ARoundTripStoresTheConnection)
{
    FlowWorld f;
    const QString state = f.started();
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_EQ(f.opened.first().toString(QUrl::RemoveQuery), QStringLiteral("https://relay.example/base/oauth/notion/start"));
    EXPECT_EQ(state.size(), 64);

    f.w.clock.advanceSecs(10);
    EXPECT_EQ(f.callback("state=" + state + "&access_token=secret_abc&workspace_id=ws1&workspace_name=Acme+Inc%2B"
                         "&owner_user_id=u1"),
              Outcome::success());
    EXPECT_EQ(f.w.tokens.token(), QStringLiteral("secret_abc"));
    EXPECT_EQ(f.w.tokens.workspaceName(), QStringLiteral("Acme Inc+"));
    EXPECT_EQ(f.w.defaults.stringValue(NotionTokenStore::workspaceNameKey), QStringLiteral("Acme Inc+"));
    EXPECT_EQ(f.w.defaults.stringValue(NotionTokenStore::workspaceIdKey), QStringLiteral("ws1"));
    EXPECT_EQ(f.w.defaults.stringValue(NotionTokenStore::ownerUserIdKey), QStringLiteral("u1"));
    EXPECT_FALSE(f.flow.isWaiting());
    EXPECT_FALSE(f.flow.lastError());

    // The token is in the secret store: a new store finds it.
    NotionTokenStore reloaded(f.w.defaults, f.w.tokens.secrets());
    NotionWorld::run(reloaded.load());
    EXPECT_EQ(reloaded.token(), QStringLiteral("secret_abc"));
    EXPECT_EQ(reloaded.workspaceId(), QStringLiteral("ws1"));

    // Accepted once.
    EXPECT_EQ(f.callback("state=" + state + "&access_token=secret_abc"), Outcome::stateMismatch());
    EXPECT_EQ(f.flow.lastError(), NotionConnectFlow::stateMismatchText);
}

TEST(NotionConnectFlow, StateFreshnessAndReplacement)
{
    FlowWorld f;
    const QString first = f.started();
    f.w.clock.advanceSecs(300);
    const QString second = f.started();
    EXPECT_EQ(f.callback("state=" + first + "&access_token=t"), Outcome::stateMismatch());
    EXPECT_FALSE(f.w.tokens.token());

    const QString fresh = f.started();
    f.w.clock.advanceSecs(300);
    EXPECT_EQ(f.callback("state=" + fresh + "&access_token=t"), Outcome::success());

    // The window is counted in milliseconds: half a second past it is too late.
    for (const double late : {300.5, 301.0}) {
        const QString state = f.started();
        f.w.clock.advanceSecs(late);
        EXPECT_EQ(f.callback("state=" + state + "&access_token=t2"), Outcome::stateMismatch()) << late;
        EXPECT_EQ(f.w.tokens.token(), QStringLiteral("t"));
    }
    Q_UNUSED(second);
}

TEST(NotionConnectFlow, ErrorsMissingTokensAndOtherAddresses)
{
    FlowWorld f;
    QString state = f.started();
    // Someone else's flow: nothing changes.
    EXPECT_EQ(NotionWorld::run(f.flow.handleCallback(QUrl("velled://oauth/trello?state=" + state))),
              Outcome::notForThisFlow());
    EXPECT_TRUE(f.flow.isWaiting());

    // An error without our state is ignored and the attempt keeps waiting.
    EXPECT_EQ(f.callback("state=forged&error=access_denied"), Outcome::stateMismatch());
    EXPECT_TRUE(f.flow.isWaiting());
    EXPECT_FALSE(f.flow.lastError());

    // With our state it is honoured, shortened, and nothing is stored.
    const QString longError = QString(300, u'e');
    EXPECT_EQ(f.callback("state=" + state + "&access_token=t&error=" + longError),
              Outcome::rejected(QString(200, u'e')));
    EXPECT_EQ(f.flow.lastError(), NotionConnectFlow::declinedPrefix + QString(200, u'e'));
    EXPECT_FALSE(f.w.tokens.token());
    EXPECT_FALSE(f.flow.isWaiting());

    state = f.started();
    EXPECT_EQ(f.callback("state=" + state + "&access_token="), Outcome::malformedCallback());
    EXPECT_EQ(f.flow.lastError(), NotionConnectFlow::missingTokenText);
    EXPECT_FALSE(f.flow.isWaiting());

    // A callback without the workspace name removes the stored one.
    f.w.defaults.setValue(NotionTokenStore::workspaceNameKey, QStringLiteral("Old"));
    state = f.started();
    EXPECT_EQ(f.callback("state=" + state + "&access_token=t&workspace_id="), Outcome::success());
    EXPECT_FALSE(f.w.defaults.contains(NotionTokenStore::workspaceNameKey));
    EXPECT_EQ(f.w.tokens.workspaceId(), QString());
}

TEST(NotionConnectFlow, AKeyringThatAnswersLateNeitherDelaysTheConnectionNorUndoesADisconnect)
{
    for (const bool disconnect : {false, true}) {
        SCOPED_TRACE(disconnect ? "disconnected before the keyring answered" : "kept");
        TempDir dir;
        MemoryDefaults defaults;
        FakeClock clock;
        auto keyring = std::make_shared<FakeKeyring>();
        const LocalSecretStore secrets(keyring, dir.path());
        NotionTokenStore tokens(defaults, secrets);
        QList<QUrl> opened;
        NotionConnectFlow flow({tokens, defaults, clock, QStringLiteral("https://relay.example"), [&](const QUrl& url) {
                                    opened << url;
                                    return true;
                                }});
        flow.start();
        const QString state = QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));

        // The keyring waits for the user to unlock it.
        keyring->held = true;
        auto callback = flow.handleCallback(QUrl(QStringLiteral("velled://oauth/notion?state=") + state
                                                 + QStringLiteral("&access_token=secret_abc&workspace_id=ws1"
                                                                  "&workspace_name=Acme&owner_user_id=u1")));
        EXPECT_TRUE(tokens.isConnected());
        EXPECT_EQ(defaults.stringValue(NotionTokenStore::workspaceNameKey), QStringLiteral("Acme"));
        if (disconnect)
            flow.disconnectNotion(); // the settings pane's Disconnect
        keyring->held = false;
        EXPECT_EQ(NotionWorld::run(std::move(callback)), Outcome::success());
        secrets.waitUntilIdle(std::chrono::seconds(10));
        ASSERT_TRUE(secrets.isIdle());

        EXPECT_EQ(tokens.isConnected(), !disconnect);
        EXPECT_EQ(tokens.workspaceName().has_value(), !disconnect);
        for (const QString& key :
             {NotionTokenStore::workspaceIdKey, NotionTokenStore::workspaceNameKey, NotionTokenStore::ownerUserIdKey})
            EXPECT_EQ(defaults.contains(key), !disconnect) << key.toStdString();
        EXPECT_EQ(keyring->items.isEmpty(), disconnect);

        // A restart: a new store over the same keyring, secrets folder and settings.
        NotionTokenStore restarted(defaults, LocalSecretStore(keyring, dir.path()));
        NotionWorld::run(restarted.load());
        EXPECT_EQ(restarted.token(), disconnect ? std::nullopt : std::optional(QStringLiteral("secret_abc")));
        EXPECT_EQ(restarted.workspaceId(), disconnect ? std::nullopt : std::optional(QStringLiteral("ws1")));
    }
}

// An attempt given up (its source left while the browser was out): its callback connects
// nothing, writes nothing and says nothing, and a later attempt is left waiting.
TEST(NotionConnectFlow, AWithdrawnAttemptIsIgnoredQuietlyAndALaterOneIsNotWithdrawn)
{
    FlowWorld f;
    const QString firstState = f.started();
    const quint64 first = f.attempt;
    f.flow.withdraw(first);
    EXPECT_FALSE(f.flow.isWaiting());
    EXPECT_EQ(f.callback(QStringLiteral("state=%1&access_token=tok&workspace_name=Acme").arg(firstState)).kind,
              Outcome::Kind::stateMismatch);
    EXPECT_FALSE(f.w.tokens.isConnected());
    EXPECT_FALSE(f.w.defaults.contains(NotionTokenStore::workspaceNameKey));
    EXPECT_EQ(f.flow.lastError(), std::nullopt);

    const QString secondState = f.started();
    ASSERT_NE(f.attempt, first);
    f.flow.withdraw(first);
    EXPECT_TRUE(f.flow.isWaiting());
    EXPECT_EQ(f.callback(QStringLiteral("state=%1&access_token=tok").arg(firstState)).kind, Outcome::Kind::stateMismatch);
    EXPECT_TRUE(f.flow.isWaiting());
    EXPECT_EQ(f.callback(QStringLiteral("state=%1&access_token=tok").arg(secondState)), Outcome::success());
    EXPECT_TRUE(f.w.tokens.isConnected());
}

TEST(NotionConnectFlow, WithoutARelayNothingOpens)
{
    NotionWorld w;
    QList<QUrl> opened;
    NotionConnectFlow flow({w.tokens, w.defaults, w.clock, QString(), [&](const QUrl& url) {
                                opened << url;
                                return true;
                            }});
    flow.start();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(flow.lastError(), NotionConnectFlow::notAvailable);
    EXPECT_FALSE(flow.isWaiting());
}

// ---- the token store ----

TEST(NotionTokenStore, LoadsTrimmedAndDisconnectsCompletely)
{
    NotionWorld w;
    w.secretsDir.write(LocalSecretStore::fileNameFor(NotionTokenStore::secretKey), "secret_x\n");
    w.defaults.setValue(NotionTokenStore::workspaceNameKey, QStringLiteral("Acme"));
    NotionTokenStore store(w.defaults, LocalSecretStore(nullptr, w.secretsDir.path()));
    EXPECT_EQ(store.workspaceName(), QStringLiteral("Acme"));
    EXPECT_FALSE(store.isConnected());
    NotionWorld::run(store.load());
    EXPECT_EQ(store.token(), QStringLiteral("secret_x"));

    int cleared = 0;
    QObject::connect(&store, &NotionTokenStore::cleared, [&] { ++cleared; });
    store.clear();
    EXPECT_FALSE(store.isConnected());
    EXPECT_FALSE(store.workspaceName());
    EXPECT_FALSE(w.defaults.contains(NotionTokenStore::workspaceNameKey));
    NotionTokenStore again(w.defaults, LocalSecretStore(nullptr, w.secretsDir.path()));
    NotionWorld::run(again.load());
    EXPECT_FALSE(again.token());
    store.clear();
    EXPECT_EQ(cleared, 2);
}

TEST(NotionTokenStore, ATokenSetWhileLoadingWins)
{
    NotionWorld w;
    w.secretsDir.write(LocalSecretStore::fileNameFor(NotionTokenStore::secretKey), "secret_old");
    NotionTokenStore store(w.defaults, LocalSecretStore(nullptr, w.secretsDir.path()));
    auto loading = store.load();
    store.setToken(QStringLiteral("secret_new"));
    NotionWorld::run(std::move(loading));
    EXPECT_EQ(store.token(), QStringLiteral("secret_new"));
    EXPECT_TRUE(store.isLoaded());
}

TEST(NotionApi, TheBaseAddressFromTheEnvironmentStaysOnThisMachineOrTls)
{
    const QList<QPair<QString, QString>> cases = {
        {QString(), QStringLiteral("https://api.notion.com/v1")},
        {QStringLiteral("http://127.0.0.1:8123/v1"), QStringLiteral("http://127.0.0.1:8123/v1")},
        {QStringLiteral("http://localhost:8123/v1"), QStringLiteral("http://localhost:8123/v1")},
        {QStringLiteral("https://proxy.example/v1"), QStringLiteral("https://proxy.example/v1")},
        {QStringLiteral("http://notion.example/v1"), QStringLiteral("https://api.notion.com/v1")},
        {QStringLiteral("ftp://127.0.0.1/v1"), QStringLiteral("https://api.notion.com/v1")},
    };
    LogCapture logs;
    for (const auto& [value, expected] : cases) {
        qputenv("VELLED_NOTION_API_URL", value.toUtf8());
        EXPECT_EQ(NotionApi::apiBaseFromEnvironment().toString(), expected) << value.toStdString();
    }
    qunsetenv("VELLED_NOTION_API_URL");
}

} // namespace
