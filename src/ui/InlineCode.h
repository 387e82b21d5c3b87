#pragma once

#include <QFont>
#include <QList>
#include <QString>

namespace velled {

// A part of a text shown as inline code.
struct CodeSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const CodeSpan&) const = default;
};

// A text of our own with its back-quoted parts as inline code: the text without the
// back-quotes, and where those parts now stand. A lone back-quote, or two with nothing
// between them, stay characters. Only for the program's own fixed texts: a name from
// outside shows as it is.
struct InlineCodeText {
    QString text;
    QList<CodeSpan> code;

    static InlineCodeText parse(const QString& ownText);
};

// The font of inline code beside text in `textFont`: the same size and style in the
// fixed-width family.
QFont inlineCodeFont(const QFont& textFont);

} // namespace velled
