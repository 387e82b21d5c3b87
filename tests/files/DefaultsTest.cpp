#include "files/Defaults.h"
#include "files/IniFormat.h"
#include "files/Paths.h"
#include "support/HandEdit.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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

// Another program (an editor) changes the file while the program runs, saved in place
// within the same second (its time says nothing) and at the same size, without a final
// line break, or as a new file: the change is read as the file holds it, and a save of
// another key never writes the old copy back over it.
TEST(IniDefaults, AnEditMadeMeanwhileIsReadAndNeverWrittenOver)
{
    const QString a = QStringLiteral("Velled.A");
    const QString b = QStringLiteral("Velled.B");
    const struct {
        const char* name;
        std::optional<QVariant> value;
        test::EditorSave save;
    } cases[] = {
        {"same size, in place, same second", QStringLiteral("two"), {true, true}},
        {"no final line break", QStringLiteral("three"), {true, false}},
        {"a new file renamed over it", QStringLiteral("four"), {false, true}},
        {"the line deleted", std::nullopt, {true, false}},
    };
    for (const auto& c : cases) {
        for (const bool reloaded : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (reloaded ? ", read again" : ", another key saved"));
            test::TempDir dir;
            const QString path = dir.file(QStringLiteral("Velled.conf"));
            IniDefaults d(path);
            d.setValue(a, QStringLiteral("one"));
            d.setValue(b, QStringLiteral("x"));
            d.sync();
            test::editByHand(path, a, c.value, c.save);
            if (reloaded) {
                d.reload();
                EXPECT_EQ(d.value(a), c.value.value_or(QVariant()));
                EXPECT_EQ(d.contains(a), c.value.has_value());
            } else {
                d.setValue(b, QStringLiteral("y"));
                d.sync();
            }
            const QMap<QString, QVariant> file = test::fileValues(path);
            EXPECT_EQ(file.value(a), c.value.value_or(QVariant()));
            EXPECT_EQ(file.value(b), reloaded ? QStringLiteral("x") : QStringLiteral("y"));
        }
    }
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

// A damaged settings file is read within bounds: a stored value that asks for gigabytes
// is left out (the file is kept aside as it was), and a file of megabytes of noise is
// moved aside whole. What is readable stays, and the next save writes a readable file.
TEST(IniDefaults, ADamagedFileIsReadWithinBounds)
{
    const QByteArray good = "[General]\nVelled.Onboarding.Completed=true\n";
    struct Case {
        const char* name;
        QByteArray content;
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
        for (const QString& name : folder.entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
        QDir().mkpath(folder.path());
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        {
            test::LogCapture log;
            IniDefaults d(path);
            EXPECT_EQ(d.boolValue(QStringLiteral("Velled.Onboarding.Completed")),
                      c.keepsGoodValues ? std::optional(true) : std::nullopt);
            EXPECT_FALSE(d.contains(QStringLiteral("Velled.Damaged")));
            EXPECT_TRUE(log.contains(QStringLiteral("settings"), c.log)) << log.messages().join(u'\n').toStdString();
            EXPECT_LE(log.messages(QStringLiteral("settings")).size(), 7);
            d.setValue(QStringLiteral("Velled.New"), 2);
        }
        const QStringList aside = folder.entryList({QStringLiteral("Velled.conf.unreadable-*")});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(folder.filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll() == c.content);

        IniDefaults again(path);
        EXPECT_EQ(again.intValue(QStringLiteral("Velled.New")), 2);
        EXPECT_EQ(again.boolValue(QStringLiteral("Velled.Onboarding.Completed")),
                  c.keepsGoodValues ? std::optional(true) : std::nullopt);
        EXPECT_FALSE(again.contains(QStringLiteral("Velled.Damaged")));
    }
}

// One start of the program over its settings file, telling what damage it reports. QSettings
// keeps the files it read for the process and reads one again only when its size or time
// changed; a new process reads it in any case, so each start here moves the time on.
struct Start {
    explicit Start(const QString& path)
    {
        if (QFile file(path); file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
            static int starts = 0;
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(++starts), QFileDevice::FileModificationTime);
        }
        defaults = std::make_unique<IniDefaults>(path);
        defaults->setDamageReporter([this](const QString& report) { reports << report; });
    }

    std::unique_ptr<IniDefaults> defaults;
    QStringList reports;
};

