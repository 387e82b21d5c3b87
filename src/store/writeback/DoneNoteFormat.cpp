/*
 * Splits a done-note into lines with levels, from which either a tree of bullets or a flat dash
 * list is built, and formats the header with the finishing time.
 */
#include "store/writeback/DoneNoteFormat.h"

#include <QStringList>

namespace velled {

bool NoteBullet::operator==(const NoteBullet& other) const
{
    return body == other.body && children == other.children;
}

std::optional<ParsedNoteLine> parseNoteLine(QStringView line)
{
    int level = 0;
    // Three leading spaces give level 1: one pair is counted and the odd space falls to trimmed.
    while (line.startsWith(QLatin1String("  "))) {
        line = line.mid(2);
        ++level;
    }
    const QStringView body = line.trimmed();
    if (body.isEmpty())
        return std::nullopt;
    return ParsedNoteLine{level, body.toString()};
}

QList<ParsedNoteLine> parseNoteLines(const QString& note)
{
    QList<ParsedNoteLine> lines;
    for (QStringView piece : QStringView(note).split(u'\n')) {
        if (auto parsed = parseNoteLine(piece))
            lines.append(std::move(*parsed));
    }
    return lines;
}

QList<NoteBullet> buildBulletTree(const QList<ParsedNoteLine>& lines)
{
    QList<NoteBullet> roots;
    // Levels of the open parents. They are always the newest node at each depth, so the
    // parent at depth d is found by following the last child d times from the roots.
    QList<int> openLevels;
    for (const ParsedNoteLine& line : lines) {
        // For levels 0, 2, 1 the second line nests under the first; the third closes level 2 and
        // becomes the second line's sibling, so a skipped level adds no empty bullet.
        while (!openLevels.isEmpty() && openLevels.last() >= line.level)
            openLevels.removeLast();
        QList<NoteBullet>* siblings = &roots;
        // Each open level stands for a node that was already appended, so last never meets an
        // empty list here.
        for (qsizetype depth = 0; depth < openLevels.size(); ++depth)
            siblings = &siblings->last().children;
        siblings->append(NoteBullet{line.body, {}});
        openLevels.append(line.level);
    }
    return roots;
}

QString noteAsDashList(const QString& note)
{
    QStringList out;
    for (const ParsedNoteLine& line : parseNoteLines(note))
        out.append(QString(line.level * 2, u' ') + QStringLiteral("- ") + line.body);
    return out.join(u'\n');
}

QString doneNoteHeader(const QDateTime& finishedAt)
{
    return QStringLiteral("Velled \u2014 ") + finishedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace velled
