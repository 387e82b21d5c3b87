// The day files and pending.json on disk: names, format, tolerant reading, failures.
#include "StoreHarness.h"

#include "store/DailyLog.h"
#include "store/PendingTaskStore.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// The end keeps the start's milliseconds, so a start at 09:05:00.700 with 25 minutes ends at
// 09:30:00.700. Each call makes a new id, so two sessions with equal names are still different.
Folvin folvin(const QString& name, const QDateTime& start, int minutes)
{
    Folvin f;
    f.id = QUuid::createUuid();
    f.name = name;
    f.startedAt = start;
    f.endedAt = start.addSecs(minutes * 60);
    f.color = SessionColor::sage;
    return f;
}

// The order of the members is the order of construction: the feedback store needs the clock, and
// the health monitor needs the feedback store.
struct Fixture {
    TempDir dir;
    FakeClock clock;
    WriteFeedbackStore feedback{clock};
    PersistenceHealthMonitor health{feedback};

    qint64 failures(const QString& label)
    {
        // Failures are reported through the event loop, so it has to turn once before the counts
        // are up to date.
        QCoreApplication::processEvents();
        return health.failureCounts().value(label, 0);
    }
    QStringList filesIn(const QString& folder) const
    {
        // Hidden files are listed as well, so a leftover temporary file would show up. Sorting by
        // name puts a day file before its set-aside copy, whose name is longer.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST(DailyLog, NamesTheFileAfterTheCalendarDayInTheZoneItWasMadeIn)
{
    struct Case {
        QDateTime moment;
        QTimeZone zone;
        QString file;
    };
    // 23:30 in Berlin in March is 22:30 UTC and already 07:30 the next day in Tokyo. 30 December
    // 2024 falls in the first ISO week of 2025, so a week-based year in the file name would show
    // as 2025.
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone tokyo("Asia/Tokyo");
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 14), QTime(9, 5), berlin), berlin, QStringLiteral("2026-03-14.json")},
        // 00:10 after a start at 23:50 belongs to the new day; the boundary hour plays no part.
        {QDateTime(QDate(2026, 3, 15), QTime(0, 10), berlin), berlin, QStringLiteral("2026-03-15.json")},
        {QDateTime(QDate(2026, 3, 15), QTime(3, 59), berlin), berlin, QStringLiteral("2026-03-15.json")},
        // The same instant is already the next day in Tokyo.
        {QDateTime(QDate(2026, 3, 14), QTime(23, 30), berlin), tokyo, QStringLiteral("2026-03-15.json")},
        // The calendar year, not the week-based one.
        {QDateTime(QDate(2024, 12, 30), QTime(12, 0), berlin), berlin, QStringLiteral("2024-12-30.json")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment.toString(Qt::ISODate).toStdString());
        Fixture fx;
        // The zone is passed in, so these cases do not depend on the zone of the test process.
        DailyLog log(fx.dir.path(), fx.clock, &fx.health, {}, c.zone);
        EXPECT_EQ(log.fileFor(c.moment), fx.dir.path() + QStringLiteral("/sessions/") + c.file);
    }
}

