/*
 * Runs ObsidianVaultWriter's edits on notes in a temporary vault and compares the files' full
 * text, so a stray change anywhere in a note shows. The edits are coroutines: await runs one to
 * its end and returns its value or throws, while failureOf turns a refusal into its error kind. A
 * fake clock stands still, which makes the block ids' time part and the daily note's path
 * predictable. Ids returned by one edit are passed to the next, so the order of calls within a
 * test matters.
 */
#include "sources/obsidian/ObsidianFileError.h"
#include "sources/obsidian/ObsidianVaultWriter.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "VaultFixture.h"

#include <gtest/gtest.h>

using namespace velled;
using Kind = ObsidianFileError::Kind;

namespace {

const QDateTime kMay1(QDate(2024, 5, 1), QTime(9, 30, 12), Qt::LocalTime);

template <typename T>
T await(QCoro::Task<T> task)
{
    return test::valueOrThrow<T>(test::awaitTask(std::move(task)));
}

// A task without a value has nothing to unwrap, so its error is rethrown by hand. Overload
// resolution prefers this plain function to the template for Task<void>.
void await(QCoro::Task<void> task)
{
    auto result = test::awaitTask(std::move(task));
    if (!result)
        std::rethrow_exception(result.error());
}

// An edit that succeeds gives unknown, and an exception of another type gives fileSystem. Expect
// only other kinds through this helper, since these two do not prove that the writer reported
// them.
template <typename T>
Kind failureOf(QCoro::Task<T> task)
{
    auto result = test::awaitTask(std::move(task));
    if (result)
        return Kind::unknown;
    try {
        std::rethrow_exception(result.error());
    } catch (const ObsidianFileError& e) {
        return e.kind();
    } catch (...) {
        return Kind::fileSystem;
    }
}

// The clock must stay declared above the writer, because members are built in that order and the
// writer is constructed with it.
struct WriterHarness {
    WriterHarness() { clock.setNow(kMay1); }
    test::FakeClock clock;
    test::VaultFixture vault;
    ObsidianVaultWriter writer{clock};
};

TEST(ObsidianVaultWriter, RunsEditsOneAtATimeInTheOrderAsked)
{
    WriterHarness h;
    h.vault.note(QStringLiteral("n.md"), "- [ ] Parent ^vl-P\n", kMay1);
    // All twelve edits are created before the first is awaited, so they overlap on one note. If
    // two of them read the same old text, the later write would lose a child.
    std::vector<QCoro::Task<QString>> tasks;
    for (int i = 0; i < 12; ++i)
        tasks.push_back(h.writer.addChildTask(h.vault.path(), QStringLiteral("n.md"), QStringLiteral("vl-P"),
                                              QStringLiteral("child %1").arg(i)));
    QStringList ids;
    for (auto& task : tasks)
        ids.append(await(std::move(task)));
    QString expected = QStringLiteral("- [ ] Parent ^vl-P\n");
    for (int i = 0; i < 12; ++i)
        expected += QStringLiteral("\t- [ ] child %1 ^%2\n").arg(i).arg(ids[i]);
    EXPECT_EQ(QString::fromUtf8(h.vault.read(QStringLiteral("n.md"))), expected);
    // The clock does not move, so the time in the ids is the same for all twelve and something
    // else has to keep them apart.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 12);
}

TEST(ObsidianVaultWriter, RefusesNotesOutsideTheVault)
{
    WriterHarness h;
    test::TempDir outside;
    outside.write(QStringLiteral("x.md"), "- [ ] T ^vl-A\n");
    QFile::link(outside.path(), h.vault.file(QStringLiteral("linked")));
    QFile::link(outside.file(QStringLiteral("x.md")), h.vault.file(QStringLiteral("alias.md")));
    h.vault.note(QStringLiteral("plain.txt"), "- [ ] T ^vl-A\n", kMay1);
    const QString relativeOut = QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/x.md");
    // The ways out are a climb with "..", an absolute path, a linked folder and a linked note. A
    // file that is not a .md note and an empty path are refused with the same kind.
    for (const QString& path : {relativeOut, outside.file(QStringLiteral("x.md")), QStringLiteral("linked/x.md"),
                                QStringLiteral("alias.md"), QStringLiteral("plain.txt"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(failureOf(h.writer.setChecked(h.vault.path(), path, QStringLiteral("vl-A"), true)), Kind::outsideVault);
    }
    EXPECT_EQ(outside.read(QStringLiteral("x.md")), QByteArray("- [ ] T ^vl-A\n"));

    // A daily-notes folder that leads out of the vault is refused too; nothing is created.
    h.vault.dailyNotes(R"({"folder":"../escape"})");
    EXPECT_EQ(failureOf(h.writer.appendTaskToDailyNote(h.vault.path(), QStringLiteral("t"))), Kind::outsideVault);
    EXPECT_FALSE(QFileInfo::exists(h.vault.file(QStringLiteral("../escape"))));
}

TEST(ObsidianVaultWriter, StampsMarksAndUnmarksTasks)
{
    WriterHarness h;
    h.vault.note(QStringLiteral("Daily/n.md"), "# Day\n- [ ] Write report\n- [ ] Other\n", kMay1);
    // Line indexes count from 0, so 1 is the task below the heading.
    const QString id = await(h.writer.stampTask(h.vault.path(), QStringLiteral("Daily/n.md"), 1,
                                                QStringLiteral("Write report")));
    // The middle of the id is the clock's local time, 2024-05-01 09:30:12.
    EXPECT_TRUE(id.startsWith(u"vl-240501-093012-"));
    // The same task again keeps its id.
    EXPECT_EQ(await(h.writer.stampTask(h.vault.path(), QStringLiteral("Daily/n.md"), 1, QStringLiteral("Write report"))),
              id);
    const QString kid =
        await(h.writer.addChildTask(h.vault.path(), QStringLiteral("Daily/n.md"), id, QStringLiteral("Outline")));
    await(h.writer.setChecked(h.vault.path(), QStringLiteral("Daily/n.md"), kid, true));
    // Finishing a task removes its own marker and those of the listed children, and adds the text
    // as a nested bullet after the existing child. With the marker gone, the second markDone below
    // no longer finds the task.
    await(h.writer.markDone(h.vault.path(), QStringLiteral("Daily/n.md"), id, {kid}, QStringLiteral("Sent")));
    EXPECT_EQ(QString::fromUtf8(h.vault.read(QStringLiteral("Daily/n.md"))),
              QStringLiteral("# Day\n- [x] Write report\n\t- [x] Outline\n\t- Sent\n- [ ] Other\n"));

    EXPECT_EQ(failureOf(h.writer.markDone(h.vault.path(), QStringLiteral("Daily/n.md"), id, {}, std::nullopt)),
              Kind::taskNotFound);
    EXPECT_EQ(failureOf(h.writer.stampTask(h.vault.path(), QStringLiteral("Daily/n.md"), 9, QStringLiteral("Gone"))),
              Kind::lineOutOfRange);
    EXPECT_EQ(failureOf(h.writer.stampTask(h.vault.path(), QStringLiteral("Daily/gone.md"), 0, QStringLiteral("x"))),
              Kind::fileMissing);

    h.vault.note(QStringLiteral("s.md"), "- [ ] sub ^vl-S\n", kMay1);
    await(h.writer.removeMarker(h.vault.path(), QStringLiteral("s.md"), QStringLiteral("vl-S")));
    EXPECT_EQ(h.vault.read(QStringLiteral("s.md")), QByteArray("- [ ] sub\n"));
}

TEST(ObsidianVaultWriter, AppendsToTodaysDailyNote)
{
    WriterHarness h;
    // The leading slash means the vault's root, not the file system's, and the slashes in the
    // format make nested folders.
    h.vault.dailyNotes(R"({"folder":"/Journal","format":"YYYY/MM/DD"})");
    const auto added = await(h.writer.appendTaskToDailyNote(h.vault.path(), QStringLiteral(" Buy milk ")));
    EXPECT_EQ(added.relativePath, QStringLiteral("Journal/2024/05/01.md"));
    // The blank follow-up is dropped, so only one task appears under the heading. It goes into the
    // note the first append created, set off by an empty line.
    const QString note = await(
        h.writer.appendFollowUpsToDailyNote(h.vault.path(), {QStringLiteral("Call Anna"), QStringLiteral(" ")}));
    EXPECT_EQ(note, added.relativePath);
    EXPECT_EQ(QString::fromUtf8(h.vault.read(added.relativePath)),
              QStringLiteral("- [ ] Buy milk ^%1\n\n## Follow-ups\n- [ ] Call Anna").arg(added.blockId));
}

} // namespace
