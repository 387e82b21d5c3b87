/*
 * Checks how anomaly events become JSON lines, are kept in memory and are appended to a file that
 * rotates. A report from the main thread is recorded on a later turn of the event loop, while
 * record() shows in memory at once; waitForFile() comes before the file is read back. Memory holds
 * the newest 200 events and the file keeps more. Rotation and reading are tested through static
 * functions on files prepared in a temporary folder, without a log object.
 */
#include "diagnostics/AnomalyLog.h"

#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velled;
using Kind = AnomalyEvent::Kind;

namespace {

// The number n sets the date, n seconds after 14:00, and the message, by which the tests recognise
// events and their order. The id is new on each call, so two events with the same n are not equal.
AnomalyEvent makeEvent(int n, Kind kind = Kind::hotPathBurst)
{
    return AnomalyEvent{QUuid::createUuid(), kind,
                        QDateTime(QDate(2026, 1, 5), QTime(14, 0, 0), Qt::UTC).addSecs(n),
                        QStringLiteral("event %1").arg(n),
                        {{QStringLiteral("n"), QString::number(n)}}};
}

// toJsonLine() returns no line feed, so it is added here to match the bytes and sizes found in the
// file.
QByteArray lineOf(const AnomalyEvent& event) { return event.toJsonLine() + '\n'; }

} // namespace