TEST(DailyLog, AppendsInOrderAndWritesTheSharedFormat)
{
    Fixture fx;
    DailyLog log(fx.dir.path(), fx.clock, &fx.health);
    // The folder is there as soon as the log is built, before anything has been saved.
    EXPECT_TRUE(QFileInfo(log.folder()).isDir());
    // The 700 ms are there to be lost: the file holds whole seconds. The expected UTC text further
    // down also relies on the local zone being Berlin.
    const QDateTime nine(QDate(2026, 3, 14), QTime(9, 5, 0, 700), Qt::LocalTime);
    EXPECT_TRUE(log.load(nine).isEmpty());

    // The slash must reach the file as it is, not as an escaped "\/".
    Folvin first = folvin(QStringLiteral("Read a/b"), nine, 25);
    first.sourceRef = SourceReference{sourceids::obsidian, QStringLiteral("x/y.md#^abc"), std::nullopt};
    first.pauses = {PauseInterval{nine.addSecs(60), nine.addSecs(120), PauseInterval::Kind::sleep}};
    // Just the first session has a fraction of a second. The other two start on a whole second and
    // so must come back unchanged.
    const QDateTime whole = nine.addMSecs(-700);
    const QList<Folvin> all{first, folvin(QStringLiteral("Two"), whole.addSecs(3600), 10),
                            folvin(QStringLiteral("Three"), whole.addSecs(7200), 5)};
    // The three end at 09:30, 10:15 and 11:10 on the same day, so they all go to one file.
    for (const Folvin& f : all)
        ASSERT_TRUE(log.append(f, *f.endedAt));

    const QByteArray bytes = StoreHarness::readFile(log.fileFor(nine));
    EXPECT_TRUE(bytes.contains("\"name\": \"Read a/b\"")) << bytes.constData();
    // Whole seconds in UTC with Z: 09:05:00.700 in Berlin (UTC+1) is 08:05:00Z.
    EXPECT_TRUE(bytes.contains("\"startedAt\": \"2026-03-14T08:05:00Z\""));
    EXPECT_TRUE(bytes.contains('\n'));
    const QJsonObject obj = QJsonDocument::fromJson(bytes).array()[0].toObject();
    const qsizetype colorAt = bytes.indexOf("\"color\"");
    const qsizetype idAt = bytes.indexOf("\"id\"");
    const qsizetype nameAt = bytes.indexOf("\"name\"");
    EXPECT_TRUE(colorAt < idAt && idAt < nameAt) << "keys are sorted";
    EXPECT_EQ(obj.value(QStringLiteral("color")).toString(), QStringLiteral("sage"));
    // One file, hidden ones included, shows that saving leaves no temporary file behind.
    EXPECT_EQ(fx.filesIn(log.folder()), QStringList{QStringLiteral("2026-03-14.json")});

    const QList<Folvin> back = log.load(nine);
    ASSERT_EQ(names(back), (QStringList{QStringLiteral("Read a/b"), QStringLiteral("Two"), QStringLiteral("Three")}));
    // The fraction of a second does not survive; everything else does.
    Folvin expected = first;
    expected.startedAt = whole;
    expected.endedAt = first.endedAt->addMSecs(-700);
    expected.pauses[0].startedAt = expected.pauses[0].startedAt.addMSecs(-700);
    expected.pauses[0].endedAt = expected.pauses[0].endedAt->addMSecs(-700);
    EXPECT_EQ(back[0], expected);
    EXPECT_EQ(back[1], all[1]);
}

TEST(DailyLog, ReadsBadFilesAsEmptyAndSetsThemAsideBeforeAnAppend)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    // A single bad record makes the whole file count as empty, even with a good one beside it. In
    // the UTF-8 case, c3 opens a two-byte character and 28 cannot continue it.
    const Case cases[] = {
        {"not json", "[{"},
        {"an object", "{}"},
        {"a record without a name", R"([{"name":"ok","startedAt":"2026-03-14T08:00:00Z"},{"startedAt":"2026-03-14T08:00:00Z"}])"},
        {"a bad date", R"([{"name":"ok","startedAt":"yesterday"}])"},
        {"not utf-8", "[{\"name\":\"\xc3\x28\",\"startedAt\":\"2026-03-14T08:00:00Z\"}]"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx;
        DailyLog log(fx.dir.path(), fx.clock, &fx.health);
        const QDateTime moment(QDate(2026, 3, 14), QTime(12, 0), Qt::LocalTime);
        const QString path = fx.dir.write(QStringLiteral("sessions/2026-03-14.json"), c.content);
        // Reading alone has no side effects: nothing is reported and the file keeps its bytes. The
        // next append is what moves it.
        EXPECT_TRUE(log.load(moment).isEmpty());
        EXPECT_EQ(fx.failures(storefiles::sessionLogLabel), 0);
        EXPECT_EQ(StoreHarness::readFile(path), c.content);

        // The append has to keep the old content under another name before it writes, or the
        // user's unreadable records would be lost. That counts as one failure, although the append
        // itself succeeds.
        ASSERT_TRUE(log.append(folvin(QStringLiteral("New"), moment, 5), moment));
        EXPECT_EQ(names(log.load(moment)), QStringList{QStringLiteral("New")});
        const QStringList files = fx.filesIn(log.folder());
        ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(files[1].startsWith(QStringLiteral("2026-03-14.json.unreadable-")));
        EXPECT_EQ(StoreHarness::readFile(log.folder() + QLatin1Char('/') + files[1]), c.content);
        EXPECT_EQ(fx.failures(storefiles::sessionLogLabel), 1);
    }
}

