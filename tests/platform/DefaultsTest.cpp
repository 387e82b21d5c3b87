/*
 * Checks the settings store against real files and its typed readers in memory. The file tests
 * write through one IniDefaults, or put raw bytes at the same path, and then open another instance
 * to see what survived: types, commas, slashes in keys, and the readable part of a damaged file.
 * The readers return an empty optional when a value is missing or does not fit, or the fallback if
 * the caller gives one.
 */
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "support/LogCapture.h"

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
        // QFile does not create folders, so the path has to exist before the file is written by
        // hand.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nVelled.DayStart.ActiveWeekdays=1,7\nVelled.Plain=2\n");
    }
    IniDefaults d(path);
    // Qt's INI reader splits an unquoted value at its commas into a list, so the text has to be
    // joined again to read as "1,7".
    EXPECT_EQ(d.stringValue(QStringLiteral("Velled.DayStart.ActiveWeekdays")), QStringLiteral("1,7"));
    EXPECT_EQ(d.stringValue(QStringLiteral("Velled.Plain")), QStringLiteral("2"));

    // What the program writes reads back the same, commas and all.
    d.setValue(QStringLiteral("Velled.DayStart.ActiveWeekdays"), QStringLiteral("2,3,4"));
    // The first instance is still alive, so the new value must reach a second one without waiting
    // for the first to be destroyed.
    IniDefaults again(path);
    EXPECT_EQ(again.stringValue(QStringLiteral("Velled.DayStart.ActiveWeekdays")), QStringLiteral("2,3,4"));
}

TEST(IniDefaults, KeysWithSlashesStayFlat)
{
    // QSettings takes a slash as a group separator, and removing "a" there would take "a/b" with
    // it. Here the two are unrelated keys.
    IniDefaults d(paths::defaultsFile());
    d.setValue(QStringLiteral("a/b"), 1);
    d.setValue(QStringLiteral("a"), 2);
    EXPECT_EQ(d.intValue(QStringLiteral("a/b")), 1);
    EXPECT_EQ(d.intValue(QStringLiteral("a")), 2);
    d.remove(QStringLiteral("a"));
    EXPECT_EQ(d.intValue(QStringLiteral("a/b")), 1);
}

