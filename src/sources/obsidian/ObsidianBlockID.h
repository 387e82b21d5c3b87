#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QSet>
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
// As generate, drawn again until no line of the note carries the id and it is not among
// the ids already issued in that note. When every id of that second is taken, the next
// second is used.
QString generateUnique(const QDateTime& date, const QStringList& lines, const QSet<QString>& issued = {});

Stripped strip(QStringView line);
QString stamp(QStringView line, const QString& id);
QString removeOwn(QStringView line);
bool isOwn(QStringView id);

// The ids this program issued, per note, for as long as it runs: a marker the user or the
// program removed never sees its id handed out again in that note, so a stored reference
// cannot come to name another task. Safe to use from any thread.
class IssuedIds {
public:
    QSet<QString> of(const QString& note) const;
    void add(const QString& note, const QString& id);

private:
    mutable QMutex m_mutex;
    QHash<QString, QSet<QString>> m_ids;
};

} // namespace ObsidianBlockID
} // namespace velled