TEST(DailyLog, AFailedSaveKeepsTheOldFileAndIsReportedEachTime)
{
    Fixture fx;
    // The sessions folder cannot exist: a plain file has its name.
    fx.dir.write(QStringLiteral("sessions"), "in the way");
    DailyLog log(fx.dir.path(), fx.clock, &fx.health);
    const QDateTime moment(QDate(2026, 3, 14), QTime(12, 0), Qt::LocalTime);
    // Both calls return false, and the second is reported as well: a repeated failure is not
    // folded into the first.
    EXPECT_FALSE(log.append(folvin(QStringLiteral("A"), moment, 5), moment));
    EXPECT_FALSE(log.append(folvin(QStringLiteral("B"), moment, 5), moment));
    // Reported from the event loop, not from inside the save.
    EXPECT_EQ(fx.health.failureCounts().value(storefiles::sessionLogLabel), 0);
    EXPECT_EQ(fx.failures(storefiles::sessionLogLabel), 2);
    EXPECT_EQ(fx.feedback.lastError(), QStringLiteral("Storage hiccup — Velled couldn't save today's session log"));
    // The file that blocks the folder is left alone, not replaced to make room.
    EXPECT_EQ(fx.dir.read(QStringLiteral("sessions")), QByteArray("in the way"));
}

TEST(DailyLog, AppendMissingNeverLogsASessionTwice)
{
    Fixture fx;
    DailyLog log(fx.dir.path(), fx.clock, &fx.health);
    const QDateTime moment(QDate(2026, 3, 14), QTime(12, 0), Qt::LocalTime);
    const Folvin a = folvin(QStringLiteral("A"), moment, 5);
    const Folvin b = folvin(QStringLiteral("B"), moment, 6);
    ASSERT_TRUE(log.append(a, moment));
    // Covers both ways to get a duplicate: a is already in the file, and b comes twice in the same
    // call. Each ends up there once.
    ASSERT_TRUE(log.appendMissing({a, b, b}, moment));
    EXPECT_EQ(names(log.load(moment)), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST(DailyLog, KeepsItsZoneWhenTheSystemZoneChanges)
{
    Fixture fx;
    DailyLog log(fx.dir.path(), fx.clock, &fx.health);
    const QDateTime lateUtc(QDate(2026, 3, 14), QTime(23, 30), Qt::UTC);
    // TZ belongs to the whole process, and tzset() makes the C library read it again. The name is
    // taken while the other zone is set, and Berlin is put back before the check, because other
    // tests here build their times in local time.
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    const QString name = QFileInfo(log.fileFor(lateUtc)).fileName();
    qputenv("TZ", "Europe/Berlin");
    tzset();
    EXPECT_EQ(name, QStringLiteral("2026-03-15.json")); // 00:30 in Berlin
}

TEST(PendingTaskStore, StartsEmptyWritesArraysAndSetsBadFilesAside)
{
    Fixture fx;
    PendingTaskStore store(fx.dir.path(), fx.clock, &fx.health);
    EXPECT_TRUE(store.load().isEmpty());
    // Loading when there is no file gives an empty list and does not create one.
    EXPECT_FALSE(QFile::exists(store.path()));

    VelledItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Call Ann / Bob");
    item.type = VelledItem::ItemType::pendingTask;
    item.createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::LocalTime);
    ASSERT_TRUE(store.save({item}));
    EXPECT_TRUE(fx.dir.read(QStringLiteral("pending.json")).contains("\"title\": \"Call Ann / Bob\""));
    EXPECT_EQ(store.load(), QList<VelledItem>{item});
    ASSERT_TRUE(store.save({}));
    // Saving an empty list writes an array with no entries; the file is not deleted.
    EXPECT_EQ(QJsonDocument::fromJson(fx.dir.read(QStringLiteral("pending.json"))).array().size(), 0);
    EXPECT_FALSE(QFile::exists(fx.dir.file(QStringLiteral(".pending.json.tmp"))));

    // The id is not a UUID, so the record cannot be read. Unlike a day file, a bad pending file is
    // reported by the load itself, before anything is saved.
    fx.dir.write(QStringLiteral("pending.json"), R"([{"id":"nope","title":"x","type":"pendingTask"}])");
    EXPECT_TRUE(store.load().isEmpty());
    EXPECT_EQ(fx.failures(storefiles::pendingTasksLabel), 1);
    ASSERT_TRUE(store.save({item}));
    // The time of the move is not tested, just the result: after the save there is exactly one
    // copy, with the old bytes, beside a new file that reads back normally.
    const QStringList aside = QDir(fx.dir.path()).entryList({QStringLiteral("pending.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fx.dir.read(aside[0]), QByteArray(R"([{"id":"nope","title":"x","type":"pendingTask"}])"));
    EXPECT_EQ(store.load(), QList<VelledItem>{item});
}

} // namespace
