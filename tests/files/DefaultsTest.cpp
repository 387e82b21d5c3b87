#include "files/Defaults.h"
#include "files/IniFormat.h"
#include "files/Paths.h"
#include "support/AsAnyUser.h"
#include "support/HandEdit.h"
#include "support/LogCapture.h"
#include "support/ParamNames.h"
#include "support/RenamesOver.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(IniDefaults, AValueTheFileCannotKeepIsRefusedAtOnceAndLeavesTheKeyAndLaterSaves)
{
    test::LogCapture log;
    const QString path = paths::defaultsFile();
    {
        IniDefaults d(path);
        d.setValue(QStringLiteral("Velled.A"), QStringLiteral("kept"));
        d.setValue(QStringLiteral("Velled.A"), QVariantList{QVariantList{1}});
        d.setValue(QStringLiteral("Velled.B"), QDate());
        EXPECT_EQ(d.stringValue(QStringLiteral("Velled.A")), QStringLiteral("kept"));
        EXPECT_FALSE(d.contains(QStringLiteral("Velled.B")));
        d.setValue(QStringLiteral("Velled.C"), QVariantMap{{QStringLiteral("x"), QStringLiteral("1")}});
        d.sync();
    }
    const QStringList said = log.messages(QStringLiteral("settings"));
    EXPECT_EQ(said.filter(QStringLiteral("Velled.A not set: ")).size(), 1) << said.join(u'\n').toStdString();
    EXPECT_EQ(said.filter(QStringLiteral("Velled.B not set: ")).size(), 1) << said.join(u'\n').toStdString();
    IniDefaults d(path);
    EXPECT_EQ(d.stringValue(QStringLiteral("Velled.A")), QStringLiteral("kept"));
    EXPECT_EQ(d.value(QStringLiteral("Velled.C")).toMap().value(QStringLiteral("x")).toString(), QStringLiteral("1"));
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

QByteArray variantLine(const QString& key, const QVariant& value)
{
    const QByteArray text = ini::write({{key, value}});
    return text.sliced(text.indexOf('\n') + 1);
}

// Hand-written settings files saved after one key changed, one added, one removed: the
// save changes that key's line and no other byte.
TEST(IniDefaults, ASaveChangesOnlyTheLinesOfTheKeysItWrites)
{
    const QString a = QStringLiteral("Velled.A");
    const QString b = QStringLiteral("Velled.B");
    const QString added = QStringLiteral("Velled.New");
    // A moment in a named zone (the reader keeps it in UTC) and a map (the reader refuses it).
    const QByteArray zone = variantLine(QStringLiteral("User.Meeting"),
                                        QDateTime(QDate(2026, 7, 1), QTime(12, 0), QTimeZone("Europe/Berlin")));
    const QByteArray map = variantLine(QStringLiteral("User.Map"), QVariantMap{{QStringLiteral("x"), 1}});
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        qsizetype aLine;      // the line that gives Velled.A its value
        QByteArray aChanged;  // that line once Velled.A is "new"
        QList<qsizetype> bLines; // the lines of Velled.B, which go
        qsizetype addedBefore; // where Velled.New's line goes
        QByteArray addedLine;
    };
    const Case cases[] = {
        {"comments and blank lines",
         {"; kept by hand\n", "[General]\n", "\n", "; the pill\n", "Velled.A=old\n", "Velled.B=gone\n", "\n", "; end\n"},
         4, "Velled.A=new\n", {5}, 6, "Velled.New=added\n"},
        {"a moment in a named zone and a map", {"[General]\n", zone, "Velled.A=old\n", map, "Velled.B=gone\n"},
         2, "Velled.A=new\n", {4}, 5, "Velled.New=added\n"},
        {"the user's spacing and a comment after a value",
         {"[General]\n", "  Velled.A  =  old   ; why\n", "\tVelled.B = gone\n", "x = 1\n"},
         1, "  Velled.A  =  new   ; why\n", {2}, 4, "Velled.New=added\n"},
        {"CRLF", {"[General]\r\n", "Velled.A=old\r\n", "Velled.B=gone\r\n", "Other=1\r\n"},
         1, "Velled.A=new\r\n", {2}, 4, "Velled.New=added\r\n"},
        {"a byte order mark", {"\xef\xbb\xbf", "Velled.B=gone\n", "[General]\n", "Velled.A=old\n"},
         3, "Velled.A=new\n", {1}, 4, "Velled.New=added\n"},
        {"duplicate keys: the last one counts",
         {"[General]\n", "Velled.A=older\n", "Velled.B=gone\n", "Velled.A=old\n", "Velled.B=also gone\n"},
         3, "Velled.A=new\n", {2, 4}, 5, "Velled.New=added\n"},
        {"continuation lines", {"[General]\n", "Velled.A=o\\\nld\n", "Velled.C=first\\\nsecond\n", "Velled.B=gone\n"},
         1, "Velled.A=new\n", {3}, 4, "Velled.New=added\n"},
        {"a key in several sections",
         {"[General]\n", "Velled.A=old\n", "[Other]\n", "Velled.A=other's\n", "Velled.B=other's\n", "[General]\n",
          "Velled.B=gone\n", "; after\n"},
         1, "Velled.A=new\n", {6}, 7, "Velled.New=added\n"},
        {"no final line break", {"[General]\n", "Velled.B=gone\n", "Velled.A=old"}, 2, "Velled.A=new", {1}, 3,
         "\nVelled.New=added"},
        {"lines the reader does not read",
         {"[General]\n", "Velled.A=old\n", "a note without equals\n", "Velled.Bad=@Rect(1 2 3)\n",
          "Velled.Path=/home/u/Caf\xe9\n", "Velled.B=gone\n"},
         1, "Velled.A=new\n", {5}, 6, "Velled.New=added\n"},
        {"a key written with an escape", {"[General]\n", "Velled%2EA=old\n", "Velled.B=gone\n"},
         1, "Velled%2EA=new\n", {2}, 3, "Velled.New=added\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray original = c.lines.join();
        const auto saved = [&](const std::function<void(Defaults&)>& change) {
            test::TempDir dir;
            const QString path = dir.write(QStringLiteral("Velled.conf"), original);
            {
                IniDefaults d(path);
                change(d);
                d.sync();
            }
            IniDefaults again(path);
            EXPECT_EQ(again.stringValue(a), QStringLiteral("new")) << "read back";
            return bytesOf(path);
        };
        QList<QByteArray> changed = c.lines;
        changed[c.aLine] = c.aChanged;
        EXPECT_EQ(saved([&](Defaults& d) { d.setValue(a, QStringLiteral("new")); }).toStdString(),
                  changed.join().toStdString());

        QList<QByteArray> removed = c.lines;
        removed[c.aLine] = c.aChanged;
        for (qsizetype i = c.bLines.size() - 1; i >= 0; --i)
            removed.removeAt(c.bLines[i]);
        EXPECT_EQ(saved([&](Defaults& d) {
                      d.setValue(a, QStringLiteral("new"));
                      d.remove(b);
                  }).toStdString(),
                  removed.join().toStdString());

        QList<QByteArray> withNew = c.lines;
        withNew[c.aLine] = c.aChanged;
        withNew.insert(c.addedBefore, c.addedLine);
        EXPECT_EQ(saved([&](Defaults& d) {
                      d.setValue(a, QStringLiteral("new"));
                      d.setValue(added, QStringLiteral("added"));
                  }).toStdString(),
                  withNew.join().toStdString());
    }
}

// The inode, size and time of the file: a save replaces the file, so any save changes it.
std::tuple<ino_t, off_t, qint64, qint64> identityOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Setting a key to what it holds (in any spelling the file gives it) saves nothing, and a
// save whose bytes are the file's does not write it: the file is not replaced.
TEST(IniDefaults, WhatChangesNothingWritesNothing)
{
    const QByteArray content = "[General]\nVelled.A = \"x\"\nVelled.Flag=true\nVelled.N=\\x31\\x32\nVelled.Gone=1\n";
    const struct {
        const char* name;
        std::function<void(Defaults&)> change;
    } cases[] = {
        {"a text it holds, in quotes", [](Defaults& d) { d.setValue(QStringLiteral("Velled.A"), QStringLiteral("x")); }},
        {"a Boolean it holds as text", [](Defaults& d) { d.setValue(QStringLiteral("Velled.Flag"), true); }},
        {"a number it holds, escaped", [](Defaults& d) { d.setValue(QStringLiteral("Velled.N"), 12); }},
        {"a key it lacks removed", [](Defaults& d) { d.remove(QStringLiteral("Velled.Missing")); }},
        {"a key set and set back before the save",
         [](Defaults& d) {
             d.setValue(QStringLiteral("Velled.Gone"), 2);
             d.setValue(QStringLiteral("Velled.Gone"), 1);
         }},
        {"a key removed and set back before the save",
         [](Defaults& d) {
             d.remove(QStringLiteral("Velled.Gone"));
             d.setValue(QStringLiteral("Velled.Gone"), QStringLiteral("1"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString path = dir.write(QStringLiteral("Velled.conf"), content);
        const auto before = identityOf(path);
        {
            IniDefaults d(path);
            c.change(d);
            QCoreApplication::processEvents();
            d.sync();
        }
        EXPECT_EQ(identityOf(path), before) << "the file was written";
        EXPECT_TRUE(bytesOf(path) == content);
    }
}

// The lock other writers of the settings file take, held by another process: a child of
// this test program, which takes it, says "locked", and lets go when told (a line on its
// input), or of itself once `holdLimitMs` passed (so a save that waited for it without a
// limit is seen to have waited), or, with `writeWhenWaitedFor`, once another process
// looks at the lock: it adds a key to the file first, as a writer that held the lock.
class LockHolder {
public:
    static constexpr int kHoldLimitMs = 2 * test::kWaitLimitMs;

    explicit LockHolder(const QString& settingsFile, bool writeWhenWaitedFor = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELLED_TEST_HOLD_LOCK"), settingsFile + QStringLiteral(".lock"));
        if (writeWhenWaitedFor)
            env.insert(QStringLiteral("VELLED_TEST_HOLD_WRITES"), settingsFile);
        env.insert(QStringLiteral("TMPDIR"), m_temporary.path());
        m_child.setProcessEnvironment(env);
        m_child.setProcessChannelMode(QProcess::MergedChannels);
        m_child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SettingsLock.HeldByAChild")});
        m_locked = waitFor("locked\n");
        EXPECT_TRUE(m_locked) << m_output.constData();
    }
    ~LockHolder()
    {
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill();
            m_child.waitForFinished();
        }
    }

    bool locked() const { return m_locked; }
    // It holds the lock still.
    bool holds()
    {
        m_output += m_child.readAll();
        return m_child.state() == QProcess::Running && !m_output.contains("released");
    }
    void release()
    {
        m_child.write("release\n");
        EXPECT_TRUE(waitFor("released\n")) << m_output.constData();
        EXPECT_TRUE(m_child.waitForFinished(test::kWaitLimitMs));
    }
    // Dies holding it: the lock file stays, naming a process that is gone.
    void die()
    {
        m_child.kill();
        EXPECT_TRUE(m_child.waitForFinished(test::kWaitLimitMs));
    }
    bool waitUntilReleased() { return waitFor("released\n") && m_child.waitForFinished(test::kWaitLimitMs); }

private:
    bool waitFor(const QByteArray& line)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_output.contains(line)) {
            if (clock.hasExpired(kHoldLimitMs + test::kWaitLimitMs) || m_child.state() == QProcess::NotRunning)
                return false;
            m_child.waitForReadyRead(100);
            m_output += m_child.readAll();
        }
        return true;
    }

    QTemporaryDir m_temporary;
    QProcess m_child;
    QByteArray m_output;
    bool m_locked = false;
};

// The child of LockHolder.
TEST(SettingsLock, HeldByAChild)
{
    const QString lockPath = qEnvironmentVariable("VELLED_TEST_HOLD_LOCK");
    if (lockPath.isEmpty())
        GTEST_SKIP() << "runs only as the child of the settings file's lock cells";
    const QString writes = qEnvironmentVariable("VELLED_TEST_HOLD_WRITES");
    QLockFile lock(lockPath);
    ASSERT_TRUE(lock.lock());
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(lockPath).constData(), IN_OPEN), 0);
    std::cout << "locked" << std::endl;
    pollfd waits[2] = {{watch, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const QDeadlineTimer limit(LockHolder::kHoldLimitMs);
    for (;;) {
        if (::poll(waits, 2, int(limit.remainingTime())) <= 0)
            break;
        if (waits[0].revents & POLLIN) {
            char events[4096];
            [[maybe_unused]] const auto read = ::read(watch, events, sizeof events);
            if (writes.isEmpty())
                continue;
            QFile file(writes);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("Other.Key=theirs\n");
            break;
        }
        if (waits[1].revents)
            break;
    }
    lock.unlock();
    std::cout << "released" << std::endl;
}

// A save that waited for the lock reads the file once it has it: what the other holder
// saved meanwhile stays. The last save (the program quits) waits long enough for that.
TEST(IniDefaults, ASaveThatWaitedForTheLockKeepsWhatTheHolderSaved)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("Velled.conf"), "[General]\nVelled.A=old\n");
    LockHolder holder(path, true);
    ASSERT_TRUE(holder.locked());
    {
        IniDefaults d(path);
        d.setValue(QStringLiteral("Velled.A"), QStringLiteral("new"));
    }
    EXPECT_TRUE(holder.waitUntilReleased());
    EXPECT_EQ(bytesOf(path).toStdString(), "[General]\nVelled.A=new\nOther.Key=theirs\n");
}

