/*
 * Splits back-quoted parts out of a text in one pass from left to right, and derives the
 * fixed-width font to show them in.
 */
#include "ui/InlineCode.h"

#include <QFontDatabase>

namespace velled {

InlineCodeText InlineCodeText::parse(const QString& ownText)
{
    InlineCodeText out;
    const QChar quote = QLatin1Char('`');
    qsizetype i = 0;
    while (i < ownText.size()) {
        const qsizetype open = ownText.indexOf(quote, i);
        const qsizetype close = open < 0 ? -1 : ownText.indexOf(quote, open + 1);
        // No closing quote: the rest is copied as it is, a lone quote included.
        if (close < 0) {
            out.text += ownText.mid(i);
            break;
        }
        if (close == open + 1) { // "``" holds no code: both stay as they are
            out.text += ownText.mid(i, close + 1 - i);
            i = close + 1;
            continue;
        }
        out.text += ownText.mid(i, open - i);
        // Recorded before the code is appended, while the output's size is still the span's start:
        // "run `ls` now" becomes "run ls now" with span {4, 2}.
        out.code << CodeSpan{out.text.size(), close - open - 1};
        out.text += ownText.mid(open + 1, close - open - 1);
        i = close + 1;
    }
    return out;
}

QFont inlineCodeFont(const QFont& textFont)
{
    QFont code = textFont;
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    code.setFamilies(fixed.families().isEmpty() ? QStringList{fixed.family()} : fixed.families());
    code.setStyleHint(QFont::Monospace);
    code.setFixedPitch(true);
    return code;
}

} // namespace velled
