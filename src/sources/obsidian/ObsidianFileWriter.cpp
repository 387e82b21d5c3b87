/*
 * Edits tasks in Markdown notes. The core methods change a list of lines in memory; the methods
 * that take a path wrap them in modify(), which splits the note, runs the edit and hands back new
 * bytes only if the text changed. An edit may be run again on newer content, so the id it issued
 * is kept outside the lambda and carries() looks for it first. Lines keep their CR in the list, so
 * edits go through editBody() and insertLines(), which maintain the line ends.
 */
#include "sources/obsidian/ObsidianFileWriter.h"

#include "sources/obsidian/ObsidianBlockID.h"
#include "sources/obsidian/ObsidianMarkdownParser.h"
#include "sources/obsidian/ObsidianNoteFile.h"
#include "sources/obsidian/ObsidianText.h"

#include <QDir>
#include <QFileInfo>

namespace velled {

using namespace ObsidianText;
using Kind = ObsidianFileError::Kind;

namespace {

const QString kFollowUpsHeading = QStringLiteral("## Follow-ups");

// The line without its CR, changed by fn, with the CR put back.
template <typename F>
void editBody(QString& line, F&& fn)
{
    // Copied before the assignment, because a view into the line would not survive its
    // replacement.
    const QString end = lineEnd(line).toString();
    line = fn(body(line)) + end;
}

// insertAt is the index just after the last non-blank line below the task; childIndent is the
// white space a new child starts with.
struct Subtree {
    qsizetype insertAt = 0;
    QString childIndent;
};

// Everything indented deeper than the task belongs to it. With "- [ ] A", "  - [ ] B", a blank
// line, "    text", a blank line and "- [ ] C", scanning from index 0 stops at 5, steps back over
// the blank and returns 4 with an indent of two spaces.
Subtree scanSubtree(const QStringList& lines, qsizetype index)
{
    const QStringView taskBody = body(lines[index]);
    const qsizetype width = leadingWidth(taskBody);
    std::optional<QString> childIndent;
    qsizetype p = index + 1;
    while (p < lines.size()) {
        const QStringView line = body(lines[p]);
        // A blank line does not end the subtree, as deeper lines may follow it.
        if (isBlank(line)) {
            ++p;
            continue;
        }
        if (leadingWidth(line) <= width)
            break;
        if (!childIndent)
            childIndent = leadingIndentation(line).toString();
        ++p;
    }
    // Steps back over trailing blank lines, so that an insertion joins the last child and the gap
    // before the next block stays.
    while (p > index + 1 && isBlank(body(lines[p - 1])))
        --p;
    // A task without children has no indent to copy, so its own indentation plus one tab is used.
    return {p, childIndent.value_or(leadingIndentation(taskBody).toString() + QLatin1Char('\t'))};
}

void createFolderOf(const QString& path) { QDir().mkpath(QFileInfo(path).absolutePath()); }

} // namespace

QString ObsidianFileWriter::singleLineTitle(const QString& title) { return trimmed(foldLineBreaks(title)); }

bool ObsidianFileWriter::usesCrlf(const QStringList& lines)
{
    // The first line speaks for the note. A single line has no ending to judge by and counts as
    // not CRLF.
    return lines.size() > 1 && lines.first().endsWith(u'\r');
}

// Inserted lines follow the note's line ends; a line that stops being the last one gets
// the note's line end, and the new last line has none, as before.
void ObsidianFileWriter::insertLines(QStringList& lines, qsizetype position, const QStringList& bodies)
{
    if (bodies.isEmpty())
        return;
    const bool crlf = usesCrlf(lines);
    // A line takes the ending of the line it follows, where that one has an ending.
    const bool followsEndedLine = position > 0 && position - 1 < lines.size() - 1;
    // At the top of the note, or after its unterminated last line, there is no ending to copy, so
    // the note's general style decides.
    const bool crlfHere = followsEndedLine ? lines[position - 1].endsWith(u'\r') : crlf;
    const QString end = crlfHere ? QStringLiteral("\r") : QString();
    const bool atEnd = position >= lines.size();
    // Appending "c" to "a\r", "b" gives "a\r", "b\r", "c": the old last line gains its CR, the new
    // one goes without.
    if (atEnd && crlf && !lines.isEmpty() && !lines.last().endsWith(u'\r'))
        lines.last().append(u'\r');
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        const bool last = atEnd && i == bodies.size() - 1;
        lines.insert(position + i, last ? bodies[i] : bodies[i] + end);
    }
}