QStringList keptCopies(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteDir().entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray randomBytes(unsigned seed, int size)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

// A settings file the reader cannot use whole is kept as it was, once for each content of
// what it could not use however often the program starts (a save since changed other lines
// only), and reported once. A save changes only its own line: what was readable stays
// readable, what was not stays where it was, and no byte of it becomes U+FFFD.
TEST(IniDefaults, ADamagedFileIsKeptOnceReportedOnceAndItsReadablePartSurvivesTheSave)
{
    const QString path = paths::defaultsFile();
    const QString tour = QStringLiteral("Velled.Onboarding.completed");
    const QByteArray programFile = ini::write({{tour, true},
                                               {QStringLiteral("Velled.RhythmMode"), QStringLiteral("25/5")},
                                               {QStringLiteral("Velled.Sounds.StartSound"), QStringLiteral("Glass")}});
    const QString caf = QString::fromUtf8("/home/u/Caf\xc3\xa9 Notes");
    struct Case {
        std::string name;
        QByteArray content;
        QMap<QString, QVariant> readable;
        QString log;
        bool reported = true;
        bool movedAside = false;
        bool keptAside = true;
        // What a save of one new key leaves; by default the file with the key's line added.
        QByteArray saved = {};
    };
    QList<Case> cases{
        // Many editors save so: read whole, nothing kept, nothing told.
        {"the last line without its line break", programFile.chopped(1),
         {{tour, QStringLiteral("true")}, {QStringLiteral("Velled.RhythmMode"), QStringLiteral("25/5")},
          {QStringLiteral("Velled.Sounds.StartSound"), QStringLiteral("Glass")}},
         {}, false, false, false, programFile.chopped(1) + "\nVelled.New=2"},
        {"a hand edit: a line without = and a Latin-1 path",
         "[General]\nVelled.Obsidian.VaultPath=/home/u/Caf\xe9 Notes\nVelled.Onboarding.completed=true\n"
         "Velled.Pill.RememberPosition true\n",
         {{QStringLiteral("Velled.Obsidian.VaultPath"), caf}, {tour, QStringLiteral("true")}},
         QStringLiteral("Velled.conf: line 4 not read: it holds no \"=\""), true, false, true,
         "[General]\nVelled.Obsidian.VaultPath=/home/u/Caf\xe9 Notes\nVelled.Onboarding.completed=true\nVelled.New=2\n"
         "Velled.Pill.RememberPosition true\n"},
        {"a stored value that is refused",
         "[General]\nVelled.Onboarding.completed=true\nVelled.Damaged=@Variant(\\0\\0\\0\\v\\xad\\xad\\xad\\xad)\n",
         {{tour, QStringLiteral("true")}},
         QStringLiteral("Velled.conf: value of <private> not read: damaged, or of a kind the program does not read")},
        // Qt would read an empty moment and write it back normalised, the stray byte gone.
        {"a moment whose day is out of range, a stray byte after it",
         "[General]\nVelled.Onboarding.completed=true\n"
         "User.When=@DateTime(\\0\\0\\0\\x10\\0\\0%\\x8a\\xf1\\0\\0\\0\\0\\0\\x3\\0\\0\\0\\xff)\n",
         {{tour, QStringLiteral("true")}},
         QStringLiteral("Velled.conf: value of <private> not read: damaged, or of a kind the program does not read")},
        // Read whole, and a save keeps the line as it stands: nothing to keep aside.
        {"only a Latin-1 path", "[General]\nVelled.Obsidian.VaultPath=/home/u/Caf\xe9 Notes\n",
         {{QStringLiteral("Velled.Obsidian.VaultPath"), caf}}, QStringLiteral("Velled.conf: line 2 is not UTF-8; read as Latin-1"),
         false, false, false},
        {"4 KB of zeros", QByteArray(4096, '\0'), {},
         QStringLiteral("Velled.conf is no settings file: most of its lines hold bytes that are not text; starting with no settings"),
         true, true, true, "[General]\nVelled.New=2\n"},
    };
    for (unsigned seed = 1; seed <= 8; ++seed) {
        cases.append({"2 KB of random bytes, seed " + std::to_string(seed), randomBytes(seed, 2048), {},
                      QStringLiteral("Velled.conf is no settings file: most of its lines hold bytes that are not text; "
                                     "starting with no settings"),
                      true, true, true, "[General]\nVelled.New=2\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QDir folder = QFileInfo(path).absoluteDir();
        QDir().mkpath(folder.path());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            QFile::remove(folder.filePath(name));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        const auto readsAsExpected = [&](const Defaults& d, const QMap<QString, QVariant>& values) {
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                EXPECT_EQ(d.stringValue(it.key()), it.value().toString()) << it.key().toStdString();
        };
        {
            test::LogCapture log;
            Start first(path);
            readsAsExpected(*first.defaults, c.readable);
            if (c.log.isEmpty()) {
                EXPECT_EQ(log.messages(QStringLiteral("settings")), QStringList());
            } else {
                EXPECT_TRUE(log.contains(QStringLiteral("settings"), c.log)) << log.messages().join(u'\n').toStdString();
            }
            EXPECT_EQ(first.reports.size(), c.reported ? 1 : 0) << first.reports.join(u'\n').toStdString();
            if (c.reported) {
                EXPECT_TRUE(first.reports.value(0).contains(QStringLiteral("kept as"))) << first.reports.value(0).toStdString();
            }
            EXPECT_EQ(QFile::exists(path), !c.movedAside);
        }
        {
            // Started again before any save: the same content is kept already.
            Start second(path);
            readsAsExpected(*second.defaults, c.readable);
            EXPECT_EQ(second.reports, QStringList());
            const QStringList kept = keptCopies(path);
            ASSERT_EQ(kept.size(), c.keptAside ? 1 : 0) << kept.join(u' ').toStdString();
            if (c.keptAside) {
                EXPECT_TRUE(bytesOf(folder.filePath(kept[0])) == c.content);
            }
            if (!c.movedAside) {
                EXPECT_TRUE(bytesOf(path) == c.content) << "not written over before a save";
            }
            second.defaults->setValue(QStringLiteral("Velled.New"), 2);
            second.defaults->sync();
        }
        QMap<QString, QVariant> saved = c.readable;
        saved.insert(QStringLiteral("Velled.New"), QStringLiteral("2"));
        const QByteArray bytes = bytesOf(path);
        EXPECT_EQ(bytes.toStdString(), (c.saved.isEmpty() ? c.content + "Velled.New=2\n" : c.saved).toStdString());
        EXPECT_FALSE(bytes.contains("\xef\xbf\xbd"));
        EXPECT_FALSE(bytes.contains("%UFFFD"));
        Start third(path);
        readsAsExpected(*third.defaults, saved);
        EXPECT_EQ(third.reports, QStringList());
        EXPECT_EQ(keptCopies(path).size(), c.keptAside ? 1 : 0);
    }
}

// However many damaged versions another program writes, the copies kept aside are the
// newest three, each version told once. Files that only look like the copies (people's,
// other programs', a folder or a link of the copies' very form) are never touched.
TEST(IniDefaults, OnlyTheNewestThreeCopiesStayAndNoOtherFileIsTouched)
{
    const QString path = paths::defaultsFile();
    const QDir folder = QFileInfo(path).absoluteDir();
    QDir().mkpath(folder.path());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
    const QStringList othersFiles{
        QStringLiteral("Velled.conf.unreadable-backup"),
        QStringLiteral("Velled.conf.unreadable-mine.txt"),
        QStringLiteral("Velled.conf.unreadable-"),
        QStringLiteral("Velled.conf.unreadable-2020"),
        QStringLiteral("Velled.conf.unreadable-20200101T000000Z.bak"),
        QStringLiteral("Velled.conf.unreadable-20200101T000000Z~"),
        QStringLiteral("Velled.conf.unreadable-20200101T000000Z-old"),
        QStringLiteral("Velled.conf.unreadable-20200101T000000Z-02"),
        QStringLiteral("Velled.conf.unreadable-20201399T000000Z"),
        QStringLiteral(".Velled.conf.unreadable-20200101T000000Z.swp"),
        QStringLiteral("velled.conf.unreadable-20200101T000000Z"),
        QStringLiteral("Velled.conf.old.unreadable-20200101T000000Z"),
        QStringLiteral("Other.conf.unreadable-20200101T000000Z"),
        QStringLiteral("Velled.conf~"),
        QStringLiteral("Velled.conf.bak"),
        QStringLiteral("Velled.conf.dpkg-old"),
    };
    for (const QString& name : othersFiles) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept by someone else: " + name.toUtf8());
    }
    const QString folderOfTheForm = QStringLiteral("Velled.conf.unreadable-20200101T000001Z");
    const QString linkOfTheForm = QStringLiteral("Velled.conf.unreadable-20200101T000002Z");
    ASSERT_TRUE(folder.mkdir(folderOfTheForm));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("Velled.conf.bak")), folder.filePath(linkOfTheForm)));
    // A copy an earlier run kept: the oldest of the program's own, so the first to go.
    const QByteArray earlier = "[General]\nkept by an earlier run\n";
    {
        QFile f(folder.filePath(QStringLiteral("Velled.conf.unreadable-20250101T000000Z")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    // Each version by a short name, so a failure says which copies stayed.
    QList<QByteArray> versions{earlier};
    const auto named = [&](const QList<QByteArray>& contents) {
        QStringList names;
        for (const QByteArray& content : contents) {
            const qsizetype at = versions.indexOf(content);
            names << (at == 0 ? QStringLiteral("earlier") : at > 0 ? QStringLiteral("v%1").arg(at - 1) : QStringLiteral("other"));
        }
        names.sort();
        return names.join(u' ').toStdString();
    };
    const auto programsCopies = [&] {
        QList<QByteArray> contents;
        for (const QString& name : keptCopies(path)) {
            if (!othersFiles.contains(name) && name != linkOfTheForm)
                contents.append(bytesOf(folder.filePath(name)));
        }
        return named(contents);
    };

    // Written one after another, many within one second; every third one is no settings
    // file and goes aside whole, the others are read in part.
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const QByteArray number = QByteArray::number(i);
        const QByteArray content = i % 3 == 2 ? QByteArray(300, '\0') + number
                                              : "[General]\nVelled.Onboarding.completed=true\nhand edit " + number + '\n';
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        versions.append(content);
        Start start(path);
        EXPECT_EQ(start.reports.size(), 1) << start.reports.join(u'\n').toStdString();
        EXPECT_EQ(programsCopies(), named(versions.mid(std::max<qsizetype>(versions.size() - 3, 0))));
    }
    // A version kept already is not kept or told again.
    {
        Start again(path);
        EXPECT_EQ(again.reports, QStringList());
    }
    EXPECT_EQ(programsCopies(), "v17 v18 v19");

    for (const QString& name : othersFiles)
        EXPECT_EQ(bytesOf(folder.filePath(name)), "kept by someone else: " + name.toUtf8()) << name.toStdString();
    EXPECT_TRUE(QFileInfo(folder.filePath(folderOfTheForm)).isDir());
    EXPECT_TRUE(QFileInfo(folder.filePath(linkOfTheForm)).isSymLink());
}

// Where no copy of a damaged file can be kept, a save does not write over it; the values
// stay in memory for the run, and the report says so.
TEST(IniDefaults, ADamagedFileThatCannotBeKeptAsideIsNotWrittenOver)
{
    // A name so long that a copy's longer name is refused by the file system.
    const QString path = QFileInfo(paths::defaultsFile()).absolutePath() + u'/' + QString(240, u'v') + QStringLiteral(".conf");
    const QByteArray content = "[General]\nVelled.Onboarding.completed=true\nhand edit\n";
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    test::LogCapture log;
    Start start(path);
    ASSERT_EQ(start.reports.size(), 1);
    EXPECT_TRUE(start.reports[0].contains(QStringLiteral("so it is not written over"))) << start.reports[0].toStdString();
    start.defaults->setValue(QStringLiteral("Velled.New"), 2);
    start.defaults->sync();
    start.defaults->setValue(QStringLiteral("Velled.Newer"), 3);
    start.defaults->sync();
    EXPECT_TRUE(bytesOf(path) == content);
    EXPECT_EQ(start.defaults->intValue(QStringLiteral("Velled.New")), 2);
    EXPECT_EQ(start.defaults->boolValue(QStringLiteral("Velled.Onboarding.completed")), true);
    EXPECT_EQ(log.messages(QStringLiteral("settings")).filter(QStringLiteral("not saved")).size(), 1)
        << log.messages().join(u'\n').toStdString();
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
