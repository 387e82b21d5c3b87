/*
 * Pins down how a task destination is read from its storage key, offered in a list, remembered,
 * validated and preselected. Configured wires the in-memory configuration stores into one catalog,
 * and a DestinationStore is then built over the same defaults and catalog, so a value set on the
 * defaults or a store shows up in what the catalog and the store answer. The ids in a key choose
 * the destination, while its names are looked up afresh in the configuration. An answer of nullopt
 * means that nothing matches, which differs from D{}, the local destination. Answers that need the
 * reminders lists come from a coroutine and are awaited before they are compared.
 */
#include "store/DestinationStore.h"

#include "core/Folvin.h"
#include "files/Defaults.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/trello/TrelloBoardSources.h"
#include "support/AwaitTask.h"
#include "support/SetUpWriter.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

using namespace velled;
using D = TaskDestination;

namespace {

// Answers with whatever the test put in lists and counts the calls, so a test can tell how often
// the reminders were asked.
class FakeReminders final : public ReminderListProvider {
public:
    QList<ReminderList> lists;
    int queries = 0;

    QCoro::Task<QList<ReminderList>> reminderLists() override
    {
        ++queries;
        // Copied before the suspension, so the answer is the state at the time of asking even if a
        // test changes lists while the query is pending.
        const QList<ReminderList> result = lists;
        // A real query answers later, from the store's own queue.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return result;
    }
};

// The id and name are the parts the destinations are compared by; the status property is the same
// for every database made here.
NotionTodoSources::SourceConfig database(const QString& id, const QString& name)
{
    NotionTodoSources::SourceConfig c;
    c.databaseId = id;
    c.databaseName = name;
    c.statusPropertyName = QStringLiteral("Status");
    return c;
}

// The id "unnamed" is missing from listNames on purpose, so a test can see the list's id used as
// its name. Leaving out working gives no working list at all, while passing QString() gives one
// that is present but empty.
TrelloBoardSources::BoardConfig board(const QString& id, const QString& name, QStringList next,
                                      std::optional<QString> working = std::nullopt)
{
    TrelloBoardSources::BoardConfig b;
    b.boardId = id;
    b.boardName = name;
    b.nextListIds = std::move(next);
    b.workingListId = std::move(working);
    b.doneListId = QStringLiteral("done");
    b.listNames = {{"todo", "To do"}, {"doing", "Doing"}, {"week", "This week"}, {"done", "Done"}};
    return b;
}

// The configuration stores as the program keeps them, in memory.
struct Configured {
    // Members are built in this order and each takes those above it, so defaults and settings must
    // stay first and the catalog last.
    MemoryDefaults defaults;
    SourceSettings settings{defaults};
    // The Notion and Trello setters want this run as their first argument; the vault's setters do
    // without it.
    SourceRun user = test::setUp(settings);
    NotionTodoSources databases{settings};
    NotionPagesSources pages{settings};
    TrelloBoardSources boards{settings};
    ObsidianVaultStore vault{settings};
    FakeReminders reminders;
    // The reminders go in by pointer, so lists filled in after construction are still found by the
    // next query.
    DestinationCatalog catalog{{databases, pages, boards, vault, &reminders}};

    // Named and connected, named only (its folder went missing), or neither.
    void setVault(std::optional<QString> name, bool connected)
    {
        vault.setVaultName(name);
        // Name and URL are set apart because the code under test tells them apart: an empty URL
        // leaves the vault named but not connected.
        vault.setVaultURL(connected ? QUrl::fromLocalFile(QStringLiteral("/vaults/Brain")) : QUrl());
    }