enum class Failure { lockHeld, lockIsAFolder, lockOfADeadProcess, readOnlyFolder, fullDisk, roomForTheLockOnly, unreadable };

struct FailureCase {
    std::string name;
    Failure failure;
    // What the user is told (none: the save lands at once) and the log says, once each.
    QString told;
    QString logged;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

QList<FailureCase> failureCases()
{
    const auto notSaved = [](const QString& why) {
        return std::pair(QStringLiteral("Velled.conf not saved: %1; Velled keeps the change and saves it again").arg(why),
                         QStringLiteral("Velled.conf not saved: %1; the change is kept and saved again").arg(why));
    };
    const auto cell = [](std::string name, Failure failure, std::pair<QString, QString> said) {
        return FailureCase{std::move(name), failure, said.first, said.second};
    };
    return {
        cell("LockHeldByALiveProcess", Failure::lockHeld, notSaved(QStringLiteral("another program holds its lock Velled.conf.lock"))),
        cell("LockPathIsAFolder", Failure::lockIsAFolder, notSaved(QStringLiteral("its lock Velled.conf.lock is a folder"))),
        cell("LockLeftByADeadProcess", Failure::lockOfADeadProcess, {}),
        cell("ReadOnlyFolder", Failure::readOnlyFolder,
             notSaved(QStringLiteral("its lock Velled.conf.lock cannot be made: its folder is read-only"))),
        cell("FullDisk", Failure::fullDisk, notSaved(QStringLiteral("the disk is full"))),
        // The lock is taken; the file's new copy finds no room.
        cell("FullDiskWithRoomForTheLockOnly", Failure::roomForTheLockOnly, notSaved(QStringLiteral("the disk is full"))),
        cell("UnreadableFile", Failure::unreadable,
             {QStringLiteral("Velled.conf cannot be read (Permission denied); Velled runs on its defaults and does not "
                             "write over it"),
              QStringLiteral("Velled.conf cannot be read (Permission denied): running on the defaults, and it is not "
                             "written over")}),
    };
}

class SettingsFileFailure : public testing::TestWithParam<FailureCase> {};

// A save that cannot be made returns at once with the change kept (the file as it was, the
// other process still holding the lock), is told once for its kind (the reporter, the log),
// is made again on the next change without a word more, and lands on its own once the way
// is free. A file that cannot be read is not taken for an empty one: the values are the
// defaults until it can be read, then what it holds with the changes of keys it lacks.
TEST_P(SettingsFileFailure, TheSaveReturnsKeepsTheChangeAndLandsOnceFree)
{
    const FailureCase& c = GetParam();
    const bool fullDisk = c.failure == Failure::fullDisk || c.failure == Failure::roomForTheLockOnly;
    if (fullDisk && !test::inMountsOfItsOwn())
        return test::runInMountsOfItsOwn();
    test::TempDir dir;
    const QString folder = dir.file(QStringLiteral("config"));
    std::optional<test::SmallDisk> disk;
    if (fullDisk) {
        disk.emplace(folder, 64 * 1024);
        if (!disk->mounted())
            GTEST_SKIP() << "no disk of its own: " << disk->error().toStdString();
    }
    const QString path = dir.write(QStringLiteral("config/Velled.conf"), "[General]\nVelled.A=old\nVelled.Keep=1\n");
    const QString lockPath = path + QStringLiteral(".lock");
    const QByteArray saved = "[General]\nVelled.A=new\nVelled.Keep=1\nVelled.B=b\n";
    test::LogCapture log;
    const auto said = [&] {
        QStringList lines = log.messages(QStringLiteral("settings"));
        lines.removeIf([](const QString& line) { return !line.contains(QStringLiteral("not saved")) && !line.contains(QStringLiteral("cannot be read")); });
        return lines;
    };

    std::optional<LockHolder> holder;
    std::optional<test::AsAnyUser> asAnyUser;
    // The folder in the lock's place goes of itself after the holder's limit, so a save
    // that waited for it without a limit is seen to have waited, and does not hang.
    std::mutex folderMutex;
    std::condition_variable folderGone;
    bool folderFreed = false;
    std::thread folderLimit;
    const auto freeFolder = [&] {
        std::lock_guard lock(folderMutex);
        folderFreed = true;
        folderGone.notify_all();
        return QDir().rmdir(lockPath);
    };
    const auto stopFolderLimit = qScopeGuard([&] {
        if (folderLimit.joinable()) {
            {
                std::lock_guard lock(folderMutex);
                folderFreed = true;
                folderGone.notify_all();
            }
            folderLimit.join();
        }
    });
    switch (c.failure) {
    case Failure::lockHeld:
        holder.emplace(path);
        ASSERT_TRUE(holder->locked());
        break;
    case Failure::lockIsAFolder:
        ASSERT_TRUE(QDir().mkdir(lockPath));
        folderLimit = std::thread([&] {
            std::unique_lock lock(folderMutex);
            if (!folderGone.wait_for(lock, std::chrono::milliseconds(LockHolder::kHoldLimitMs), [&] { return folderFreed; }))
                ::rmdir(QFile::encodeName(lockPath).constData());
        });
        break;
    case Failure::lockOfADeadProcess: {
        LockHolder dead(path);
        ASSERT_TRUE(dead.locked());
        dead.die();
        ASSERT_TRUE(QFileInfo(lockPath).isFile());
        break;
    }
    case Failure::readOnlyFolder:
        asAnyUser.emplace();
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        break;
    case Failure::fullDisk: disk->fill(); break;
    case Failure::roomForTheLockOnly: disk->fill(4096); break;
    case Failure::unreadable:
        asAnyUser.emplace();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
        break;
    }
    const auto before = identityOf(path);

    QStringList told;
    IniDefaults d(path);
    d.setDamageReporter([&](const QString& report) { told << report; });
    EXPECT_EQ(d.unreadable(), c.failure == Failure::unreadable);
    EXPECT_EQ(d.value(QStringLiteral("Velled.Keep")),
              c.failure == Failure::unreadable ? QVariant() : QVariant(QStringLiteral("1")))
        << "the defaults, not an empty file";
    d.setValue(QStringLiteral("Velled.A"), QStringLiteral("new"));
    d.sync();
    if (c.told.isEmpty()) {
        d.setValue(QStringLiteral("Velled.B"), QStringLiteral("b"));
        d.sync();
        EXPECT_EQ(bytesOf(path).toStdString(), saved.toStdString());
        EXPECT_EQ(told, QStringList());
        EXPECT_EQ(said(), QStringList());
        return;
    }
    EXPECT_EQ(identityOf(path), before) << "written while the way is not free";
    if (holder) {
        EXPECT_TRUE(holder->holds()) << "the save returned only once the other process let go";
    }
    if (c.failure == Failure::lockIsAFolder) {
        EXPECT_TRUE(QFileInfo(lockPath).isDir()) << "the save returned only once the folder went";
    }
    EXPECT_EQ(d.stringValue(QStringLiteral("Velled.A")), QStringLiteral("new"));
    ASSERT_TRUE(test::waitUntil([&] { return !told.isEmpty(); })) << log.messages().join(u'\n').toStdString();

    // The next change tries again, and says nothing new.
    d.setValue(QStringLiteral("Velled.B"), QStringLiteral("b"));
    d.sync();
    // And the save it posted: what lands from here on is the timer's.
    QCoreApplication::processEvents();
    EXPECT_EQ(identityOf(path), before) << "written while the way is not free";
    if (holder) {
        EXPECT_TRUE(holder->holds());
    }

    switch (c.failure) {
    case Failure::lockHeld: holder->release(); break;
    case Failure::lockIsAFolder: ASSERT_TRUE(freeFolder()); break;
    case Failure::readOnlyFolder: ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0); break;
    case Failure::fullDisk:
    case Failure::roomForTheLockOnly: disk->free(); break;
    case Failure::unreadable: ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0); break;
    case Failure::lockOfADeadProcess: break;
    }
    // Landed by the timer: nothing else asks for it. What was set over the defaults of a
    // file that could not be read gives way to what the file holds; a key it lacks lands.
    const QByteArray landed =
        c.failure == Failure::unreadable ? QByteArray("[General]\nVelled.A=old\nVelled.Keep=1\nVelled.B=b\n") : saved;
    // The writer says so once it is done.
    EXPECT_TRUE(test::waitUntil([&] {
        return bytesOf(path) == landed && log.contains(QStringLiteral("settings"), QStringLiteral("Velled.conf saved"));
    })) << bytesOf(path).toStdString();
    EXPECT_EQ(d.stringValue(QStringLiteral("Velled.A")),
              c.failure == Failure::unreadable ? QStringLiteral("old") : QStringLiteral("new"));
    EXPECT_EQ(d.stringValue(QStringLiteral("Velled.Keep")), QStringLiteral("1"));
    EXPECT_FALSE(d.unreadable());
    QStringList toldAll{c.told};
    // The change made over the defaults gave way to what the file holds: said too.
    if (c.failure == Failure::unreadable)
        toldAll << QStringLiteral("Velled.conf can be read again; Velled now uses the values it holds for settings "
                                  "changed while it could not be read (Velled.A)");
    EXPECT_EQ(told, toldAll);
    EXPECT_EQ(said(), QStringList{c.logged});
    EXPECT_TRUE(log.contains(QStringLiteral("settings"), QStringLiteral("Velled.conf saved")))
        << log.messages().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachFailure, SettingsFileFailure, testing::ValuesIn(failureCases()), test::CaseName());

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

