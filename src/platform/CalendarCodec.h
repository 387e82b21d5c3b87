#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <expected>
#include <optional>

// Reading and writing the iCalendar text of reminder files. The iCalendar library lives in
// the service module (platform/ServiceFactories.h), so the program starts without it; this
// header is all the program and the module share of it.

namespace velled {

// What the program reads of a file's one VTODO.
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
    // An RRULE or RDATE.
    bool recurring = false;
    int sequence = 0;
};

struct CalendarParseError {
    // False when the text is not iCalendar holding exactly one readable VTODO; true when it
    // is, but the VTODO lacks what a reminder needs (a UID, valid dates).
    bool todoFound = false;
    // A few words for the log.
    QString reason;
};

// Every function is safe to call from several threads at once.
class CalendarCodec {
public:
    virtual ~CalendarCodec() = default;

    // The one VTODO of a file's bytes.
    virtual std::expected<CalendarTodo, CalendarParseError> parseTodo(const QByteArray& bytes) const = 0;

    // A calendar holding one new VTODO (needs-action, created at `now`, with a display
    // alarm at a due time), with "\n" line endings. An all-day due is the local date of `due`.
    virtual QByteArray newTodoCalendar(const QString& uid, const QString& summary, const QDateTime& now,
                                       const std::optional<QDateTime>& due, bool dueHasTime) const = 0;

    // The content lines that mark a VTODO completed at `now`: STATUS, COMPLETED,
    // PERCENT-COMPLETE, LAST-MODIFIED, SEQUENCE (the given number), then DESCRIPTION when
    // given; folded, each ending in "\n".
    virtual QByteArray completionLines(const QDateTime& now, int sequence,
                                       const std::optional<QString>& description) const = 0;
};

} // namespace velled
