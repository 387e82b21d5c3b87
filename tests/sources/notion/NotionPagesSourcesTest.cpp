/*
 * Checks how the picked pages are stored, read back and removed, and how the workspace mode is
 * read. Defaults, settings and store are built in that order, since each is constructed from the
 * one before. Changes pass through a SourceRun that stands for the writer, which is how a page can
 * belong to more than one. The restart test uses a real INI file, and the others use
 * RecordingDefaults, which can be seeded and counts the writes to a key.
 */
#include "sources/notion/NotionPagesSources.h"

#include "files/Defaults.h"
#include "files/Paths.h"
#include "sources/RecordingDefaults.h"
#include "support/LogCapture.h"
#include "support/SetUpWriter.h"

#include <gtest/gtest.h>

using namespace velled;
using Page = NotionPagesSources::PageConfig;

namespace {

const QString kKey = NotionPagesSources::storageKey;
const QString kModeKey = NotionPagesSources::workspaceModeKey;

TEST(NotionPagesSources, PagesSurviveARestart)
{
    {
        // The block destroys the first store, settings and defaults before a second set opens the
        // same path, so the values checked below can come only from the file.
        IniDefaults defaults(paths::defaultsFile());
        SourceSettings settings(defaults);
        NotionPagesSources store(settings);
        store.addPage(test::setUp(settings), QStringLiteral("aaaa"), QStringLiteral("Weekly plan"));
        store.addPage(test::setUp(settings), QStringLiteral("bbbb"), QString());
    }
    IniDefaults defaults(paths::defaultsFile());
    SourceSettings settings(defaults);
    NotionPagesSources store(settings);
    EXPECT_EQ(store.configs().value("aaaa"), (Page{"aaaa", "Weekly plan"}));
    // A null QString equals an empty one, so the page added without a title matches "" here.
    EXPECT_EQ(store.configs().value("bbbb"), (Page{"bbbb", ""}));
    EXPECT_EQ(store.configs().size(), 2);
    EXPECT_FALSE(defaults.contains(kModeKey));
}

// A page added again keeps its title and is saved as it is: the save is the second
// writer's too, so the page stays while either keeps it; the file is not written again.
TEST(NotionPagesSources, AddingAKnownPageKeepsItsTitleAndSavesItAsItIs)
{
    test::RecordingDefaults defaults;
    SourceSettings settings(defaults);
    NotionPagesSources store(settings);
    int changed = 0;
    QObject::connect(&store, &NotionPagesSources::configsChanged, [&] { ++changed; });

    // The tour and the set-up are two writers. Putting the tour back would take p1 away if the
    // second addPage() had not also recorded the page for the set-up.
    const SourceRun tour = settings.beginRun(QStringLiteral("the tour"));
    store.addPage(tour, "p1", "Plan");
    const QByteArray saved = defaults.value(kKey).toByteArray();
    store.addPage(test::setUp(settings), "p1", "Renamed plan");
    EXPECT_EQ(store.configs().value("p1").pageTitle, QStringLiteral("Plan"));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(defaults.writes(kKey), 1);
    EXPECT_EQ(defaults.value(kKey).toByteArray(), saved);
    settings.putBack(tour);
    EXPECT_TRUE(store.configs().contains("p1")) << "saved by another writer too";

    // Removing an unknown page writes nothing.
    const QByteArray before = defaults.value(kKey).toByteArray();
    store.removePage(test::setUp(settings), "p2");
    EXPECT_EQ(defaults.writes(kKey), 1);
    EXPECT_EQ(defaults.value(kKey).toByteArray(), before);
    EXPECT_EQ(changed, 1);

    store.removePage(test::setUp(settings), "p1");
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(defaults.jsonObject(kKey).isEmpty());
}

TEST(NotionPagesSources, ReadsStoredEntriesOneByOne)
{
    test::RecordingDefaults defaults;
    // Entries a, b and c are kept, an absent or null title reading as empty. Entry d has no pageId
    // and e has a number there; both are dropped with the same message.
    defaults.seed(kKey, QByteArray(R"({
        "a": {"pageId": "a", "pageTitle": "Inbox"},
        "b": {"pageId": "b"},
        "c": {"pageId": "c", "pageTitle": null},
        "d": {"pageTitle": "No id"},
        "e": {"pageId": 5, "pageTitle": "Numeric id"}
    })"));
    // The capture is in place before the store exists, so messages logged while the entries are
    // read are caught.
    test::LogCapture log;
    SourceSettings settings(defaults);
    NotionPagesSources store(settings);

    EXPECT_EQ(store.configs().keys(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(store.configs().value("a").pageTitle, QStringLiteral("Inbox"));
    EXPECT_EQ(store.configs().value("b").pageTitle, QString());
    EXPECT_EQ(store.configs().value("c").pageTitle, QString());
    EXPECT_EQ(log.messages("notion"),
              (QStringList{"Velled.Notion.pagesSources: dropped unreadable entry <private>: no pageId",
                           "Velled.Notion.pagesSources: dropped unreadable entry <private>: no pageId"}));

    // Taken before the add, which saves just the readable entries and f. The earlier value, with d
    // and e still in it, must then be found under the ".unreadable" key.
    const QVariant raw = defaults.value(kKey);
    store.addPage(test::setUp(settings), "f", "New");
    EXPECT_EQ(defaults.value(kKey + ".unreadable"), raw);
    EXPECT_EQ(defaults.jsonObject(kKey).keys(), (QStringList{"a", "b", "c", "f"}));
}

TEST(NotionPagesSources, WorkspaceModeIsReadOnceAndNeverWritten)
{
    // An invalid QVariant stands for a key that was never stored, so the loop skips the seeding
    // for it.
    const struct {
        QVariant stored;
        bool expected;
    } cases[] = {
        {QVariant(), false},
        {true, true},
        {QStringLiteral("true"), true}, // as the INI file hands it back
        {false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        test::RecordingDefaults defaults;
        if (c.stored.isValid())
            defaults.seed(kModeKey, c.stored);
        SourceSettings settings(defaults);
        NotionPagesSources store(settings);
        EXPECT_EQ(store.workspaceMode(), c.expected);
        // Flips the stored value behind the store's back. In the second case the key turns from
        // true to false, yet workspaceMode() must go on answering true. Seeding does not count as
        // a write, so the count below covers the store alone.
        defaults.seed(kModeKey, !c.expected);
        store.addPage(test::setUp(settings), "p", "Page");
        store.removePage(test::setUp(settings), "p");
        EXPECT_EQ(store.workspaceMode(), c.expected);
        EXPECT_EQ(defaults.writes(kModeKey), 0);
    }
}

} // namespace
