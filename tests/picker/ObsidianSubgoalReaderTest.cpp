/*
 * Checks how the open tasks below a picked Obsidian task are read from a Markdown note. The Vault
 * fixture writes real files into a temporary folder, connects a store to them and runs the
 * reader's coroutine to its end. Reading may also write, because a child without a block id gets
 * one stamped into the note, so several tests compare the file's bytes afterwards. Two tests go
 * around the files: one reaches the reader through the preloader, the other runs the nesting rule
 * on task lines built by hand.
 */
#include "picker/ObsidianSubgoalReader.h"

#include "files/Defaults.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/obsidian/ObsidianVaultWriter.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/SetUpWriter.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace velled;
using velled::test::awaitTask;
using velled::test::FakeClock;
using velled::test::TempDir;

namespace {

const QByteArray kNote = "# Plan\n"
                         "- [ ] Parent ^p1\n"
                         "  - [ ] Child A ^a1\n"
                         "    - [ ] Grandchild ^g1\n"
                         "  - [x] Done child ^d1\n"
                         "  Some text between\n"
                         "  - [ ] Child B ^b1\n"
                         "- [ ] Sibling ^s1\n"
                         "  - [ ] Not mine ^n1\n"
                         "```\n"
                         "- [ ] In code ^c1\n"
                         "```\n";

struct Vault {
    Vault()
    {
        // The files must exist before setVault() below. The copy outside has the same content, so
        // a reference that led out of the vault would find a parent with children and fail the
        // test.
        QDir().mkpath(dir.file(QStringLiteral("vault/.obsidian")));
        dir.write(QStringLiteral("vault/Plan.md"), kNote);
        dir.write(QStringLiteral("outside.md"), kNote);
        store.setVault(user, dir.file(QStringLiteral("vault")));
    }
    QList<PreloadedSubgoal> read(const QString& ref)
    {
        auto result = awaitTask(reader.read(ref));
        // A failed read gives back one made-up entry instead of an empty list, so a test that
        // expects nothing cannot pass because of an exception.
        return result ? *result : QList<PreloadedSubgoal>{{"threw", ""}};
    }
    // Each member is built from those above it, from the defaults through the settings and the
    // store to the reader, so the order of the declarations has to stay.
    TempDir dir;
    FakeClock clock;
    MemoryDefaults defaults;
    SourceSettings settings{defaults};
    SourceRun user = test::setUp(settings);
    ObsidianVaultStore store{settings};
    ObsidianVaultWriter writer{clock};
    ObsidianSubgoalReader reader{store, writer};
};

TEST(ObsidianSubgoalReader, OffersTheOpenTasksNestedUnderTheParentInFileOrder)
{
    const QList<PreloadedSubgoal> expected{
        {"Child A", "Plan.md#^a1"}, {"Grandchild", "Plan.md#^g1"}, {"Child B", "Plan.md#^b1"}};
    // The parent can be named by its block id or by its line number; either way the children come
    // back with their block ids.
    for (const char* ref : {"Plan.md#^p1", "Plan.md#L1"}) {
        SCOPED_TRACE(ref);
        Vault vault;
        EXPECT_EQ(vault.read(QString::fromUtf8(ref)), expected);
        EXPECT_EQ(vault.dir.read(QStringLiteral("vault/Plan.md")), kNote) << "lines with ids are not touched";
    }
}

// The new id is not known beforehand, so the expected reference is put together from what the file
// holds after the read.
TEST(ObsidianSubgoalReader, StampsAChildWithoutAnIdInPlace)
{
    Vault vault;
    vault.dir.write(QStringLiteral("vault/Plan.md"), "- [ ] Parent ^p1\n  - [ ] Fresh child\n- [ ] Next\n");
    const QList<PreloadedSubgoal> subgoals = vault.read(QStringLiteral("Plan.md#^p1"));
    ASSERT_EQ(subgoals.size(), 1);
    EXPECT_EQ(subgoals[0].text, QStringLiteral("Fresh child"));
    const QString after = QString::fromUtf8(vault.dir.read(QStringLiteral("vault/Plan.md")));
    const QStringList lines = after.split(u'\n');
    // Guards the access to lines[1] and lines[2] below.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  - [ ] Fresh child ^")));
    // Takes the text after the last caret, which is the id just stamped. It has to match the
    // returned reference, or the subgoal would point at no line.
    EXPECT_EQ(subgoals[0].externalId, QStringLiteral("Plan.md#^") + lines[1].section(u'^', -1));
    EXPECT_EQ(lines[0], QStringLiteral("- [ ] Parent ^p1"));
    EXPECT_EQ(lines[2], QStringLiteral("- [ ] Next"));
}

TEST(ObsidianSubgoalReader, ThePreloaderAsksTheReaderOfThePickedSource)
{
    Vault vault;
    SourceSubgoalPreloader preloader;
    preloader.obsidian = vault.reader.asReader();
    const auto preload = [&](SourcePreload::Kind kind, const char* id) {
        auto result = awaitTask(preloader.preload({kind, QString::fromUtf8(id)}));
        // A thrown error becomes -1, which keeps it apart from an empty list with size 0.
        return result ? result->size() : -1;
    };
    // The three are "Child A", "Grandchild" and "Child B".
    EXPECT_EQ(preload(SourcePreload::Kind::obsidianTaskPick, "Plan.md#^p1"), 3);
    EXPECT_EQ(preload(SourcePreload::Kind::trelloCardPick, "card1"), 0) << "no Trello reader: nothing";
    EXPECT_EQ(preload(SourcePreload::Kind::obsidianTaskPick, ""), 0);
    preloader.notion = [](QString) -> QCoro::Task<QList<PreloadedSubgoal>> {
        throw std::runtime_error("offline");
        // Never reached, but it makes the lambda a coroutine. The exception is then kept in the
        // task and comes out when the task is awaited, not when the reader is called.
        co_return {};
    };
    EXPECT_EQ(preload(SourcePreload::Kind::pagePick, "block1"), 0) << "a failing reader is silent";
}

// The parent has an indent of 2, so tasks are collected while their indent is greater than 2.
// "Sibling" at 2 ends the run, and "Not mine" is left out although its indent is 4. A finished
// task is skipped but does not hide the open ones below it, so "Under done" is kept.
TEST(ObsidianSubgoalReader, ChildrenEndAtTheNextTaskThatIsNotIndentedFurther)
{
    // The index is the line in the note. The numbers 1 and 5 are missing from the list, as they
    // would be for lines that are not tasks.
    const auto line = [](qsizetype index, qsizetype indent, QChar status, const char* title) {
        return ObsidianTaskLine{index, indent, status, QString::fromUtf8(title), std::nullopt};
    };
    const QList<ObsidianTaskLine> tasks{
        line(0, 0, ' ', "Before"),   line(2, 2, ' ', "Parent"),   line(3, 4, ' ', "Child"),
        line(4, 8, ' ', "Deep"),     line(6, 4, 'x', "Done"),     line(7, 6, ' ', "Under done"),
        line(8, 2, ' ', "Sibling"),  line(9, 4, ' ', "Not mine"),
    };
    QStringList titles;
    for (const ObsidianTaskLine& t : ObsidianSubgoalReader::openChildren(tasks, tasks[1]))
        titles.append(t.title);
    EXPECT_EQ(titles, (QStringList{"Child", "Deep", "Under done"}));
    // The last task has nothing after it, so the list is empty.
    EXPECT_TRUE(ObsidianSubgoalReader::openChildren(tasks, tasks[7]).isEmpty());
}

// Each row breaks one step of the lookup: the form of the reference, the vault, the path, the
// note, the parent or the children. The result must be an empty list and not an error, and neither
// copy of the note may change.
TEST(ObsidianSubgoalReader, FindsNothingAndWritesNothingWhenSomethingIsMissing)
{
    const struct {
        const char* name;
        const char* ref;
        bool disconnect;
    } cases[] = {
        {"not a reference", "Plan.md", false},
        {"no vault", "Plan.md#^p1", true},
        {"note outside the vault", "../outside.md#^p1", false},
        {"missing note", "Gone.md#^p1", false},
        {"no such parent", "Plan.md#^zz", false},
        {"a task without children", "Plan.md#^d1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vault vault;
        if (c.disconnect)
            vault.store.disconnect(vault.user);
        EXPECT_TRUE(vault.read(QString::fromUtf8(c.ref)).isEmpty());
        EXPECT_EQ(vault.dir.read(QStringLiteral("vault/Plan.md")), kNote);
        EXPECT_EQ(vault.dir.read(QStringLiteral("outside.md")), kNote);
    }
}

} // namespace