// A damaged settings file is read within bounds: a stored value that asks for gigabytes
// is left out (the file is kept aside as it was), and a file of megabytes of noise is
// moved aside whole. What is readable stays, and the next save writes a readable file.
TEST(IniDefaults, ADamagedFileIsReadWithinBounds)
{
    // Every case starts with this readable setting, so the test can tell a file that lost one
    // value from a file that was dropped whole.
    const QByteArray good = "[General]\nVelled.Onboarding.Completed=true\n";
    struct Case {
        const char* name;
        QByteArray content;
        // False only for the noise: 2 x 1024 x 1024 bytes are over the limit of 1048576, so the
        // file is not parsed and the good setting goes too.
        bool keepsGoodValues;
        QString log;
    };
    const Case cases[] = {
        // Qt itself would ask for some seventy gigabytes for it.
        {"a list of texts that claims three billion entries",
         good + "Velled.Damaged=@Variant(\\0\\0\\0\\v\\xad\\xad\\xad\\xad)\n", true,
         QStringLiteral("Velled.conf: value of <private> not read: damaged, or of a kind the program does not read")},
        {"a text longer than the file", good + "Velled.Damaged=@Variant(\\0\\0\\0\\n\\x7f\\xff\\xff\\xfe\\0\\x41)\n",
         true, QStringLiteral("Velled.conf: value of <private> not read: damaged, or of a kind the program does not read")},
        // Qt would write it back as a moment without a zone.
        {"a moment in a zone that cannot be named",
         good + "Velled.Damaged=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8d\\xba\\0\\0\\0\\0?)\n", true,
         QStringLiteral("Velled.conf: value of <private> not read: damaged, or of a kind the program does not read")},
        // One log line each for the first few, then one for the rest.
        {"thousands of damaged values", good + [] {
             // Of the 3000 damaged values the first 5 get a line each and the other 2995 share
             // one. These 6 lines stay under the limit of 7 checked below.
             QByteArray lines;
             for (int i = 0; i < 3000; ++i)
                 lines += "Velled.Damaged" + QByteArray::number(i) + "=@Variant(\\0\\0\\0\\v\\xad\\xad\\xad\\xad)\n";
             return lines;
         }(), true, QStringLiteral("Velled.conf: 2995 more values not read")},
        {"megabytes of noise", good + QByteArray(2 * 1024 * 1024, '\\'), false,
         QStringLiteral("Velled.conf is larger than 1048576 bytes; starting with no settings")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = paths::defaultsFile();
        const QDir folder = QFileInfo(path).absoluteDir();
        // The cases share one folder. A file set aside by the case before would otherwise break
        // the check for exactly one.
        for (const QString& name : folder.entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
        QDir().mkpath(folder.path());
        {
            // The inner block closes the file, so all its bytes are written before the settings
            // are read.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        {
            // Capturing starts before IniDefaults is built, because the damage is logged while it
            // loads.
            test::LogCapture log;
            IniDefaults d(path);
            EXPECT_EQ(d.boolValue(QStringLiteral("Velled.Onboarding.Completed")),
                      c.keepsGoodValues ? std::optional(true) : std::nullopt);
            EXPECT_FALSE(d.contains(QStringLiteral("Velled.Damaged")));
            EXPECT_TRUE(log.contains(QStringLiteral("settings"), c.log)) << log.messages().join(u'\n').toStdString();
            EXPECT_LE(log.messages(QStringLiteral("settings")).size(), 7);
            // This save replaces the damaged file with a readable one, which the second instance
            // below opens.
            d.setValue(QStringLiteral("Velled.New"), 2);
        }
        const QStringList aside = folder.entryList({QStringLiteral("Velled.conf.unreadable-*")});
        // Exactly one copy per damaged file, however many values in it were bad. The assertion
        // also guards aside[0].
        ASSERT_EQ(aside.size(), 1);
        QFile kept(folder.filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy must match byte for byte. Comparing inside EXPECT_TRUE keeps megabytes of
        // content out of a failure message.
        EXPECT_TRUE(kept.readAll() == c.content);

        IniDefaults again(path);
        EXPECT_EQ(again.intValue(QStringLiteral("Velled.New")), 2);
        EXPECT_EQ(again.boolValue(QStringLiteral("Velled.Onboarding.Completed")),
                  c.keepsGoodValues ? std::optional(true) : std::nullopt);
        EXPECT_FALSE(again.contains(QStringLiteral("Velled.Damaged")));
    }
}

TEST(Defaults, TypedReadersRejectValuesOfAnotherShape)
{
    MemoryDefaults d;
    d.setValue(QStringLiteral("flag"), QStringLiteral("maybe"));
    // The whole text has to be a number; a leading 12 is not enough.
    d.setValue(QStringLiteral("num"), QStringLiteral("12abc"));
    d.setValue(QStringLiteral("boolAsInt"), true);
    d.setValue(QStringLiteral("textTrue"), QStringLiteral("true"));
    EXPECT_EQ(d.boolValue(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(d.intValue(QStringLiteral("num")), std::nullopt);
    // QVariant itself would turn true into 1, so the reader has to look at the stored type. The
    // text "true" does pass as a bool, since an INI file holds text.
    EXPECT_EQ(d.intValue(QStringLiteral("boolAsInt")), std::nullopt);
    EXPECT_EQ(d.boolValue(QStringLiteral("textTrue")), true);
    // The fallback also stands in for a value that is present but unfit, not only for a missing
    // key.
    EXPECT_EQ(d.intValue(QStringLiteral("num"), 7), 7);
}

} // namespace