namespace {

// ---- A change that waits, and what happens while it waits ----

enum class Wait { lockHeld, readOnlyFolder, fullDisk, unreadable };
enum class Meanwhile {
    sameKeyByHand,  // the waiting key edited by hand
    otherKeyByHand, // another key edited by hand
    quit,           // the program quits, and starts again once the way is free
    quitThenByHand, // it quits, the waiting key is edited by hand, it starts again
    kill,           // it is killed, and starts again once the way is free
};

struct WaitCase {
    std::string name;
    Wait wait;
    Meanwhile meanwhile;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

QList<WaitCase> waitCases()
{
    const std::pair<Wait, std::string> waits[] = {{Wait::lockHeld, "LockHeld"},
                                                  {Wait::readOnlyFolder, "ReadOnlyFolder"},
                                                  {Wait::fullDisk, "FullDisk"},
                                                  {Wait::unreadable, "Unreadable"}};
    const std::pair<Meanwhile, std::string> meanwhile[] = {{Meanwhile::sameKeyByHand, "SameKeyEditedByHand"},
                                                           {Meanwhile::otherKeyByHand, "OtherKeyEditedByHand"},
                                                           {Meanwhile::quit, "Quit"},
                                                           {Meanwhile::quitThenByHand, "QuitThenSameKeyEditedByHand"},
                                                           {Meanwhile::kill, "Killed"}};
    QList<WaitCase> cases;
    for (const auto& [wait, waitName] : waits)
        for (const auto& [what, whatName] : meanwhile)
            cases.append({waitName + "_" + whatName, wait, what});
    return cases;
}

const QString kA = QStringLiteral("Velled.A");
const QString kB = QStringLiteral("Velled.B");
const QString kC = QStringLiteral("Velled.C");

// Where the program keeps what it could not save: beside the file, or in its state folder.
bool unsavedKept(const QString& settingsFile)
{
    if (QFileInfo::exists(QFileInfo(settingsFile).absolutePath() + u'/' + IniDefaults::unsavedName))
        return true;
    return !QDir(paths::logDir()).entryList({QStringLiteral("UnsavedSettings-*.json")}, QDir::Files).isEmpty();
}

// The file rewritten as an editor saves it, its mode kept, by someone who may write it but
// not the folder's lock: a new file (of the old one's mode) renamed over it where the file
// cannot be read, else in place.
void editWhileWaiting(const QString& path, Wait wait, const QString& key, const QString& value,
                      const QMap<QString, QVariant>& heldBefore)
{
    if (wait != Wait::unreadable) {
        test::editByHand(path, key, value);
        return;
    }
    QMap<QString, QVariant> values = heldBefore;
    values.insert(key, value);
    const QByteArray bytes = ini::write(values);
    const QByteArray temp = QFile::encodeName(path + QStringLiteral(".edited"));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
    ASSERT_EQ(::rename(temp.constData(), QFile::encodeName(path).constData()), 0);
}

} // namespace

// The child of the killed cells: sets the two keys, says so once they are kept for the next
// start, and waits to be killed.
TEST(SettingsWaits, ChildSetsAndIsKilled)
{
    const QString path = qEnvironmentVariable("VELLED_TEST_WAITS_FILE");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of the killed cells";
    // The parent's state folder: what is kept there is its next start's.
    qputenv("XDG_STATE_HOME", qgetenv("VELLED_TEST_WAITS_STATE"));
    const test::AsAnyUser asAnyUser;
    IniDefaults d(path);
    d.setValue(kA, QStringLiteral("new"));
    d.setValue(kB, QStringLiteral("b"));
    ASSERT_TRUE(test::waitUntil([&] { return unsavedKept(path); }));
    std::cout << "kept" << std::endl;
    QTest::qWait(10 * test::kWaitLimitMs);
}

class SettingsWaits : public testing::TestWithParam<WaitCase> {};

// A change that cannot land (another program holds the lock, the folder is read-only, the
// disk is full, the file cannot be read) and what happens while it waits: the file changed
// by hand, the program quitting or killed. A change made in the file since the change was
// made wins, in the file and in what the program shows; nothing accepted is lost: what the
// program could not save is kept and saved at its next start, unless the file changed that
// key meanwhile. Changes made over the defaults of a file that could not be read give way
// to what it holds, and the user hears of it.
TEST_P(SettingsWaits, TheNewerChangeWinsAndNothingAcceptedIsLost)
{
    const WaitCase& c = GetParam();
    if (c.wait == Wait::fullDisk && !test::inMountsOfItsOwn())
        return test::runInMountsOfItsOwn();
    test::TempDir dir;
    const QString folder = dir.file(QStringLiteral("config"));
    std::optional<test::SmallDisk> disk;
    if (c.wait == Wait::fullDisk) {
        disk.emplace(folder, 64 * 1024);
        if (!disk->mounted())
            GTEST_SKIP() << "no disk of its own: " << disk->error().toStdString();
    }
    const QMap<QString, QVariant> before{{kA, QStringLiteral("old")}, {kC, QStringLiteral("old")}};
    const QString path = dir.write(QStringLiteral("config/Velled.conf"), ini::write(before));
    std::optional<LockHolder> holder;
    switch (c.wait) {
    case Wait::lockHeld:
        holder.emplace(path);
        ASSERT_TRUE(holder->locked());
        break;
    case Wait::readOnlyFolder: ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0); break;
    case Wait::fullDisk: disk->fill(); break;
    case Wait::unreadable: ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0); break;
    }
    const auto freeTheWay = [&] {
        switch (c.wait) {
        case Wait::lockHeld: holder->release(); break;
        case Wait::readOnlyFolder: ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0); break;
        case Wait::fullDisk: disk->free(); break;
        case Wait::unreadable: ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0); break;
        }
    };
    test::LogCapture log;
    QStringList told;
    std::unique_ptr<IniDefaults> d;
    const auto start = [&] {
        d = std::make_unique<IniDefaults>(path);
        d->setDamageReporter([&](const QString& report) { told << report; });
    };
    std::optional<test::AsAnyUser> asAnyUser;
    asAnyUser.emplace();

    if (c.meanwhile == Meanwhile::kill) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELLED_TEST_WAITS_FILE"), path);
        env.insert(QStringLiteral("VELLED_TEST_WAITS_STATE"), qEnvironmentVariable("XDG_STATE_HOME"));
        QTemporaryDir childTemporary;
        env.insert(QStringLiteral("TMPDIR"), childTemporary.path());
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SettingsWaits.ChildSetsAndIsKilled")});
        QByteArray output;
        ASSERT_TRUE(test::waitUntil([&] {
            output += child.readAll();
            return output.contains("kept\n") || child.state() == QProcess::NotRunning;
        }));
        ASSERT_TRUE(output.contains("kept\n")) << output.constData();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(test::kWaitLimitMs));
    } else {
        start();
        QStringList heard;
        QObject follower;
        d->follow(&follower, {kA, kC}, [&] { heard << d->stringValue(kA).value_or(QString()) + u'/' + d->stringValue(kC).value_or(QString()); });
        d->setValue(kA, QStringLiteral("new"));
        d->setValue(kB, QStringLiteral("b"));
        // Kept for the next start while it waits.
        ASSERT_TRUE(test::waitUntil([&] { return unsavedKept(path); })) << log.messages().join(u'\n').toStdString();
        EXPECT_EQ(d->stringValue(kA), QStringLiteral("new"));
        switch (c.meanwhile) {
        case Meanwhile::sameKeyByHand:
        case Meanwhile::otherKeyByHand: {
            const QString& key = c.meanwhile == Meanwhile::sameKeyByHand ? kA : kC;
            heard.clear();
            editWhileWaiting(path, c.wait, key, QStringLiteral("hand"), before);
            if (c.wait != Wait::unreadable) {
                // Shown at once, the change that waited given up where it was the same key.
                const QString shown = c.meanwhile == Meanwhile::sameKeyByHand ? QStringLiteral("hand/old") : QStringLiteral("new/hand");
                ASSERT_TRUE(test::waitUntil([&] { return heard.contains(shown); })) << heard.join(u' ').toStdString();
                EXPECT_EQ(d->stringValue(c.meanwhile == Meanwhile::sameKeyByHand ? kA : kC), QStringLiteral("hand"));
            }
            break;
        }
        case Meanwhile::quit:
        case Meanwhile::quitThenByHand:
            d.reset();
            // Said whatever was said before, with the keys it keeps.
            EXPECT_TRUE(log.anyContains(QStringLiteral("Velled.conf not saved before quitting")))
                << log.messages().join(u'\n').toStdString();
            EXPECT_TRUE(log.anyContains(QStringLiteral("saved at the next start: Velled.A, Velled.B")))
                << log.messages().join(u'\n').toStdString();
            if (c.meanwhile == Meanwhile::quitThenByHand)
                editWhileWaiting(path, c.wait, kA, QStringLiteral("hand"), before);
            break;
        case Meanwhile::kill: break;
        }
    }
    asAnyUser.reset();
    freeTheWay();
    if (!d) {
        asAnyUser.emplace();
        start();
    }

    const bool byHand = c.meanwhile == Meanwhile::sameKeyByHand || c.meanwhile == Meanwhile::quitThenByHand;
    // Set over the defaults of a file that could not be read: the file's value stays.
    const QString a = byHand ? QStringLiteral("hand") : c.wait == Wait::unreadable ? QStringLiteral("old") : QStringLiteral("new");
    const QString cValue = c.meanwhile == Meanwhile::otherKeyByHand ? QStringLiteral("hand") : QStringLiteral("old");
    const auto landed = [&] {
        const QMap<QString, QVariant> values = ini::parse(bytesOf(path)).values;
        return values.value(kA).toString() == a && values.value(kB).toString() == u"b" && values.value(kC).toString() == cValue
               && d->stringValue(kA) == a && !unsavedKept(path);
    };
    EXPECT_TRUE(test::waitUntil(landed)) << bytesOf(path).toStdString() << log.messages().join(u'\n').toStdString();
    if (byHand && c.wait != Wait::unreadable) {
        const QString overtaken = c.meanwhile == Meanwhile::sameKeyByHand
                                      ? QStringLiteral("Velled.A changed in Velled.conf outside Velled")
                                      : QStringLiteral("changed outside Velled since the last run; its values stay over what "
                                                       "that run could not save: Velled.A");
        EXPECT_EQ(log.messages().filter(overtaken).size(), 1) << log.messages().join(u'\n').toStdString();
    }
    if (c.wait == Wait::unreadable) {
        EXPECT_TRUE(test::waitUntil([&] {
            return told.filter(QStringLiteral("can be read again; Velled now uses the values it holds")).size() == 1;
        })) << told.join(u'\n').toStdString();
    }
    d.reset();
}

