/*
 * Checks the value that says where a new task goes: its storage key, its label, its equality and
 * the parsing of keys. Keys are built from ids and labels from names, and a destination holds
 * both, so a renamed target keeps its key but is no longer equal to the old value. Parsing goes
 * back from a key to a kind and the ids, not to a whole destination, since the names are not in
 * the key.
 */
#include "core/TaskDestination.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace velled;
using Kind = TaskDestination::Kind;

namespace {

// The Trello key joins the board and list ids with a bar, while the label joins their names with a
// slash. The Obsidian key has no vault name, so changing the vault leaves that key as it is.
TEST(TaskDestination, KeysAndLabels)
{
    const struct {
        TaskDestination destination;
        const char* key;
        const char* label;
    } cases[] = {
        {TaskDestination{}, "local", "Local"},
        {TaskDestination::Notion{"db1", "Roadmap"}, "notion:db1", "Notion · Roadmap"},
        {TaskDestination::NotionPage{"pg1", "Inbox"}, "notion-page:pg1", "Notion page · Inbox"},
        {TaskDestination::Reminders{"cal-9", "Errands"}, "reminders:cal-9", "Reminders · Errands"},
        {TaskDestination::Trello{"b1", "Launch", "l2", "Doing"}, "trello:b1|l2", "Trello · Launch / Doing"},
        {TaskDestination::ObsidianDaily{"Brain"}, "obsidian-daily", "Obsidian · Brain (today)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.destination.storageKey(), QString::fromUtf8(c.key));
        EXPECT_EQ(c.destination.displayLabel(), QString::fromUtf8(c.label));
        // The label separator is a middle dot between spaces.
        if (!c.destination.isLocal()) {
            // The local destination is exempt because its label is the single word "Local", with
            // no name to set apart.
            EXPECT_TRUE(c.destination.displayLabel().contains(QStringLiteral(" \u00B7 ")));
        }
    }
}

// Equality includes the names. Code that looks for the same target after a rename has to compare
// storage keys, as the pair with "Doing" and "In progress" shows.
TEST(TaskDestination, EqualityCoversNames)
{
    const TaskDestination a = TaskDestination::Trello{"b1", "Launch", "l2", "Doing"};
    const TaskDestination renamed = TaskDestination::Trello{"b1", "Launch", "l2", "In progress"};
    EXPECT_NE(a, renamed);
    EXPECT_EQ(a.storageKey(), renamed.storageKey());
    EXPECT_EQ(a, (TaskDestination{TaskDestination::Trello{"b1", "Launch", "l2", "Doing"}}));
    // Equal values built separately must hash alike, or the QSet below could hold the same
    // destination twice.
    EXPECT_EQ(qHash(a), qHash(TaskDestination{TaskDestination::Trello{"b1", "Launch", "l2", "Doing"}}));
    // Same payload text under two kinds is two values.
    const TaskDestination database = TaskDestination::Notion{"x", "y"};
    const TaskDestination page = TaskDestination::NotionPage{"x", "y"};
    EXPECT_NE(database, page);
    const QSet<TaskDestination> set{a, renamed, a, TaskDestination{}};
    // The second `a` is dropped, while the renamed one stays although its key is the same, which
    // leaves `a`, `renamed` and the local destination.
    EXPECT_EQ(set.size(), 3);
}

TEST(TaskDestination, ParsesStorageKeysExactly)
{
    // The text after the kind's colon is taken over unchanged, so "reminders:a:b" yields "a:b" and
    // a Trello id pair is not split or checked here. An empty id, as in "notion:", is still a key,
    // while "notion" without its colon is not. Kinds without an id must match as a whole, which is
    // why "obsidian-daily:Brain" is refused.
    const struct {
        const char* key;
        std::optional<DestinationKey> expected;
    } cases[] = {
        {"local", DestinationKey{Kind::local, {}}},
        {"notion:db1", DestinationKey{Kind::notion, "db1"}},
        {"notion:", DestinationKey{Kind::notion, ""}},
        {"notion-page:pg1", DestinationKey{Kind::notionPage, "pg1"}},
        {"reminders:", DestinationKey{Kind::reminders, ""}},
        {"reminders:a:b", DestinationKey{Kind::reminders, "a:b"}},
        {"trello:b1|l1|x", DestinationKey{Kind::trello, "b1|l1|x"}},
        {"obsidian-daily", DestinationKey{Kind::obsidianDaily, {}}},
        {"Local", std::nullopt},
        {"local ", std::nullopt},
        {"obsidian-daily:Brain", std::nullopt},
        {"Notion:db1", std::nullopt},
        {"notion", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(parseDestinationKey(QString::fromUtf8(c.key)), c.expected);
    }
    // Every key written reads back as its own kind.
    for (const TaskDestination& d : {TaskDestination{}, TaskDestination{TaskDestination::Notion{"d", "n"}},
                                     TaskDestination{TaskDestination::NotionPage{"p", "t"}},
                                     TaskDestination{TaskDestination::Reminders{"r", "t"}},
                                     TaskDestination{TaskDestination::Trello{"b", "n", "l", "m"}},
                                     TaskDestination{TaskDestination::ObsidianDaily{"v"}}}) {
        // Stops the test before the next line dereferences an empty result.
        ASSERT_TRUE(parseDestinationKey(d.storageKey()));
        // Compares the kinds because the parsed key has no names to compare. It would catch a
        // notion-page key being read as a notion one.
        EXPECT_EQ(parseDestinationKey(d.storageKey())->kind, d.kind());
    }
}

} // namespace
