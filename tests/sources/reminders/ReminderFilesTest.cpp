// Reminder files as other programs write them (reminder-files/, one file a case): each is
// offered as the picker shows it, and completing it changes nothing but the completion's
// own lines, or is refused where the file could be read two ways.
#include "sources/reminders/VdirRemindersSource.h"

#include "sources/reminders/RemindersSourceWorld.h"
#include "support/LogCapture.h"
#include "support/ReminderCompletionCheck.h"

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// The moment the fake clock stands at. It is given in UTC, so the completion time does not depend
// on the machine's zone.
const QDateTime kNow(QDate(2026, 12, 14), QTime(15, 30), QTimeZone::utc());
// Two lines, so writing the note has to escape a line break and reading it back has to restore it.
const QString kNote = QStringLiteral("- shipped\n- told Ann");

QDateTime utc(int month, int day, int hour) { return QDateTime(QDate(2026, month, day), QTime(hour, 0), QTimeZone::utc()); }

struct FileCase {
    const char* file;
    const char* uid;
    QString title;
    // std::nullopt covers both a file without a due date and one whose due date can't be used. In
    // the second case leftOut names DUE.
    std::optional<QDateTime> due;
    // The end of the one log line that names what was left out.
    QString leftOut;
    // Refused: a recurring reminder, or a BEGIN or END other readers could take otherwise.
    bool refused = false;
};

// OldNotesComeBackExactlyBeforeTheNote takes the last entry by position, so new cases go above
// notes-control-characters.ics.
const FileCase kCases[] = {
    {"newer-properties.ics", "7f3c2a10-newer-properties@example.org",
     QStringLiteral("Book the meeting room for the quarterly review"), utc(12, 15, 9), {}, false},
    {"empty-values.ics", "empty-values-1@example.org", QStringLiteral("Renew the car insurance"), std::nullopt, {}, false},
    {"malformed-start.ics", "malformed-start-1@example.org", QStringLiteral("Send the slides"), utc(12, 16, 17), {}, false},
    {"spaced-title.ics", "spaced-title-1@example.org", QStringLiteral(" Call Ann "), std::nullopt, {}, false},
    {"blank-title.ics", "blank-title-1@example.org", QStringLiteral("   "), std::nullopt, {}, false},
    {"unreadable-dates.ics", "unreadable-dates-1@example.org", QStringLiteral("Water the plants"), std::nullopt,
     QStringLiteral("DUE (unreadable), CREATED (unreadable)"), false},
    {"series-with-done-occurrence.ics", "3b1f2c5e-9d0a-4e41-a7c2-series@example.org",
     QStringLiteral("Take out the recycling"), utc(11, 30, 19), {}, true},
    {"byte-order-mark.ics", "byte-order-mark-1@example.org", QStringLiteral("Sign the lease"),
     QDateTime(QDate(2026, 12, 18), QTime(0, 0), Qt::LocalTime), {}, false},
    // A title and notes in Latin-1, as older exporters write them.
    {"latin1-title.ics", "latin1-title-1@example.org", QStringLiteral("\u00e4\u00f6\u00fc\u00df"), std::nullopt, {},
     false},
    {"lower-case-names.ics", "lower-case-1@example.org", QStringLiteral("Return the library books"), utc(12, 17, 16), {}, false},
    {"zone-hourly.ics", "zone-hourly@example.org", QStringLiteral("File the expenses"), std::nullopt,
     QStringLiteral("DUE (time zone too costly to work out)"), false},
    {"zone-minutely.ics", "zone-minutely@example.org", QStringLiteral("File the expenses"), std::nullopt,
     QStringLiteral("DUE (time zone too costly to work out)"), false},
    {"zone-daily-since-1601.ics", "zone-daily@example.org", QStringLiteral("File the expenses"), std::nullopt,
     QStringLiteral("DUE (time zone too costly to work out)"), false},
    {"own-zone.ics", "040000008200E00074C5B7101A82E008-own-zone", QStringLiteral("Angebot nachfassen"), utc(12, 15, 8), {}, false},
    {"end-without-colon.ics", "end-without-colon-1@example.org", QStringLiteral("Check the smoke alarm"), std::nullopt,
     {}, true},
    {"notes-control-characters.ics", "notes-control-1@example.org", QStringLiteral("Answer the landlord"),
     std::nullopt, {}, false},
};