INSTANTIATE_TEST_SUITE_P(EachWait, SettingsWaits, testing::ValuesIn(waitCases()), test::CaseName());

// A change that cannot land because the file cannot be read tries again on its own
// schedule: the lock file its attempt makes and removes in the folder is no news that
// would make it try again at once (and again, and again, for as long as the file stays
// unreadable). The schedule allows a handful of attempts in the window; trying at every
// look of the folder makes many more.
TEST(SettingsWaits, AChangeThatWaitsTriesAgainOnItsScheduleNotOnItsOwnLock)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("config/Velled.conf"), ini::write({{kA, QStringLiteral("old")}}));
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    const auto readable = qScopeGuard([&] { ::chmod(QFile::encodeName(path).constData(), 0644); });
    test::AsAnyUser asAnyUser;
    IniDefaults d(path);
    d.setValue(kA, QStringLiteral("new"));
    ASSERT_TRUE(test::waitUntil([&] { return unsavedKept(path); }));

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    const auto closed = qScopeGuard([&] { ::close(watch); });
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE), 0);
    int attempts = 0;
    const auto lockMade = [&] {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                attempts += event->len > 0 && QByteArray(event->name) == "Velled.conf.lock" ? 1 : 0;
                at += sizeof(inotify_event) + event->len;
            }
        return attempts;
    };
    // 250 ms, then twice as long each time: at most five attempts in three seconds.
    EXPECT_FALSE(test::waitUntil([&] { return lockMade() > 5; }, 3000)) << attempts << " attempts";
}

