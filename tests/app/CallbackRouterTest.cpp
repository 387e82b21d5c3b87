/*
 * Exercises checkCallbackUrl and routeCallback at three depths: the check alone on raw bytes, the
 * routing over scripted flows with fixed answers, and the routing over the real Notion and Trello
 * connect flows. With the scripted flows the tests compare who was called, the route taken, the
 * activate flag and the exact log lines. With the real ones each link carries the state of an
 * attempt already started, so the last test follows a value from the link through the shell into
 * the flow's outcome or its token store.
 */
#include "app/CallbackRouter.h"

#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "files/LocalSecretStore.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloTokenStore.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeTrelloServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoroTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;
using Verdict = CallbackCheck::Verdict;
using Route = CallbackRouteResult::Route;

namespace {

// A connect flow that answers with a fixed outcome for its own path, after a turn of
// the event loop like a flow that stores a token.
class RecordingFlow : public OAuthCallbackHandler {
public:
    RecordingFlow(QString path, OAuthCallbackOutcome outcome) : m_path(std::move(path)), m_outcome(std::move(outcome)) {}

    // The URL is held by reference and read again after the wait, so the caller has to keep it
    // alive until the task has finished.
    QCoro::Task<OAuthCallbackOutcome> handleCallback(const QUrl& url) override
    {
        // Recorded before the path is compared, so a URL the flow turns down counts as a call too.
        // That is why a /trello link is expected to give the Notion flow one call.
        received.append(url);
        QTimer timer;
        timer.start(1ms);
        co_await timer;
        co_return url.path() == m_path ? m_outcome : OAuthCallbackOutcome::notForThisFlow();
    }

    QList<QUrl> received;

private:
    QString m_path;
    OAuthCallbackOutcome m_outcome;
};

} // namespace

// Two kinds of "no" are kept apart here: a link with our scheme but another host, path, port or
// user info is notForAnyFlow and has no reason, while a refused one names its reason.
TEST(CallbackUrlCheck, RefusesWhatIsNotAUsableCallback)
{
    struct Case {
        const char* name;
        // Bytes rather than a QString, because some cases hold sequences such as \xff\xfe that are
        // not UTF-8 and would not survive a conversion to text.
        QByteArray raw;
        Verdict verdict;
        QString reason;
    };
    // The padding alone is as long as the limit and the text before it adds 35 bytes, so the link
    // is over the limit by 35. It has a state, which leaves its length as the thing to refuse.
    const QByteArray huge = "velled://oauth/notion?state=s&code=" + QByteArray(kMaxCallbackUrlBytes, 'a');
    // Scheme and host match in any case, the path only exactly. Where a bad character sits decides
    // the reason: a raw line break makes the link "not a URL", while %0A in a key passes as a URL
    // and is refused after decoding. That refusal reads "not valid UTF-8" although a line feed is
    // valid UTF-8, so the reason also covers control characters.
    const Case cases[] = {
        {"notion callback", "velled://oauth/notion?code=abc&state=xyz", Verdict::accepted, {}},
        {"trello callback with an error", "velled://oauth/trello?error=denied&state=xyz", Verdict::accepted, {}},
        {"scheme and host in capitals", "VELLED://OAUTH/notion?state=xyz", Verdict::accepted, {}},
        {"percent-encoded UTF-8 value", "velled://oauth/notion?state=xyz&name=%C3%A9", Verdict::accepted, {}},
        {"another path of our scheme", "velled://oauth/github?state=xyz", Verdict::notForAnyFlow, {}},
        {"another host", "velled://evil/notion?state=xyz", Verdict::notForAnyFlow, {}},
        {"a path in other case", "velled://oauth/Notion?state=xyz", Verdict::notForAnyFlow, {}},
        {"a longer path", "velled://oauth/notion/x?state=xyz", Verdict::notForAnyFlow, {}},
        {"user info before the host", "velled://user@oauth/notion?state=xyz", Verdict::notForAnyFlow, {}},
        {"a port", "velled://oauth:80/notion?state=xyz", Verdict::notForAnyFlow, {}},
        {"wrong scheme", "https://oauth/notion?state=xyz", Verdict::refused, QStringLiteral("wrong scheme")},
        {"no scheme", "oauth/notion?state=xyz", Verdict::refused, QStringLiteral("not a URL")},
        {"empty", "", Verdict::refused, QStringLiteral("not a URL")},
        {"a space inside", "velled://oauth/notion?state=x y", Verdict::refused, QStringLiteral("not a URL")},
        {"a line break inside", "velled://oauth/notion?state=x\ny", Verdict::refused, QStringLiteral("not a URL")},
        {"raw bytes that are not UTF-8", "velled://oauth/notion?state=\xff\xfe", Verdict::refused,
         QStringLiteral("not valid UTF-8")},
        {"encoded bytes that are not UTF-8", "velled://oauth/notion?state=xyz&code=%FF%FE", Verdict::refused,
         QStringLiteral("not valid UTF-8")},
        {"a huge query", huge, Verdict::refused, QStringLiteral("too long")},
        {"missing state", "velled://oauth/notion?code=abc", Verdict::refused, QStringLiteral("missing state")},
        {"empty state", "velled://oauth/notion?code=abc&state=", Verdict::refused, QStringLiteral("missing state")},
        {"no query at all", "velled://oauth/trello", Verdict::refused, QStringLiteral("missing state")},
        {"state given twice", "velled://oauth/notion?state=a&state=b", Verdict::refused,
         QStringLiteral("repeated parameter")},
        {"an encoded control character in a key", "velled://oauth/notion?state=a&%0A=b", Verdict::refused,
         QStringLiteral("not valid UTF-8")},
    };
    for (const Case& c : cases) {
        // Each case fails at the same source line, so the name in the trace is what tells which
        // one it was.
        SCOPED_TRACE(c.name);
        const CallbackCheck check = checkCallbackUrl(c.raw);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.reason, c.reason);
    }
}

