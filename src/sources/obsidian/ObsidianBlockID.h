#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace velled {

// Block-id markers at the end of a line: one white-space character, "^" and an id of
// ASCII letters, digits and hyphens. Ids beginning with "vl-" are ours.
namespace ObsidianBlockID {

struct Stripped {
    QString line;
    std::optional<QString> id;
};

// "vl-yyMMdd-HHmmss-" and two random characters of [0-9a-z], in local time.
QString generate(const QDateTime& date);
// As generate, drawn again until no line of the note carries the id.
QString generateUnique(const QDateTime& date, const QStringList& lines);

Stripped strip(QStringView line);
QString stamp(QStringView line, const QString& id);
QString removeOwn(QStringView line);
bool isOwn(QStringView id);

} // namespace ObsidianBlockID
} // namespace velled
