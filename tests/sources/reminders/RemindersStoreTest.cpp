/*
 * Runs the reminders store over a folder of iCalendar files and checks both what it reads from
 * them and which bytes it writes back. A test first fills the folder, then calls the store, and
 * judges the result by the raw file, by the store's next read or by libical as a second reader.
 * The store remembers files between calls, so the order of writes, reads and log captures within a
 * test matters. Completion gets the closest look: it may replace its own properties, must leave
 * other lines as they are, and must not write at all when it refuses.
 */
#include "sources/reminders/RemindersStore.h"

#include "support/FileChecks.h"
#include "support/LogCapture.h"
#include "support/LongNames.h"
#include "support/VdirFixture.h"

#include <QFile>
#include <QTime>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <memory>
#include <unistd.h>

using namespace velled;
using namespace velled::test;

namespace {

// Passed to each write in place of the current time, so it turns up in the files as
// 20261214T153000Z.
const QDateTime kNow(QDate(2026, 12, 14), QTime(15, 30), QTimeZone::utc());

// A reminder as another CalDAV tool writes it: CRLF, a folded summary, a TZID due date,
// an alarm, a relation and properties of its own.
const QByteArray kForeign = VdirFixture::crlf(
    "BEGIN:VCALENDAR\n"
    "VERSION:2.0\n"
    "PRODID:-//Other//Tool 4.2//EN\n"
    "BEGIN:VTODO\n"
    "UID:foreign-1@example.org\n"
    "DTSTAMP:20261201T080000Z\n"
    "CREATED:20261201T080000Z\n"
    "LAST-MODIFIED:20261201T080000Z\n"
    "SUMMARY:Renew the passport before the trip to the mountains next spring, a\n"
    " nd book the photos\n"
    "DUE;TZID=Europe/Berlin:20261215T090000\n"
    "STATUS:NEEDS-ACTION\n"
    "SEQUENCE:3\n"
    "RELATED-TO;RELTYPE=PARENT:parent-9@example.org\n"
    "X-OTHER-TOOL-SORT;X-KIND=manual:00042\n"
    "BEGIN:VALARM\n"
    "ACTION:DISPLAY\n"
    "DESCRIPTION:Reminder\n"
    "TRIGGER:-PT15M\n"
    "X-WR-ALARMUID:abc\n"
    "END:VALARM\n"
    "END:VTODO\n"
    "END:VCALENDAR\n");

// The folder is declared first because the store is built from its path, and members are
// initialised in that order. GoogleTest makes a new object for each test, so nothing a store
// remembers passes from one test to the next.
struct Store : ::testing::Test {
    VdirFixture vdir;
    RemindersStore store{vdir.path()};
};

TEST_F(Store, ListsTakeTheirTitlesAndColoursFromTheFolder)
{
    vdir.list(QStringLiteral("b-work"), QStringLiteral("Work"), QStringLiteral("#ff0000"));
    // The line break at the end, as an editor leaves it, must not become part of the title.
    vdir.list(QStringLiteral("a-home"), QStringLiteral("Home\n"));
    // With no title of its own, a list goes by its folder name.
    vdir.list(QStringLiteral("untitled"));
    // A folder whose name starts with a dot is no list, even with a title, so three of the four
    // remain.
    vdir.list(QStringLiteral(".hidden"), QStringLiteral("Hidden"));

    const QList<ReminderListInfo> lists = store.lists();
    ASSERT_EQ(lists.size(), 3);
    // Lists are ordered by title without regard to case: Home, untitled, Work. Folder names would
    // put b-work second, and so would a case-sensitive comparison, where "W" comes before "u".
    EXPECT_EQ(lists.at(0), (ReminderListInfo{QStringLiteral("a-home"), QStringLiteral("Home"), std::nullopt}));
    EXPECT_EQ(lists.at(1), (ReminderListInfo{QStringLiteral("untitled"), QStringLiteral("untitled"), std::nullopt}));
    EXPECT_EQ(lists.at(2),
              (ReminderListInfo{QStringLiteral("b-work"), QStringLiteral("Work"), QStringLiteral("#ff0000")}));
    // The default is the first list in that order.
    EXPECT_EQ(store.defaultListId(), QStringLiteral("a-home"));
}

TEST_F(Store, ReadsWhatOtherToolsWrite)
{
    // The creation times run foreign, allday, done, floating, which is not the order of the file
    // names. The positions checked below therefore show that records are sorted by CREATED.
    vdir.list(QStringLiteral("l"), QStringLiteral("List"));
    vdir.file(QStringLiteral("l"), QStringLiteral("foreign.ics"), kForeign);
    vdir.file(QStringLiteral("l"), QStringLiteral("allday.ics"),
              VdirFixture::todo("allday", "Pay rent", "DUE;VALUE=DATE:20261216\nCREATED:20261202T000000Z\n"));
    vdir.file(QStringLiteral("l"), QStringLiteral("done.ics"),
              VdirFixture::todo("done", "Old", "STATUS:COMPLETED\nCREATED:20261203T000000Z\n"));
    vdir.file(QStringLiteral("l"), QStringLiteral("floating.ics"),
              VdirFixture::todo("float", "Call\\, then write", "DUE:20261217T100000\nCREATED:20261204T000000Z\n"));

    const QList<ReminderRecord> open = store.incompleteReminders();
    // Three of four, because the completed one is left out.
    ASSERT_EQ(open.size(), 3);
    EXPECT_EQ(open.at(0).uid, QStringLiteral("foreign-1@example.org"));
    // The fold splits the word "and". Unfolding drops the line break and exactly one blank, so "a"
    // and "nd" join again.
    EXPECT_EQ(open.at(0).title,
              QStringLiteral("Renew the passport before the trip to the mountains next spring, and book the photos"));
    // The time is read in the zone that TZID names, not in UTC or the machine's zone.
    EXPECT_EQ(open.at(0).due, QDateTime(QDate(2026, 12, 15), QTime(9, 0), QTimeZone("Europe/Berlin")));
    EXPECT_FALSE(open.at(0).dueIsDate);
    EXPECT_EQ(open.at(0).listId, QStringLiteral("l"));
    EXPECT_EQ(open.at(1).uid, QStringLiteral("allday"));
    // A due date without a time becomes local midnight. dueIsDate is what tells it from a reminder
    // due at 00:00.
    EXPECT_EQ(open.at(1).due, QDateTime(QDate(2026, 12, 16), QTime(0, 0), Qt::LocalTime));
    EXPECT_TRUE(open.at(1).dueIsDate);
    EXPECT_EQ(open.at(2).title, QStringLiteral("Call, then write"));
    // A time with neither Z nor TZID is floating and is read as local time.
    EXPECT_EQ(open.at(2).due, QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::LocalTime));

