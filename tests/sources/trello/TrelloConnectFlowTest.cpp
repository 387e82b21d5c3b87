/*
 * Follows a Trello sign-in through the browser: start() opens a relay address carrying a fresh
 * state, and handleCallback() connects only if the returned state belongs to the waiting attempt
 * and arrives in time. On success the token goes to the token store, and the user's handle and id
 * are fetched afterwards. FlowWorld records the opened addresses in place of a browser and lets
 * the tests move the clock by hand. The last test turns to the token store itself: loading,
 * trimming and clearing.
 */
#include "sources/trello/TrelloConnectFlow.h"

#include "sources/trello/TrelloTestSupport.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using Kind = OAuthCallbackOutcome::Kind;

namespace {

// The order of members matters: flow is built from parts of t and its opener appends to opened, so
// both must be declared before it. The opener also captures this, so a FlowWorld has to stay where
// it was made.
struct FlowWorld {
    TrelloWorld t;
    QList<QUrl> opened;
    TrelloConnectFlow flow{{t.tokens, t.secrets, t.clock, t.server.endpoint(), QStringLiteral("https://relay.example"),
                            [this](const QUrl& url) {
                                opened.append(url);
                                return true;
                            }}};

    // Drops any token the world starts with, so that a later isConnected() tells of the flow
    // alone.
    FlowWorld() { t.tokens.clear(); }

