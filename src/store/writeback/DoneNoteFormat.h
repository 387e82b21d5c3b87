#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace velled {

// One non-blank line of a done-note: its indentation depth (one per leading pair of
// spaces) and its trimmed text.
struct ParsedNoteLine {
    int level = 0;
    QString body;

    bool operator==(const ParsedNoteLine&) const = default;
};

// One bullet of a done-note as a tree (the form Notion nests blocks in).
struct NoteBullet {
    QString body;
    QList<NoteBullet> children;

    bool operator==(const NoteBullet& other) const;
};

// Nothing for a blank line. Only pairs of leading spaces count as indentation; a tab
// or an odd space is trimmed away, and list markers the user typed stay in the body.
std::optional<ParsedNoteLine> parseNoteLine(QStringView line);
// Splits at line feeds and drops blank lines; the order is the note's.
QList<ParsedNoteLine> parseNoteLines(const QString& note);
// Each line becomes a child of the nearest earlier line with a smaller level.
QList<NoteBullet> buildBulletTree(const QList<ParsedNoteLine>& lines);
// "- body" per line, two spaces per level in front, joined by line feeds; empty for a
// note without any non-blank line.
QString noteAsDashList(const QString& note);
// "Velled — yyyy-MM-dd HH:mm" in the user's local time.
QString doneNoteHeader(const QDateTime& finishedAt);

} // namespace velled
