/*
 * Classifies characters and cuts, trims and rejoins note text by those classes. splitLines leaves
 * the CR of a CRLF note on its line, and body and lineEnd take it apart, so an edited line can get
 * its own ending back before joinLines. The functions that return a QStringView point into the
 * caller's text, which must outlive the result.
 */
#include "sources/obsidian/ObsidianText.h"

namespace velled::ObsidianText {

bool isWhiteSpace(char32_t c)
{
    if (c == u'\t' || c == u' ')
        return true;
    // The space is the only ASCII character in the separator category, so the rest skip the
    // Unicode lookup.
    if (c < 0x80)
        return false;
    return QChar::category(c) == QChar::Separator_Space;
}

bool isPatternSpace(char32_t c)
{
    switch (c) {
    case u'\t':
    case u'\n':
    case u'\f':
    case u'\r':
    case u' ':
        return true;
    default:
        break;
    }
    // VT ends up here and is refused, although isLineTerminator accepts it.
    if (c < 0x80)
        return false;
    const auto cat = QChar::category(c);
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

bool isLineTerminator(char32_t c)
{
    switch (c) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// A final LF yields a last empty line: "a\r\nb\n" gives "a\r", "b" and "". That is why joinLines
// restores the text exactly.
QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = text.indexOf(u'\n', start);
        if (lf < 0) {
            lines.append(text.mid(start).toString());
            return lines;
        }
        lines.append(text.mid(start, lf - start).toString());
        start = lf + 1;
    }
}

QString joinLines(const QStringList& lines) { return lines.join(u'\n'); }

QString trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin].unicode()))
        ++begin;
    // Stopping at begin makes text of nothing but white space come out empty.
    while (end > begin && isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin).toString();
}

// An empty line is blank, but a lone CR is not, so a line of a CRLF note has to go through body
// first.
bool isBlank(QStringView line)
{
    for (QChar c : line) {
        if (!isWhiteSpace(c.unicode()))
            return false;
    }
    return true;
}

// Narrower than isWhiteSpace: a no-break space ends the indentation.
QStringView leadingIndentation(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && (line[n] == u' ' || line[n] == u'\t'))
        ++n;
    return line.left(n);
}

qsizetype leadingWidth(QStringView line) { return leadingIndentation(line).size(); }

QString withoutTrailingSpacesAndTabs(QStringView line)
{
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
        --end;
    return line.left(end).toString();
}

QStringView body(QStringView line) { return line.endsWith(u'\r') ? line.chopped(1) : line; }

QStringView lineEnd(QStringView line) { return line.endsWith(u'\r') ? line.right(1) : QStringView(); }

QString foldLineBreaks(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (QChar c : text) {
        if (isLineTerminator(c.unicode())) {
            // Only the first break of a run adds a space, so "a\r\n\r\nb" becomes "a b". Spaces
            // already beside the break are kept.
            if (!inBreak)
                out.append(u' ');
            inBreak = true;
            continue;
        }
        inBreak = false;
        out.append(c);
    }
    return out;
}

} // namespace velled::ObsidianText