TEST(AnomalyEvent, WritesOneLineThatReadsBackWithWholeSeconds)
{
    // The message holds a line feed, quotes and non-ASCII characters: the line feed must be
    // escaped to keep the event on one line, and all of it must survive the way back.
    AnomalyEvent event{QUuid::createUuid(), Kind::mainThreadHang,
                       QDateTime(QDate(2026, 1, 5), QTime(14, 3, 7, 640), Qt::UTC),
                       QStringLiteral("two\nlines with \"quotes\" and ≥ ×"),
                       {{QStringLiteral("elapsed_seconds"), QStringLiteral("2.31")}}};
    const QByteArray line = event.toJsonLine();
    EXPECT_FALSE(line.contains('\n'));
    // The 640 milliseconds are cut off, not rounded, which would have given 08.
    EXPECT_TRUE(line.contains("\"date\":\"2026-01-05T14:03:07Z\""));
    EXPECT_TRUE(line.contains(event.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    EXPECT_TRUE(line.contains("\"kind\":\"mainThreadHang\""));

    const std::optional<AnomalyEvent> back = AnomalyEvent::fromJsonLine(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, event.id);
    EXPECT_EQ(back->message, event.message);
    EXPECT_EQ(back->metadata, event.metadata);
    // Compared with a date built without milliseconds, since the original event's date is 640 ms
    // later than what the line can hold.
    EXPECT_EQ(back->date, QDateTime(QDate(2026, 1, 5), QTime(14, 3, 7), Qt::UTC));
}

TEST(AnomalyEvent, ReaderTakesOnlyTheWrittenForm)
{
    const QByteArray id = "\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\"";
    const QByteArray rest = "\"message\":\"m\",\"metadata\":{\"k\":\"v\"}";
    // The reader is laxer than the writer in two ways: it takes a lower-case id and ignores
    // unknown keys. Each rejected line departs from the written form only in the point its name
    // gives, so a failure shows which rule was lost.
    const struct {
        const char* name;
        QByteArray line;
        bool good;
    } cases[] = {
        {"written form", "{" + id + ",\"kind\":\"memorySpike\",\"date\":\"2026-01-05T14:03:07Z\"," + rest + "}", true},
        {"lower-case id, extra key",
         "{\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"x\":1,\"kind\":\"hotPathBurst\","
         "\"date\":\"2026-01-05T14:03:07Z\","
             + rest + "}",
         true},
        {"unknown kind", "{" + id + ",\"kind\":\"diskFull\",\"date\":\"2026-01-05T14:03:07Z\"," + rest + "}", false},
        {"fraction of a second", "{" + id + ",\"kind\":\"memorySpike\",\"date\":\"2026-01-05T14:03:07.5Z\"," + rest + "}",
         false},
        {"offset instead of Z", "{" + id + ",\"kind\":\"memorySpike\",\"date\":\"2026-01-05T14:03:07+01:00\"," + rest + "}",
         false},
        {"no metadata", "{" + id + ",\"kind\":\"memorySpike\",\"date\":\"2026-01-05T14:03:07Z\",\"message\":\"m\"}", false},
        {"metadata value not a string",
         "{" + id + ",\"kind\":\"memorySpike\",\"date\":\"2026-01-05T14:03:07Z\",\"message\":\"m\",\"metadata\":{\"k\":1}}",
         false},
        {"id not a UUID", "{\"id\":\"abc\",\"kind\":\"memorySpike\",\"date\":\"2026-01-05T14:03:07Z\"," + rest + "}", false},
        {"half a line", "{" + id + ",\"kind\":\"memorySpike\",\"da", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnomalyEvent::fromJsonLine(c.line).has_value(), c.good) << c.name;
}

TEST(AnomalyLog, KeepsTheNewest200AndHandsReportsOverOnALaterTurn)
{
    test::TempDir dir;
    test::FakeClock clock;
    AnomalyLog log(clock, dir.file(QStringLiteral("logs")));
    test::LogCapture capture;

    log.report(Kind::memorySpike, QStringLiteral("Resident memory at 312 MB (≥ 300 MB threshold)"),
               {{QStringLiteral("rss_mb"), QStringLiteral("312")}});
    EXPECT_TRUE(log.recent().isEmpty()) << "reported from the main thread, recorded on a later turn";
    // Runs the turn on which the pending report is recorded.
    QCoreApplication::processEvents();
    ASSERT_EQ(log.recent().size(), 1);
    EXPECT_EQ(log.recent().first().date, clock.now());
    EXPECT_TRUE(capture.contains(QStringLiteral("diagnostics"),
                                 QStringLiteral("Anomaly: memorySpike — Resident memory at 312 MB (≥ 300 MB threshold)")));

    // With the report above this makes 201 events, one more than memory holds, so the memory spike
    // drops out and event 1 becomes the oldest.
    for (int i = 1; i <= 200; ++i)
        log.record(makeEvent(i));
    ASSERT_EQ(log.recent().size(), 200);
    EXPECT_EQ(log.recent().first().message, QStringLiteral("event 1"));
    EXPECT_EQ(log.recent().last().message, QStringLiteral("event 200"));

    log.waitForFile();
    // Asks for more than was written, so the count is what the file holds and not the limit.
    const QList<AnomalyEvent> fromFile = log.readFromFile(500);
    ASSERT_EQ(fromFile.size(), 201) << "the file keeps what memory dropped";
    // The file is read newest first, whereas recent() lists the oldest first.
    EXPECT_EQ(fromFile.first().message, QStringLiteral("event 200"));
    EXPECT_EQ(QFileInfo(log.filePath()).fileName(), QStringLiteral("anomalies.log.jsonl"));
    // A single read bit for group or others makes the masked value non-zero and fails the check.
    EXPECT_EQ(QFileInfo(log.filePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(AnomalyLog, RotatesOnlyAFileLargerThanOneMebibyte)
{
    test::TempDir dir;
    const QString current = dir.file(QStringLiteral("anomalies.log.jsonl"));
    const QString rotated = dir.file(QStringLiteral("anomalies.log.0.jsonl"));
    EXPECT_EQ(AnomalyLog::rotatedPath(current), rotated);

    // Exactly 1 MiB: the next line is appended.
    dir.write(QStringLiteral("anomalies.log.jsonl"), QByteArray(AnomalyLog::kRotateAboveBytes, 'x'));
    // Rotation would replace this text, so finding it unchanged after the first append shows that
    // none took place.
    dir.write(QStringLiteral("anomalies.log.0.jsonl"), "older generation\n");
    const AnomalyEvent first = makeEvent(1);
    AnomalyLog::appendLine(first, current);
    // The size is judged before the line is added, so the file may end up above the limit by the
    // length of that line.
    EXPECT_EQ(QFileInfo(current).size(), AnomalyLog::kRotateAboveBytes + lineOf(first).size());
    EXPECT_EQ(dir.read(QStringLiteral("anomalies.log.0.jsonl")), "older generation\n");

    // Now larger: the next line rotates it over the older generation and starts anew.
    const AnomalyEvent second = makeEvent(2);
    AnomalyLog::appendLine(second, current);
    // This size is the whole former current file, with nothing left of the older generation. The
    // new line is in the fresh file, not in the rotated one.
    EXPECT_EQ(QFileInfo(rotated).size(), AnomalyLog::kRotateAboveBytes + lineOf(first).size());
    EXPECT_EQ(dir.read(QStringLiteral("anomalies.log.jsonl")), lineOf(second));
}

TEST(AnomalyLog, AFileThatCannotBeMovedKeepsGrowing)
{
    test::TempDir dir;
    const QString current = dir.file(QStringLiteral("anomalies.log.jsonl"));
    // One byte above the limit, so both appends below find the file due for rotation.
    dir.write(QStringLiteral("anomalies.log.jsonl"), QByteArray(AnomalyLog::kRotateAboveBytes + 1, 'x'));
    // A non-empty folder where the rotated file goes: neither removed nor replaced.
    dir.write(QStringLiteral("anomalies.log.0.jsonl/keep"), "x");
    AnomalyLog::appendLine(makeEvent(1), current);
    AnomalyLog::appendLine(makeEvent(2), current);
    // The events made here have other ids than the appended ones, but an id's text has a fixed
    // length, so the sizes still match.
    EXPECT_EQ(QFileInfo(current).size(),
              AnomalyLog::kRotateAboveBytes + 1 + lineOf(makeEvent(1)).size() + lineOf(makeEvent(2)).size());
}

TEST(AnomalyLog, ReadsTheLastLinesNewestFirstAndSkipsBadOnes)
{
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("anomalies.log.jsonl"));
    QByteArray good;
    for (int i = 1; i <= 40; ++i)
        good += lineOf(makeEvent(i));
    dir.write(QStringLiteral("anomalies.log.jsonl"), good);
    // The last 30 of 40 lines are events 11 to 40, returned from 40 down to 11.
    QList<AnomalyEvent> events = AnomalyLog::readFromFile(path, 30);
    ASSERT_EQ(events.size(), 30);
    EXPECT_EQ(events.first().message, QStringLiteral("event 40"));
    EXPECT_EQ(events.last().message, QStringLiteral("event 11"));

    // Three bad lines among the last 30, empty lines and no final line feed.
    QByteArray mixed;
    for (int i = 1; i <= 40; ++i) {
        // All three bad lines lie within events 11 to 40, the stretch that a limit of 30 reaches.
        if (i == 15 || i == 25 || i == 35)
            mixed += "{\"id\":\"broken\"}\n";
        else
            mixed += lineOf(makeEvent(i));
        if (i == 20)
            mixed += "\n\n";
    }
    // Removes the final line feed; event 40 must still be read from the unfinished last line.
    mixed.chop(1);
    dir.write(QStringLiteral("anomalies.log.jsonl"), mixed);
    events = AnomalyLog::readFromFile(path, 30);
    // The limit counts lines, good or bad, so 30 - 3 = 27 remain and no older events fill the
    // gaps. Empty lines are not counted: if the two after event 20 were, only 25 would come back.
    EXPECT_EQ(events.size(), 27);
    EXPECT_EQ(events.first().message, QStringLiteral("event 40"));

    // Bytes that are not UTF-8 empty the whole result, even though the line before them is valid.
    dir.write(QStringLiteral("anomalies.log.jsonl"), lineOf(makeEvent(1)) + "\xff\xfe\n");
    EXPECT_TRUE(AnomalyLog::readFromFile(path, 30).isEmpty()) << "not UTF-8";
    // A missing file reads as an empty list, the same as a file with no usable lines.
    EXPECT_TRUE(AnomalyLog::readFromFile(dir.file(QStringLiteral("missing.jsonl")), 30).isEmpty());
}