    // Lookup by UID also finds completed reminders, which incompleteReminders() leaves out.
    EXPECT_EQ(store.fileForUid(QStringLiteral("done")), vdir.path() + QStringLiteral("/l/done.ics"));
    // A UID is matched, not used as a path. Joined to the list's folder, this one would lead to
    // done.ics.
    EXPECT_EQ(store.fileForUid(QStringLiteral("../l/done")), std::nullopt);
}

TEST_F(Store, CompletingChangesOnlyTheLinesItOwns)
{
    vdir.list(QStringLiteral("l"), QStringLiteral("List"));
    vdir.file(QStringLiteral("l"), QStringLiteral("foreign.ics"), kForeign);

    store.completeReminder(QStringLiteral("foreign-1@example.org"), QStringLiteral("- shipped\n- told Ann"), kNow);

    // The completion's lines form one block where the first line it replaces stood, here
    // LAST-MODIFIED. The old STATUS and SEQUENCE lines further down are gone, and SEQUENCE goes
    // from 3 to 4. The alarm's own DESCRIPTION is untouched, and the fold, the CRLF endings and
    // the unknown properties stay as they were.
    const QByteArray expected = VdirFixture::crlf(
        "BEGIN:VCALENDAR\n"
        "VERSION:2.0\n"
        "PRODID:-//Other//Tool 4.2//EN\n"
        "BEGIN:VTODO\n"
        "UID:foreign-1@example.org\n"
        "DTSTAMP:20261201T080000Z\n"
        "CREATED:20261201T080000Z\n"
        "STATUS:COMPLETED\n"
        "COMPLETED:20261214T153000Z\n"
        "PERCENT-COMPLETE:100\n"
        "LAST-MODIFIED:20261214T153000Z\n"
        "SEQUENCE:4\n"
        "DESCRIPTION:- shipped\\n- told Ann\n"
        "SUMMARY:Renew the passport before the trip to the mountains next spring, a\n"
        " nd book the photos\n"
        "DUE;TZID=Europe/Berlin:20261215T090000\n"
        "RELATED-TO;RELTYPE=PARENT:parent-9@example.org\n"
        "X-OTHER-TOOL-SORT;X-KIND=manual:00042\n"
        "BEGIN:VALARM\n"
        "ACTION:DISPLAY\n"
        "DESCRIPTION:Reminder\n"
        "TRIGGER:-PT15M\n"
        "X-WR-ALARMUID:abc\n"
        "END:VALARM\n"
        "END:VTODO\n"
        "END:VCALENDAR\n");
    EXPECT_EQ(vdir.read(QStringLiteral("l"), QStringLiteral("foreign.ics")), expected);
    EXPECT_TRUE(store.incompleteReminders().isEmpty());
    // Completed reminders drop out of the open ones but can still be fetched by UID.
    EXPECT_TRUE(store.reminder(QStringLiteral("foreign-1@example.org"))->completed);
}