// Reads a file compiled in as a Qt resource. ADD_FAILURE records the failure without leaving the
// function, which FAIL can't do here because the function returns a value.
QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(":/reminder-files/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "no fixture " << name;
    // After a failed open this returns an empty array, so the test goes on with an empty file and
    // is already marked as failed.
    return file.readAll();
}

// One reminders folder holding one fixture, read through the source as the picker does.
struct World : RemindersSourceWorld {
    // The file as it was before any call to the source, kept as the reference for the byte
    // comparisons.
    QByteArray bytes;

    // The base class builds the store and source over the folder while it is still empty. The list
    // and file are written afterwards, so the store must find them when it is first asked.
    explicit World(const FileCase& c)
        : RemindersSourceWorld(kNow)
        , bytes(fixture(c.file))
    {
        vdir.list(QStringLiteral("l"), QStringLiteral("Inbox"));
        vdir.file(QStringLiteral("l"), QLatin1String(c.file), bytes);
    }
    // Goes to the disk and not through the store, so a comparison can't be blurred by how the
    // store parses the file.
    QByteArray onDisk(const FileCase& c) const { return vdir.read(QStringLiteral("l"), QLatin1String(c.file)); }
    QList<TaskCandidate> offered() { return run(source.candidates({})); }
};

TEST(ReminderFiles, EachIsOfferedWithWhatReads)
{
    for (const FileCase& c : kCases) {
        SCOPED_TRACE(c.file);
        World world(c);
        // Capturing starts before the first read, because that is when the store logs what it had
        // to leave out.
        LogCapture logs;
        const QList<TaskCandidate> offered = world.offered();
        EXPECT_EQ(offered.size(), 1);
        // A wrong count skips just this case. ASSERT would end the loop for the remaining files,
        // and first() needs an element.
        if (offered.size() != 1)
            continue;
        EXPECT_EQ(offered.first().externalId, QLatin1String(c.uid));
        EXPECT_EQ(offered.first().title, c.title);
        // QDateTime compares moments, so a due date in the file's own zone equals its UTC value:
        // own-zone.ics has to come out as 08:00 UTC.
        EXPECT_EQ(world.store.reminder(QLatin1String(c.uid))->due, c.due);

        const QStringList lines = logs.messages(QStringLiteral("reminders"));
        if (c.leftOut.isEmpty()) {
            EXPECT_EQ(lines, QStringList());
        } else {
            EXPECT_EQ(lines.size(), 1);
            // The ": " in front makes the list of omissions exact. For "DUE (unreadable), CREATED
            // (unreadable)" a further property named before DUE would break the match. The
            // emptiness check keeps first() from running when the count above was already wrong.
            EXPECT_TRUE(!lines.isEmpty() && lines.first().endsWith(QStringLiteral(": ") + c.leftOut)) << lines.first().toStdString();
        }
    }
}

