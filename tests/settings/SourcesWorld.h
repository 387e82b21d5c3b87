#pragma once

#include "SourcesRig.h"
#include "onboarding/FolderRemindersAccess.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/TourSourceLinks.h"
#include "onboarding/TourWorld.h"
#include "settings/SourcesSettingsView.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/reminders/RemindersStore.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "support/VdirFixture.h"

#include <optional>

namespace velled::test {

// The Sources pane's services over the tour's world: its stores and sign-ins, and the
// tour's step views for the pane's wizards.
inline SourcesPaneServices paneServicesOver(TourWorld& world, NotionConnectFlow& notionConnect,
                                            TrelloConnectFlow& trelloConnect, VdirRemindersSource& reminders)
{
    SourcesPaneServices services;
    services.flows = SettingsFlowStores{&world.notionTokens, &notionConnect, &world.notionConfigs, &world.trelloTokens,
                                        &trelloConnect,      &world.trelloConfigs, &world.reminders,  &world.vault};
    services.notionPages = &world.notionPages;
    services.reminders = &reminders;
    services.obsidianMode = &world.mode;
    services.feedback = &world.feedback;
    services.settings = &world.settings;
    services.wizard = &world.services;
    services.steps = makeTourRegistry();
    return services;
}

// The settings' Sources services over the tour's world of fake servers and a vdir
// reminders folder; what the servers and the folder hold is the test's to add.
struct SourcesWorld {
    TourWorld world;
    VdirFixture vdir;
    RemindersStore remindersStore{vdir.path()};
    VdirRemindersSource reminders{remindersStore, world.reminders, world.clock};
    NotionConnectFlow notionConnect{{world.notionTokens, world.defaults, world.clock, {}, {}}};
    TrelloConnectFlow trelloConnect{{world.trelloTokens, world.secrets, world.clock, world.trelloServer.endpoint(), {}, {}}};
    FolderRemindersAccess remindersAccess{world.reminders, [this](QWidget*) { return std::optional<QString>(vdir.path()); }};
    SourcesPaneServices services;

    SourcesWorld()
    {
        OnboardingServices& s = world.services;
        s.relayConfigured = true;
        s.remindersAccess = &remindersAccess;
        world.listFromTheServers();
        s.remindersSource = &reminders;
        s.clock = &world.clock;
        services = paneServicesOver(world, notionConnect, trelloConnect, reminders);
    }
    ~SourcesWorld() { drainPool(); }
    SourcesWorld(const SourcesWorld&) = delete;
    SourcesWorld& operator=(const SourcesWorld&) = delete;
};

} // namespace velled::test