TEST_F(Store, TheNoteFollowsExistingNotesAfterABlankLine)
{
    vdir.list(QStringLiteral("l"));
    // This file uses plain LF, has notes already, is in process and has no SEQUENCE, unlike the
    // foreign one above.
    const QByteArray before = VdirFixture::todo("n1", "Plan", "DESCRIPTION:Bring the key\nSTATUS:IN-PROCESS\n");
    vdir.file(QStringLiteral("l"), QStringLiteral("n1.ics"), before);

    store.completeReminder(QStringLiteral("n1"), QStringLiteral("- done"), kNow);

    // The block now stands where DESCRIPTION was, the first line it replaces. A missing SEQUENCE
    // counts as 0 and becomes 1, and the new lines end in LF like the rest of the file.
    EXPECT_EQ(vdir.read(QStringLiteral("l"), QStringLiteral("n1.ics")),
              QByteArray("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//Test//EN\nBEGIN:VTODO\nUID:n1\nSUMMARY:Plan\n"
                         "STATUS:COMPLETED\nCOMPLETED:20261214T153000Z\nPERCENT-COMPLETE:100\n"
                         "LAST-MODIFIED:20261214T153000Z\nSEQUENCE:1\nDESCRIPTION:Bring the key\\n\\n- done\n"
                         "END:VTODO\nEND:VCALENDAR\n"));
    // The two escaped breaks in the file read back as the blank line between old notes and new.
    EXPECT_EQ(store.reminder(QStringLiteral("n1"))->notes, QStringLiteral("Bring the key\n\n- done"));
}

TEST_F(Store, WithoutANoteTheNotesStayAsTheyWere)
{
    vdir.list(QStringLiteral("l"));
    vdir.file(QStringLiteral("l"), QStringLiteral("n2.ics"), VdirFixture::todo("n2", "Plan", "DESCRIPTION:Keep\n"));
    store.completeReminder(QStringLiteral("n2"), std::nullopt, kNow);
    const QByteArray after = vdir.read(QStringLiteral("l"), QStringLiteral("n2.ics"));
    // The line breaks on both sides make this match the whole line, so nothing may have been added
    // to it.
    EXPECT_TRUE(after.contains("\nDESCRIPTION:Keep\n"));
    // A second, empty DESCRIPTION would pass the check above, so the count is needed too.
    EXPECT_EQ(after.count("DESCRIPTION"), 1);
}

TEST_F(Store, RecurringRemindersAreNeverCompletedAsAWholeSeries)
{
    vdir.list(QStringLiteral("l"));
    // RRULE makes this a series held in one VTODO. Marking that VTODO completed would end the
    // later weeks as well.
    const QByteArray before = VdirFixture::todo("r1", "Water plants", "DUE:20261214T080000Z\nRRULE:FREQ=WEEKLY\n");
    vdir.file(QStringLiteral("l"), QStringLiteral("r1.ics"), before);

    try {
        store.completeReminder(QStringLiteral("r1"), std::nullopt, kNow);
        // FAIL() returns from the test, so it is not caught below.
        FAIL() << "completed a series";
    } catch (const RemindersStoreError& e) {
        EXPECT_EQ(e.kind(), RemindersStoreError::Kind::saveFailed);
    }
    EXPECT_EQ(vdir.read(QStringLiteral("l"), QStringLiteral("r1.ics")), before);
    // The series is still open after the refusal.
    EXPECT_EQ(store.incompleteReminders().size(), 1);
}