// The file is watched for whoever follows a key: an edit is seen without a save of the
// program's, whichever way the editor saves it, also an edit in place after an editor
// replaced the file (the replaced file is watched no more; the new one must be).
TEST(IniDefaults, AnEditIsSeenHoweverTheEditorSaves)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("Velled.conf"), "[General]\nVelled.A=0\n");
    IniDefaults d(path);
    QObject follower;
    QStringList heard;
    d.follow(&follower, {kA}, [&] { heard << d.stringValue(kA).value_or(QString()); });
    const test::EditorSave saves[] = {
        {true, false, false},  // in place
        {false, false, false}, // a new file renamed over it
        {true, true, false},   // in place, after the rename
        {false, true, true},   // as vim saves: the old one kept aside, a new one written
        {true, false, false},  // in place again
    };
    int n = 0;
    for (const test::EditorSave& save : saves) {
        const QString value = QString::number(++n);
        SCOPED_TRACE(value.toStdString());
        test::editByHand(path, kA, value, save);
        EXPECT_TRUE(test::waitUntil([&] { return heard.contains(value); })) << heard.join(u' ').toStdString();
        EXPECT_EQ(d.stringValue(kA), value);
        // Then bytes written over in place, nothing else touched (no time or mode set): only
        // a watch of the file itself sees it.
        const QString over = QString::number(++n);
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        in.close();
        bytes.replace("Velled.A=" + value.toUtf8(), "Velled.A=" + over.toUtf8());
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
        EXPECT_TRUE(test::waitUntil([&] { return heard.contains(over); })) << heard.join(u' ').toStdString();
    }
}

