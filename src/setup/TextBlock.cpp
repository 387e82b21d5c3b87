#include "setup/TextBlock.h"

#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace velled {

TextBlock::TextBlock(const QString& text, QWidget* parent)
    : TextBlock(text, Fonts::system(13), QColor(Qt::black), parent)
{
}

TextBlock::TextBlock(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_color(color)
{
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

void TextBlock::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    changed();
}

void TextBlock::setTextFont(const QFont& font)
{
    m_font = font;
    changed();
}

void TextBlock::setColor(const QColor& color)
{
    m_color = color;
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

void TextBlock::setRuns(const QList<Run>& runs)
{
    m_runs = runs;
    update();
}

void TextBlock::setElide(Qt::TextElideMode mode)
{
    m_elide = mode;
    const bool elide = mode != Qt::ElideNone;
    QSizePolicy policy(elide ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(!elide);
    setSizePolicy(policy);
    changed();
}

void TextBlock::setLetterSpacing(double pixels)
{
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    changed();
}

double TextBlock::naturalWidth() const
{
    const QFontMetricsF fm(m_font);
    double widest = 0;
    for (const QString& line : m_text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return std::ceil(widest) + 1;
}

double TextBlock::textWidthFor(double available) const
{
    double w = available;
    if (m_maxWidth > 0)
        w = std::min(w, m_maxWidth);
    return std::max(1.0, w);
}

double TextBlock::layoutHeight(double width, QPainter* painter, double left) const
{
    const QFontMetricsF fm(m_font);
    double y = 0;
    bool first = true;
    qsizetype offset = 0;
    for (const QString& paragraph : m_text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(m_alignment & Qt::AlignHorizontal_Mask);
        layout.setTextOption(option);
        QList<QTextLayout::FormatRange> formats;
        for (const Run& run : m_runs) {
            const qsizetype start = std::max<qsizetype>(run.start - offset, 0);
            const qsizetype end = std::min<qsizetype>(run.start + run.length - offset, paragraph.size());
            if (end <= start)
                continue;
            QTextLayout::FormatRange range;
            range.start = int(start);
            range.length = int(end - start);
            if (run.color)
                range.format.setForeground(*run.color);
            if (run.background)
                range.format.setBackground(*run.background);
            formats << range;
        }
        layout.setFormats(formats);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (!first)
                y += m_lineSpacing;
            first = false;
            line.setPosition(QPointF(0, y));
            y += fm.height();
        }
        layout.endLayout();
        if (painter) {
            painter->setPen(m_color);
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

int TextBlock::heightForWidth(int width) const { return int(layoutHeight(textWidthFor(width), nullptr, 0)); }

void TextBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_elide != Qt::ElideNone) {
        p.setFont(m_font);
        p.setPen(m_color);
        const QString shown = QFontMetricsF(m_font).elidedText(m_text, m_elide, width());
        p.drawText(rect(), int(m_alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
        return;
    }
    const double w = textWidthFor(width());
    double left = 0;
    if (m_alignment & Qt::AlignHCenter)
        left = (width() - w) / 2;
    else if (m_alignment & Qt::AlignRight)
        left = width() - w;
    layoutHeight(w, &p, left);
}

} // namespace velled