// What libical reads of a VTODO's properties: each name with its values in order.
QMultiMap<QByteArray, QByteArray> libicalProperties(const QByteArray& bytes)
{
    QMultiMap<QByteArray, QByteArray> found;
    // The pointer frees the parsed tree on each way out. When parsing gives null there is nothing
    // to free.
    const std::unique_ptr<icalcomponent, void (*)(icalcomponent*)> calendar(icalparser_parse_string(bytes.constData()),
                                                                            icalcomponent_free);
    // Without a calendar or a VTODO the loop below doesn't run and the map stays empty, which then
    // fails the comparisons in the caller.
    icalcomponent* todo = calendar ? icalcomponent_get_first_component(calendar.get(), ICAL_VTODO_COMPONENT) : nullptr;
    // Walks the VTODO's own properties. Those of an alarm inside it belong to another component
    // and are not counted.
    for (icalproperty* p = todo ? icalcomponent_get_first_property(todo, ICAL_ANY_PROPERTY) : nullptr; p;
         p = icalcomponent_get_next_property(todo, ICAL_ANY_PROPERTY)) {
        // The text lies in memory that libical manages and may reuse, so it is copied into a
        // QByteArray straight away. A property without a value is still recorded, as an empty one.
        const char* value = icalproperty_get_value_as_string(p);
        // QMultiMap hands back a name's values newest first.
        found.insert(icalproperty_get_property_name(p), value ? QByteArray(value) : QByteArray());
    }
    return found;
}