std::optional<ObsidianFileWriter::FoundLine> ObsidianFileWriter::findTaskLine(const QStringList& lines,
                                                                             const QString& id)
{
    // Markers in fenced code are text, as the parser sees it: never edit code.
    bool inFence = false;
    // The first line that carries the id wins. It need not be a checkbox, so callers that change
    // the status run matchCheckbox() as well.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (ObsidianMarkdownParser::isFenceLine(line)) {
            inFence = !inFence;
            continue;
        }
        // Cheap test first: most lines carry no marker at all.
        if (inFence || !line.contains(u'^'))
            continue;
        const auto stripped = ObsidianBlockID::strip(line);
        if (stripped.id && *stripped.id == id)
            return FoundLine{i, leadingWidth(body(line))};
    }
    return std::nullopt;
}

std::optional<ObsidianFileWriter::StatusSpan> ObsidianFileWriter::matchCheckbox(QStringView line)
{
    // The width also serves as an index here. In "  - [x] Buy" it is 2, so the status is at
    // position 5 with length 1.
    const qsizetype p = leadingWidth(line);
    if (line.size() < p + 3 || line[p] != u'-' || line[p + 1] != u' ' || line[p + 2] != u'[')
        return std::nullopt;
    const qsizetype status = p + 3;
    if (status >= line.size())
        return std::nullopt;
    // A status outside the basic plane, such as an emoji, takes two UTF-16 units; the span covers
    // both, so a replacement never leaves half a character.
    qsizetype length = 1;
    if (line[status].isHighSurrogate() && status + 1 < line.size() && line[status + 1].isLowSurrogate())
        length = 2;
    if (length == 1 && isLineTerminator(line[status].unicode()))
        return std::nullopt;
    const qsizetype close = status + length;
    if (line.size() < close + 2 || line[close] != u']' || line[close + 1] != u' ')
        return std::nullopt;
    const QStringView rest = line.mid(close + 2);
    // A line terminator is accepted only as the very last character; one further inside means this
    // is not a single line.
    qsizetype k = 0;
    while (k < rest.size() && !isLineTerminator(rest[k].unicode()))
        ++k;
    if (k < rest.size() - 1)
        return std::nullopt;
    return StatusSpan{status, length};
}

QString ObsidianFileWriter::ensureMarker(QStringList& lines, qsizetype index, const QString& expectedTitle,
                                         const QDateTime& now, const QSet<QString>& issued, const QString& newId)
{
    // index is only a hint from an earlier reading of the note. The title must match, and the task
    // must still be open, before a line is touched.
    const QString wanted = expectedTitle.trimmed();
    const auto isWanted = [&](const ObsidianTaskLine& task) {
        return task.statusChar == u' ' && task.title.trimmed() == wanted;
    };
    const QList<ObsidianTaskLine> tasks = ObsidianMarkdownParser::parseTasks(joinLines(lines));

    std::optional<qsizetype> target;
    // The hinted line is tried first, so two open tasks with the same title can be told apart as
    // long as the line has not moved.
    for (const ObsidianTaskLine& task : tasks) {
        if (task.lineIndex == index && isWanted(task))
            target = index;
    }
    if (!target) {
        // The line moved since the note was read: take the one task with that title.
        qsizetype matches = 0;
        for (const ObsidianTaskLine& task : tasks) {
            if (isWanted(task)) {
                target = task.lineIndex;
                ++matches;
            }
        }
        // With no match, or with several, guessing could mark the wrong task, so nothing is
        // edited. Two open "Buy milk" tasks away from the hinted line end here. The error tells an
        // index outside the note from a task that is gone.
        if (matches != 1) {
            if (index < 0 || index >= lines.size())
                throw ObsidianFileError(Kind::lineOutOfRange);
            throw ObsidianFileError(Kind::taskNotFound);
        }
    }

    QString& line = lines[*target];
    // An id already present is reused, whether ours or the user's, so links to it keep working.
    if (const auto existing = ObsidianBlockID::strip(body(line)).id)
        return *existing;
    // A non-empty newId comes from an earlier run of the same operation and is kept, so the id
    // does not change between runs.
    const QString id = newId.isEmpty() ? ObsidianBlockID::generateUnique(now, lines, issued) : newId;
    editBody(line, [&](QStringView b) { return ObsidianBlockID::stamp(b, id); });
    return id;
}

