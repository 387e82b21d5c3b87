/*
 * Turns the text of a note into task lines and headings, and supplies the line matchers for that.
 * parseTasks and parseHeadings each walk the text with forEachLine, flip a flag at every fence
 * line and pass the lines outside fences, less the CR of a CR LF note, to matchTask or
 * matchHeading. Line indexes count fenced lines too, so both results share one numbering, which
 * nearestHeading relies on. Nothing is kept between calls; the matchers return views into the
 * caller's text, so that text must outlive them.
 */
#include "sources/obsidian/ObsidianMarkdownParser.h"

#include "sources/obsidian/ObsidianBlockID.h"
#include "sources/obsidian/ObsidianText.h"

#include <QHash>

namespace velled {

using namespace ObsidianText;

size_t qHash(const ObsidianTaskLine& task, size_t seed)
{
    // Presence and value of the id are hashed apart, so a task without an id and one with an empty
    // id, which compare unequal, also feed the hash differently.
    return qHashMulti(seed, task.lineIndex, task.indent, task.statusChar, task.title, task.blockId.has_value(),
                      task.blockId.value_or(QString()));
}

size_t qHash(const ObsidianHeading& heading, size_t seed)
{
    return qHashMulti(seed, heading.lineIndex, heading.level, heading.text);
}

namespace ObsidianMarkdownParser {

namespace {

bool isStatus(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'x':
    case u'X':
    case u'/':
    case u'-':
    case u'>':
    case u'!':
        return true;
    default:
        return false;
    }
}

} // namespace

// "^([ \t]*)- \[([ xX/\->!])\] (.*)$"; "." stops at a line terminator and "$" also
// matches before one terminator that ends the line.
std::optional<TaskMatch> matchTask(QStringView line)
{
    const qsizetype p = leadingWidth(line);
    // The six characters of "- [ ] " must fit after the indentation; this keeps the indexes up to
    // p + 5 in range and refuses "- [ ]" without the final space.
    if (line.size() < p + 6)
        return std::nullopt;
    if (line[p] != u'-' || line[p + 1] != u' ' || line[p + 2] != u'[' || !isStatus(line[p + 3])
        || line[p + 4] != u']' || line[p + 5] != u' ')
        return std::nullopt;
    const QStringView rest = line.mid(p + 6);
    qsizetype k = 0;
    while (k < rest.size() && !isLineTerminator(rest[k].unicode()))
        ++k;
    // One terminator may end the line, none may stand inside it: "ab\n" stops at k = 2 and passes,
    // "a\nb" stops at k = 1 and fails. For an empty rest the signed size gives 0 < -1, so it
    // passes too.
    if (k < rest.size() - 1)
        return std::nullopt;
    return TaskMatch{p, line[p + 3], rest.left(k)};
}

// "^(#{1,6})\s+(.+?)\s*$" with the engine's priorities: the longest leading run of
// white space first, then the shortest text.
std::optional<HeadingMatch> matchHeading(QStringView line)
{
    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    if (hashes < 1 || hashes > 6)
        return std::nullopt;
    const QStringView s = line.mid(hashes);
    const qsizetype n = s.size();
    qsizetype run = 0;
    while (run < n && isPatternSpace(s[run].unicode()))
        ++run;
    if (run == 0)
        return std::nullopt;

    // The earliest start of a tail that "\s*$" accepts: white space only, or white space
    // and one final terminator.
    qsizetype tail = n;
    // For "# Title  " s is " Title  " with n = 8, and tail walks back from 7 to 6, just behind the
    // "e".
    if (n > 0) {
        const char32_t last = s[n - 1].unicode();
        if (isPatternSpace(last) || isLineTerminator(last)) {
            tail = n - 1;
            while (tail > 0 && isPatternSpace(s[tail - 1].unicode()))
                --tail;
        }
    }

    qsizetype firstTerminator = n;
    for (qsizetype i = run; i < n; ++i) {
        if (isLineTerminator(s[i].unicode())) {
            firstTerminator = i;
            break;
        }
    }
    // Gives back white space one character at a time until some text is left. "#" and three spaces
    // has run = 3 and tail = 0: a = 3 needs b = 4 and fails, a = 2 gives b = 3 and a text of one
    // space. Stopping at 1 keeps one white space after the hashes.
    for (qsizetype a = run; a >= 1; --a) {
        if (a < n && isLineTerminator(s[a].unicode()))
            firstTerminator = a;
        const qsizetype b = std::max(a + 1, tail);
        if (b <= n && b <= firstTerminator)
            return HeadingMatch{int(hashes), s.mid(a, b - a)};
    }
    return std::nullopt;
}

bool isFenceLine(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && isWhiteSpace(line[i].unicode()))
        ++i;
    const QStringView t = line.mid(i);
    return t.startsWith(u"```") || t.startsWith(u"~~~");
}

QList<ObsidianTaskLine> parseTasks(QStringView text)
{
    QList<ObsidianTaskLine> tasks;
    bool inFence = false;
    forEachLine(text, [&](qsizetype index, QStringView line) {
        if (isFenceLine(line)) {
            inFence = !inFence;
            return;
        }
        if (inFence)
            return;
        // Matched without the CR of a CR LF note, so such a note reads exactly like an LF one.
        const auto match = matchTask(body(line));
        if (!match)
            return;
        // The title is what strip leaves; a line with only white space left is not reported, even
        // if it carries an id.
        auto stripped = ObsidianBlockID::strip(match->rest);
        QString title = trimmed(stripped.line);
        if (title.isEmpty())
            return;
        tasks.append(ObsidianTaskLine{index, match->indent, match->status, std::move(title), std::move(stripped.id)});
    });
    return tasks;
}

QList<ObsidianHeading> parseHeadings(QStringView text)
{
    QList<ObsidianHeading> headings;
    bool inFence = false;
    forEachLine(text, [&](qsizetype index, QStringView line) {
        if (isFenceLine(line)) {
            inFence = !inFence;
            return;
        }
        if (inFence || !line.startsWith(u'#'))
            return;
        if (const auto match = matchHeading(body(line)))
            headings.append(ObsidianHeading{index, match->level, trimmed(match->text)});
    });
    return headings;
}

// Takes the last heading above the task, so the list must be in line order, as parseHeadings
// returns it. With headings at 2, 5 and 9, a task at 7 gets the one at 5.
std::optional<ObsidianHeading> nearestHeading(const ObsidianTaskLine& task, const QList<ObsidianHeading>& headings)
{
    std::optional<ObsidianHeading> found;
    for (const ObsidianHeading& heading : headings) {
        if (heading.lineIndex < task.lineIndex)
            found = heading;
    }
    return found;
}

bool isConflictCopy(QStringView fileName)
{
    if (fileName.contains(u".sync-conflict-"))
        return true;
    // " conflicted copy" then a space or ")": "Today (laptop conflicted copy).md" is one too.
    for (qsizetype at = fileName.indexOf(u" conflicted copy"); at >= 0;
         at = fileName.indexOf(u" conflicted copy", at + 1)) {
        // 16 is the length of " conflicted copy", so next is the character right behind it.
        const qsizetype next = at + 16;
        if (next < fileName.size() && (fileName[next] == u' ' || fileName[next] == u')'))
            return true;
    }
    return false;
}

} // namespace ObsidianMarkdownParser
} // namespace velled