    // The fake reminders resume from a timer, so the list cannot be ready when the call returns;
    // awaiting it here lets the tests compare plain values.
    QList<D> available() { return test::valueOrThrow<QList<D>>(test::awaitTask(catalog.availableDestinations())); }
};

// The parent is the container the task came from: a database, page, board or reminders list id, or
// a note's path for Obsidian. The external id stays "ext" because no expectation here depends on
// it.
Folvin folvinFrom(const QString& sourceId, std::optional<QString> parent)
{
    Folvin f;
    f.id = QUuid::createUuid();
    f.name = QStringLiteral("Task");
    f.sourceRef = SourceReference{sourceId, QStringLiteral("ext"), std::move(parent)};
    return f;
}

// Reading a key needs an exact, case-sensitive match: "Local" and "obsidian-daily:Brain" both give
// nullopt. An id the configuration does not know gives nullopt too, except for reminders, which
// are not looked up.
TEST(DestinationCatalog, ReadsStorageKeysAgainstTheConfiguration)
{
    Configured s;
    s.databases.setConfig(s.user, database("db1", "Roadmap"));
    s.pages.addPage(s.user, "pg1", "Inbox");
    // "week" has a name on this board but is neither a next list nor the working one, which the
    // "trello:b1|week" row needs.
    s.boards.upsert(s.user, board("b1", "Launch", {"todo", "unnamed"}, "doing"));
    s.setVault(QStringLiteral("Brain"), false);

    const struct {
        const char* key;
        std::optional<D> expected;
    } cases[] = {
        {"local", D{}},
        {"notion:db1", D::Notion{"db1", "Roadmap"}},
        {"notion:db2", std::nullopt},
        {"notion:", std::nullopt},
        {"notion-page:pg1", D::NotionPage{"pg1", "Inbox"}},
        {"notion-page:pg2", std::nullopt},
        // No lookup: the title is filled in when the choice is validated.
        {"reminders:cal-1", D::Reminders{"cal-1", ""}},
        {"reminders:", D::Reminders{"", ""}},
        {"trello:b1|todo", D::Trello{"b1", "Launch", "todo", "To do"}},
        {"trello:b1|unnamed", D::Trello{"b1", "Launch", "unnamed", "unnamed"}},
        // Not in the next lists any more: the key still reads, validation drops it.
        {"trello:b1|week", D::Trello{"b1", "Launch", "week", "This week"}},
        {"trello:|b1|todo", D::Trello{"b1", "Launch", "todo", "To do"}},
        {"trello:b1||todo", D::Trello{"b1", "Launch", "|todo", "|todo"}},
        {"trello:b1", std::nullopt},
        {"trello:b1|", std::nullopt},
        {"trello:b9|todo", std::nullopt},
        // The vault name is enough here; whether it is connected is not asked.
        {"obsidian-daily", D::ObsidianDaily{"Brain"}},
        {"obsidian-daily:Brain", std::nullopt},
        {"Local", std::nullopt},
        {"whatever", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s.catalog.fromStorageKey(QString::fromUtf8(c.key)), c.expected);
    }

    s.setVault(std::nullopt, false);
    EXPECT_EQ(s.catalog.fromStorageKey("obsidian-daily"), std::nullopt);
    // An empty id is looked up like any other. "notion:" gave nullopt above because no database
    // had that id, and it resolves as soon as one does.
    s.databases.setConfig(s.user, database("", "Nameless"));
    EXPECT_EQ(s.catalog.fromStorageKey("notion:"), (D{D::Notion{"", "Nameless"}}));
}

// Fixes the order of the groups: local, databases, pages, reminders, the vault, then boards.
TEST(DestinationCatalog, OffersDestinationsInDisplayOrder)
{
    {
        Configured s;
        EXPECT_EQ(s.available(), QList<D>{D{}});
    }

    Configured s;
    // Databases sort by name without regard to case. Added as zettel, Roadmap, backlog, they come
    // out as backlog, Roadmap, zettel; a case-sensitive sort would put Roadmap first.
    s.databases.setConfig(s.user, database("d-z", "zettel"));
    s.databases.setConfig(s.user, database("d-a", "Roadmap"));
    s.databases.setConfig(s.user, database("d-b", "backlog"));
    s.pages.addPage(s.user, "p2", "Ideas");
    s.pages.addPage(s.user, "p1", "inbox");
    // Reminders lists keep the provider's order, so Work stays ahead of Errands.
    s.reminders.lists = {{"r2", "Work", false}, {"r1", "Errands", true}};
    s.setVault(QStringLiteral("Brain"), true);
    // The working list comes first and once; the done list is never offered.
    s.boards.upsert(s.user, board("b2", "Side", {"todo", "doing", "week"}, "doing"));
    // The empty working id adds no row, so this board offers just "week". It is added after "Side"
    // but listed before it, since boards go by name without regard to case.
    s.boards.upsert(s.user, board("b1", "launch", {"week"}, QString()));

    const QList<D> expected{
        D{},
        D::Notion{"d-b", "backlog"},
        D::Notion{"d-a", "Roadmap"},
        D::Notion{"d-z", "zettel"},
        D::NotionPage{"p2", "Ideas"},
        D::NotionPage{"p1", "inbox"},
        D::Reminders{"r2", "Work"},
        D::Reminders{"r1", "Errands"},
        D::ObsidianDaily{"Brain"},
        D::Trello{"b1", "launch", "week", "This week"},
        D::Trello{"b2", "Side", "doing", "Doing"},
        D::Trello{"b2", "Side", "todo", "To do"},
        D::Trello{"b2", "Side", "week", "This week"},
    };
    EXPECT_EQ(s.available(), expected);

    // A vault that went missing is not offered; its name alone is not enough.
    s.setVault(QStringLiteral("Brain"), false);
    EXPECT_FALSE(s.available().contains(D{D::ObsidianDaily{"Brain"}}));
}

// A key that cannot be resolved starts the store on local, just as a missing key does, but the key
// itself is left as it was.
TEST(DestinationStore, StartsFromTheStoredKey)
{
    const struct {
        std::optional<const char*> stored;
        D expected;
    } cases[] = {
        {std::nullopt, D{}},
        {"notion:db1", D::Notion{"db1", "Roadmap"}},
        {"notion:gone", D{}},
        {"Local", D{}},
        {"trello:b1", D{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        // A new configuration for each row keeps one row's key from reaching the next, which
        // matters most for the row with no key.
        Configured s;
        s.databases.setConfig(s.user, database("db1", "Roadmap"));
        if (c.stored)
            s.defaults.setValue(DestinationStore::lastDestinationKey, QString::fromUtf8(*c.stored));
        DestinationStore store(s.defaults, s.catalog);
        EXPECT_EQ(store.lastDestination(), c.expected);
        // Reading never writes the key.
        EXPECT_EQ(s.defaults.contains(DestinationStore::lastDestinationKey), c.stored.has_value());
    }
}

// What is kept is the key, with ids and no names, and the signal follows the value that the key
// resolves to.
TEST(DestinationStore, RememberWritesTheKeyAndNotifiesOnlyOnChange)
{
    Configured s;
    s.boards.upsert(s.user, board("b1", "Launch", {"todo"}));
    DestinationStore store(s.defaults, s.catalog);
    int changes = 0;
    QObject::connect(&store, &DestinationStore::lastDestinationChanged, [&] { ++changes; });

    // Local is already the fallback, so no change is told, yet the key is written. From then on
    // the choice counts as remembered, which decides the preselection in loadChoices.
    store.remember(D{});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(s.defaults.stringValue(DestinationStore::lastDestinationKey), QStringLiteral("local"));

    const D trello = D::Trello{"b1", "Launch", "todo", "To do"};
    store.remember(trello);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.lastDestination(), trello);
    EXPECT_EQ(s.defaults.stringValue(DestinationStore::lastDestinationKey), QStringLiteral("trello:b1|todo"));

    // The names come from the configuration: the same key is the same value.
    store.remember(D::Trello{"b1", "Old name", "todo", "Next"});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.lastDestination(), trello);
    // The key changed elsewhere (by hand) is what the store holds and tells.
    s.defaults.setValue(DestinationStore::lastDestinationKey, QStringLiteral("local"));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(store.lastDestination(), D{});
}

// Validation looks the remembered ids up again, takes the current names and falls back to local
// when the target is gone. The lists are passed in, so it runs without a reminders query.
TEST(DestinationStore, ValidatesTheRememberedDestination)
{
    Configured s;
    s.databases.setConfig(s.user, database("db1", "Roadmap (renamed)"));
    s.pages.addPage(s.user, "pg1", "Inbox");
    s.boards.upsert(s.user, board("b1", "Launch", {"todo"}, "doing"));
    s.setVault(QStringLiteral("Brain"), false);
    const QList<ReminderList> lists{{"r1", "Errands", true}};
    DestinationStore store(s.defaults, s.catalog);

    const struct {
        const char* name;
        D remembered;
        D expected;
    } cases[] = {
        {"renamed database", D::Notion{"db1", "Roadmap"}, D::Notion{"db1", "Roadmap (renamed)"}},
        {"removed database", D::Notion{"db2", "Old"}, D{}},
        {"page", D::NotionPage{"pg1", "old title"}, D::NotionPage{"pg1", "Inbox"}},
        {"removed page", D::NotionPage{"pg2", "x"}, D{}},
        {"reminders list", D::Reminders{"r1", ""}, D::Reminders{"r1", "Errands"}},
        {"reminders list gone", D::Reminders{"r2", "Work"}, D{}},
        {"empty reminders id", D::Reminders{"", ""}, D{}},
        {"next list", D::Trello{"b1", "x", "todo", "x"}, D::Trello{"b1", "Launch", "todo", "To do"}},
        {"working list", D::Trello{"b1", "x", "doing", "x"}, D::Trello{"b1", "Launch", "doing", "Doing"}},
        {"list no longer offered", D::Trello{"b1", "Launch", "week", "This week"}, D{}},
        {"board gone", D::Trello{"b9", "x", "todo", "x"}, D{}},
        {"vault named, not connected", D::ObsidianDaily{"Old"}, D::ObsidianDaily{"Brain"}},
        {"local", D{}, D{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.remember(c.remembered);
        EXPECT_EQ(store.validatedLastDestination(lists), c.expected);
        // The stored value itself is not changed.
        EXPECT_EQ(s.defaults.stringValue(DestinationStore::lastDestinationKey), c.remembered.storageKey());
    }
    // Without a name there is no vault to point to, so the result is local. In the table the vault
    // was just as unconnected, but its name was enough.
    s.setVault(std::nullopt, false);
    store.remember(D::ObsidianDaily{"Brain"});
    EXPECT_EQ(store.validatedLastDestination(lists), D{});
}

// Without a stored key the first offered destination after local is preselected, or local if there
// is no other. With a stored key the validated choice is used, even when that falls back to local.
TEST(DestinationStore, PreselectsTheRememberedOrTheFirstSource)
{
    // A new store per call reads the key as the scene left it. Awaiting inside the lambda keeps
    // the store alive until its coroutine has ended.
    const auto choices = [](Configured& s) {
        DestinationStore store(s.defaults, s.catalog);
        return test::valueOrThrow<DestinationChoices>(test::awaitTask(store.loadChoices()));
    };

    {
        SCOPED_TRACE("nothing configured, nothing remembered");
        Configured s;
        const DestinationChoices c = choices(s);
        EXPECT_EQ(c.offered, QList<D>{D{}});
        EXPECT_EQ(c.preselected, D{});
    }
    {
        SCOPED_TRACE("fresh install with a database and a board");
        Configured s;
        s.databases.setConfig(s.user, database("db1", "Roadmap"));
        s.boards.upsert(s.user, board("b1", "Launch", {"todo"}));
        const DestinationChoices c = choices(s);
        EXPECT_EQ(c.offered, (QList<D>{D{}, D::Notion{"db1", "Roadmap"}, D::Trello{"b1", "Launch", "todo", "To do"}}));
        EXPECT_EQ(c.preselected, (D{D::Notion{"db1", "Roadmap"}}));
    }
    {
        SCOPED_TRACE("an unreadable key still counts as remembered");
        Configured s;
        s.databases.setConfig(s.user, database("db1", "Roadmap"));
        s.defaults.setValue(DestinationStore::lastDestinationKey, QStringLiteral("Local"));
        // The database is on offer, as in the scene before, but a key is present. It resolves to
        // nothing, so local wins over the first source.
        EXPECT_EQ(choices(s).preselected, D{});
    }
    {
        SCOPED_TRACE("a remembered reminders list gets its title");
        Configured s;
        s.reminders.lists = {{"r1", "Errands", true}};
        s.defaults.setValue(DestinationStore::lastDestinationKey, QStringLiteral("reminders:r1"));
        const DestinationChoices c = choices(s);
        EXPECT_EQ(c.preselected, (D{D::Reminders{"r1", "Errands"}}));
        // The key alone reads as r1 with an empty title, which would match no offered row; the
        // title from the query makes the two equal.
        EXPECT_TRUE(c.offered.contains(c.preselected));
        // Once for the offered rows, once for the preselection.
        EXPECT_EQ(s.reminders.queries, 2);
    }
    {
        SCOPED_TRACE("reminders access gone");
        // The fake starts with no lists, which stands for lost access: r1 is not found and the
        // choice falls back to local.
        Configured s;
        s.defaults.setValue(DestinationStore::lastDestinationKey, QStringLiteral("reminders:r1"));
        EXPECT_EQ(choices(s).preselected, D{});
    }
    {
        SCOPED_TRACE("renamed database keeps its key, shows its new name");
        Configured s;
        s.databases.setConfig(s.user, database("db1", "Roadmap"));
        s.defaults.setValue(DestinationStore::lastDestinationKey, QStringLiteral("notion:db1"));
        s.databases.setConfig(s.user, database("db1", "Plans"));
        const DestinationChoices c = choices(s);
        EXPECT_EQ(c.preselected.displayLabel(), QStringLiteral("Notion \u00B7 Plans"));
        EXPECT_EQ(s.defaults.stringValue(DestinationStore::lastDestinationKey), QStringLiteral("notion:db1"));
    }
}

// sameSource maps a task to the destination it came from. nullopt means there is none, and it does
// not fall back to local.
TEST(DestinationCatalog, DestinationOfTheTasksOwnSource)
{
    Configured s;
    s.databases.setConfig(s.user, database("db1", "Roadmap"));
    s.pages.addPage(s.user, "pg1", "Inbox");
    // "week" is the first next list here, so a card maps to it and not to the working list
    // "doing".
    s.boards.upsert(s.user, board("b1", "Launch", {"week", "todo"}, "doing"));
    // A working list alone is not enough: without next lists a card on this board has no
    // destination.
    s.boards.upsert(s.user, board("b2", "Empty", {}, "doing"));
    s.setVault(QStringLiteral("Brain"), true);
    const QList<ReminderList> lists{{"r1", "Errands", true}};

    const struct {
        const char* name;
        Folvin folvin;
        std::optional<D> expected;
    } cases[] = {
        {"no reference", Folvin{}, std::nullopt},
        {"no parent", folvinFrom(sourceids::notion, std::nullopt), std::nullopt},
        {"database row", folvinFrom(sourceids::notion, "db1"), D::Notion{"db1", "Roadmap"}},
        {"database gone", folvinFrom(sourceids::notion, "db2"), std::nullopt},
        {"page to-do", folvinFrom(sourceids::notionPage, "pg1"), D::NotionPage{"pg1", "Inbox"}},
        {"reminder", folvinFrom(sourceids::reminders, "r1"), D::Reminders{"r1", "Errands"}},
        {"reminder list gone", folvinFrom(sourceids::reminders, "r2"), std::nullopt},
        {"card: first next list", folvinFrom(sourceids::trello, "b1"), D::Trello{"b1", "Launch", "week", "This week"}},
        {"card on a board without next lists", folvinFrom(sourceids::trello, "b2"), std::nullopt},
        {"obsidian task", folvinFrom(sourceids::obsidian, "notes/a.md"), D::ObsidianDaily{"Brain"}},
        {"other source", folvinFrom("jira", "x"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.catalog.sameSource(c.folvin, lists), c.expected);
    }
    s.setVault(QStringLiteral("Brain"), false);
    // Here the vault must be connected, not just named, unlike in fromStorageKey and validation.
    EXPECT_EQ(s.catalog.sameSource(folvinFrom(sourceids::obsidian, "a.md"), lists), std::nullopt);

    // The done dialog preselects it only when it is one of the offered rows.
    const QList<D> offered = s.available();
    EXPECT_TRUE(offered.contains(*s.catalog.sameSource(folvinFrom(sourceids::trello, "b1"), lists)));
}

} // namespace
