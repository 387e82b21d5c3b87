/*
 * Builds a connected set of settings, token stores, connect flows and sources for tests of the
 * Sources pane. The members are constructed on top of one another, then the constructor gathers
 * their addresses into two service bundles, one for the wizard and one for the pane, with the
 * pane's bundle pointing at the wizard's. Calls the pane makes through its callbacks land in
 * fields a test can read back. The destructor waits for background work before the members are
 * destroyed.
 */
#pragma once

#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "files/LocalSecretStore.h"
#include "onboarding/OnboardingServices.h"
#include "onboarding/OnboardingWindow.h"
#include "settings/SourceDetailPane.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/RemindersStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloClient.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloTokenStore.h"
#include "support/FakeClock.h"
#include "support/FakeKeyring.h"
#include "support/Pool.h"
#include "support/SetUpWriter.h"
#include "support/TempDir.h"
#include "support/VdirFixture.h"
#include "support/WaitUntil.h"
#include "ui/Animations.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>

namespace velled::test {

// Every store the Sources pane works with, real, over temporary folders; the wizard's
// real step views; nothing reaches the network.
struct SourcesRig {
    // Members are constructed in declaration order and destroyed in reverse, and later ones take
    // references to earlier ones. Keep each below whatever its initializer uses.
    TempDir dir;
    FakeClock clock;
    MemoryDefaults defaults;
    SourceSettings settings{defaults};
    SourceRun user = test::setUp(settings);
    WriteFeedbackStore feedback{clock};
    LocalSecretStore secrets{std::make_shared<FakeKeyring>(), dir.file(QStringLiteral("secrets"))};
    NotionTokenStore notionTokens{defaults, secrets};
    // The URL callback reports success without opening anything, so the flow goes on as if a
    // browser had started.
    NotionConnectFlow notionConnect{{notionTokens, defaults, clock, QString(), [](const QUrl&) { return true; }}};
    NotionTodoSources notionDatabases{settings};
    NotionPagesSources notionPages{settings};
    TrelloTokenStore trelloTokens{secrets, defaults, feedback};
    TrelloConnectFlow trelloConnect{{trelloTokens, secrets, clock, TrelloEndpoint{}, QString(), [](const QUrl&) { return true; }}};
    TrelloBoardSources trelloBoards{settings};
    VdirRemindersConfig remindersConfig{settings};
    VdirFixture vdir;
    RemindersStore remindersStore{vdir.path()};
    VdirRemindersSource reminders{remindersStore, remindersConfig, clock};
    ObsidianVaultStore vault{settings};
    ObsidianModeConfig obsidianMode{settings};
    OnboardingServices wizard;
    QStringList revealed;
    // QPointer becomes null when the widget is deleted, so a test can check it after the sheet
    // closes.
    QPointer<QWidget> sheet;
    SourcesPaneServices services;

    SourcesRig()
    {
        // The pane's own tests see every change at once; the animation tests turn them on.
        Animations::setEnabled(false);
        // Points the config at the same folder remindersStore was built on, so both refer to one
        // fixture.
        remindersConfig.setFolder(user, vdir.path());
        wizard.settings = &settings;
        wizard.vault = &vault;
        wizard.obsidianMode = &obsidianMode;
        wizard.reminders = &remindersConfig;
        wizard.notionPages = &notionPages;
        wizard.feedback = &feedback;
        // Captures this, and the bundles hold member addresses, so the rig must stay where it was
        // constructed.
        wizard.now = [this] { return clock.now(); };
        // Filled by position, so the order here must follow what SettingsFlowStores expects.
        services.flows = SettingsFlowStores{&notionTokens, &notionConnect, &notionDatabases, &trelloTokens,
                                            &trelloConnect, &trelloBoards,  &remindersConfig, &vault};
        services.notionPages = &notionPages;
        services.reminders = &reminders;
        services.obsidianMode = &obsidianMode;
        services.feedback = &feedback;
        services.settings = &settings;
        services.wizard = &wizard;
        services.steps = makeTourRegistry();
        services.revealFolder = [this](const QString& folder) {
            revealed << folder;
            return true;
        };
        // Keeps the latest sheet and shows its top-level window; shown must not be null.
        services.sheetShown = [this](QWidget* shown) {
            sheet = shown;
            shown->window()->show();
        };
    }
    // Status queries still running read the reminders folder, and a disconnect clicked at the
    // end of a test still removes its token: both end before the stores go.
    ~SourcesRig()
    {
        // A destructor body runs before member destruction, so the stores are still alive during
        // both waits.
        test::drainPool();
        secrets.waitUntilIdle(std::chrono::seconds(5));
    }

    // Only builds a config; nothing is stored until the test passes it on.
    NotionTodoSources::SourceConfig database(const QString& id, const QString& name)
    {
        NotionTodoSources::SourceConfig config;
        config.databaseId = id;
        config.databaseName = name;
        config.statusPropertyName = QStringLiteral("Status");
        return config;
    }
    TrelloBoardSources::BoardConfig board(const QString& id, const QString& name)
    {
        TrelloBoardSources::BoardConfig config;
        config.boardId = id;
        config.boardName = name;
        return config;
    }
};

// Waits for a signal that comes on a later turn (bounded).
inline bool waitFor(QSignalSpy& spy, int count = 1)
{
    // Counts every emission the spy has recorded, not just new ones: with count 2 and one already
    // recorded, one more is enough.
    return waitUntil([&] { return spy.count() >= count; });
}

} // namespace velled::test
