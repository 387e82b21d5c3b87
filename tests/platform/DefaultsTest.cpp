#include "platform/Defaults.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velled;

namespace {

TEST(IniDefaults, TypedValuesSurviveAReopen)
{
    const QString path = paths::defaultsFile();
    {
        IniDefaults d(path);
        d.setValue(QStringLiteral("Velled.Pill.RememberPosition"), true);
        d.setValue(QStringLiteral("Velled.RhythmMode"), QStringLiteral("25/5"));
        d.setValue(QStringLiteral("Velled.Pill.OffsetX"), -12.5);
        d.setValue(QStringLiteral("Velled.DayStart.Weekdays"), QStringList{QStringLiteral("2"), QStringLiteral("3")});
        d.setValue(QStringLiteral("Velled.Count"), 42);
    }
    ASSERT_TRUE(QFile::exists(path));
    IniDefaults d(path);
    EXPECT_EQ(d.boolValue(QStringLiteral("Velled.Pill.RememberPosition")), true);
    EXPECT_EQ(d.stringValue(QStringLiteral("Velled.RhythmMode")), QStringLiteral("25/5"));
    EXPECT_EQ(d.doubleValue(QStringLiteral("Velled.Pill.OffsetX")), -12.5);
    EXPECT_EQ(d.intValue(QStringLiteral("Velled.Count")), 42);
    EXPECT_EQ(d.stringListValue(QStringLiteral("Velled.DayStart.Weekdays")),
              (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_FALSE(d.contains(QStringLiteral("Velled.Missing")));
    EXPECT_EQ(d.boolValue(QStringLiteral("Velled.Missing"), true), true);
}

TEST(IniDefaults, AHandEditedStringWithCommasReadsAsItsText)
{
    const QString path = paths::defaultsFile();
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nVelled.DayStart.ActiveWeekdays=1,7\nVelled.Plain=2\n");
    }
    IniDefaults d(path);
    EXPECT_EQ(d.stringValue(QStringLiteral("Velled.DayStart.ActiveWeekdays")), QStringLiteral("1,7"));
    EXPECT_EQ(d.stringValue(QStringLiteral("Velled.Plain")), QStringLiteral("2"));

    // What the program writes reads back the same, commas and all.
    d.setValue(QStringLiteral("Velled.DayStart.ActiveWeekdays"), QStringLiteral("2,3,4"));
    IniDefaults again(path);
    EXPECT_EQ(again.stringValue(QStringLiteral("Velled.DayStart.ActiveWeekdays")), QStringLiteral("2,3,4"));
}

TEST(IniDefaults, KeysWithSlashesStayFlat)
{
    IniDefaults d(paths::defaultsFile());
    d.setValue(QStringLiteral("a/b"), 1);
    d.setValue(QStringLiteral("a"), 2);
    EXPECT_EQ(d.intValue(QStringLiteral("a/b")), 1);
    EXPECT_EQ(d.intValue(QStringLiteral("a")), 2);
    d.remove(QStringLiteral("a"));
    EXPECT_EQ(d.intValue(QStringLiteral("a/b")), 1);
}

TEST(Defaults, TypedReadersRejectValuesOfAnotherShape)
{
    MemoryDefaults d;
    d.setValue(QStringLiteral("flag"), QStringLiteral("maybe"));
    d.setValue(QStringLiteral("num"), QStringLiteral("12abc"));
    d.setValue(QStringLiteral("boolAsInt"), true);
    d.setValue(QStringLiteral("textTrue"), QStringLiteral("true"));
    EXPECT_EQ(d.boolValue(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(d.intValue(QStringLiteral("num")), std::nullopt);
    EXPECT_EQ(d.intValue(QStringLiteral("boolAsInt")), std::nullopt);
    EXPECT_EQ(d.boolValue(QStringLiteral("textTrue")), true);
    EXPECT_EQ(d.intValue(QStringLiteral("num"), 7), 7);
}

} // namespace