// Another program saving the file again and again by renaming a new copy over it: every
// read finds the file, so what it holds never goes missing from what the program shows.
TEST(IniDefaults, AFileRenamedOverWhileReadNeverGoesMissing)
{
    test::TempDir dir;
    const QByteArray first = "[General]\nVelled.A=kept\nVelled.B=1\n";
    const QString path = dir.write(QStringLiteral("Velled.conf"), first);
    IniDefaults d(path);
    QObject follower;
    int toldOfA = 0;
    d.follow(&follower, {kA}, [&] { ++toldOfA; });
    test::RenamesOver editor(path, first, "[General]\nVelled.A=kept\nVelled.B=2\n");
    int reads = 0;
    int missing = 0;
    EXPECT_TRUE(test::waitUntil([&] {
        d.reload();
        ++reads;
        missing += d.stringValue(kA) == QStringLiteral("kept") ? 0 : 1;
        return editor.renames() >= 2000;
    }));
    EXPECT_EQ(missing, 0) << "of " << reads << " reads";
    EXPECT_EQ(toldOfA, 0);
}

// A save that would not read back as meant (a removal that would turn the file into one the
// reader sets aside whole) is not written: the file stays as it is, the refusal is logged
// and told once however often the save is made again, and the change stays with the
// program until a save can land.
TEST(IniDefaults, ASaveThatWouldNotReadBackIsNotWrittenAndIsToldOnce)
{
    test::TempDir dir;
    const QByteArray content = "[General]\nVelled.A=1\nVelled.B=2\n\x01\n\x02\n\x03\n";
    const QString path = dir.write(QStringLiteral("Velled.conf"), content);
    test::LogCapture log;
    IniDefaults d(path);
    QStringList told;
    d.setDamageReporter([&](const QString& report) { told << report; });
    const auto before = identityOf(path);
    d.remove(kA);
    d.sync();
    d.sync();
    EXPECT_EQ(identityOf(path), before) << "written";
    EXPECT_TRUE(bytesOf(path) == content);
    EXPECT_FALSE(d.contains(kA)) << "the change stays with the program";
    // Told as what it is, once, and never promised to be saved again.
    const QStringList notSaved =
        log.messages(QStringLiteral("settings")).filter(QStringLiteral("Velled.conf cannot take Velled.A as it stands"));
    ASSERT_EQ(notSaved.size(), 1) << log.messages().join(u'\n').toStdString();
    EXPECT_TRUE(notSaved[0].contains(QStringLiteral("set aside whole"))) << notSaved[0].toStdString();
    EXPECT_TRUE(notSaved[0].contains(QStringLiteral("until the file is edited or the change is made again")));
    EXPECT_EQ(told.filter(QStringLiteral("Velled.conf cannot take your change as it stands")).size(), 1)
        << told.join(u'\n').toStdString();
    EXPECT_TRUE(told.filter(QStringLiteral("saves it again")).isEmpty()) << told.join(u'\n').toStdString();
    EXPECT_TRUE(log.messages().filter(QStringLiteral("saved again")).isEmpty());
    // A change that reads back lands, the other one with it where it now can.
    d.setValue(kC, QStringLiteral("3"));
    d.sync();
    EXPECT_TRUE(bytesOf(path).contains("Velled.C=3")) << bytesOf(path).toStdString();
}

