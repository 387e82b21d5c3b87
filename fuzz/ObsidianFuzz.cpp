// Fuzzes the note grammar and the line edits. Every edit either refuses and leaves the
// lines alone, or keeps every line it was not meant to touch: the same text (a CR that
// a new line end brings aside) and the same parse (task or heading).
#include "sources/obsidian/ObsidianBlockID.h"
#include "sources/obsidian/ObsidianFileWriter.h"
#include "sources/obsidian/ObsidianMarkdownParser.h"
#include "sources/obsidian/ObsidianNoteFile.h"
#include "sources/obsidian/ObsidianTaskRef.h"
#include "sources/obsidian/ObsidianText.h"

#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace velled;
using W = ObsidianFileWriter;

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

// The same line, up to the CR of a line end that came or went with the line's place.
bool sameLine(const QString& a, const QString& b)
{
    if (a.size() == b.size())
        return a == b;
    if (a.size() == b.size() + 1)
        return a.endsWith(u'\r') && QStringView(a).chopped(1) == b;
    if (b.size() == a.size() + 1)
        return b.endsWith(u'\r') && QStringView(b).chopped(1) == a;
    return false;
}

// What the parser says about each line: its task or its heading, with the index left out.
struct LineParse {
    std::optional<ObsidianTaskLine> task;
    std::optional<ObsidianHeading> heading;
    bool operator==(const LineParse&) const = default;
};

QList<LineParse> parsePerLine(const QStringList& lines)
{
    QList<LineParse> result(lines.size());
    const QString text = ObsidianText::joinLines(lines);
    for (ObsidianTaskLine task : ObsidianMarkdownParser::parseTasks(text)) {
        const qsizetype i = task.lineIndex;
        task.lineIndex = 0;
        result[i].task = task;
    }
    for (ObsidianHeading heading : ObsidianMarkdownParser::parseHeadings(text)) {
        const qsizetype i = heading.lineIndex;
        heading.lineIndex = 0;
        result[i].heading = heading;
    }
    return result;
}

// Maps every old line into the new lines in order: touched lines to any line, the others
// to a line with the same body; the new lines left over are the inserted ones.
std::optional<QList<qsizetype>> align(const QStringList& before, const QStringList& after, const QSet<qsizetype>& touched)
{
    const qsizetype n = before.size();
    const qsizetype extra = after.size() - n;
    if (extra < 0)
        return std::nullopt;
    // reach[i][s]: old lines from i on can be placed with s inserted lines used so far.
    std::vector<std::vector<char>> reach(size_t(n + 1), std::vector<char>(size_t(extra + 1), 0));
    for (qsizetype s = 0; s <= extra; ++s)
        reach[size_t(n)][size_t(s)] = 1;
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype s = extra; s >= 0; --s) {
            const qsizetype j = i + s;
            bool ok = false;
            if (touched.contains(i) || sameLine(before[i], after[j]))
                ok = reach[size_t(i + 1)][size_t(s)];
            if (!ok && s < extra)
                ok = reach[size_t(i)][size_t(s + 1)];
            reach[size_t(i)][size_t(s)] = ok;
        }
    }
    if (!reach[0][0])
        return std::nullopt;
    QList<qsizetype> map;
    qsizetype s = 0;
    for (qsizetype i = 0; i < n;) {
        const qsizetype j = i + s;
        if ((touched.contains(i) || sameLine(before[i], after[j])) && reach[size_t(i + 1)][size_t(s)]) {
            map.append(j);
            ++i;
        } else {
            ++s;
        }
    }
    return map;
}

void checkKept(const QStringList& before, const QStringList& after, const QSet<qsizetype>& touched,
               std::optional<qsizetype> removed)
{
    QStringList old = before;
    QSet<qsizetype> oldTouched = touched;
    QList<qsizetype> oldIndex;
    for (qsizetype i = 0; i < before.size(); ++i)
        oldIndex.append(i);
    if (removed) {
        old.removeAt(*removed);
        oldIndex.removeAt(*removed);
        oldTouched.clear();
        for (qsizetype i = 0; i < oldIndex.size(); ++i) {
            if (touched.contains(oldIndex[i]))
                oldTouched.insert(i);
        }
    }
    const auto map = align(old, after, oldTouched);
    if (!map) {
        for (const auto& l : before)
            std::fprintf(stderr, "before: %s\n", qPrintable(l));
        for (const auto& l : after)
            std::fprintf(stderr, "after:  %s\n", qPrintable(l));
    }
    check(map.has_value(), "untouched lines kept in order");
    const QList<LineParse> parsedBefore = parsePerLine(before);
    const QList<LineParse> parsedAfter = parsePerLine(after);
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (oldTouched.contains(i))
            continue;
        check(parsedBefore[oldIndex[i]] == parsedAfter[(*map)[i]], "untouched lines parse the same");
    }
}

