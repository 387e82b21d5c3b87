#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace velled {

// The text rules every part of the vault code shares: a note is cut into lines at LF
// only, white space is tab plus the Unicode space separators, and a line's indentation
// is its prefix of spaces and tabs. Hand-written so they behave the same everywhere,
// whatever regular-expression engine would have done.
namespace ObsidianText {

// Tab or a Unicode space separator (Zs). CR and LF are not white space here.
bool isWhiteSpace(char32_t c);
// What "\s" matches: tab, LF, FF, CR and the separators Zs, Zl, Zp.
bool isPatternSpace(char32_t c);
// The characters "." never matches: LF, VT, FF, CR, U+0085, U+2028, U+2029.
bool isLineTerminator(char32_t c);

// Cut at every LF and nowhere else; an empty text gives one empty line.
QStringList splitLines(QStringView text);
QString joinLines(const QStringList& lines);

QString trimmed(QStringView text);
bool isBlank(QStringView line);
// The prefix of U+0020 and U+0009 characters, and its width (each counts 1).
QStringView leadingIndentation(QStringView line);
qsizetype leadingWidth(QStringView line);
// Drops trailing U+0020 and U+0009 characters.
QString withoutTrailingSpacesAndTabs(QStringView line);

// A line's body without the CR that ends it in a CRLF note, and that CR (or nothing).
QStringView body(QStringView line);
QStringView lineEnd(QStringView line);

// Line breaks (a CR LF pair counts once) folded to one space, so a title stays on one line.
QString foldLineBreaks(QStringView text);

} // namespace ObsidianText
} // namespace velled
