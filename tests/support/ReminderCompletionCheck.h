#pragma once

#include <QByteArray>
#include <QList>

namespace velled::test {

// Whether `after` is the reminder file `before` with a completion spliced in, judged on the
// bytes alone: one run of completion lines added (STATUS:COMPLETED, COMPLETED,
// PERCENT-COMPLETE, LAST-MODIFIED, SEQUENCE, then any DESCRIPTION lines), lines of those
// names dropped (a name as libical reads it: white space before the colon or the
// parameters is no part of it), and every other content line (folded parts, line ends, a
// byte-order mark) kept byte for byte and in order.
inline bool differsOnlyInCompletion(const QByteArray& before, const QByteArray& after)
{
    // Content lines as written: a line with the folded lines after it.
    const auto split = [](const QByteArray& bytes) {
        QList<QByteArray> lines;
        qsizetype pos = 0;
        while (pos < bytes.size()) {
            const qsizetype newline = bytes.indexOf('\n', pos);
            const qsizetype next = newline < 0 ? bytes.size() : newline + 1;
            const QByteArray part = bytes.mid(pos, next - pos);
            if (!lines.isEmpty() && (part.startsWith(' ') || part.startsWith('\t')))
                lines.last() += part;
            else
                lines.append(part);
            pos = next;
        }
        return lines;
    };
    const auto nameOf = [](QByteArray line) {
        line.replace("\r\n ", "").replace("\r\n\t", "").replace("\n ", "").replace("\n\t", "");
        qsizetype stop = 0;
        while (stop < line.size() && line[stop] != ':' && line[stop] != ';')
            ++stop;
        while (stop > 0 && QByteArrayView(" \t\v\f\r").contains(line[stop - 1]))
            --stop;
        return line.left(stop).toUpper();
    };
    const QList<QByteArray> completionNames{"STATUS", "COMPLETED", "PERCENT-COMPLETE", "LAST-MODIFIED", "SEQUENCE"};
    const auto owned = [&](const QByteArray& line) {
        const QByteArray name = nameOf(line);
        return completionNames.contains(name) || name == "DESCRIPTION";
    };
    const QList<QByteArray> old = split(before);
    const QList<QByteArray> now = split(after);
    // Every line of `kept` in order in `old`, the lines passed over all owned ones.
    const auto keptFrom = [&](const QList<QByteArray>& kept) {
        qsizetype k = 0;
        for (const QByteArray& line : old) {
            if (k < kept.size() && kept[k] == line)
                ++k;
            else if (!owned(line))
                return false;
        }
        return k == kept.size();
    };
    for (qsizetype start = 0; start + 5 <= now.size(); ++start) {
        if (!now[start].startsWith("STATUS:COMPLETED\r\n") && !now[start].startsWith("STATUS:COMPLETED\n"))
            continue;
        bool block = true;
        for (qsizetype i = 0; i < 5; ++i)
            block = block && nameOf(now[start + i]) == completionNames[i];
        if (!block)
            continue;
        qsizetype descriptions = 0;
        while (start + 5 + descriptions < now.size() && nameOf(now[start + 5 + descriptions]) == "DESCRIPTION")
            ++descriptions;
        for (qsizetype size = 5; size <= 5 + descriptions; ++size) {
            QList<QByteArray> kept = now;
            kept.remove(start, size);
            if (keptFrom(kept))
                return true;
        }
    }
    return false;
}

} // namespace velled::test