QString pick(const QStringList& options, uint8_t selector, const QString& fallback)
{
    if (options.isEmpty() || selector % (options.size() + 1) == options.size())
        return fallback;
    return options[selector % options.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 8192)
        return 0;
    const uint8_t op = data[0];
    const uint8_t a = data[1];
    const uint8_t b = data[2];
    const uint8_t c = data[3];
    const QByteArray raw(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));

    // Byte-exact decoding: what decodes encodes back to the same bytes.
    bool bom = false;
    if (const auto decoded = ObsidianNoteFile::decode(raw, &bom))
        check(ObsidianNoteFile::encode(*decoded, bom) == raw, "decode round trip");

    // The note and an argument text, split at the first NUL.
    const QString all = QString::fromUtf8(raw);
    const qsizetype nul = all.indexOf(QChar(0));
    const QString text = nul < 0 ? all : all.left(nul);
    const QString argument = nul < 0 ? QString() : all.mid(nul + 1);

    const QList<ObsidianTaskLine> tasks = ObsidianMarkdownParser::parseTasks(text);
    ObsidianMarkdownParser::parseHeadings(text);
    for (const auto& task : tasks)
        check(!task.title.isEmpty() && !task.title.contains(u'\r'), "titles are non-empty, without CR");
    if (!text.contains(u'\r')) {
        QString crlf = text;
        crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        check(ObsidianMarkdownParser::parseTasks(crlf) == tasks, "CR LF parses like LF");
    }
    if (const auto ref = ObsidianTaskRef::parse(text))
        check(ObsidianTaskRef::parse(ref->toString()) == ref, "reference round trip");

    const QStringList before = ObsidianText::splitLines(text);
    QStringList ids;
    QStringList titles;
    for (const QString& line : before) {
        if (const auto id = ObsidianBlockID::strip(line).id)
            ids.append(*id);
    }
    for (const auto& task : tasks)
        titles.append(task.title);
    const QString id = pick(ids, a, QStringLiteral("vl-none"));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1714555812, Qt::UTC);

    QSet<qsizetype> touched;
    std::optional<qsizetype> removed;
    const auto found = [&](const QString& which) -> std::optional<qsizetype> {
        if (const auto line = W::findTaskLine(before, which))
            return line->index;
        return std::nullopt;
    };

    QStringList after = before;
    try {
        switch (op % 8) {
        case 0: {
            const QString title = pick(titles, b, argument);
            touched.insert(qsizetype(a) - 8);
            for (const auto& task : tasks) {
                if (task.title.trimmed() == title.trimmed())
                    touched.insert(task.lineIndex);
            }
            W::ensureMarker(after, qsizetype(a) - 8, title, now);
            break;
        }
        case 1: {
            QStringList subs;
            // Subtask ids are distinct and never the task's own, as the session store keeps them.
            for (int k = 0; k < (b % 4); ++k) {
                const QString sub = pick(ids, uint8_t(b + c * k), QStringLiteral("vl-missing"));
                if (sub != id && !subs.contains(sub))
                    subs.append(sub);
            }
            for (const QString& s : subs) {
                if (const auto i = found(s))
                    touched.insert(*i);
            }
            if (const auto i = found(id))
                touched.insert(*i);
            W::markDone(after, id, subs, c % 2 ? std::optional(argument) : std::nullopt);
            break;
        }
        case 2:
            if (const auto i = found(id))
                touched.insert(*i);
            W::setChecked(after, id, b % 2);
            break;
        case 3:
            removed = found(id);
            W::removeTaskLine(after, id);
            break;
        case 4:
            if (const auto i = found(id))
                touched.insert(*i);
            W::removeMarker(after, id);
            break;
        case 5:
            W::insertUnderFollowUps(after, argument.split(u'\x01'));
            break;
        case 6:
            W::insertChildTask(after, id, argument, now);
            break;
        case 7:
            W::appendLine(after, QStringLiteral("- [ ] ") + W::singleLineTitle(argument));
            break;
        }
    } catch (const ObsidianFileError&) {
        check(after == before, "a refused edit changes nothing");
        return 0;
    }
    if (removed && before.size() == 1)
        return 0; // the note became one empty line
    checkKept(before, after, touched, removed);
    return 0;
}
