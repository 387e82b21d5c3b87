/*
 * Checks Notion sign-in at two levels. The first test launches a whole delegate and sends it a
 * callback link that no attempt asked for, so the link must reach Notion and still be refused. The
 * second builds the connect flow alone, captures the page it would open and answers with a link
 * carrying the same state, so the token is stored. Both depend on the state value: a link counts
 * only when it matches an attempt already started.
 */
#include "app/AppDelegate.h"
#include "app/AppNotionSource.h"
#include "app/CallbackRouter.h"
#include "core/TaskSource.h"
#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionTokenStore.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

TEST(AppNotion, TheLaunchedProgramOffersNotionAndHandsItItsCallbacks)
{
    TempDir data;
    MemoryDefaults defaults;
    defaults.setValue(QStringLiteral("Velled.Onboarding.completed"), true);
    FakeClock clock;
    defaults.setValue(DayStartStore::lastShownDateKey, clock.now().addSecs(-3600));
    AppDelegate::Options options;
    options.dataDir = data.path();
    options.systemSounds = false;
    options.systemSleepMonitor = false;
    AppDelegate delegate(defaults, clock, options);
    delegate.launch();

    QStringList ids;
    for (const TaskSource* source : delegate.taskSources())
        ids << source->id();
    // List equality is order-sensitive, so moving a source fails here as surely as dropping one.
    EXPECT_EQ(ids, (QStringList{"apple-reminders", "notion", "notion-page", "trello", "obsidian"}));
    ASSERT_TRUE(delegate.notion());

    // No attempt is waiting: the Notion flow takes the link and refuses it.
    const auto routed = awaitTask(delegate.handleCallbackUrl("velled://oauth/notion?state=abc&access_token=secret_t"));
    ASSERT_TRUE(routed.has_value());
    EXPECT_EQ(routed->route, CallbackRouteResult::Route::notion);
    EXPECT_EQ(routed->outcome, OAuthCallbackOutcome::stateMismatch());
    // The refused link did carry an access_token, which must not end up in the store.
    EXPECT_FALSE(delegate.notion()->tokens->token());
    delegate.shutdown();
}

TEST(AppNotion, AConnectRoundTripThroughAVelledLinkStoresTheToken)
{
    TempDir secrets;
    MemoryDefaults defaults;
    FakeClock clock;
    LogCapture logs;
    NotionTokenStore tokens(defaults, LocalSecretStore(nullptr, secrets.path()));
    QList<QUrl> opened;
    NotionConnectFlow flow({tokens, defaults, clock, QStringLiteral("https://relay.example"), [&](const QUrl& url) {
                                opened << url;
                                return true;
                            }});
    flow.start();
    ASSERT_EQ(opened.size(), 1);
    // The state is made inside start(), so the test reads it from the opened URL instead of fixing
    // one.
    const QString state = QUrlQuery(opened.first()).queryItemValue(QStringLiteral("state"));

    // The name is percent-encoded: %20%26%20 decodes to " & ", while a bare ampersand would end
    // the workspace_name value early.
    const QByteArray link = "velled://oauth/notion?state=" + state.toLatin1()
        + "&access_token=secret_t0k3n&workspace_id=w1&workspace_name=Acme%20%26%20Co";
    const auto routed = awaitTask(routeCallback(link, &flow, nullptr));
    ASSERT_TRUE(routed.has_value());
    EXPECT_EQ(routed->route, CallbackRouteResult::Route::notion);
    EXPECT_EQ(routed->outcome, OAuthCallbackOutcome::success());
    EXPECT_EQ(tokens.token(), QStringLiteral("secret_t0k3n"));
    EXPECT_EQ(tokens.workspaceName(), QStringLiteral("Acme & Co"));
    // A second store over the same defaults and folder shows that the token outlives the first
    // object's memory.
    NotionTokenStore reloaded(defaults, LocalSecretStore(nullptr, secrets.path()));
    ASSERT_TRUE(awaitTask(reloaded.load()).has_value());
    EXPECT_EQ(reloaded.token(), QStringLiteral("secret_t0k3n"));
    EXPECT_FALSE(logs.anyContains(QStringLiteral("t0k3n")));
}

} // namespace