    // Reads the state of the newest attempt from the last opened address, so start() must have
    // opened one before.
    QString state() const { return QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state")); }
    OAuthCallbackOutcome callback(const QString& query)
    {
        return TrelloWorld::run(flow.handleCallback(QUrl(QStringLiteral("velled://oauth/trello?") + query)));
    }
    // No error and an empty error text look the same here.
    QString lastError() const { return flow.lastError().value_or(QString()); }
};

TEST(TrelloConnectFlow, ACallbackFromTheRelayConnects)
{
    FlowWorld f;
    f.flow.start();
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_EQ(f.opened.first().toString(QUrl::RemoveQuery), QStringLiteral("https://relay.example/oauth/trello/start"));
    // The state is 64 lower-case hex digits, the length that 32 bytes give.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(f.state()).hasMatch());

    // Set up before the callback, so that the signal cannot come before anyone listens.
    QSignalSpy identity(&f.flow, &TrelloConnectFlow::identityFetched);
    // Exactly 300 seconds is still in time; the table in the next test has 300.5 refused.
    f.t.clock.advanceSecs(300);
    EXPECT_EQ(f.callback(QStringLiteral("state=%1&access_token=%2").arg(f.state(), FakeTrelloServer::token)),
              OAuthCallbackOutcome::success());
    EXPECT_TRUE(f.t.tokens.isConnected());
    EXPECT_EQ(f.lastError(), QString());
    // The callback reports success before the identity is there, so the handle and id can be
    // checked only after this signal.
    ASSERT_TRUE(identity.wait(10000));
    EXPECT_EQ(f.t.tokens.handle(), QStringLiteral("ann"));
    EXPECT_EQ(f.t.tokens.userId(), QStringLiteral("mem1"));
    EXPECT_EQ(f.t.defaults.stringValue(TrelloTokenStore::userIdKey), QStringLiteral("mem1"));
    EXPECT_EQ(TrelloWorld::run(f.t.secrets.read(TrelloTokenStore::secretKey)), FakeTrelloServer::token);

    // The same callback again finds no attempt waiting.
    EXPECT_EQ(f.callback(QStringLiteral("state=%1&access_token=x").arg(f.state())).kind, Kind::stateMismatch);
    EXPECT_EQ(f.lastError(), TrelloConnectFlow::stateMismatchText);
    // The refused repeat carried the token "x", which must not replace the one already stored.
    EXPECT_EQ(f.t.tokens.token(), FakeTrelloServer::token);
}

TEST(TrelloConnectFlow, CallbacksThatDoNotConnect)
{
    // Age is not counted in whole seconds: 300.5 is too old, where rounding down to 300 would let
    // it pass. The declined row carries an error and a token together, and the error wins.
    const struct {
        const char* name;
        int starts;         // how many times start() ran before the callback
        bool firstState;    // answer with the first attempt's state
        double waitSeconds; // time between the last start and the callback
        QString extra;      // the rest of the query
        Kind kind;
        QString error;
    } cases[] = {
        {"a newer attempt replaced it", 2, true, 0, "access_token=t", Kind::stateMismatch,
         TrelloConnectFlow::stateMismatchText},
        {"too old", 1, true, 301, "access_token=t", Kind::stateMismatch, TrelloConnectFlow::stateMismatchText},
        {"half a second too old", 1, true, 300.5, "access_token=t", Kind::stateMismatch,
         TrelloConnectFlow::stateMismatchText},
        {"no token", 1, true, 0, "access_token=", Kind::malformedCallback, TrelloConnectFlow::missingTokenText},
        {"declined", 1, true, 0, "error=access_denied&access_token=t", Kind::rejected,
         "Trello declined: access_denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowWorld f;
        QString state;
        for (int i = 0; i < c.starts; ++i) {
            f.flow.start();
            // Kept from the first start, because state() gives the newest one after a second
            // start. In the two-start row the callback therefore answers an attempt that has been
            // replaced.
            if (i == 0)
                state = f.state();
        }
        f.t.clock.advanceSecs(c.waitSeconds);
        const OAuthCallbackOutcome outcome = f.callback(QStringLiteral("state=%1&").arg(state) + c.extra);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(f.lastError(), c.error);
        EXPECT_FALSE(f.t.tokens.isConnected());
        // The attempt is over in each of these rows, even the newer one in the row with two
        // starts.
        EXPECT_FALSE(f.flow.isWaiting());
    }
}

TEST(TrelloConnectFlow, ARefusalCountsOnlyForTheAttemptItAnswers)
{
    FlowWorld f;
    f.flow.start();
    const QString state = f.state();
    // The error decodes to a text with markup in it. As the state is not the waiting attempt's,
    // none of it may reach the error line, and the attempt goes on waiting.
    EXPECT_EQ(f.callback(QStringLiteral("state=forged&error=%3Cb%3Enope%3C%2Fb%3E")).kind, Kind::stateMismatch);
    EXPECT_EQ(f.lastError(), QString());
    EXPECT_TRUE(f.flow.isWaiting());

    // Outside text on the error line is cut at 200 characters.
    const QString longReason(500, u'x');
    // Of the 500 characters 200 are kept in the outcome; the prefix shown on the error line comes
    // on top of those.
    EXPECT_EQ(f.callback(QStringLiteral("state=%1&error=%2").arg(state, longReason)),
              OAuthCallbackOutcome::rejected(QString(200, u'x')));
    EXPECT_EQ(f.lastError(), TrelloConnectFlow::declinedPrefix + QString(200, u'x'));

    // Other addresses of the scheme are not this flow's and change nothing.
    EXPECT_EQ(TrelloWorld::run(f.flow.handleCallback(QUrl(QStringLiteral("velled://oauth/notion?state=a&access_token=b")))),
              OAuthCallbackOutcome::notForThisFlow());
    // Still the text of the refusal above: an address for another service neither clears nor
    // replaces it.
    EXPECT_EQ(f.lastError(), TrelloConnectFlow::declinedPrefix + QString(200, u'x'));
}

// An attempt given up (its source left while the browser was out): its callback connects
// nothing and says nothing, and a later attempt, withdrawn by number, is left waiting.
TEST(TrelloConnectFlow, AWithdrawnAttemptIsIgnoredQuietlyAndALaterOneIsNotWithdrawn)
{
    FlowWorld f;
    const quint64 first = f.flow.start();
    const QString firstState = f.state();
    f.flow.withdraw(first);
    EXPECT_FALSE(f.flow.isWaiting());
    // The token in this answer is a valid one, so it is the withdrawal alone that keeps it from
    // connecting.
    EXPECT_EQ(f.callback(QStringLiteral("state=%1&access_token=%2").arg(firstState, FakeTrelloServer::token)).kind,
              Kind::stateMismatch);
    EXPECT_FALSE(f.t.tokens.isConnected());
    EXPECT_EQ(f.lastError(), QString());

    const quint64 second = f.flow.start();
    // Attempts need distinct numbers, or withdrawing the first once more would stop the second.
    ASSERT_NE(second, first);
    f.flow.withdraw(first);
    EXPECT_TRUE(f.flow.isWaiting());
    // The old answer coming now leaves the new attempt waiting.
    EXPECT_EQ(f.callback(QStringLiteral("state=%1&access_token=x").arg(firstState)).kind, Kind::stateMismatch);
    EXPECT_TRUE(f.flow.isWaiting());
    // state() now yields the second attempt's value, which the two steps before have left usable.
    EXPECT_EQ(f.callback(QStringLiteral("state=%1&access_token=%2").arg(f.state(), FakeTrelloServer::token)),
              OAuthCallbackOutcome::success());
    EXPECT_TRUE(f.t.tokens.isConnected());
}

TEST(TrelloConnectFlow, WithoutARelayTheFlowSaysSoAndOpensNothing)
{
    // Built by hand because FlowWorld always passes a relay address, and this test needs a flow
    // without one.
    TrelloWorld t;
    bool opened = false;
    TrelloConnectFlow flow({t.tokens, t.secrets, t.clock, t.server.endpoint(), QString(), [&](const QUrl&) {
                                opened = true;
                                return true;
                            }});
    flow.start();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(flow.isWaiting());
    EXPECT_EQ(flow.lastError(), TrelloConnectFlow::noRelayText);
}

TEST(TrelloTokenStore, LoadsTheSecretAndForgetsTheConnection)
{
    TrelloWorld t;
    t.tokens.clear();
    // The white space around the secret is removed on loading, so "  abc\n" becomes "abc".
    TrelloWorld::run(t.secrets.write(QStringLiteral("  abc\n"), TrelloTokenStore::secretKey));
    t.defaults.setValue(TrelloTokenStore::handleKey, QStringLiteral("ann"));
    TrelloTokenStore loaded(t.secrets, t.defaults, t.feedback);
    // The handle comes from the defaults and is known right after construction; the token has to
    // wait for load(), which reads the secret store.
    EXPECT_EQ(loaded.handle(), QStringLiteral("ann"));
    TrelloWorld::run(loaded.load());
    EXPECT_EQ(loaded.token(), QStringLiteral("abc"));

    // An empty handle is none: not stored, and the store holds what is stored.
    loaded.setIdentity(QString(), std::nullopt);
    EXPECT_EQ(loaded.handle(), std::nullopt);
    EXPECT_FALSE(t.defaults.contains(TrelloTokenStore::handleKey));

    QSignalSpy changes(&loaded, &TrelloTokenStore::tokenChanged);
    loaded.clear();
    // The second clear finds nothing to forget and must not announce a change again.
    loaded.clear();
    EXPECT_EQ(changes.count(), 1);
    // Runs pending events before another store reads the same secrets, so that work left over from
    // clear() does not distort the check.
    QCoreApplication::processEvents();
    // A new store over the same secrets and defaults shows that the connection is gone from what
    // is stored, not just from the object that was cleared.
    TrelloTokenStore again(t.secrets, t.defaults, t.feedback);
    TrelloWorld::run(again.load());
    EXPECT_FALSE(again.isConnected());
    EXPECT_FALSE(again.handle());

    // A token of only white space is no connection.
    TrelloWorld::run(t.secrets.write(QStringLiteral(" \n "), TrelloTokenStore::secretKey));
    TrelloTokenStore blank(t.secrets, t.defaults, t.feedback);
    TrelloWorld::run(blank.load());
    EXPECT_FALSE(blank.isConnected());
}

} // namespace
