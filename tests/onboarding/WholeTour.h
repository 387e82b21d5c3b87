#pragma once

// The whole welcome tour in its window, over the tour's outside world (TourWorld): a
// vdir reminders folder, vaults, the first-task sources, the destinations, the completion.
#include "core/SchemaDriftStore.h"
#include "onboarding/DayLineStep.h"
#include "onboarding/FolderRemindersAccess.h"
#include "onboarding/OnboardingStore.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/TourSourceLinks.h"
#include "onboarding/TourWorld.h"
#include "setup/SourceSetupComponents.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionPagesSource.h"
#include "sources/notion/NotionSource.h"
#include "sources/obsidian/VaultFixture.h"
#include "sources/reminders/RemindersStore.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloSource.h"
#include "store/DestinationStore.h"
#include "store/FolvinStore.h"
#include "support/Pool.h"
#include "support/TourDriver.h"
#include "support/VdirFixture.h"
#include "support/WidgetFinder.h"

#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

namespace velled::test {

using TourStep = OnboardingFlow::Step;

// The reminders lists new tasks can go to, as the program offers them.
class RemindersListsOffered final : public ReminderListProvider {
public:
    explicit RemindersListsOffered(VdirRemindersSource& source) : m_source(source) {}
    QCoro::Task<QList<ReminderList>> reminderLists() override
    {
        auto read = m_source.reminderLists();
        const QList<VdirRemindersSource::ReminderList> lists = co_await std::move(read);
        QList<ReminderList> out;
        for (const auto& list : lists)
            out << ReminderList{list.id, list.title, list.isDefault};
        co_return out;
    }

private:
    VdirRemindersSource& m_source;
};

// Driven as a user drives the tour (TourDriver).
struct WholeTour : tour_walk::TourDriver {
    test::TourWorld world;
    test::VdirFixture vdir;
    test::TempDir data;
    SchemaDriftStore drift;
    // Reads the folder the reminders settings name, as the program does.
    RemindersStore remindersStore{world.reminders.folder()};
    VdirRemindersSource remindersSource{remindersStore, world.reminders, world.clock};
    RemindersListsOffered remindersLists{remindersSource};
    NotionSource notionSource{world.notion, world.notionConfigs, &drift};
    NotionPagesSource notionPagesSource{world.notion, world.notionPages};
    TrelloSource trelloSource{world.trelloTokens, world.trelloConfigs, drift, world.trelloServer.endpoint()};
    NotionConnectFlow notionConnect{{world.notionTokens, world.defaults, world.clock, {}, {}}};
    TrelloConnectFlow trelloConnect{{world.trelloTokens, world.secrets, world.clock, world.trelloServer.endpoint(), {}, {}}};
    NotionSignIn notionSignIn{world.notionTokens, notionConnect};
    TrelloSignIn trelloSignIn{world.trelloTokens, trelloConnect};
    // What the reminders folder dialog answers: the fixture's folder, unless a test says;
    // and what happens while it is open.
    std::optional<QString> remindersFolderAnswer = vdir.path();
    std::function<void()> whileFolderDialogOpen;
    FolderRemindersAccess remindersAccess{world.reminders, [this](QWidget*) {
                                              if (whileFolderDialogOpen)
                                                  std::exchange(whileFolderDialogOpen, nullptr)();
                                              return remindersFolderAnswer;
                                          }};
    // The vaults the vault picker lists, and two vaults: one connected before a tour, one
    // picked in it.
    QList<ObsidianVaultDiscovery::KnownVault> knownVaults;
    test::VaultFixture vaultBefore;
    test::VaultFixture vaultInTour;
    // A started task draws its colour from a fixed seed: the tour looks the same every time.
    QRandomGenerator colours{1};
    FolvinStore store{{.dataDir = data.path(), .clock = world.clock, .defaults = world.defaults, .random = &colours}};
    OnboardingStore onboarding{world.defaults};
    DestinationCatalog catalog{{world.notionConfigs, world.notionPages, world.trelloConfigs, world.vault, &remindersLists}};
    DestinationStore destinations{world.defaults, catalog};
    // Typed first tasks started in a source: their titles and destinations.
    QList<std::pair<QString, TaskDestination>> typedStarts;
    QList<bool> loginRequests;
    std::unique_ptr<OnboardingWindowController> window;
    QString databaseId;

