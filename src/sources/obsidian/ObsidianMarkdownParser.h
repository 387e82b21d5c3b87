#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace velled {

// One task line of a note.
struct ObsidianTaskLine {
    qsizetype lineIndex = 0;
    qsizetype indent = 0;
    QChar statusChar = u' ';
    QString title;
    std::optional<QString> blockId;

    bool operator==(const ObsidianTaskLine&) const = default;
};

struct ObsidianHeading {
    qsizetype lineIndex = 0;
    int level = 1;
    QString text;

    bool operator==(const ObsidianHeading&) const = default;
};

size_t qHash(const ObsidianTaskLine& task, size_t seed = 0);
size_t qHash(const ObsidianHeading& heading, size_t seed = 0);

namespace ObsidianMarkdownParser {

// What the task pattern sees in one line: the indentation width, the status character
// and the text after "] " up to the end of the line (a final CR is not part of it).
struct TaskMatch {
    qsizetype indent = 0;
    QChar status;
    QStringView rest;
};
std::optional<TaskMatch> matchTask(QStringView line);

// A heading line: level and the text between the hashes and the trailing white space.
struct HeadingMatch {
    int level = 1;
    QStringView text;
};
std::optional<HeadingMatch> matchHeading(QStringView line);

// Whether a line (trimmed) opens or closes fenced code.
bool isFenceLine(QStringView line);

QList<ObsidianTaskLine> parseTasks(QStringView text);
QList<ObsidianHeading> parseHeadings(QStringView text);
std::optional<ObsidianHeading> nearestHeading(const ObsidianTaskLine& task, const QList<ObsidianHeading>& headings);
bool isConflictCopy(QStringView fileName);

// Calls fn(index, line) for every line of the text, cut at LF.
template <typename F>
void forEachLine(QStringView text, F&& fn)
{
    qsizetype start = 0;
    qsizetype index = 0;
    for (;;) {
        const qsizetype lf = text.indexOf(u'\n', start);
        if (lf < 0) {
            fn(index, text.mid(start));
            return;
        }
        fn(index, text.mid(start, lf - start));
        start = lf + 1;
        ++index;
    }
}

} // namespace ObsidianMarkdownParser
} // namespace velled
