/*
 * Pins how the reminders settings are read from a key-value store and saved back to it: what an
 * absent or unusable value turns into, which key a setter touches, and when observers are told.
 * Three of the tests seed a RecordingDefaults, which counts the writes per key, then put
 * SourceSettings and the config on top of it; the restart test works on an INI file instead.
 * Seeding comes before the config is built, and a change needs the SourceRun that test::setUp
 * returns for the same settings.
 */
#include "sources/reminders/VdirRemindersConfig.h"

#include "files/Defaults.h"
#include "files/Paths.h"
#include "sources/RecordingDefaults.h"
#include "support/LogCapture.h"
#include "support/SetUpWriter.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace velled;
using Mode = VdirRemindersConfig::TimeMode;

namespace {

const QString kLists = VdirRemindersConfig::enabledListIdsKey;
const QString kDisabled = VdirRemindersConfig::isUserDisabledKey;
const QString kMode = VdirRemindersConfig::timeModeKey;
const QString kUndated = VdirRemindersConfig::includeUndatedKey;

// A row seeds a fresh store with the keys it names and then checks four getters, so a bad value in
// one key is also shown to leave the other three alone.
TEST(VdirRemindersConfig, LoadsEachKeyOnItsOwn)
{
    using Seeds = QList<QPair<QString, QVariant>>;
    // Where a row does not seed a key, its expected value is the default: no list ids, not
    // disabled, mode all, undated included. An INI file holds text, so the string "false" has to
    // read as false. Mode names are compared exactly: "DueToday" falls back to all just as the
    // unknown "thisWeek" does. List ids that are not a JSON array count as none.
    const struct {
        const char* name;
        Seeds seeds;
        QSet<QString> lists;
        bool disabled;
        Mode mode;
        bool undated;
    } cases[] = {
        {"first launch", {}, {}, false, Mode::all, true},
        {"undated off", {{kUndated, false}}, {}, false, Mode::all, false},
        {"undated as INI text", {{kUndated, QStringLiteral("false")}}, {}, false, Mode::all, false},
        {"unknown mode", {{kMode, QStringLiteral("thisWeek")}}, {}, false, Mode::all, true},
        {"mode in other case", {{kMode, QStringLiteral("DueToday")}}, {}, false, Mode::all, true},
        {"overdue mode", {{kMode, QStringLiteral("dueTodayOrOverdue")}}, {}, false, Mode::dueTodayOrOverdue, true},
        {"disabled", {{kDisabled, true}}, {}, true, Mode::all, true},
        {"duplicate ids", {{kLists, QByteArray(R"(["a","b","a"])")}}, {"a", "b"}, false, Mode::all, true},
        {"not an array", {{kLists, QByteArray(R"({"a":1})")}}, {}, false, Mode::all, true},
        {"not JSON, other keys still read",
         {{kLists, QByteArray("a,b")}, {kMode, QStringLiteral("dueToday")}, {kDisabled, true}},
         {},
         true,
         Mode::dueToday,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingDefaults defaults;
        for (const auto& [key, value] : c.seeds)
            defaults.seed(key, value);
        test::LogCapture log;
        SourceSettings settings(defaults);
        VdirRemindersConfig config(settings);
        EXPECT_EQ(config.enabledListIds(), c.lists);
        EXPECT_EQ(config.isUserDisabled(), c.disabled);
        EXPECT_EQ(config.timeMode(), c.mode);
        EXPECT_EQ(config.includeUndated(), c.undated);
    }
}

// The stored array is read element by element: "work" and "home" are kept, 4 and null are passed
// over, and two messages are logged.
TEST(VdirRemindersConfig, KeepsGoodListIdsAndSetsTheRawValueAsideAtSave)
{
    test::RecordingDefaults defaults;
    const QByteArray raw(R"(["work", 4, null, "home"])");
    defaults.seed(kLists, raw);
    // Started before the config is built, so that messages logged while it reads the seeded value
    // are counted.
    test::LogCapture log;
    SourceSettings settings(defaults);
    VdirRemindersConfig config(settings);
    EXPECT_EQ(config.enabledListIds(), (QSet<QString>{"work", "home"}));
    EXPECT_EQ(log.messages("reminders").size(), 2);
    // Reading must not tidy up the stored value, or the raw text would be gone before a save could
    // set it aside.
    EXPECT_EQ(defaults.writes(kLists), 0);

    // Chosen as they are: the key stays as it is, its entries that are no list with it.
    config.chooseLists(test::setUp(settings), {QStringLiteral("work")}, {});
    EXPECT_EQ(defaults.writes(kLists), 0);
    EXPECT_EQ(defaults.writes(kLists + ".unreadable"), 0);
    // A real change: the raw value set aside once, the unreadable entries left out.
    config.chooseLists(test::setUp(settings), {QStringLiteral("work"), QStringLiteral("errands")}, {});
    // The same choice a second time changes nothing, so the count of one below shows that the raw
    // value is not set aside again. "home" is in neither call, yet it stays enabled: the ids
    // passed are added to the stored ones here, where the last argument is empty. The saved array
    // is sorted, hence errands, home, work.
    config.chooseLists(test::setUp(settings), {QStringLiteral("work"), QStringLiteral("errands")}, {});
    EXPECT_EQ(defaults.value(kLists + ".unreadable").toByteArray(), raw);
    EXPECT_EQ(defaults.writes(kLists + ".unreadable"), 1);
    EXPECT_EQ(defaults.value(kLists).toByteArray(), R"(["errands","home","work"])") << "the unreadable entries left out";
}

// Each setter saves its own key and no other (a key another writer changed stays as it
// is), the file only where the value changes, and observers hear only of a real change.
TEST(VdirRemindersConfig, EachSetterSavesItsOwnKeyAndNotifiesOnRealChanges)
{
    test::RecordingDefaults defaults;
    SourceSettings settings(defaults);
    VdirRemindersConfig config(settings);
    const SourceRun run = test::setUp(settings);
    QStringList heard;
    QObject::connect(&config, &VdirRemindersConfig::enabledListIdsChanged, [&] { heard << "lists"; });
    QObject::connect(&config, &VdirRemindersConfig::isUserDisabledChanged, [&] { heard << "disabled"; });
    QObject::connect(&config, &VdirRemindersConfig::timeModeChanged, [&] { heard << "mode"; });
    QObject::connect(&config, &VdirRemindersConfig::includeUndatedChanged, [&] { heard << "undated"; });
    // The folder has no observer above, but its key is watched too, so that a setter writing it by
    // mistake is noticed.
    const QStringList keys{kLists, kDisabled, kMode, kUndated, VdirRemindersConfig::folderKey};
    // `key` alone written; none where the value is there already (the owner records that
    // save without writing the file).
    const auto savedOnly = [&](const QString& key, const std::function<void()>& set, bool writes = true) {
        // Counts from before and after the call are compared, so writes made by earlier steps do
        // not matter. The count of `key` must grow exactly when `writes` is true, and no other
        // count may grow.
        QHash<QString, int> before;
        for (const QString& k : keys)
            before.insert(k, defaults.writes(k));
        set();
        for (const QString& k : keys)
            EXPECT_EQ(defaults.writes(k) > before.value(k), writes && k == key) << key.toStdString() << " saved " << k.toStdString();
    };

    savedOnly(kLists, [&] { config.setEnabledListIds(run, {"a", "b"}); });
    savedOnly(kLists, [&] { config.setEnabledListIds(run, {"b", "a"}); }, false);
    // False is in effect already, but the key is not in the store yet, so the value is written
    // without a signal. The same goes for mode all and undated true below.
    savedOnly(kDisabled, [&] { config.setIsUserDisabled(run, false); });
    savedOnly(kDisabled, [&] { config.setIsUserDisabled(run, true); });
    savedOnly(kMode, [&] { config.setTimeMode(run, Mode::all); });
    savedOnly(kMode, [&] { config.setTimeMode(run, Mode::dueToday); });
    savedOnly(kMode, [&] { config.setTimeMode(run, Mode::dueToday); }, false);
    savedOnly(kUndated, [&] { config.setIncludeUndated(run, true); });
    savedOnly(kUndated, [&] { config.setIncludeUndated(run, false); });
    savedOnly(VdirRemindersConfig::folderKey, [&] { config.setFolder(run, QStringLiteral("/lists")); });
    // Ten setter calls lead to four entries: writing a default for the first time and repeating a
    // value are both silent, and the folder's signal is not listened to.
    EXPECT_EQ(heard, (QStringList{"lists", "disabled", "mode", "undated"}));
    EXPECT_EQ(defaults.value(kLists).toByteArray(), R"(["a","b"])");
}

TEST(VdirRemindersConfig, SavedSettingsSurviveARestart)
{
    {
        // The inner scope destroys this config, its settings and its defaults before the second
        // set opens the same file, so nothing held in memory can answer the checks below.
        IniDefaults defaults(paths::defaultsFile());
        SourceSettings settings(defaults);
        VdirRemindersConfig config(settings);
        config.setEnabledListIds(test::setUp(settings), {"list-1", "list 2"});
        config.setIsUserDisabled(test::setUp(settings), true);
        config.setTimeMode(test::setUp(settings), Mode::dueToday);
        config.setIncludeUndated(test::setUp(settings), false);
        EXPECT_EQ(defaults.stringValue(kMode), QStringLiteral("dueToday"));
    }
    IniDefaults defaults(paths::defaultsFile());
    SourceSettings settings(defaults);
    VdirRemindersConfig config(settings);
    EXPECT_EQ(config.enabledListIds(), (QSet<QString>{"list-1", "list 2"}));
    EXPECT_TRUE(config.isUserDisabled());
    EXPECT_EQ(config.timeMode(), Mode::dueToday);
    EXPECT_FALSE(config.includeUndated());
}

TEST(VdirRemindersConfig, TimeModesRoundTripThroughTheirRawValues)
{
    QStringList raws;
    for (Mode mode : VdirRemindersConfig::allTimeModes) {
        raws << VdirRemindersConfig::toString(mode);
        EXPECT_EQ(VdirRemindersConfig::timeModeFromString(raws.last()), mode);
    }
    // Spelled out because these texts are what the mode key stores: after a rename, a saved mode
    // would no longer be recognised and would load as all. The order of allTimeModes is pinned as
    // well.
    EXPECT_EQ(raws, (QStringList{"all", "dueToday", "dueTodayOrOverdue"}));
    EXPECT_EQ(VdirRemindersConfig::timeModeFromString(QStringLiteral("")), std::nullopt);
}

} // namespace
