#pragma once
// 5,000 task candidates from five sources, the same on every run: the picker's benchmarks
// order them and the picker host shows them.
#include "core/TaskCandidate.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <iterator>

namespace velled::bench {

inline const char* const kWords[] = {"review", "draft",  "call",   "plan",    "write", "fix",    "ship",  "budget",
                              "report", "Design", "email",  "Notes",   "sync",  "update", "clean", "Prepare",
                              "invoice", "agenda", "slides", "release", "bug",   "Roadmap", "hire", "Ärger"};

inline QString phrase(QRandomGenerator& random, int words)
{
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts.append(QString::fromUtf8(kWords[random.bounded(int(std::size(kWords)))]));
    return parts.join(QLatin1Char(' ')) + QLatin1Char(' ') + QString::number(random.bounded(1000));
}

inline QList<TaskCandidate> candidates()
{
    QRandomGenerator random(42);
    const QString sources[] = {QStringLiteral("apple-reminders"), QStringLiteral("notion"), QStringLiteral("notion-page"),
                               QStringLiteral("trello"), QStringLiteral("obsidian")};
    QList<TaskCandidate> list;
    for (const QString& source : sources) {
        // Each source names a candidate's list, board or database with that one's own
        // string, shared by all its tasks.
        QString origins[4];
        for (int o = 0; o < 4; ++o)
            origins[o] = source + QStringLiteral(" origin ") + QString::number(o);
        for (int i = 0; i < 1000; ++i) {
            TaskCandidate c;
            c.sourceId = source;
            c.externalId = QStringLiteral("%1-%2").arg(source).arg(i);
            c.title = phrase(random, 3);
            c.sectionRank = random.bounded(30);
            if (source != QLatin1String("notion-page")) {
                c.originName = origins[random.bounded(4)];
                c.section = QStringLiteral("Section ") + QString::number(random.bounded(6));
            }
            // Vault tasks name their note on a second line.
            if (source == QLatin1String("obsidian"))
                c.context = phrase(random, 2);
            list.append(c);
        }
    }
    return list;
}

} // namespace velled::bench