QStringList ObsidianFileWriter::doneNoteBullets(const QString& note, const QString& indentation)
{
    // Nested bullets follow the style of the surrounding indent: tabs if it contains one,
    // otherwise two spaces.
    const QString unit = indentation.contains(u'\t') ? QStringLiteral("\t") : QStringLiteral("  ");
    QStringList bullets;
    for (QStringView piece : QStringView(note).split(u'\n')) {
        if (piece.endsWith(u'\r'))
            piece.chop(1);
        if (isBlank(piece))
            continue;
        int level = 0;
        // Two leading spaces make one level. With a tab as indentation, "Done" and "  detail"
        // become a bullet after one tab and a bullet after two.
        while (piece.startsWith(u"  ")) {
            piece = piece.mid(2);
            ++level;
        }
        bullets.append(indentation + unit.repeated(level) + QStringLiteral("- ") + foldLineBreaks(piece));
    }
    return bullets;
}

void ObsidianFileWriter::markDone(QStringList& lines, const QString& taskId, const QStringList& subtaskIds,
                                  const std::optional<QString>& note)
{
    // Looked up before anything changes, so an unknown task throws with the lines untouched.
    const auto found = findTaskLine(lines, taskId);
    if (!found)
        throw ObsidianFileError(Kind::taskNotFound);
    editBody(lines[found->index], [](QStringView b) {
        // The marker goes first and the checkbox is matched on the result, so the span's positions
        // fit the string being changed.
        QString line = ObsidianBlockID::removeOwn(b);
        if (const auto span = matchCheckbox(line))
            line.replace(span->position, span->length, QStringLiteral("x"));
        return line;
    });
    // Subtasks lose our marker but keep their status. One that is no longer in the note is
    // skipped, not an error.
    for (const QString& subtaskId : subtaskIds) {
        if (const auto sub = findTaskLine(lines, subtaskId))
            editBody(lines[sub->index], [](QStringView b) { return ObsidianBlockID::removeOwn(b); });
    }
    // The index found above still holds, because the edits so far rewrote lines without adding or
    // removing any.
    const Subtree subtree = scanSubtree(lines, found->index);
    if (note && !isBlank(*note))
        insertLines(lines, subtree.insertAt, doneNoteBullets(*note, subtree.childIndent));
}

void ObsidianFileWriter::setChecked(QStringList& lines, const QString& id, bool checked)
{
    const auto found = findTaskLine(lines, id);
    if (!found)
        throw ObsidianFileError(Kind::taskNotFound);
    // The marker stays, so the task can be found and switched back later. A line without a
    // checkbox is left as it is.
    editBody(lines[found->index], [&](QStringView b) {
        QString line = b.toString();
        if (const auto span = matchCheckbox(line))
            line.replace(span->position, span->length, checked ? QStringLiteral("x") : QStringLiteral(" "));
        return line;
    });
}

void ObsidianFileWriter::removeTaskLine(QStringList& lines, const QString& id)
{
    const auto found = findTaskLine(lines, id);
    if (!found)
        throw ObsidianFileError(Kind::taskNotFound);
    // Both facts are taken before the removal, which can change the first line and the count they
    // depend on.
    const bool crlf = usesCrlf(lines);
    const bool wasLast = found->index == lines.size() - 1;
    lines.removeAt(found->index);
    // The list must keep at least one entry, since appendLine() and insertUnderFollowUps() read
    // its last line. Otherwise a new last line drops its CR: "a\r", "b" without "b" becomes "a".
    if (lines.isEmpty())
        lines.append(QString());
    else if (wasLast && crlf && lines.last().endsWith(u'\r'))
        lines.last().chop(1);
}

