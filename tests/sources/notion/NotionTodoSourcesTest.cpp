/*
 * Checks how status names are sorted into next, working and done, how the settings of each
 * database are stored as JSON under one defaults key, and what becomes of stored data that can't
 * be read. The storage tests build a defaults object, then a SourceSettings from it, then the
 * store from that, and pass a setUp writer to each change. Recording defaults count the writes per
 * key, which lets a test tell a skipped save from one that wrote the same bytes again. Data seeded
 * beforehand does not count as a write.
 */
#include "sources/notion/NotionTodoSources.h"

#include "files/Defaults.h"
#include "files/Paths.h"
#include "sources/RecordingDefaults.h"
#include "support/LogCapture.h"
#include "support/SetUpWriter.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace velled;
using Config = NotionTodoSources::SourceConfig;

namespace {

const QString kKey = NotionTodoSources::storageKey;
// Holds the raw stored value once a change is about to cost data that could not be read. Its
// presence therefore tells that something was dropped, and the tests on readable data check that
// it is absent.
const QString kUnreadableKey = kKey + QStringLiteral(".unreadable");

// Folds a classification into one line so that a table row can state all three results at once. A
// missing working or done status reads as "-", and the next list keeps its order: {"To Do", "Not
// started"} gives "next=[To Do,Not started] working=- done=-".
std::string describe(const NotionTodoSources::StatusClassification& c)
{
    return QStringLiteral("next=[%1] working=%2 done=%3")
        .arg(c.next.join(u','), c.working.value_or(QStringLiteral("-")), c.done.value_or(QStringLiteral("-")))
        .toStdString();
}

TEST(NotionTodoSources, ClassifyStatusesMatchesWholeWordsAndPhrases)
{
    const struct {
        QStringList options;
        const char* expected;
    } cases[] = {
        {{}, "next=[] working=- done=-"},
        // A "not started" phrase is never the working status.
        {{"Not started", "In progress", "Done"}, "next=[Not started] working=In progress done=Done"},
        {{"To Do", "Not started", "Review"}, "next=[To Do,Not started] working=- done=-"},
        {{"Backlog", "Doing", "Done"}, "next=[Backlog] working=Doing done=Done"},
        // First match wins; later matches of a taken list land nowhere.
        {{"Todo", "In Progress", "Completed", "Archived"}, "next=[Todo] working=In Progress done=Completed"},
        // Keywords inside longer words do not count.
        {{"Undone", "Renewed", "Known issues", "Reopened", "Progressive"}, "next=[] working=- done=-"},
        // Punctuation, symbols and other scripts around a keyword are boundaries.
        {{"Shipped!", "WIP 🚧", "to_do", "Next-up", "Queue (this week)"},
         "next=[to_do,Next-up,Queue (this week)] working=WIP 🚧 done=Shipped!"},
        {{"Started", "New"}, "next=[New] working=Started done=-"},
        // Done before working before next: "Done in progress" is done; identical names are skipped.
        {{"Done in progress", "Done in progress", "Open"}, "next=[Open] working=- done=Done in progress"},
        {{"IN PROGRESS", "TO-DO"}, "next=[TO-DO] working=IN PROGRESS done=-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u" / ").toStdString());
        EXPECT_EQ(describe(NotionTodoSources::classifyStatuses(c.options)), c.expected);
    }
}

TEST(NotionTodoSources, ActiveStatusesPutWorkingFirstWithoutRepeats)
{
    const struct {
        std::optional<QString> working;
        QStringList next;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("Doing"), {"Todo", "Doing", "Later"}, {"Doing", "Todo", "Later"}},
        {QString(), {"Todo", "Todo"}, {"Todo"}},
        {std::nullopt, {"", "Todo", ""}, {"", "Todo"}},
        {std::nullopt, {"todo", "Todo"}, {"todo", "Todo"}},
        {std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        Config config;
        config.workingStatus = c.working;
        config.nextStatuses = c.next;
        SCOPED_TRACE(c.next.join(u',').toStdString());
        EXPECT_EQ(config.activeStatuses(), c.expected);
    }
}

Config fullConfig()
{
    Config c;
    c.databaseId = QStringLiteral("0f3a9c1e2b4d4e6f8a0b1c2d3e4f5a6b");
    c.databaseName = QStringLiteral("Roadmap");
    c.statusPropertyName = QStringLiteral("Stage");
    c.nextStatuses = {QStringLiteral("Next"), QStringLiteral("Backlog")};
    c.workingStatus = QStringLiteral("Doing");
    c.doneStatus = QStringLiteral("Shipped");
    c.ownerPropertyName = QStringLiteral("Owner");
    c.ownerOnly = true;
    c.titlePropertyName = QStringLiteral("Name");
    // Differs from the kind a config has when none is set, which is status. A round trip that lost
    // this member would otherwise come back equal and go unnoticed.
    c.statusKind = NotionTodoSources::StatusKind::select;
    return c;
}

TEST(NotionTodoSources, ConfigsSurviveARestart)
{
    Config sparse;
    // The hyphens matter: ids are used as given, both as the key in the stored object and in
    // lookups, so this form and the plain one of the full config live side by side.
    sparse.databaseId = QStringLiteral("11112222-3333-4444-5555-666677778888");
    sparse.statusPropertyName = QStringLiteral("Status");
    {
        // This block ends the first defaults, settings and store before the second set is made
        // from the same path. What the second store knows can then only have come through the
        // file.
        IniDefaults defaults(paths::defaultsFile());
        SourceSettings settings(defaults);
        NotionTodoSources store(settings);
        store.setConfig(test::setUp(settings), fullConfig());
        store.setConfig(test::setUp(settings), sparse);
    }
    IniDefaults defaults(paths::defaultsFile());
    SourceSettings settings(defaults);
    NotionTodoSources store(settings);
    EXPECT_EQ(store.configs().size(), 2);
    EXPECT_EQ(store.config(fullConfig().databaseId), fullConfig());
    EXPECT_EQ(store.config(sparse.databaseId), sparse);
    EXPECT_EQ(store.config(QStringLiteral("unknown")), std::nullopt);

    // Absent optionals leave no member behind; the status kind is always written.
    const QJsonObject stored = QJsonDocument::fromJson(*defaults.bytesValue(kKey)).object();
    // The stored value is one object keyed by database id, and each entry repeats the id as its
    // databaseId member.
    const QJsonObject sparseJson = stored.value(sparse.databaseId).toObject();
    // QJsonObject returns its keys sorted, hence the alphabetical list. The empty databaseName,
    // the empty nextStatuses and the false ownerOnly are written too; only the unset optionals are
    // left out.
    EXPECT_EQ(sparseJson.keys(), (QStringList{"databaseId", "databaseName", "nextStatuses", "ownerOnly",
                                              "statusKind", "statusPropertyName"}));
    EXPECT_EQ(sparseJson.value("statusKind").toString(), QStringLiteral("status"));
    EXPECT_FALSE(defaults.contains(kUnreadableKey));
}

// One bad entry costs only itself. Without a databaseId or a statusPropertyName, or when it is not
// an object, an entry is dropped; a wrong type in another member falls back to that member's
// default.
TEST(NotionTodoSources, ReadsStoredEntriesOneByOne)
{
    test::RecordingDefaults defaults;
    defaults.seed(kKey, QByteArray(R"({
        "good": {"databaseId": "good", "statusPropertyName": "Status", "databaseName": "Tasks",
                 "nextStatuses": ["Todo"], "statusKind": "select"},
        "lenient": {"databaseId": "lenient", "statusPropertyName": "State", "ownerOnly": "yes",
                    "workingStatus": 3, "nextStatuses": ["A", 1], "databaseName": null},
        "noStatus": {"databaseId": "noStatus"},
        "noId": {"statusPropertyName": "Status"},
        "notAnObject": [1, 2]
    })"));
    test::LogCapture log;
    SourceSettings settings(defaults);
    NotionTodoSources store(settings);

    EXPECT_EQ(store.configs().keys(), (QStringList{"good", "lenient"}));
    const Config good = *store.config("good");
    EXPECT_EQ(good.databaseName, QStringLiteral("Tasks"));
    EXPECT_EQ(good.nextStatuses, QStringList{"Todo"});
    EXPECT_EQ(good.statusKind, NotionTodoSources::StatusKind::select);
    const Config lenient = *store.config("lenient");
    EXPECT_FALSE(lenient.ownerOnly);
    EXPECT_EQ(lenient.workingStatus, std::nullopt);
    // One element that is not a string empties the whole list: ["A", 1] is not shortened to ["A"].
    EXPECT_TRUE(lenient.nextStatuses.isEmpty());
    EXPECT_TRUE(lenient.databaseName.isEmpty());
    EXPECT_EQ(lenient.statusKind, NotionTodoSources::StatusKind::status);

    // The messages follow the sorted keys, not the order of the text above: noId, noStatus,
    // notAnObject. The entry's key is masked, so an id never reaches the log here.
    EXPECT_EQ(log.messages("notion"),
              (QStringList{"Velled.Notion.todoSources: dropped unreadable entry <private>: no databaseId",
                           "Velled.Notion.todoSources: dropped unreadable entry <private>: no statusPropertyName",
                           "Velled.Notion.todoSources: dropped unreadable entry <private>: not an object"}));
    // Loading by itself writes nothing, even after entries were dropped. The raw value stays in
    // place until the first real change.
    EXPECT_EQ(defaults.writes(kKey), 0);

    const QVariant raw = defaults.value(kKey);
    // The first change rewrites the key without the three dropped entries, so the untouched
    // original must be kept under the other key or they would be lost.
    store.removeDatabase(test::setUp(settings), "lenient");
    EXPECT_EQ(defaults.value(kUnreadableKey), raw);
    EXPECT_EQ(defaults.jsonObject(kKey).keys(), QStringList{"good"});
    store.removeDatabase(test::setUp(settings), "good");
    // The second removal must not refresh that copy. By now the main key holds only the cleaned
    // value, and copying it would overwrite the dropped entries.
    EXPECT_EQ(defaults.writes(kUnreadableKey), 1);
}

TEST(NotionTodoSources, UnreadableValueStartsEmptyAndIsKeptAsideOnce)
{
    // Four ways to fail as a whole: broken JSON, valid JSON whose top level is an array, bytes
    // that are not UTF-8, and a value that is not a byte array at all.
    const QVariant cases[] = {
        QByteArray("{not json"),
        QByteArray(R"(["a", "b"])"),
        QByteArray("\xff\xfe{}"),
        QVariant(42),
    };
    for (const QVariant& raw : cases) {
        SCOPED_TRACE(raw.toString().toStdString());
        test::RecordingDefaults defaults;
        defaults.seed(kKey, raw);
        test::LogCapture log;
        SourceSettings settings(defaults);
        NotionTodoSources store(settings);
        EXPECT_TRUE(store.configs().isEmpty());
        // An assertion that ends the test, because first() on an empty list in the next line would
        // be undefined.
        ASSERT_EQ(log.messages("notion").size(), 1);
        EXPECT_TRUE(log.messages("notion").first().startsWith("Velled.Notion.todoSources is unreadable"));
        EXPECT_EQ(defaults.writes(kKey), 0);

        store.setConfig(test::setUp(settings), fullConfig());
        store.setConfig(test::setUp(settings), fullConfig());
        // Compared as QVariant, so the number 42 has to come back as a number and not as its text.
        EXPECT_EQ(defaults.value(kUnreadableKey), raw);
        EXPECT_EQ(defaults.writes(kUnreadableKey), 1);
        EXPECT_EQ(defaults.jsonObject(kKey).keys(), QStringList{fullConfig().databaseId});
    }
}

// Every call is a save of its writer's; only a real change is told and written.
TEST(NotionTodoSources, NotifiesAndWritesOnlyRealChanges)
{
    test::RecordingDefaults defaults;
    SourceSettings settings(defaults);
    NotionTodoSources store(settings);
    int changed = 0;
    // Without a context object the lambda is called directly during the emit, so the counter can
    // be checked right after each call with no event loop.
    QObject::connect(&store, &NotionTodoSources::configsChanged, [&] { ++changed; });

    store.setConfig(test::setUp(settings), fullConfig());
    EXPECT_EQ(changed, 1);
    store.setConfig(test::setUp(settings), fullConfig());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(defaults.writes(kKey), 1);

    Config renamed = fullConfig();
    // Clearing an optional is a real change as well: a set title property and an absent one
    // compare as different configs.
    renamed.titlePropertyName.reset();
    store.setConfig(test::setUp(settings), renamed);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(store.config(renamed.databaseId), renamed);

    // An unknown id must leave the stored bytes exactly as they are, which is stricter than
    // comparing the parsed configs.
    const QByteArray before = defaults.value(kKey).toByteArray();
    store.removeDatabase(test::setUp(settings), QStringLiteral("not-configured"));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(defaults.writes(kKey), 2);
    EXPECT_EQ(defaults.value(kKey).toByteArray(), before);

    store.removeDatabase(test::setUp(settings), renamed.databaseId);
    EXPECT_EQ(changed, 3);
    EXPECT_TRUE(defaults.jsonObject(kKey).isEmpty());
    EXPECT_FALSE(defaults.contains(kUnreadableKey));
}

} // namespace