// Lines that libical reads as one of the properties a completion writes, where the file's
// own reader could take them for something else: every one is replaced, so programs
// built on libical see the reminder completed once, with its note; or the completion is
// refused and the file stays as it was.
TEST_F(Store, CompletingReplacesEveryLineLibicalReadsAsTheCompletions)
{
    vdir.list(QStringLiteral("l"));
    // The cases share one file, w.ics, which is overwritten each time.
    const struct {
        const char* name;
        // Added to an otherwise plain VTODO as raw lines, so odd white space reaches the file as
        // written.
        QByteArray lines;
        // What libical reads as SEQUENCE afterwards.
        QByteArray sequence;
        // The DESCRIPTION values libical reads afterwards, in order.
        QList<QByteArray> descriptions;
        // For a refused case the expected values above stay empty and are not looked at.
        bool refused = false;
    } cases[] = {
        {"a blank before the colon", "STATUS :NEEDS-ACTION\n", "1", {"- done"}},
        {"a blank before the parameters, in lower case", "status ;x-a=b:needs-action\n", "1", {"- done"}},
        {"every white space libical drops",
         "STATUS\t:NEEDS-ACTION\nCOMPLETED\f:\nPERCENT-COMPLETE\v:40\nLAST-MODIFIED\r:20200101T000000Z\n", "1",
         {"- done"}},
        {"the old notes", "DESCRIPTION :old\n", "1", {"old\\n\\n- done"}},
        {"a vertical tab in the sequence", "SEQUENCE\v:7\n", "8", {"- done"}},
        {"a carriage return in the sequence", "SEQUENCE\r:7\n", "8", {"- done"}},
        {"a control character libical keeps in the name", "STATUS\x1c:NEEDS-ACTION\n", "1", {"- done"}},
        // Readers show either one: each ends with the note.
        {"two notes", "DESCRIPTION:first\nDESCRIPTION:second\n", "1", {"first\\n\\n- done", "second\\n\\n- done"}},
        {"the sequence below the largest", "SEQUENCE:2147483646\n", "2147483647", {"- done"}},
        // Past what a 32-bit reader holds: kept as written, never lowered.
        {"the largest sequence", "SEQUENCE:2147483647\n", "2147483647", {"- done"}},
        {"a sequence past 32 bits", "SEQUENCE:99999999999\n", "1215752191", {"- done"}},
        {"an alarm opened and closed with a blank", "BEGIN :VALARM\nACTION:DISPLAY\nEND :VALARM\n", {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = VdirFixture::todo("w", "Water plants", c.lines);
        vdir.file(QStringLiteral("l"), QStringLiteral("w.ics"), before);
        // The case before may have left this reminder completed, so a count of 1 also shows that
        // the store took up the new file.
        ASSERT_EQ(store.incompleteReminders().size(), 1);

        if (c.refused) {
            // The blank in "BEGIN :VALARM" leaves open whether an alarm starts there, and so which
            // lines belong to the reminder.
            EXPECT_THROW(store.completeReminder(QStringLiteral("w"), QStringLiteral("- done"), kNow), RemindersStoreError);
            EXPECT_EQ(vdir.read(QStringLiteral("l"), QStringLiteral("w.ics")), before);
            continue;
        }
        store.completeReminder(QStringLiteral("w"), QStringLiteral("- done"), kNow);
        const QByteArray after = vdir.read(QStringLiteral("l"), QStringLiteral("w.ics"));
        const auto read = libicalProperties(after);
        // The whole list is compared, so an old STATUS line left beside the new one fails even
        // though the new one is right.
        EXPECT_EQ(read.values("STATUS"), QList<QByteArray>{"COMPLETED"}) << after.constData();
        EXPECT_EQ(read.values("COMPLETED"), QList<QByteArray>{"20261214T153000Z"});
        EXPECT_EQ(read.values("PERCENT-COMPLETE"), QList<QByteArray>{"100"});
        EXPECT_EQ(read.values("LAST-MODIFIED"), QList<QByteArray>{"20261214T153000Z"});
        // An ordinary value rises by one, as 7 to 8 and 2147483646 to 2147483647. From 2147483647
        // on it stays, because one more would not fit a signed 32-bit number.
        EXPECT_EQ(read.values("SEQUENCE"), QList<QByteArray>{c.sequence});
        QList<QByteArray> descriptions = read.values("DESCRIPTION");
        // Puts the values back in file order, which matters for the case with two notes.
        std::reverse(descriptions.begin(), descriptions.end());
        EXPECT_EQ(descriptions, c.descriptions);
        const auto record = store.reminder(QStringLiteral("w"));
        // The store must agree with libical that the reminder is done.
        EXPECT_TRUE(record && record->completed);
    }
}

// A content line that is not UTF-8 reads as Latin-1, line by line; completing keeps its
// bytes, and the note joins Latin-1 notes in Latin-1 where it can.
TEST_F(Store, LinesInLatin1ReadAsLatin1AndKeepTheirBytes)
{
    vdir.list(QStringLiteral("l"));
    // The place is in UTF-8 and the location in Latin-1, so the encoding has to be settled for
    // each line and not for the file. The literals are split before "e" because C++ would
    // otherwise read it as another digit of the \xdf escape.
    const QByteArray before = VdirFixture::todo("k", "\xe4\xf6\xfc\xdf",
                                                "DESCRIPTION:Gr\xfc\xdf""e\nX-PLACE:K\xc3\xb6ln\nLOCATION:K\xf6ln\n");
    const struct {
        const char* name;
        QString note;
        // The expected bytes of the whole line, with the comma escaped. In the first case the old
        // \xfc stays one byte, in the second it becomes \xc3\xbc.
        QByteArray notesLine;
    } cases[] = {
        {"a note Latin-1 can hold", QStringLiteral("- sch\u00f6n, fertig"),
         "DESCRIPTION:Gr\xfc\xdf""e\\n\\n- sch\xf6n\\, fertig\n"},
        // Beyond Latin-1 the whole line becomes UTF-8, with the same text.
        {"a note beyond Latin-1", QStringLiteral("- erledigt \u2713"),
         "DESCRIPTION:Gr\xc3\xbc\xc3\x9f""e\\n\\n- erledigt \xe2\x9c\x93\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the open reminder back, since the case before has completed it.
        vdir.file(QStringLiteral("l"), QStringLiteral("k.ics"), before);
        const auto open = store.reminder(QStringLiteral("k"));
        ASSERT_TRUE(open);
        // The bytes e4 f6 fc df are not valid UTF-8, so each one stands for the Latin-1 character
        // of the same number.
        EXPECT_EQ(open->title, QStringLiteral("\u00e4\u00f6\u00fc\u00df"));
        EXPECT_EQ(open->notes, QStringLiteral("Gr\u00fc\u00dfe"));

        store.completeReminder(QStringLiteral("k"), c.note, kNow);
        const QByteArray after = vdir.read(QStringLiteral("l"), QStringLiteral("k.ics"));
        // Each line is looked for with its line breaks, so it must match in full. Three of them
        // must keep their bytes in both cases, even when the notes change to UTF-8.
        for (const QByteArray& line : {QByteArray("\nSUMMARY:\xe4\xf6\xfc\xdf\n"), QByteArray("\nX-PLACE:K\xc3\xb6ln\n"),
                                      QByteArray("\nLOCATION:K\xf6ln\n"), "\n" + c.notesLine})
            EXPECT_TRUE(after.contains(line)) << line.toStdString() << " in " << after.toStdString();
        const auto done = store.reminder(QStringLiteral("k"));
        EXPECT_EQ(done->title, open->title);
        // Whichever encoding the line ended up in, the text reads back the same.
        EXPECT_EQ(done->notes, QStringLiteral("Gr\u00fc\u00dfe\n\n") + c.note);
    }
}

TEST_F(Store, MalformedFilesAreSkippedWithOneLogLineAndNeverWritten)
{
    vdir.list(QStringLiteral("l"));
    const struct {
        const char* name;
        QByteArray bytes;
        // A part of the log line, not all of it.
        const char* reason;
    } cases[] = {
        {"text.ics", "just some notes\n", "not iCalendar"},
        {"event.ics", "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:e\nEND:VEVENT\nEND:VCALENDAR\n", "no VTODO"},
        {"two.ics",
         "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:t1\nSUMMARY:a\nEND:VTODO\nBEGIN:VTODO\nUID:t2\nSUMMARY:b\nEND:VTODO\n"
         "END:VCALENDAR\n",
         "more than one VTODO"},
        {"cut.ics", "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:cut\nSUMMARY:Cut off\n", "not iCalendar"},
        {"nouid.ics", "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:x\nEND:VTODO\nEND:VCALENDAR\n", "no UID"},
        {"huge.ics", VdirFixture::todo("huge", QByteArray(RemindersStore::maxFileSize, 'x')), "too large"},
    };
    // huge.ics has a title of maxFileSize bytes, so the lines around it push the file past the
    // limit. cut.ics ends before its END lines.
    for (const auto& c : cases)
        vdir.file(QStringLiteral("l"), QString::fromLatin1(c.name), c.bytes);
    // One good file among the bad ones shows that a bad one does not stop the reading of its
    // folder.
    vdir.file(QStringLiteral("l"), QStringLiteral("good.ics"), VdirFixture::todo("good", "Good"));

    // Capturing starts before the store's first read, the one read that logs these files.
    LogCapture logs;
    const QList<ReminderRecord> open = store.incompleteReminders();
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.first().uid, QStringLiteral("good"));
    const QStringList lines = logs.messages(QStringLiteral("reminders"));
    // One line for each bad file and none for good.ics.
    EXPECT_EQ(lines.size(), std::size(cases));
    // "not iCalendar" is the reason for two of the files, hence at least one match and not exactly
    // one.
    for (const auto& c : cases)
        EXPECT_TRUE(lines.filter(QString::fromLatin1(c.reason)).size() >= 1) << c.reason;

    // Unchanged files are not read again, so they are not logged again.
    logs.clear();
    // The store remembers files it could not use as well as those it could.
    store.incompleteReminders();
    EXPECT_EQ(logs.messages(QStringLiteral("reminders")), QStringList());

    // These UIDs do stand in files, but the store skipped those files, so completing them has to
    // fail. For t1 that holds although its own VTODO is whole.
    for (const char* uid : {"cut", "huge", "t1"}) {
        EXPECT_THROW(store.completeReminder(QString::fromLatin1(uid), std::nullopt, kNow), RemindersStoreError);
    }
    // Neither reading nor the refused completions may have touched the bad files.
    for (const auto& c : cases)
        EXPECT_EQ(vdir.read(QStringLiteral("l"), QString::fromLatin1(c.name)), c.bytes) << c.name;
}

// Enough files that the cold read spreads over the pool's threads: every file is read
// once, in list order then creation order, each malformed one logged once.
TEST_F(Store, AFullFolderReadsInOrderAcrossThreads)
{
    vdir.list(QStringLiteral("a"), QStringLiteral("Alpha"));
    vdir.list(QStringLiteral("b"), QStringLiteral("Beta"));
    // 150 files in each of two lists make 300.
    constexpr int perList = 150;
    const auto uidOf = [](const char* list, int i) { return QByteArray(list) + QByteArray::number(i); };
    // m is malformed, d is done and o is open. Malformed are 7, 32, 57, 82, 107 and 132, done are
    // 3, 13 and so on to 143. The two never meet, because the first end in 2 or 7, so each list
    // has 6 malformed, 15 done and 129 open.
    const auto kind = [](int i) { return i % 25 == 7 ? 'm' : i % 10 == 3 ? 'd' : 'o'; };
    for (const char* list : {"a", "b"}) {
        for (int i = 0; i < perList; ++i) {
            // Files named in one order, created in the other.
            const QString name = QStringLiteral("%1.ics").arg(i, 3, 10, QLatin1Char('0'));
            // Each file is created 10 seconds before the one with the next lower number: 0 at
            // 20:00:00, 149 at 19:35:10. Name order and creation order are thus exact opposites.
            const QByteArray created =
                "CREATED:20261201T" + QTime(20, 0).addSecs(-i * 10).toString(u"HHmmss").toLatin1() + "Z\n";
            // The malformed kind, a calendar without a VTODO. It is replaced below for the other
            // two.
            QByteArray bytes = "BEGIN:VCALENDAR\nEND:VCALENDAR\n";
            if (kind(i) == 'd')
                bytes = VdirFixture::todo(uidOf(list, i), "Done", created + "STATUS:COMPLETED\n");
            else if (kind(i) == 'o')
                bytes = VdirFixture::todo(uidOf(list, i), "Open", created);
            vdir.file(QString::fromLatin1(list), name, bytes);
        }
    }
    // Alpha comes before Beta, and within a list the highest number is the oldest, so the order
    // starts with a149 and a148.
    QStringList expected;
    for (const char* list : {"a", "b"}) {
        for (int i = perList - 1; i >= 0; --i) {
            if (kind(i) == 'o')
                expected.append(QString::fromLatin1(uidOf(list, i)));
        }
    }
    const auto openUids = [this] {
        QStringList uids;
        for (const ReminderRecord& record : store.incompleteReminders())
            uids.append(record.uid);
        return uids;
    };

    LogCapture logs;
    EXPECT_EQ(openUids(), expected);
    // Six malformed files in each of the two lists. A file read by two threads would be logged
    // twice and raise the count.
    EXPECT_EQ(logs.messages(QStringLiteral("reminders")).size(), 2 * 6);
    logs.clear();
    // The second round must give the same order from what the store remembers, without logging
    // again.
    EXPECT_EQ(openUids(), expected);
    EXPECT_EQ(logs.messages(QStringLiteral("reminders")), QStringList());
}

TEST_F(Store, AChangedFileIsReadAgain)
{
    vdir.list(QStringLiteral("l"));
    const QString path = vdir.file(QStringLiteral("l"), QStringLiteral("a.ics"), VdirFixture::todo("a", "First"));
    // This first read makes the store remember the file. Without it the next check would not show
    // that a change is noticed.
    ASSERT_EQ(store.incompleteReminders().first().title, QStringLiteral("First"));
    // The longer title changes the file's size along with its content.
    vdir.file(QStringLiteral("l"), QStringLiteral("a.ics"), VdirFixture::todo("a", "Second title"));
    EXPECT_EQ(store.incompleteReminders().first().title, QStringLiteral("Second title"));
    QFile::remove(path);
    // A file that is gone must also drop out of what the store remembers.
    EXPECT_TRUE(store.incompleteReminders().isEmpty());
}

TEST_F(Store, NewRemindersGetAUidNamedFileInTheirList)
{
    vdir.list(QStringLiteral("a"), QStringLiteral("Alpha"));
    vdir.list(QStringLiteral("b"), QStringLiteral("Beta"));
    // Local time, while the file is checked for 134500Z. The test therefore needs a zone that is
    // one hour ahead of UTC on this date.
    const QDateTime at(QDate(2026, 12, 20), QTime(14, 45), Qt::LocalTime);

    // The last field says whether the due date has a time. The three calls cover a time, a date
    // alone and no due date.
    const QString timed = store.createReminder({QStringLiteral("Call the bank"), QStringLiteral("b"), at, true}, kNow);
    // Without a list the reminder goes to the default one, here Alpha, as the first by title.
    const QString dated = store.createReminder({QStringLiteral("Pack"), std::nullopt, at, false}, kNow);
    const QString undated = store.createReminder({QStringLiteral("Someday"), std::nullopt, std::nullopt, true}, kNow);

    EXPECT_EQ(store.fileForUid(timed), vdir.path() + QStringLiteral("/b/") + timed + QStringLiteral(".ics"));
    EXPECT_EQ(store.fileForUid(dated), vdir.path() + QStringLiteral("/a/") + dated + QStringLiteral(".ics"));

    const QByteArray timedFile = vdir.read(QStringLiteral("b"), timed + QStringLiteral(".ics"));
    // The line breaks in the pattern also show that new files are written with CRLF.
    EXPECT_TRUE(timedFile.contains("\r\nDUE:20261220T134500Z\r\n")) << timedFile.constData();
    EXPECT_TRUE(timedFile.contains("BEGIN:VALARM\r\n"));
    // The alarm goes off at the due moment itself, given as an absolute time.
    EXPECT_TRUE(timedFile.contains("TRIGGER;VALUE=DATE-TIME:20261220T134500Z\r\n")) << timedFile.constData();
    const QByteArray datedFile = vdir.read(QStringLiteral("a"), dated + QStringLiteral(".ics"));
    // The date is the local one, without a shift to UTC and with the 14:45 dropped.
    EXPECT_TRUE(datedFile.contains("\r\nDUE;VALUE=DATE:20261220\r\n")) << datedFile.constData();
    // A date alone has no moment to ring at, so it gets no alarm.
    EXPECT_FALSE(datedFile.contains("VALARM"));

    const auto record = store.reminder(timed);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, QStringLiteral("Call the bank"));
    // The file holds UTC and the test local time, but QDateTime compares the moments.
    EXPECT_EQ(record->due, at);
    // Asking for a time has no effect when there is no due date.
    EXPECT_FALSE(store.reminder(undated)->due);

    try {
        store.createReminder({QStringLiteral("x"), QStringLiteral("gone"), std::nullopt, false}, kNow);
        FAIL();
    } catch (const RemindersStoreError& e) {
        // A list that doesn't exist is reported with the same kind as a missing reminder, and the
        // default list does not take its place.
        EXPECT_EQ(e.kind(), RemindersStoreError::Kind::reminderNotFound);
    }
}

// A reminder's file, or its list's folder, may have any name the file system takes: the
// file is still completed, a new reminder still created, and no temporary stays.
TEST_F(Store, EveryNameTheFileSystemTakesIsWritten)
{
    // The comparisons are about which files exist, so both sides are sorted first.
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    const auto names = longNames(QStringLiteral(".ics"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i].name;
        SCOPED_TRACE(names[i].label);
        const QString list = QStringLiteral("list%1").arg(i);
        // The UID is short and unlike the file name, so the store has to find the file by its
        // content.
        const QByteArray uid = "long-" + QByteArray::number(i);
        vdir.list(list, QStringLiteral("List"));
        vdir.file(list, name, VdirFixture::todo(uid, "Renew the passport"));
        ASSERT_NO_THROW(store.completeReminder(QString::fromLatin1(uid), QStringLiteral("- done"), kNow));
        EXPECT_TRUE(vdir.read(list, name).contains("STATUS:COMPLETED"));
        EXPECT_TRUE(store.reminder(QString::fromLatin1(uid))->completed);
        // The list's title file and the reminder are all that may remain. A temporary left from
        // the write would show up here.
        EXPECT_EQ(sorted(filesIn(vdir.path() + u'/' + list)), sorted({QStringLiteral("displayname"), name}));

        // A list folder with such a name takes new reminders.
        const QString folder = name.chopped(4);
        vdir.list(folder, QStringLiteral("Long"));
        // Declared outside the macro, because ASSERT_NO_THROW runs its statement in a scope of its
        // own.
        QString created;
        ASSERT_NO_THROW(created = store.createReminder({QStringLiteral("Call the bank"), folder, std::nullopt, false}, kNow));
        EXPECT_EQ(store.fileForUid(created), vdir.path() + u'/' + folder + u'/' + created + QStringLiteral(".ics"));
        EXPECT_EQ(sorted(filesIn(vdir.path() + u'/' + folder)),
                  sorted({created + QStringLiteral(".ics"), QStringLiteral("displayname")}));
    }
}

// Uses no shared store, because each state of the folder is judged by a store made for it.
TEST(RemindersStoreAccess, FollowsTheFolder)
{
    VdirFixture vdir;
    // No folder has been chosen yet, which is kept apart from a chosen folder that is missing.
    EXPECT_EQ(RemindersStore().access(), RemindersAccess::notDetermined);
    EXPECT_EQ(RemindersStore(vdir.path() + QStringLiteral("/missing")).access(), RemindersAccess::denied);
    EXPECT_EQ(RemindersStore(vdir.path()).access(), RemindersAccess::fullAccess);

    RemindersStore empty;
    // With no folder there is no default list to fall back on, so creating has to throw.
    EXPECT_THROW(empty.createReminder({QStringLiteral("x"), std::nullopt, std::nullopt, false}, kNow),
                 RemindersStoreError);

    // Root can read and write whatever the mode bits say, so the states below could not be
    // produced. The checks above have already run by then.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    // The folder can be listed and entered but not written to: reminders can be read but not
    // completed.
    QFile::setPermissions(vdir.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(RemindersStore(vdir.path()).access(), RemindersAccess::restricted);
    // Without the right to read, being able to write is no help, so this counts as denied and not
    // as restricted.
    QFile::setPermissions(vdir.path(), QFile::WriteOwner);
    EXPECT_EQ(RemindersStore(vdir.path()).access(), RemindersAccess::denied);
    // Gives the rights back so that the fixture can remove the folder.
    QFile::setPermissions(vdir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