// Any answer but notForThisFlow ends the search, a state mismatch or a malformed callback
// included. For a /notion link the counts are therefore 1 and 0; for a /trello link Notion
// declines first and they are 1 and 1.
TEST(CallbackRouter, OffersToNotionFirstThenTrello)
{
    struct Case {
        const char* name;
        QByteArray raw;
        // Given out only for a /notion link. In the /trello cases this flow answers notForThisFlow
        // whatever stands here.
        OAuthCallbackOutcome notionOutcome;
        OAuthCallbackOutcome trelloOutcome;
        Route route;
        int notionCalls;
        int trelloCalls;
        QString oauthLine;
    };
    // The two rejections are logged differently: Notion's line stops at "rejected", while Trello's
    // adds the reason with its line break turned into a space, "denied\nby user" becoming "denied
    // by user".
    const Case cases[] = {
        {"notion success", "velled://oauth/notion?code=c&state=s", OAuthCallbackOutcome::success(),
         OAuthCallbackOutcome::success(), Route::notion, 1, 0, QStringLiteral("Notion OAuth: success")},
        {"notion state mismatch", "velled://oauth/notion?code=c&state=s", OAuthCallbackOutcome::stateMismatch(),
         OAuthCallbackOutcome::success(), Route::notion, 1, 0, QStringLiteral("Notion OAuth: state mismatch")},
        {"notion malformed", "velled://oauth/notion?state=s", OAuthCallbackOutcome::malformedCallback(),
         OAuthCallbackOutcome::success(), Route::notion, 1, 0, QStringLiteral("Notion OAuth: malformed callback")},
        {"notion rejection keeps its reason out of the log", "velled://oauth/notion?error=no&state=s",
         OAuthCallbackOutcome::rejected(QStringLiteral("access_denied by user")), OAuthCallbackOutcome::success(),
         Route::notion, 1, 0, QStringLiteral("Notion OAuth: rejected")},
        {"trello path goes through notion to trello", "velled://oauth/trello?token=t&state=s",
         OAuthCallbackOutcome::success(), OAuthCallbackOutcome::success(), Route::trello, 1, 1,
         QStringLiteral("Trello OAuth: success")},
        {"trello rejection logs its reason on one short line", "velled://oauth/trello?error=x&state=s",
         OAuthCallbackOutcome::success(), OAuthCallbackOutcome::rejected(QStringLiteral("denied\nby user")),
         Route::trello, 1, 1, QStringLiteral("Trello OAuth: rejected — denied by user")},
        {"trello state mismatch", "velled://oauth/trello?state=s", OAuthCallbackOutcome::success(),
         OAuthCallbackOutcome::stateMismatch(), Route::trello, 1, 1, QStringLiteral("Trello OAuth: state mismatch")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFlow notion(QStringLiteral("/notion"), c.notionOutcome);
        RecordingFlow trello(QStringLiteral("/trello"), c.trelloOutcome);
        // A new capture for each case, since the checks below compare whole lists and a line left
        // from the case before would fail them.
        test::LogCapture log;
        const auto result = test::awaitTask(routeCallback(c.raw, &notion, &trello));
        // Has to be an ASSERT: the lines below dereference the result.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->route, c.route);
        // Expected for each outcome in the table, rejections and mismatches as much as successes.
        EXPECT_TRUE(result->activate);
        EXPECT_EQ(notion.received.size(), c.notionCalls);
        EXPECT_EQ(trello.received.size(), c.trelloCalls);
        EXPECT_EQ(log.messages(QStringLiteral("oauth")), QStringList{c.oauthLine});
        EXPECT_EQ(log.messages(QStringLiteral("lifecycle")), QStringList{QStringLiteral("URL received: <private>://<private><private>")});
    }
}

// In these cases activate goes with the "URL received" line: a link with the wrong scheme or
// broken UTF-8 gets neither, while one that lacks a state or has an unknown path gets both.
TEST(CallbackRouter, RefusedUrlsReachNoFlowAndLeaveTheQueryOutOfTheLog)
{
    struct Case {
        const char* name;
        QByteArray raw;
        QStringList lifecycle;
        bool activate;
    };
    // SECRETCODE stands in the query of each link, so a log line that quoted the query would give
    // itself away. The \xc3 in the third case opens a two-byte UTF-8 sequence that is never
    // completed.
    const Case cases[] = {
        {"missing state", "velled://oauth/notion?code=SECRETCODE",
         {QStringLiteral("URL received: <private>://<private><private>"), QStringLiteral("callback URL refused: missing state")},
         true},
        {"wrong scheme", "https://oauth/notion?state=SECRETCODE",
         {QStringLiteral("callback URL refused: wrong scheme")}, false},
        {"invalid UTF-8", "velled://oauth/notion?state=SECRETCODE\xc3", {QStringLiteral("callback URL refused: not valid UTF-8")},
         false},
        {"another path", "velled://oauth/elsewhere?state=SECRETCODE", {QStringLiteral("URL received: <private>://<private><private>")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFlow notion(QStringLiteral("/notion"), OAuthCallbackOutcome::success());
        RecordingFlow trello(QStringLiteral("/trello"), OAuthCallbackOutcome::success());
        test::LogCapture log;
        const auto result = test::awaitTask(routeCallback(c.raw, &notion, &trello));
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(notion.received.isEmpty());
        EXPECT_TRUE(trello.received.isEmpty());
        EXPECT_EQ(result->activate, c.activate);
        EXPECT_EQ(log.messages(QStringLiteral("lifecycle")), c.lifecycle);
        EXPECT_FALSE(log.anyContains(QStringLiteral("SECRETCODE")));
    }
}

// Both flow pointers may be null. The link itself passes the check, so the route says that nobody
// took it, not that it was refused.
TEST(CallbackRouter, WithoutFlowsACallbackIsForNoFlow)
{
    const auto result = test::awaitTask(routeCallback("velled://oauth/notion?state=s", nullptr, nullptr));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->route, Route::notForAnyFlow);
    EXPECT_EQ(result->outcome, OAuthCallbackOutcome::notForThisFlow());
}

namespace {

// Both sign-ins with an attempt waiting, as the shell hands them their callbacks.
struct SignIns {
    // The order of the members matters: the stores hold on to the defaults, secrets and clock
    // declared above them, and the flows to the stores. Members are built from the top down and
    // destroyed from the bottom up, so each user goes before what it uses.
    test::TempDir secretsDir;
    LocalSecretStore secrets{nullptr, secretsDir.path()};
    MemoryDefaults defaults;
    test::FakeClock clock;
    WriteFeedbackStore feedback{clock};
    NotionTokenStore notionTokens{defaults, secrets};
    TrelloTokenStore trelloTokens{secrets, defaults, feedback};
    test::FakeTrelloServer trelloServer;
    // The sign-in pages the flows ask to open. They are only noted here, and no browser starts.
    QList<QUrl> opened;
    // The callback captures this, so a SignIns must stay where it was built: in a copy or after a
    // move the flow would still write to the old object's list.
    NotionConnectFlow notion{{notionTokens, defaults, clock, QStringLiteral("https://relay.example"), [this](const QUrl& url) {
                                  opened << url;
                                  return true;
                              }}};
    TrelloConnectFlow trello{{trelloTokens, secrets, clock, trelloServer.endpoint(), QStringLiteral("https://relay.example"),
                              [this](const QUrl& url) {
                                  opened << url;
                                  return true;
                              }}};
    QString notionState, trelloState;

    SignIns()
    {
        // Each state is read right after its own start(), while the last opened URL still belongs
        // to that flow. Reading last() also needs start() to have opened its page before it
        // returns, as the list begins empty.
        notion.start();
        notionState = QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));
        trello.start();
        trelloState = QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));
    }
};

} // namespace

