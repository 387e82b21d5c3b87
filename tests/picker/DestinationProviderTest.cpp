/*
 * Checks which destination the mark-done dialog preselects when it is fed by the real catalog and
 * store instead of fakes. Settings live in memory and only the reminder lists are made up. Each
 * row may remember a place, then opens the dialog model, lets the provider answer and reads the
 * selection.
 */
#include "picker/DestinationProvider.h"

#include "files/Defaults.h"
#include "picker/DoneDialogModel.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/trello/TrelloBoardSources.h"
#include "support/AwaitTask.h"
#include "support/SetUpWriter.h"

#include <gtest/gtest.h>

using namespace velled;

namespace {

class Reminders final : public ReminderListProvider {
public:
    QList<ReminderList> lists;
    QCoro::Task<QList<ReminderList>> reminderLists() override
    {
        QList<ReminderList> copy = lists;
        co_return copy;
    }
};

// The configuration as the program keeps it, in memory, with the real catalog and store.
struct Configured {
    // Runs after all members exist, so the configuration can be written through them. It leaves
    // one Notion database and one reminders list to offer.
    Configured()
    {
        NotionTodoSources::SourceConfig roadmap;
        roadmap.databaseId = QStringLiteral("db1");
        roadmap.databaseName = QStringLiteral("Roadmap");
        roadmap.statusPropertyName = QStringLiteral("Status");
        databases.setConfig(user, roadmap);
        reminders.lists = {{QStringLiteral("L1"), QStringLiteral("Groceries"), true}};
    }
    // Members are initialised in this order and later ones take references to earlier ones, so
    // moving a line up can hand out an object that is not yet constructed.
    MemoryDefaults defaults;
    SourceSettings settings{defaults};
    SourceRun user = test::setUp(settings);
    NotionTodoSources databases{settings};
    NotionPagesSources pages{settings};
    TrelloBoardSources boards{settings};
    ObsidianVaultStore vault{settings};
    Reminders reminders;
    DestinationCatalog catalog{{databases, pages, boards, vault, &reminders}};
    DestinationStore store{defaults, catalog};
    StoreDestinationProvider provider{catalog, store};
};

// A page from db1 selects Roadmap although Groceries is remembered. With db7, which is not
// configured, the remembered list is used, and with neither the result is local.
TEST(StoreDestinationProvider, TheMarkDoneDialogPreselectsTheTaskOwnDatabaseOrTheRememberedPlace)
{
    const TaskDestination roadmap = TaskDestination::Notion{"db1", "Roadmap"};
    const TaskDestination groceries = TaskDestination::Reminders{"L1", "Groceries"};
    const struct {
        const char* name;
        std::optional<SourceReference> ref;
        std::optional<TaskDestination> remembered;
        TaskDestination expected;
    } cases[] = {
        {"a page of a configured database", SourceReference{"notion", "page9", QStringLiteral("db1")}, groceries, roadmap},
        {"a page of a database no longer configured", SourceReference{"notion", "page9", QStringLiteral("db7")}, groceries,
         groceries},
        {"a typed task, nothing remembered", std::nullopt, std::nullopt, TaskDestination()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so that a remembered place does not carry over into the next.
        Configured s;
        if (c.remembered)
            s.store.remember(*c.remembered);
        DoneDialogModel model({QStringLiteral("Task"), {}, c.ref}, {}, &s.provider);
        model.shown();
        // Let the provider's awaits run.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(model.showsDestinationMenu());
        // The local destination leads the list whatever is configured or remembered.
        EXPECT_EQ(model.availableDestinations().first(), TaskDestination());
        EXPECT_TRUE(model.availableDestinations().contains(roadmap));
        EXPECT_EQ(model.selectedDestination(), c.expected);
    }
}

} // namespace