TEST(ReminderFiles, CompletingChangesOnlyTheCompletionLines)
{
    for (const FileCase& c : kCases) {
        if (c.refused)
            continue;
        SCOPED_TRACE(c.file);
        World world(c);
        // Taken before completing, since the title, due date and notes must be compared with what
        // the store read from the untouched file.
        const auto before = world.store.reminder(QLatin1String(c.uid));
        EXPECT_TRUE(before);
        if (!before || !awaitTask(world.source.completeReminder(QLatin1String(c.uid), kNote))) {
            ADD_FAILURE() << "not completed";
            continue;
        }

        const QByteArray after = world.onDisk(c);
        // Compares the raw files, so a change that the store would read back as the same value
        // still fails.
        EXPECT_TRUE(differsOnlyInCompletion(world.bytes, after)) << after.toStdString();
        const auto record = world.store.reminder(QLatin1String(c.uid));
        EXPECT_TRUE(record && record->completed);
        EXPECT_EQ(record->title, before->title);
        EXPECT_EQ(record->due, before->due);
        // Without old notes the note stands alone. Otherwise a blank line parts the two: "x"
        // becomes "x\n\n- shipped\n- told Ann".
        EXPECT_EQ(record->notes, before->notes.isEmpty() ? kNote : before->notes + QStringLiteral("\n\n") + kNote);
        // The same source is asked again, so it must notice the file it has just rewritten and
        // stop offering the reminder.
        EXPECT_TRUE(world.offered().isEmpty());
    }
}

TEST(ReminderFiles, OldNotesComeBackExactlyBeforeTheNote)
{
    const FileCase& c = kCases[std::size(kCases) - 1];
    World world(c);
    // Checked before completing, so a fault in reading the old notes is told apart from one in
    // writing them.
    EXPECT_EQ(world.store.reminder(QLatin1String(c.uid))->notes,
              QStringLiteral("Pasted from the mail:\r\nDear tenant, the heating is fixed.\rA bare CR. A \bbackspace. "
                             "Escaped:\r\nnext line, folded here; and done."));

    // value() fails the test if the completion did not succeed. The note has a CRLF of its own, to
    // show how a carriage return in new text is written.
    awaitTask(world.source.completeReminder(QLatin1String(c.uid), QStringLiteral("- replied\r\n- paid"))).value();

    // The old value as it stood, unfolded, then the note.
    const QByteArray unfolded = world.onDisk(c).replace("\r\n ", "");
    // Old text keeps its spelling: a raw carriage return stays raw, and one written as the escape
    // \r stays an escape. The new note's carriage return is written as \r, so it can't be mistaken
    // for the end of a line.
    EXPECT_TRUE(unfolded.contains("\r\nDESCRIPTION:Pasted from the mail:\r\\nDear tenant\\, the heating is fixed.\rA bare "
                                  "CR. A \bbackspace. Escaped:\\r\\nnext line, folded here\\; and done.\\n\\n- replied"
                                  "\\r\\n- paid\r\n"))
        << unfolded.toStdString();
    EXPECT_EQ(world.store.reminder(QLatin1String(c.uid))->notes,
              QStringLiteral("Pasted from the mail:\r\nDear tenant, the heating is fixed.\rA bare CR. A \bbackspace. "
                             "Escaped:\r\nnext line, folded here; and done.\n\n- replied\r\n- paid"));
}

TEST(ReminderFiles, CompletionIsRefusedWhereTheFileCouldBeReadTwoWays)
{
    for (const FileCase& c : kCases) {
        if (!c.refused)
            continue;
        SCOPED_TRACE(c.file);
        World world(c);
        const auto done = awaitTask(world.source.completeReminder(QLatin1String(c.uid), kNote));
        // The task ends with a stored exception, not a value, when the store refuses.
        EXPECT_FALSE(done.has_value());
        if (!done) {
            try {
                // Rethrowing is the way to get at the type and kind. An exception of another type
                // passes the catch below and fails the test.
                std::rethrow_exception(done.error());
            } catch (const RemindersStoreError& e) {
                EXPECT_EQ(e.kind(), RemindersStoreError::Kind::saveFailed);
            }
        }
        // A refusal must come before anything is written, so the file is compared byte for byte.
        EXPECT_EQ(world.onDisk(c), world.bytes);
        // The reminder stays open and is still offered after the refusal.
        EXPECT_EQ(world.offered().size(), 1);
    }
}

} // namespace