namespace {

// ---- Acts while a save is on its way to the disk ----

// One act of a script over the real file, the writer held from the first save on.
struct OnItsWay {
    std::string name;
    // A=v a click, H:A=v a hand edit (L+P a click adding a page, H:L+P one added by hand),
    // ".." the writer let go.
    QString steps;
    QMap<QString, QString> ends;
};

void PrintTo(const OnItsWay& c, std::ostream* os) { *os << c.name; }

const QString kL = QStringLiteral("Velled.L");

QJsonObject pagesIn(const QVariant& stored) { return QJsonDocument::fromJson(stored.toString().toUtf8()).object(); }

QString pagesText(const QVariant& stored)
{
    QStringList ids = pagesIn(stored).keys();
    ids.sort();
    return ids.join(u',');
}

} // namespace

class SaveOnItsWay : public testing::TestWithParam<OnItsWay> {};

// A click made after a hand edit wins, also while a save of an earlier click is on its way
// to the disk (the writer held, as on a slow or network disk); a hand edit made after a click
// wins over it; on a key of items both keep what they changed.
TEST_P(SaveOnItsWay, TheLastActWins)
{
    const OnItsWay& c = GetParam();
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("Velled.conf"),
                                   ini::write({{kA, QStringLiteral("old")},
                                               {kC, QStringLiteral("old")},
                                               {kL, QStringLiteral("{\"P1\":{}}")}}));
    test::LogCapture log;
    IniDefaults d(path);
    d.mergeItems(kL, ItemsForm::members);
    std::optional<test::HeldWriter> held;
    for (const QString& step : c.steps.split(u' ')) {
        SCOPED_TRACE(step.toStdString());
        if (step == u"..") {
            held.reset();
            continue;
        }
        const bool byHand = step.startsWith(u"H:");
        const QString act = byHand ? step.sliced(2) : step;
        const QString key = QStringLiteral("Velled.") + act.at(0);
        if (key == kL) {
            const QString page = act.sliced(2);
            if (byHand) {
                test::editItemByHand(path, kL, page, QJsonObject(), {.whileSaving = held.has_value()});
                continue;
            }
            QJsonObject pages = pagesIn(d.value(kL));
            pages.insert(page, QJsonObject());
            d.setValue(kL, QJsonDocument(pages).toJson(QJsonDocument::Compact));
        } else if (byHand) {
            test::editByHand(path, key, act.sliced(2), {.whileSaving = held.has_value()});
            continue;
        } else {
            d.setValue(key, act.sliced(2));
        }
        // The first click's save goes to the writer and waits there.
        if (!held) {
            held.emplace(d);
            ASSERT_TRUE(test::waitUntil([&] { return d.saving(); }));
        }
    }
    held.reset();
    d.sync();
    const QMap<QString, QVariant> file = ini::parse(bytesOf(path)).values;
    for (auto it = c.ends.cbegin(); it != c.ends.cend(); ++it) {
        const QString onDisk = it.key() == kL ? pagesText(file.value(it.key())) : file.value(it.key()).toString();
        EXPECT_EQ(onDisk, *it) << it.key().toStdString() << "\n" << log.messages().join(u'\n').toStdString();
        const QString shown = it.key() == kL ? pagesText(d.value(it.key())) : d.value(it.key()).toString();
        EXPECT_EQ(shown, *it) << "shown: " << it.key().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Acts, SaveOnItsWay,
    testing::Values(
        OnItsWay{"AClickAfterAHandEditWins", "A=first H:A=hand A=second ..", {{kA, QStringLiteral("second")}}},
        OnItsWay{"AClickOnTheValueStillShownAfterAHandEditWins", "A=first H:A=hand A=first ..",
                 {{kA, QStringLiteral("first")}}},
        OnItsWay{"AHandEditAfterTheClickWins", "A=first H:A=hand ..", {{kA, QStringLiteral("hand")}}},
        OnItsWay{"AHandEditOfAnotherKeyStays", "A=first H:C=hand ..",
                 {{kA, QStringLiteral("first")}, {kC, QStringLiteral("hand")}}},
        OnItsWay{"AClickAfterTheSaveWasLetGoWins", "A=first H:A=hand .. A=second", {{kA, QStringLiteral("second")}}},
        OnItsWay{"APageAddedAndAnotherByHandBothStay", "L+P3 H:L+P2 ..", {{kL, QStringLiteral("P1,P2,P3")}}},
        OnItsWay{"APageAddedByHandThenAnotherClickedBothStay", "L+P3 H:L+P2 L+P4 ..",
                 {{kL, QStringLiteral("P1,P2,P3,P4")}}}),
    test::CaseName());

