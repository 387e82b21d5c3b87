#pragma once

#include "sources/obsidian/ObsidianFileError.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace velled {

// Edits Markdown notes in place. A file operation reads the whole note (strict UTF-8),
// changes its lines in memory and replaces the note atomically; a failed edit leaves it
// byte for byte as it was. Line ends (CR LF stays CR LF) and a leading BOM are kept.
// Failures are thrown as ObsidianFileError. The operations block: run them on the
// serial vault writer, never on the GUI thread.
class ObsidianFileWriter {
public:
    // Receives the lines of the note (cut at LF; a CR LF note keeps the CR at the end
    // of each line) for change in place; may throw to refuse.
    using Edit = std::function<void(QStringList& lines)>;

    struct FoundLine {
        qsizetype index = 0;
        qsizetype width = 0;
        bool operator==(const FoundLine&) const = default;
    };

    // File operations. A path given here is used as it is; confine it to the vault first
    // (ObsidianVaultPaths::resolveNote).
    static void modify(const QString& path, const Edit& edit);
    // The operations below return a block id. New ids are never among those already issued
    // in the note. Made again on a note another program changed meanwhile, an operation
    // keeps its id, and is done when a line of the note already carries it.

    // Stamps the task at the index (ensureMarker).
    static QString stampTask(const QString& path, qsizetype index, const QString& expectedTitle,
                             const QDateTime& now, const QSet<QString>& issued = {});
    static QString addChildTask(const QString& path, const QString& parentId, const QString& title,
                                const QDateTime& now, const QSet<QString>& issued = {});
    static QString appendTask(const QString& path, const QString& title, const QDateTime& now,
                              const QSet<QString>& issued = {});
    static void appendFollowUps(const QString& path, const QStringList& titles);

    // Line edits, run inside modify.

    // The block id of the task at the index, stamping a new one when it has none. The line
    // must still be the open task titled expectedTitle; when it moved, the one open task
    // of the note with that title is used instead. A new marker gets newId when one is given.
    static QString ensureMarker(QStringList& lines, qsizetype index, const QString& expectedTitle,
                                const QDateTime& now, const QSet<QString>& issued = {},
                                const QString& newId = {});
    static void markDone(QStringList& lines, const QString& taskId, const QStringList& subtaskIds,
                         const std::optional<QString>& note);
    static void setChecked(QStringList& lines, const QString& id, bool checked);
    static void removeTaskLine(QStringList& lines, const QString& id);
    // Removes our own marker from the line with that id; the line stays.
    static void removeMarker(QStringList& lines, const QString& id);
    static void insertUnderFollowUps(QStringList& lines, const QStringList& titles);
    // Inserts "- [ ] title ^id" below the parent's subtree; returns the new id (newId when
    // one is given).
    static QString insertChildTask(QStringList& lines, const QString& parentId, const QString& title,
                                   const QDateTime& now, const QSet<QString>& issued = {},
                                   const QString& newId = {});
    // Adds a line at the end of the note, keeping a final line break where there was one.
    static void appendLine(QStringList& lines, const QString& line);

    // The first line outside fenced code whose marker has the id.
    static std::optional<FoundLine> findTaskLine(const QStringList& lines, const QString& id);
    static QStringList doneNoteBullets(const QString& note, const QString& indentation);

    // The range of the status character in "^([ \t]*- \[)(.)(\] .*)$", if the line matches.
    struct StatusSpan {
        qsizetype position = 0;
        qsizetype length = 0;
    };
    static std::optional<StatusSpan> matchCheckbox(QStringView line);

    // A title as it goes into a note: line breaks folded to one space, spaces and tabs
    // trimmed.
    static QString singleLineTitle(const QString& title);

private:
    static bool carries(const QStringList& lines, const QString& id);
    static bool usesCrlf(const QStringList& lines);
    static void insertLines(QStringList& lines, qsizetype position, const QStringList& bodies);
};

} // namespace velled
