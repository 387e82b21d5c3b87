#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// Reading and writing the iCalendar text of reminder files. The iCalendar library lives in
// the service module (platform/ServiceFactories.h), so the program starts without it; this
// header is all the program and the module share of it.

namespace velled {

// What the program reads of a file's one VTODO (of a recurring one with overridden
// occurrences in the same file: of the series).
struct CalendarTodo {
    QString uid;
    QString summary;
    QString description;
    // Moments in UTC: a time in a named zone through the system's zone database, else the
    // file's own VTIMEZONE; floating times and all-day dates in the local time zone.
    std::optional<QDateTime> due;
    bool dueIsDate = false;
    std::optional<QDateTime> created;
    // A COMPLETED time, or the status COMPLETED or CANCELLED.
    bool completed = false;
    // An RRULE or RDATE, or overridden occurrences beside the series.
    bool recurring = false;
    int sequence = 0;
    // Values the program uses that were there but did not read, each left out: a few
    // words apiece for the log ("DUE (unreadable)").
    QStringList leftOut;
};

// What completing a file's VTODO comes to.
struct CalendarCompletion {
    enum class Kind {
        // It was open: now completed, with the note after its notes.
        completed,
        // It was completed or cancelled already: that completion kept as it stands, the
        // note added after its notes.
        noteAdded,
        // It was completed or cancelled already, and there is no note: nothing to write.
        alreadyCompleted,
        // It holds this very completion already (the same moment, the note at the end of
        // its notes): nothing to write.
        alreadyApplied,
    };
    Kind kind = Kind::completed;
    // The file's new bytes; the bytes as given when there is nothing to write.
    QByteArray bytes;
};

struct CalendarParseError {
    // False when the text is not iCalendar holding one VTODO (or one series with its
    // overridden occurrences); true when it is, but the VTODO lacks what a reminder needs
    // (a UID).
    bool todoFound = false;
    // A few words for the log.
    QString reason;
};

// Every function is safe to call from several threads at once.
class CalendarCodec {
public:
    virtual ~CalendarCodec() = default;

    // The one VTODO of a file's bytes. Lines the program does not use never stand in the
    // way; names are read without regard to case and as libical reads them (white space
    // before the colon or the parameters is no part of a name), a leading UTF-8 byte-order
    // mark is allowed, and a value that is not UTF-8 is read as Latin-1.
    virtual std::expected<CalendarTodo, CalendarParseError> parseTodo(const QByteArray& bytes) const = 0;

    // A calendar holding one new VTODO (needs-action, created at `now`, with a display
    // alarm at a due time), with "\n" line endings. An all-day due is the local date of `due`.
    virtual QByteArray newTodoCalendar(const QString& uid, const QString& summary, const QDateTime& now,
                                       const std::optional<QDateTime>& due, bool dueHasTime) const = 0;

    // The file's bytes with its VTODO marked completed at `now`: the VTODO's own STATUS,
    // COMPLETED, PERCENT-COMPLETE, LAST-MODIFIED and SEQUENCE lines (and, with a non-empty
    // note, its DESCRIPTION lines, each of which then ends with the note after a blank
    // line) give way to new ones in the file's line ending, where the first of them stood;
    // every other byte stays. SEQUENCE goes one higher, unless it is at or past the largest
    // 32-bit number, where it stays as written. A line counts as one of them wherever
    // libical reads it so. The result reads back as the completed reminder. Refused, with
    // a few words for the log, when the file does not read, holds a recurring reminder,
    // or has a BEGIN or END line other readers could take differently.
    virtual std::expected<QByteArray, QString> completedTodo(const QByteArray& bytes, const QDateTime& now,
                                                             const std::optional<QString>& note) const = 0;

    // What the program writes when the user is done with the reminder: an open VTODO
    // completed as completedTodo() does; one completed or cancelled already keeps that
    // completion (STATUS, COMPLETED, PERCENT-COMPLETE, SEQUENCE as they stand) and, with a
    // non-empty note, gets the note after its notes and a new LAST-MODIFIED. Bytes that
    // already hold the result of this call (the same moment in COMPLETED or LAST-MODIFIED,
    // the note at the end of the notes) are left as they are, so the call can be made
    // again on a file another program saved over its first result. Refused as
    // completedTodo() is.
    virtual std::expected<CalendarCompletion, QString> completion(const QByteArray& bytes, const QDateTime& now,
                                                                  const std::optional<QString>& note) const = 0;
};

} // namespace velled
