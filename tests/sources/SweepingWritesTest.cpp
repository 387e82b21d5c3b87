#include "files/FileIO.h"
#include "files/SharedFile.h"
#include "platform/LoginItemManager.h"
#include "sources/reminders/RemindersStore.h"
#include "support/LookAlikeTemporaries.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace velled;
using test::Filled;
using test::fillFolder;
using test::listed;
using test::namesIn;

namespace {

// A write into the folder of a note or a reminder sweeps what a killed Velled left there;
// Velled's other writes (the weekly card in Downloads, the autostart entry, its own data
// files) sweep nothing. Other programs' files stay either way.
TEST(StaleTemporaries, OnlyWritingANoteOrAReminderSweepsTheFolder)
{
    struct Write {
        const char* name;
        bool sweeps;
        std::function<void(const QString& folder)> write;
    };
    const Write writes[] = {
        {"a note edited", true,
         [](const QString& folder) {
             SharedFile::rewrite(folder + QStringLiteral("/Today.md"),
                                 [](const SharedFile::Content& c) { return c.raw + "- [ ] More\n"; },
                                 SharedFile::Settle::never);
         }},
        {"a note created", true,
         [](const QString& folder) {
             EXPECT_TRUE(SharedFile::createExclusively(folder + QStringLiteral("/New.md"), "- [ ] First\n"));
         }},
        {"a reminder created", true,
         [](const QString& folder) {
             RemindersStore store(QFileInfo(folder).absolutePath());
             store.createReminder({QStringLiteral("Call the bank"), QFileInfo(folder).fileName(), std::nullopt, false},
                                  QDateTime::currentDateTime());
         }},
        {"the weekly card saved", false,
         [](const QString& folder) {
             EXPECT_TRUE(files::writeAtomically(folder + QStringLiteral("/velled-week-2025-W10-light-square.png"), "\x89PNG",
                                                {.newFileMode = 0644}));
         }},
        {"the autostart entry written", false,
         [](const QString& folder) {
             EXPECT_TRUE(LoginItemManager(folder + QStringLiteral("/velled.desktop"), QStringLiteral("/usr/bin/velled"))
                             .setEnabled(true));
         }},
        {"a data file of Velled's written", false,
         [](const QString& folder) {
             EXPECT_TRUE(files::writeAtomically(folder + QStringLiteral("/state.json"), "{}",
                                                {.tempName = files::TempName::Hidden}));
         }},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        test::TempDir dir;
        const QString folder = dir.file(QStringLiteral("work"));
        const Filled filled = fillFolder(folder);
        const QStringList before = namesIn(folder);
        write.write(folder);
        QStringList after = namesIn(folder);
        // What the write added.
        after.removeIf([&](const QString& name) { return !before.contains(name); });
        QStringList expected = filled.kept;
        if (!write.sweeps)
            expected << filled.ours;
        expected.sort();
        EXPECT_EQ(listed(after), listed(expected));
    }
}

} // namespace
