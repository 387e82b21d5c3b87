/*
 * Drives a launched program through the Notion part of onboarding against a fake local server,
 * from a stored token to a saved database mapping. The flow object holds the step and its choices,
 * while the window's view supplies the widget for the current step, so the test sets choices on
 * the flow and presses Return through the view. The database and status lists come in later than
 * the step that needs them, so each is waited for. At the end a second reader over the same
 * defaults checks what was stored.
 */
#include "app/AppDelegate.h"
#include "app/AppNotionSource.h"
#include "files/Defaults.h"
#include "onboarding/MappingSteps.h"
#include "onboarding/OnboardingWindow.h"
#include "sources/SourceSettings.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "support/FakeClock.h"
#include "support/FakeNotionServer.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

using Step = OnboardingFlow::Step;

// The launched program's tour signs in to Notion, lists the databases and maps one,
// all against the local Notion-shaped server.
TEST(OnboardingNotion, TheTourConnectsPicksAndMapsANotionDatabase)
{
    FakeNotionServer server;
    const QString id = server.addDatabase(QStringLiteral("Sprint board"));
    // The address must be in the environment before the launch, and it is removed right after so
    // that it does not carry over into other tests of the same process.
    qputenv("VELLED_NOTION_API_URL", server.apiBase().toString().toUtf8());
    TempDir data;
    MemoryDefaults defaults;
    FakeClock clock;
    AppDelegate::Options options;
    options.dataDir = data.path();
    options.systemSounds = false;
    options.systemSleepMonitor = false;
    AppDelegate delegate(defaults, clock, options);
    delegate.launch();
    qunsetenv("VELLED_NOTION_API_URL");
    ASSERT_TRUE(delegate.notion());
    delegate.notion()->tokens->setToken(server.token);
    delegate.notion()->tokens->setWorkspaceName(QStringLiteral("Acme"));

    OnboardingWindowController* window = delegate.onboardingWindow();
    ASSERT_TRUE(window);
    OnboardingFlow& flow = window->view()->flow();
    flow.setSelectedTools({OnboardingFlow::ToolKind::notion});
    flow.setNotionMode(OnboardingFlow::NotionMode::database);
    flow.rebuildPendingSources();
    flow.setCurrentStepIndex(flow.steps().indexOf(Step::connectSource));
    flushDeletes();
    EXPECT_TRUE(shown(window->view()->currentStepView(), QStringLiteral("connectedCard")));

    flow.advance();
    ASSERT_EQ(flow.currentStep(), Step::pickDatabase);
    ASSERT_TRUE(waitUntil([&] { return flow.notionDatabases().size() == 1; }));
    EXPECT_EQ(flow.notionDatabases().first().displayTitle, QStringLiteral("Sprint board"));
    flow.setSelectedNotionDatabaseIds({id});
    flow.advance();
    ASSERT_EQ(flow.currentStep(), Step::markDoing);
    auto* doing = qobject_cast<MarkDoingStep*>(window->view()->currentStepView());
    ASSERT_TRUE(doing);
    // The optional stays empty until the statuses have been loaded, which tells a list still on
    // its way from one that came back empty.
    ASSERT_TRUE(waitUntil([&] { return flow.markDoingState().loadedForKey.has_value(); }));
    EXPECT_EQ(flow.markDoingState().notionStatusOptions.size(), 3);
    // Return goes to the step's own Continue, which takes it once the step is done loading.
    ASSERT_TRUE(waitUntil([&] { return doing->canContinue(); }));
    ASSERT_TRUE(window->view()->pressReturn());
    flushDeletes();
    ASSERT_EQ(flow.currentStep(), Step::markDone);
    // The test picks no status on either step, so the two Return presses accept what the steps
    // preselected. The mapping read back below shows them: "In progress" and "Done".
    ASSERT_TRUE(window->view()->pressReturn());
    flushDeletes();

    // Saved where the Notion source reads it.
    SourceSettings stored(defaults);
    NotionTodoSources reread(stored);
    const auto config = reread.config(id);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->databaseName, QStringLiteral("Sprint board"));
    EXPECT_EQ(config->workingStatus, QStringLiteral("In progress"));
    EXPECT_EQ(config->doneStatus, QStringLiteral("Done"));
    EXPECT_EQ(defaults.value(NotionTokenStore::ownerUserIdKey).toString(), server.userId);
    delegate.shutdown();
}

} // namespace