    WholeTour() : TourDriver([this] { return window.get(); })
    {
        databaseId = world.notionServer.addDatabase(QStringLiteral("Sprint"));
        world.notionServer.addRow(databaseId, QStringLiteral("Write the brief"), QStringLiteral("In progress"),
                                  {world.notionServer.userId});
        world.trelloServer.addBoard(QStringLiteral("b1"), QStringLiteral("Launch"));
        world.trelloServer.addList(QStringLiteral("todo"), QStringLiteral("b1"), QStringLiteral("To Do"), 1);
        world.trelloServer.addList(QStringLiteral("doing"), QStringLiteral("b1"), QStringLiteral("Doing"), 2);
        world.trelloServer.addList(QStringLiteral("done"), QStringLiteral("b1"), QStringLiteral("Done"), 3);
        world.trelloServer.addCard(QStringLiteral("c1"), QStringLiteral("sl1"), QStringLiteral("b1"),
                                   QStringLiteral("doing"), QStringLiteral("Ship the beta"), {world.trelloServer.memberId});
        vdir.list(QStringLiteral("work"), QStringLiteral("Work"));
        vdir.file(QStringLiteral("work"), QStringLiteral("call.ics"), test::VdirFixture::todo("r1", "Call Ann"));
        world.notionTokens.setWorkspaceName(QStringLiteral("Acme"));

        QObject::connect(&world.reminders, &VdirRemindersConfig::folderChanged, &world.reminders,
                         [this] { remindersStore.setFolder(world.reminders.folder()); });
        OnboardingServices& s = world.services;
        s.knownVaults = [this] { return knownVaults; };
        s.relayConfigured = true;
        s.notionSignIn = &notionSignIn;
        s.trelloSignIn = &trelloSignIn;
        s.remindersAccess = &remindersAccess;
        world.listFromTheServers();
        s.clock = &world.clock;
        s.store = &store;
        s.remindersSource = &remindersSource;
        s.candidateSources = [this] {
            return QList<TaskSource*>{&remindersSource, &notionSource, &notionPagesSource, &trelloSource};
        };
        s.destinationChoices = [this] { return destinations.loadChoices(); };
        s.startNewTask = [this](const QString& title, const TaskDestination& destination, bool) {
            typedStarts.append({title, destination});
        };
        s.setLaunchAtLogin = [this](bool on) {
            loginRequests << on;
            return true;
        };
        openWindow();
    }
    // The tour's window, as a launch (or "Show tour") presents it: a run of its own. An
    // earlier window goes first, as the program lets it go.
    void openWindow()
    {
        window.reset();
        test::flushDeletes();
        window = std::make_unique<OnboardingWindowController>([this] { onboarding.markCompleted(); }, [](bool) {},
                                                              world.services, makeTourRegistry());
        window->show();
        // Keys reach the window the user works in.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        test::flushDeletes();
    }
    // Queries still reading the reminders folder on the pool end before the stores go.
    ~WholeTour()
    {
        window.reset();
        test::drainPool();
    }
    bool tap(const QString& name) { return test::click(step(), name); }
    bool tapRow(const QString& name, const char* property, const QString& value)
    {
        return test::clickWhere(step(), name, [&](QAbstractButton* row) { return row->property(property).toString() == value; });
    }
    // The user tabs onto a button of the page, then presses the left arrow there.
    void pressLeftOnAButton()
    {
        for (int i = 0; i < 20 && !qobject_cast<QAbstractButton*>(window->focusWidget()); ++i)
            QTest::keyClick(window->focusWidget() ? window->focusWidget() : window.get(), Qt::Key_Tab);
        ASSERT_TRUE(qobject_cast<QAbstractButton*>(window->focusWidget()));
        QTest::keyClick(window->focusWidget(), Qt::Key_Left);
        test::flushDeletes();
    }
    // The day-line step: "Not now" once its card is there, then on.
    void passDayLine()
    {
        ASSERT_EQ(flow().currentStep(), TourStep::dayLine);
        world.clock.advance(DayLineStep::reserveCardDelay);
        test::flushDeletes();
        ASSERT_TRUE(tap(QStringLiteral("notNow")));
        pressReturn();
    }
    // From the welcome page to the first source's connect step.
    void pickTools(std::initializer_list<const char*> tools)
    {
        pressReturn();
        pressReturn();
        for (const char* tool : tools)
            ASSERT_TRUE(tap(QString::fromUtf8(tool)));
        pressReturn();
        ASSERT_TRUE(tap(QStringLiteral("mode-database")));
        pressReturn();
        ASSERT_EQ(flow().currentStep(), TourStep::connectSource);
    }
};

} // namespace velled::test
