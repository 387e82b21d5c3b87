#pragma once

#include <QList>
#include <QString>

#include <string>

namespace velled::test {

struct LongName {
    std::string label;
    QString name;
};

// File names up to the 255 bytes a folder entry takes, in characters of one to four bytes
// in UTF-8, each ending in `ending` (".md" for a note, say). Among them the lengths around
// where a temporary's name (the file's name and 29 bytes) used to pass the limit, and
// names whose 226th byte is inside a character, where a shortened name must not cut.
inline QList<LongName> longNames(const QString& ending = {})
{
    struct Row {
        const char* what;
        QString lead;
        QString unit;
        qsizetype bytes;
    };
    const Row rows[] = {
        {"ASCII", {}, QStringLiteral("x"), 226},
        {"ASCII", {}, QStringLiteral("x"), 227},
        {"ASCII", {}, QStringLiteral("x"), 236},
        {"ASCII", {}, QStringLiteral("x"), 237},
        {"ASCII", {}, QStringLiteral("x"), 255},
        {"two-byte characters", {}, QStringLiteral("\u00e9"), 255},
        {"two-byte characters after one ASCII", QStringLiteral("a"), QStringLiteral("\u00e9"), 255},
        {"CJK characters", {}, QStringLiteral("\u6f22"), 228},
        {"CJK characters", {}, QStringLiteral("\u6f22"), 255},
        {"four-byte characters", {}, QString::fromUtf8("\xf0\x9f\x98\x80"), 255},
    };
    QList<LongName> names;
    for (const Row& row : rows) {
        const qsizetype unitBytes = row.unit.toUtf8().size();
        const qsizetype room = row.bytes - row.lead.toUtf8().size() - ending.toUtf8().size();
        // As many characters as fit, then ASCII up to the length.
        QString name = row.lead + row.unit.repeated(room / unitBytes) + QString(room % unitBytes, u'z') + ending;
        names.append({std::to_string(row.bytes) + " bytes of " + row.what, name});
    }
    return names;
}

} // namespace velled::test
