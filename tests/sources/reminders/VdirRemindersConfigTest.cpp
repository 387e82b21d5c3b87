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

TEST(VdirRemindersConfig, LoadsEachKeyOnItsOwn)
{
    using Seeds = QList<QPair<QString, QVariant>>;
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

TEST(VdirRemindersConfig, KeepsGoodListIdsAndSetsTheRawValueAsideAtSave)
{
    test::RecordingDefaults defaults;
    const QByteArray raw(R"(["work", 4, null, "home"])");
    defaults.seed(kLists, raw);
    test::LogCapture log;
    SourceSettings settings(defaults);
    VdirRemindersConfig config(settings);
    EXPECT_EQ(config.enabledListIds(), (QSet<QString>{"work", "home"}));
    EXPECT_EQ(log.messages("reminders").size(), 2);
    EXPECT_EQ(defaults.writes(kLists), 0);

    config.save(test::setUp(settings));
    config.save(test::setUp(settings));
    EXPECT_EQ(defaults.value(kLists + ".unreadable").toByteArray(), raw);
    EXPECT_EQ(defaults.writes(kLists + ".unreadable"), 1);
}

TEST(VdirRemindersConfig, SettersNotifyOnRealChangesAndNeverSave)
{
    test::RecordingDefaults defaults;
    SourceSettings settings(defaults);
    VdirRemindersConfig config(settings);
    QStringList heard;
    QObject::connect(&config, &VdirRemindersConfig::enabledListIdsChanged, [&] { heard << "lists"; });
    QObject::connect(&config, &VdirRemindersConfig::isUserDisabledChanged, [&] { heard << "disabled"; });
    QObject::connect(&config, &VdirRemindersConfig::timeModeChanged, [&] { heard << "mode"; });
    QObject::connect(&config, &VdirRemindersConfig::includeUndatedChanged, [&] { heard << "undated"; });

    config.setEnabledListIds({"a", "b"});
    config.setEnabledListIds({"b", "a"});
    config.setIsUserDisabled(false);
    config.setIsUserDisabled(true);
    config.setTimeMode(Mode::all);
    config.setTimeMode(Mode::dueToday);
    config.setTimeMode(Mode::dueToday);
    config.setIncludeUndated(true);
    config.setIncludeUndated(false);
    EXPECT_EQ(heard, (QStringList{"lists", "disabled", "mode", "undated"}));
    for (const QString& key : {kLists, kDisabled, kMode, kUndated})
        EXPECT_EQ(defaults.writes(key), 0) << key.toStdString();
}

TEST(VdirRemindersConfig, SavedSettingsSurviveARestart)
{
    {
        IniDefaults defaults(paths::defaultsFile());
        SourceSettings settings(defaults);
        VdirRemindersConfig config(settings);
        config.setEnabledListIds({"list-1", "list 2"});
        config.setIsUserDisabled(true);
        config.setTimeMode(Mode::dueToday);
        config.setIncludeUndated(false);
        config.save(test::setUp(settings));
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
    EXPECT_EQ(raws, (QStringList{"all", "dueToday", "dueTodayOrOverdue"}));
    EXPECT_EQ(VdirRemindersConfig::timeModeFromString(QStringLiteral("")), std::nullopt);
}

} // namespace