void ObsidianFileWriter::removeMarker(QStringList& lines, const QString& id)
{
    const auto found = findTaskLine(lines, id);
    if (!found)
        throw ObsidianFileError(Kind::taskNotFound);
    // A marker the user wrote is found but left in place; only ids beginning with "vl-" are taken
    // off.
    editBody(lines[found->index], [](QStringView b) { return ObsidianBlockID::removeOwn(b); });
}

void ObsidianFileWriter::insertUnderFollowUps(QStringList& lines, const QStringList& titles)
{
    QStringList newLines;
    for (const QString& title : titles)
        newLines.append(QStringLiteral("- [ ] ") + foldLineBreaks(title));

    // A heading inside fenced code is code, not the section.
    qsizetype start = -1;
    bool inFence = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (ObsidianMarkdownParser::isFenceLine(lines[i])) {
            inFence = !inFence;
            continue;
        }
        if (!inFence && trimmed(body(lines[i])) == kFollowUpsHeading) {
            start = i + 1;
            break;
        }
    }
    if (start < 0) {
        // A note that ends with a line break keeps it: the heading goes before that break.
        const qsizetype at = lines.last().isEmpty() ? lines.size() - 1 : lines.size();
        QStringList heading;
        // A blank line separates the new heading from text above it. "Note" and a final empty line
        // become "Note", blank, heading, empty line, and the tasks then go in at index 3.
        if (at > 0 && !isBlank(body(lines[at - 1])))
            heading.append(QString());
        heading.append(kFollowUpsHeading);
        insertLines(lines, at, heading);
        start = at + heading.size();
    }
    // The section runs to the next line that starts with "#" or to the end of the note; trailing
    // blank lines stay below the new tasks.
    qsizetype end = start;
    while (end < lines.size() && !lines[end].startsWith(u'#'))
        ++end;
    while (end > start && isBlank(body(lines[end - 1])))
        --end;
    insertLines(lines, end, newLines);
}

QString ObsidianFileWriter::insertChildTask(QStringList& lines, const QString& parentId, const QString& title,
                                            const QDateTime& now, const QSet<QString>& issued, const QString& newId)
{
    const auto parent = findTaskLine(lines, parentId);
    if (!parent)
        throw ObsidianFileError(Kind::taskNotFound);
    // The new child becomes the last one under its parent, after all deeper descendants.
    const Subtree subtree = scanSubtree(lines, parent->index);
    const QString id = newId.isEmpty() ? ObsidianBlockID::generateUnique(now, lines, issued) : newId;
    insertLines(lines, subtree.insertAt,
                {subtree.childIndent + QStringLiteral("- [ ] ") + foldLineBreaks(title) + QStringLiteral(" ^") + id});
    return id;
}

void ObsidianFileWriter::appendLine(QStringList& lines, const QString& line)
{
    // An empty last entry means the note ends with a line break. Inserting before it keeps that
    // break: "a\n" plus "x" gives "a\nx\n", while "a" gives "a\nx".
    if (body(lines.last()).isEmpty())
        insertLines(lines, lines.size() - 1, {line});
    else
        insertLines(lines, lines.size(), {line});
}

void ObsidianFileWriter::modify(const QString& path, const Edit& edit)
{
    ObsidianNoteFile::rewrite(ObsidianNoteFile::resolve(path),
                              [&](const ObsidianNoteFile::Content& content) -> std::optional<QByteArray> {
                                  QStringList lines = splitLines(content.text);
                                  // An edit that throws leaves before any new bytes are produced.
                                  edit(lines);
                                  const QString text = joinLines(lines);
                                  // An edit without effect returns no content, so an unchanged
                                  // note gives nothing to write.
                                  if (text == content.text)
                                      return std::nullopt;
                                  // The byte order mark state that was read is passed on with the
                                  // new text.
                                  return ObsidianNoteFile::encode(text, content.bom);
                              });
}