// The shell and both sign-ins read a callback's values one way, form-decoded: "+" is a
// space, "%2B" a plus. A state that reads blank is refused by the shell before any flow
// sees it (the attempt keeps waiting), as the flow itself refuses it.
TEST(CallbackRouter, TheShellAndBothFlowsReadEveryValueAlike)
{
    using Kind = OAuthCallbackOutcome::Kind;
    struct Case {
        const char* name;
        const char* path;
        QByteArray query; // "{state}": the waiting attempt's state
        Route route;
        Kind outcome;
        // Compared only for a rejected or successful outcome; the other cases leave it empty.
        QString read; // the value the flow took: the error text, or Notion's workspace name
    };
    // Traced through the decoding: "+%20+" becomes three spaces, which is blank and refused, while
    // "%2B" becomes "+", a real value that gets as far as the flow and fails there as a mismatch.
    // "access+denied%2Bmore" becomes "access denied+more", and "C%2B%2B+Club" becomes "C++ Club".
    const Case cases[] = {
        {"notion, a plus for the state", "notion", "code=abc&state=+", Route::refused, Kind::notForThisFlow, {}},
        {"trello, a plus for the state", "trello", "state=+&access_token=t", Route::refused, Kind::notForThisFlow, {}},
        {"notion, plus and encoded spaces", "notion", "state=+%20+&access_token=t", Route::refused, Kind::notForThisFlow, {}},
        {"notion, an encoded plus is a state", "notion", "state=%2B&access_token=t", Route::notion, Kind::stateMismatch, {}},
        {"trello, an encoded plus is a state", "trello", "state=%2B&access_token=t", Route::trello, Kind::stateMismatch, {}},
        {"notion, the error text", "notion", "error=access+denied%2Bmore&state={state}", Route::notion, Kind::rejected,
         QStringLiteral("access denied+more")},
        {"trello, the error text", "trello", "error=access+denied%2Bmore&state={state}", Route::trello, Kind::rejected,
         QStringLiteral("access denied+more")},
        {"notion, the workspace name", "notion", "state={state}&access_token=secret_t&workspace_name=C%2B%2B+Club",
         Route::notion, Kind::success, QStringLiteral("C++ Club")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that both attempts are waiting whatever the case before did
        // to its own.
        SignIns s;
        const bool notion = qstrcmp(c.path, "notion") == 0;
        // The flows are of different types, so one side is cast to the shared base to give the
        // conditional a single type. The result is a reference to the flow in s, not a copy.
        OAuthCallbackHandler& flow = notion ? static_cast<OAuthCallbackHandler&>(s.notion) : s.trello;
        const auto waiting = [&] { return notion ? s.notion.isWaiting() : s.trello.isWaiting(); };
        QByteArray query = c.query;
        // The state goes in without percent-encoding, so it must consist of characters that stand
        // for themselves in a query. Queries without the placeholder stay as they are.
        query.replace("{state}", (notion ? s.notionState : s.trelloState).toLatin1());
        const QByteArray link = "velled://oauth/" + QByteArray(c.path) + '?' + query;

        const auto routed = test::awaitTask(routeCallback(link, &s.notion, &s.trello));
        ASSERT_TRUE(routed.has_value());
        EXPECT_EQ(routed->route, c.route);
        EXPECT_EQ(routed->outcome.kind, c.outcome);
        if (c.outcome == Kind::rejected)
            EXPECT_EQ(routed->outcome.reason, c.read);
        // The name is read back from the token store, so this covers what was saved as well as
        // what was answered.
        if (c.outcome == Kind::success)
            EXPECT_EQ(s.notionTokens.workspaceName(), c.read);
        // What follows applies to refused links only; for those the attempt must be untouched.
        if (c.route != Route::refused)
            continue;
        EXPECT_TRUE(waiting()) << "no flow saw it";
        // Neither flow may show an error, since a refusal by the shell is not a failed sign-in.
        EXPECT_FALSE(s.notion.lastError() || s.trello.lastError());
        // Offered to the flow all the same, it is no state there either.
        const auto direct = test::awaitTask(flow.handleCallback(QUrl(QString::fromLatin1(link))));
        ASSERT_TRUE(direct.has_value());
        // The flow calls a blank state a mismatch, while the shell gave the same link no flow
        // outcome at all.
        EXPECT_EQ(direct->kind, Kind::stateMismatch);
    }
}