// What the program could not save is kept for its next start: a copy removed meanwhile (by
// hand, a cleaner) is written again before the quit says it is kept, and lands then.
TEST(IniDefaults, ACopyKeptForTheNextStartIsCheckedBeforeTheQuitSaysSo)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("Velled.conf"), "[General]\nVelled.A=old\n");
    LockHolder holder(path);
    ASSERT_TRUE(holder.locked());
    test::LogCapture log;
    {
        IniDefaults d(path);
        d.setValue(kA, QStringLiteral("new"));
        ASSERT_TRUE(test::waitUntil([&] { return unsavedKept(path); }));
        for (const QString& copy : IniDefaults::unsavedPathsFor(path))
            QFile::remove(copy);
        ASSERT_FALSE(unsavedKept(path));
    }
    EXPECT_TRUE(log.anyContains(QStringLiteral("kept in UnsavedSettings.json and saved at the next start: Velled.A")))
        << log.messages().join(u'\n').toStdString();
    EXPECT_TRUE(unsavedKept(path)) << "the quit said it was kept";
    holder.release();
    IniDefaults d(path);
    d.sync();
    EXPECT_EQ(ini::parse(bytesOf(path)).values.value(kA).toString(), QStringLiteral("new"));
}

// A change set back to what the file holds while an earlier one is kept for the next start
// is only settled once the copy no longer holds the earlier one: a program killed before
// would land it at its next start.
TEST(IniDefaults, AChangeUndoneWhileKeptIsSettledOnlyOnceTheCopyIsRewritten)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("Velled.conf"), "[General]\nVelled.A=old\n");
    LockHolder holder(path);
    ASSERT_TRUE(holder.locked());
    IniDefaults d(path);
    d.setValue(kA, QStringLiteral("new"));
    ASSERT_TRUE(test::waitUntil([&] { return unsavedKept(path) && !d.unsettled(kA); }));
    d.setValue(kA, QStringLiteral("old"));
    EXPECT_TRUE(d.unsettled(kA));
    const auto copyNames = [&] {
        for (const QString& copy : IniDefaults::unsavedPathsFor(path))
            if (QFileInfo::exists(copy))
                return bytesOf(copy).contains("Velled.A");
        return false;
    };
    // The copy is rewritten on the retry's schedule, the lock still held.
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !d.unsettled(kA);
    }));
    EXPECT_FALSE(copyNames()) << "the copy still holds the change undone";
    holder.release();
}

// The file that cannot be read while the program runs: the user hears what the program does
// (it keeps the values it read last), and a copy of unsaved settings found damaged at the
// start is told once, with the keys it held where they can be made out.
TEST(IniDefaults, WhatIsToldOfAFileThatCannotBeRead)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("Velled.conf"), "[General]\nVelled.A=old\n");
    const test::AsAnyUser asAnyUser;
    IniDefaults d(path);
    QStringList told;
    d.setDamageReporter([&](const QString& report) { told << report; });
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    d.reload();
    EXPECT_EQ(told, QStringList{QStringLiteral("Velled.conf cannot be read (Permission denied); Velled keeps the values it "
                                               "last read from it and does not write over it")});
    EXPECT_EQ(d.stringValue(kA), QStringLiteral("old"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
}

TEST(IniDefaults, ACopyOfUnsavedSettingsFoundDamagedIsToldOnceWithItsKeys)
{
    const struct {
        const char* name;
        QByteArray content; // none: a folder in its place
        bool unreadable;
        QString keys;
    } cases[] = {
        {"damaged", R"({"changes":[{"key":"Velled.A","value":"x"},{"key":"Velled.B","value":7}]})", false,
         QStringLiteral(" (Velled.A, Velled.B)")},
        {"not JSON", "{\"changes\":[{\"key\":\"Velled.A\"", false, QString()},
        {"empty", "", false, QString()},
        {"unreadable", R"({"changes":[]})", true, QString()},
        {"a folder", {}, false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString path = dir.write(QStringLiteral("Velled.conf"), "[General]\nVelled.A=old\n");
        const bool folder = QByteArrayView(c.name) == "a folder";
        const QString copy = folder ? dir.file(QStringLiteral("UnsavedSettings.json"))
                                    : dir.write(QStringLiteral("UnsavedSettings.json"), c.content);
        if (folder)
            ASSERT_TRUE(QDir().mkpath(copy));
        std::optional<test::AsAnyUser> asAnyUser;
        if (c.unreadable) {
            asAnyUser.emplace();
            ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0), 0);
        }
        test::LogCapture log;
        IniDefaults d(path);
        QStringList told;
        d.setDamageReporter([&](const QString& report) { told << report; });
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("UnsavedSettings.json, where the last run kept settings it could not "
                                                      "save, ")))
            << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("those settings") + c.keys + QStringLiteral(" are not saved; it is kept "
                                                                                               "as UnsavedSettings.json.")))
            << told[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(copy)) << "set aside";
        EXPECT_EQ(d.stringValue(kA), QStringLiteral("old"));
    }
}
