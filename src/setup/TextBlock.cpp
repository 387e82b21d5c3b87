/*
 * Shows wrapped text with coloured runs and inline code, and reports the height that text needs at
 * a given width. One routine, layoutHeight, both measures and paints, so the room a layout
 * reserves matches what is drawn. Runs and code spans are positioned in the whole text, newlines
 * included, and are shifted into each paragraph when it is laid out. Setters that can alter the
 * size go through changed(), those that alter only the look just repaint. With an elide mode set,
 * the block becomes a single plain line that bypasses this layout.
 */
#include "setup/TextBlock.h"

#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velled {

TextBlock::TextBlock(const QString& text, QWidget* parent)
    : TextBlock(text, Fonts::system(13), QColor(Qt::black), parent)
{
}

TextBlock::TextBlock(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : TextBlock(text, font, Tone::of(color), parent)
{
}

TextBlock::TextBlock(const QString& text, const QFont& font, Tone tone, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_tone(tone)
{
    // Clicks pass to the widget underneath, so a text placed on a button does not block it. The
    // height-for-width flag makes layouts ask heightForWidth; without it wrapped lines would get
    // no extra room.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextBlock::changed()
{
    updateGeometry();
    update();
}

// The same text still has to go through while code spans exist, since this call also removes them.
// Runs are kept, and their positions then count in the new text.
void TextBlock::setText(const QString& text)
{
    if (text == m_text && m_code.isEmpty())
        return;
    m_text = text;
    m_code.clear();
    changed();
}

void TextBlock::setTextWithCode(const QString& ownText)
{
    InlineCode parsed = inlineCode(ownText);
    m_text = std::move(parsed.text);
    m_code = std::move(parsed.code);
    changed();
}

QFont TextBlock::codeFont() const { return inlineCodeFont(m_font); }

void TextBlock::setTextFont(const QFont& font)
{
    m_font = font;
    changed();
}

void TextBlock::setColor(const QColor& color) { setTone(Tone::of(color)); }

void TextBlock::setTone(Tone tone)
{
    m_tone = tone;
    update();
}

void TextBlock::setMaxWidth(double width)
{
    m_maxWidth = width;
    changed();
}

void TextBlock::setLineSpacing(double extra)
{
    m_lineSpacing = extra;
    changed();
}

void TextBlock::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

// Runs carry colours only, which cannot change the size, so no new layout is asked for. Parts that
// reach past the text are cut off in formatsFor.
void TextBlock::setRuns(const QList<Run>& runs)
{
    m_runs = runs;
    update();
}

void TextBlock::setElide(Qt::TextElideMode mode)
{
    m_elide = mode;
    const bool elide = mode != Qt::ElideNone;
    // An ignored width lets the layout squeeze the line below its full length, which is what makes
    // eliding happen. A single line has the same height at any width, so height-for-width goes off
    // with it.
    QSizePolicy policy(elide ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(!elide);
    setSizePolicy(policy);
    changed();
}

void TextBlock::setLetterSpacing(double pixels)
{
    // The spacing is stored in the font itself, so a later setTextFont replaces it; set the font
    // first.
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    changed();
}

// Width of the longest line if nothing wraps. Each line is measured in the block's font and then
// corrected for its code: a part 28 wide in that font and 32 in the code font adds 4. The rounding
// and the extra point keep the last word from wrapping at exactly this width.
double TextBlock::naturalWidth() const
{
    const QFontMetricsF fm(m_font);
    const QFontMetricsF code(m_code.isEmpty() ? m_font : codeFont());
    double widest = 0;
    qsizetype offset = 0;
    for (const QString& line : m_text.split(QLatin1Char('\n'))) {
        double width = fm.horizontalAdvance(line);
        // The code parts take the fixed-width font's advance instead of the block's.
        for (const Span& span : m_code) {
            const qsizetype start = std::max(span.start, offset);
            const qsizetype end = std::min(span.start + span.length, offset + line.size());
            if (end <= start)
                continue;
            const QString part = m_text.mid(start, end - start);
            width += code.horizontalAdvance(part) - fm.horizontalAdvance(part);
        }
        widest = std::max(widest, width);
        // The added 1 stands for the newline that split removed, which keeps offset a position in
        // the whole text.
        offset += line.size() + 1;
    }
    return std::ceil(widest) + 1;
}

// Overlap of two half-open ranges: a span at 4 of length 4 touches a line starting at 7, but not
// one starting at 8.
bool TextBlock::codeWithin(qsizetype start, qsizetype length) const
{
    return std::any_of(m_code.cbegin(), m_code.cend(), [&](const Span& span) {
        return span.start < start + length && start < span.start + span.length;
    });
}

QList<QTextLayout::FormatRange> TextBlock::formatsFor(qsizetype offset, qsizetype length) const
{
    QList<QTextLayout::FormatRange> formats;
    const auto add = [&](qsizetype from, qsizetype count, const auto& apply) {
        // Shifts a range into the paragraph and clips it there: for a paragraph at 12 of length
        // 20, a run at 10 of length 6 becomes 0 to 4. A range that lies wholly outside is dropped.
        const qsizetype start = std::max<qsizetype>(from - offset, 0);
        const qsizetype end = std::min<qsizetype>(from + count - offset, length);
        if (end <= start)
            return;
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(end - start);
        apply(range.format);
        formats << range;
    };
    for (const Run& run : m_runs) {
        add(run.start, run.length, [&](QTextCharFormat& format) {
            if (run.color)
                format.setForeground(*run.color);
            if (run.background)
                format.setBackground(*run.background);
        });
    }
    if (!m_code.isEmpty()) {
        const QFont code = codeFont();
        for (const Span& span : m_code)
            add(span.start, span.length, [&](QTextCharFormat& format) { format.setFont(code); });
    }
    return formats;
}

QList<QTextLayout::FormatRange> TextBlock::formats() const { return formatsFor(0, m_text.size()); }

// A maximum of zero or less means no limit. The result is at least 1, so the text layout never
// gets an empty width.
double TextBlock::textWidthFor(double available) const
{
    double w = available;
    if (m_maxWidth > 0)
        w = std::min(w, m_maxWidth);
    return std::max(1.0, w);
}

// Lays out paragraph by paragraph and returns the total height, rounded up. Without a painter it
// only measures, and left is then unused.
double TextBlock::layoutHeight(double width, QPainter* painter, double left) const
{
    const QFontMetricsF fm(m_font);
    const double codeHeight = m_code.isEmpty() ? 0 : QFontMetricsF(codeFont()).height();
    double y = 0;
    bool first = true;
    qsizetype offset = 0;
    for (const QString& paragraph : m_text.split(QLatin1Char('\n'))) {
        QString shown = paragraph;
        // Inline code keeps together: its spaces do not break the line.
        for (const Span& span : m_code) {
            const qsizetype start = std::max<qsizetype>(span.start - offset, 0);
            const qsizetype end = std::min<qsizetype>(span.start + span.length - offset, paragraph.size());
            for (qsizetype i = start; i < end; ++i) {
                if (shown.at(i) == QLatin1Char(' '))
                    shown[i] = QChar(0x00A0);
            }
        }
        QTextLayout layout(shown, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(m_alignment & Qt::AlignHorizontal_Mask);
        layout.setTextOption(option);
        layout.setFormats(formatsFor(offset, paragraph.size()));
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // Extra spacing goes between lines, across paragraphs too, but not above the first:
            // three lines of 16 with 4 extra are 56 high.
            if (!first)
                y += m_lineSpacing;
            first = false;
            line.setPosition(QPointF(0, y));
            const bool code = codeHeight > 0 && codeWithin(offset + line.textStart(), line.textLength());
            // Only a line that holds code takes the taller of the two heights; the others keep the
            // block's own.
            y += code ? std::max(fm.height(), codeHeight) : fm.height();
        }
        layout.endLayout();
        if (painter) {
            painter->setPen(color());
            // Line positions already contain the running y of earlier paragraphs, so each layout
            // is drawn from 0.
            layout.draw(painter, QPointF(left, 0));
        }
        offset += paragraph.size() + 1;
    }
    return std::ceil(y);
}

QSize TextBlock::sizeHint() const
{
    const double w = textWidthFor(naturalWidth());
    if (m_elide != Qt::ElideNone)
        return {int(w), int(std::ceil(QFontMetricsF(m_font).height()))};
    return {int(std::ceil(w)), int(layoutHeight(w, nullptr, 0))};
}

QSize TextBlock::minimumSizeHint() const
{
    if (m_elide != Qt::ElideNone)
        return {0, int(std::ceil(QFontMetricsF(m_font).height()))};
    // As a label's: narrow, and as tall as the text unwrapped. Its height at a given
    // width comes from heightForWidth; a minimum measured at the narrow width would
    // make every column and scroll view above it that tall.
    const double w = std::min(textWidthFor(naturalWidth()), 60.0);
    return {int(w), sizeHint().height()};
}

// Uses the same width rule as paintEvent, so both wrap at the same places.
int TextBlock::heightForWidth(int width) const { return int(layoutHeight(textWidthFor(width), nullptr, 0)); }

void TextBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_elide != Qt::ElideNone) {
        p.setFont(m_font);
        p.setPen(color());
        const QString shown = QFontMetricsF(m_font).elidedText(m_text, m_elide, width());
        p.drawText(rect(), int(m_alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
        return;
    }
    // With a maximum below the widget's width, the whole column is shifted: 200 in 300 starts at
    // 50 when centred and at 100 when right-aligned. Lines are then aligned within the column by
    // the layout.
    const double w = textWidthFor(width());
    double left = 0;
    if (m_alignment & Qt::AlignHCenter)
        left = (width() - w) / 2;
    else if (m_alignment & Qt::AlignRight)
        left = width() - w;
    layoutHeight(w, &p, left);
}

} // namespace velled
