/*
 * Checks the rules behind the setup screens by calling their functions with plain values: guessing
 * which Trello list serves as which column, flowing child sizes into lines, shortening a vault
 * path, and turning a picked folder into one relative to its vault. No widget is shown and the
 * tests share no state, so each can be read and run alone. Most of the cases sit at a boundary,
 * such as a word inside a longer word, a child that just fits, or a folder name that continues the
 * vault's.
 */
#include "setup/FlowLayout.h"
#include "setup/ObsidianModePicker.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "setup/TrelloListAutoMap.h"

#include <gtest/gtest.h>

namespace velled {
namespace {

// Ids count up from l0 in the order given, so an expected "l1" means the second name. Names are
// read as UTF-8 because some hold emoji.
QList<TrelloListSummary> lists(const QList<const char*>& names)
{
    QList<TrelloListSummary> out;
    int i = 0;
    for (const char* name : names)
        out << TrelloListSummary{QStringLiteral("l%1").arg(i++), QString::fromUtf8(name), false, double(i)};
    return out;
}

TEST(TrelloListAutoMap, GuessesColumnsByWholeWords)
{
    // Expected columns are given as ids from lists(). A nullopt means that no list was taken for
    // that column, and an empty next list that none was guessed.
    struct Case {
        QList<const char*> names;
        QStringList next;
        std::optional<QString> working;
        std::optional<QString> done;
    };
    // When several names fit the done column the first wins and the others stay unassigned: "Done"
    // and "Completed" give l0 alone. "Done today" counts as done despite its "today".
    const QList<Case> cases{
        {{"Backlog", "Doing", "Done"}, {"l0"}, "l1", "l2"},
        // A next phrase holding a working word is never the working column.
        {{"Not started", "In progress", "Done"}, {"l0"}, "l1", "l2"},
        {{"To Do", "Not started", "Review"}, {"l0", "l1"}, std::nullopt, std::nullopt},
        {{"Done today", "Today"}, {}, "l1", "l0"},
        {{"Done", "Archive"}, {}, std::nullopt, "l0"},
        {{"Done", "Completed"}, {}, std::nullopt, "l0"},
        {{"Ideas", "Inbox", "This week"}, {"l0", "l1", "l2"}, std::nullopt, std::nullopt},
        // Whole words only: no "now" in Known issues, no "done" in Undone, no "new" in Renewed.
        {{"Known issues", "Undone", "Renewed"}, {}, std::nullopt, std::nullopt},
        {{"Done ✅", "WIP 🚧", "to-do"}, {"l2"}, "l1", "l0"},
        {{}, {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const TrelloListMapping m = autoMapLists(lists(c.names));
        // The cases carry no name of their own, so a failure prints the list names.
        EXPECT_EQ(m.nextListIds, c.next) << QStringList(c.names.begin(), c.names.end()).join(u',').toStdString();
        EXPECT_EQ(m.workingListId, c.working) << QStringList(c.names.begin(), c.names.end()).join(u',').toStdString();
        EXPECT_EQ(m.doneListId, c.done) << QStringList(c.names.begin(), c.names.end()).join(u',').toStdString();
    }
}

// Without a width the spacing after the last child counts too: 40 + 50 + 60 + 3 * 8 = 174.
TEST(FlowLayout, MeasuresAndPlacesLikeWordsInAParagraph)
{
    using namespace flow_layout;
    // With no children a given width is still reported in full, at height 0.
    EXPECT_EQ(sizeThatFits({}, 8, 100.0), QSizeF(100, 0));
    EXPECT_EQ(sizeThatFits({}, 8, std::nullopt), QSizeF(0, 0));
    // No width: one line, a spacing after every child.
    EXPECT_EQ(sizeThatFits({{40, 10}, {50, 10}, {60, 10}}, 8, std::nullopt), QSizeF(174, 10));
    // Heights 20 and 30 on the first line, 10 on the second.
    const QList<QSizeF> three{{40, 20}, {40, 30}, {40, 10}};
    // Two children take 40 + 8 + 40 = 88 of the 100; a third would need 136 and wraps. The height
    // is the tallest of each line plus one spacing: 30 + 8 + 10 = 48.
    EXPECT_EQ(sizeThatFits(three, 8, 100.0), QSizeF(100, 48));
    // The second line starts below the tallest child of the first, at 30 + 8 = 38, and children of
    // one line share their top edge.
    EXPECT_EQ(place(three, 8, QRectF(0, 0, 100, 100)),
              (QList<QRectF>{{0, 0, 40, 20}, {48, 0, 40, 30}, {0, 38, 40, 10}}));
    // A child that fits exactly stays; one wider than the line starts its own.
    EXPECT_EQ(place({{50, 10}, {42, 10}}, 8, QRectF(0, 0, 100, 50)), (QList<QRectF>{{0, 0, 50, 10}, {58, 0, 42, 10}}));
    // The child of 150 keeps its width past the line's 100, and the next one goes below it, at 18
    // + 10 + 8 = 36.
    EXPECT_EQ(place({{10, 10}, {150, 10}, {10, 10}}, 8, QRectF(0, 0, 100, 50)),
              (QList<QRectF>{{0, 0, 10, 10}, {0, 18, 150, 10}, {0, 36, 10, 10}}));
}

TEST(VaultPickerDisplayPath, ReplacesTheHomeFolderAtAFolderBoundary)
{
    const QString home = QStringLiteral("/home/ann");
    EXPECT_EQ(vaultPickerDisplayPath(QStringLiteral("/home/ann/Notes/Work"), home), QStringLiteral("~/Notes/Work"));
    // Starts with the same characters as the home folder, but is a different folder.
    EXPECT_EQ(vaultPickerDisplayPath(QStringLiteral("/home/ann2/Notes"), home), QStringLiteral("/home/ann2/Notes"));
    EXPECT_EQ(vaultPickerDisplayPath(QStringLiteral("/srv/Vault"), home), QStringLiteral("/srv/Vault"));
}

TEST(ObsidianModePicker, FoldersCountOnlyInsideTheVault)
{
    const QString vault = QStringLiteral("/data/Vault");
    // An empty text means the vault itself, while nullopt means outside it; callers must keep the
    // two apart.
    EXPECT_EQ(folderInsideVault(vault, QStringLiteral("/data/Vault")), QString());
    EXPECT_EQ(folderInsideVault(vault, QStringLiteral("/data/Vault/Projects/Work")), QStringLiteral("Projects/Work"));
    // The ".." is resolved before the comparison, so Projects drops out of the result.
    EXPECT_EQ(folderInsideVault(vault, QStringLiteral("/data/Vault/Projects/../Notes")), QStringLiteral("Notes"));
    // Sharing the vault's leading characters is not enough: the match must end at a folder
    // separator.
    EXPECT_FALSE(folderInsideVault(vault, QStringLiteral("/data/Vault-archive/Notes")).has_value());
    EXPECT_FALSE(folderInsideVault(vault, QStringLiteral("/data")).has_value());
}

} // namespace
} // namespace velled