// An id this operation issued that a line of the note carries: made again on a note
// another program saved back from our write, the edit is there already.
bool ObsidianFileWriter::carries(const QStringList& lines, const QString& id)
{
    // An empty id means that no run has issued one yet, so the edit must go ahead.
    return !id.isEmpty() && findTaskLine(lines, id).has_value();
}

QString ObsidianFileWriter::stampTask(const QString& path, qsizetype index, const QString& expectedTitle,
                                      const QDateTime& now, const QSet<QString>& issued)
{
    // Declared outside the lambda so that a repeated run sees the id of the previous one and does
    // not issue a second.
    QString id;
    modify(path, [&](QStringList& lines) {
        if (!carries(lines, id))
            id = ensureMarker(lines, index, expectedTitle, now, issued, id);
    });
    // Guards the result: a caller gets a real id or an exception, never an empty string.
    if (id.isEmpty())
        throw ObsidianFileError(Kind::unknown);
    return id;
}

QString ObsidianFileWriter::addChildTask(const QString& path, const QString& parentId, const QString& title,
                                         const QDateTime& now, const QSet<QString>& issued)
{
    // Folded and trimmed first, so a title of nothing but white space is refused before the file
    // is touched.
    const QString clean = singleLineTitle(title);
    if (clean.isEmpty())
        throw ObsidianFileError(Kind::emptyTitle);
    QString id;
    modify(path, [&](QStringList& lines) {
        if (!carries(lines, id))
            id = insertChildTask(lines, parentId, clean, now, issued, id);
    });
    if (id.isEmpty())
        throw ObsidianFileError(Kind::unknown);
    return id;
}

QString ObsidianFileWriter::appendTask(const QString& path, const QString& title, const QDateTime& now,
                                       const QSet<QString>& issued)
{
    const QString clean = singleLineTitle(title);
    if (clean.isEmpty())
        throw ObsidianFileError(Kind::emptyTitle);
    const auto lineWith = [&](const QString& id) { return QStringLiteral("- [ ] ") + clean + QStringLiteral(" ^") + id; };

    createFolderOf(path);
    if (!QFileInfo::exists(path)) {
        // A note that does not exist yet has no lines to collide with, so only the issued ids
        // matter.
        const QString id = ObsidianBlockID::generateUnique(now, {}, issued);
        if (ObsidianNoteFile::createExclusively(path, lineWith(id).toUtf8()))
            return id;
        // It appeared meanwhile: add to it instead.
    }
    QString id;
    modify(path, [&](QStringList& lines) {
        if (carries(lines, id))
            return;
        // Drawn on the first run only; later runs append the same id, and carries() stops them if
        // the line is already there.
        if (id.isEmpty())
            id = ObsidianBlockID::generateUnique(now, lines, issued);
        appendLine(lines, lineWith(id));
    });
    return id;
}

void ObsidianFileWriter::appendFollowUps(const QString& path, const QStringList& titles)
{
    QStringList clean;
    for (const QString& title : titles) {
        const QString t = foldLineBreaks(title.trimmed()).trimmed();
        if (!t.isEmpty())
            clean.append(t);
    }
    // Returns before the folder is created, so a list of blank titles leaves nothing on disk.
    if (clean.isEmpty())
        return;

    createFolderOf(path);
    if (!QFileInfo::exists(path)) {
        // A new note consists of the heading and one open task per title, each ended by a line
        // break.
        QString text = kFollowUpsHeading + QLatin1Char('\n');
        for (const QString& title : clean)
            text += QStringLiteral("- [ ] ") + title + QLatin1Char('\n');
        if (ObsidianNoteFile::createExclusively(path, text.toUtf8()))
            return;
    }
    // Reached when the note exists, or when the exclusive creation did not succeed; the tasks then
    // join the section in that note.
    modify(path, [&](QStringList& lines) { insertUnderFollowUps(lines, clean); });
}

} // namespace velled
