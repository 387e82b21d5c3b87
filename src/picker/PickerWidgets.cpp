/*
 * Paints the picker's small parts by hand: text lines, vector symbols, filled surfaces, tappable
 * rows, a switch, a field and a thin scroll bar. Colours are kept as tones and turned into real
 * colours against a palette while painting, so a setter stores its value and asks for a repaint,
 * plus a new layout where the size depends on it. Text colours take one more step: the parents are
 * searched for filled surfaces, and the text is fitted to the ground those fills add up to.
 * Clickable parts remember a left press and emit their signal on a release inside their bounds,
 * while text and symbols let the mouse through to them.
 */
#include "picker/PickerWidgets.h"

#include <QKeyEvent>

#include "ui/AppearanceWatch.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QImage>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velled {

// Qt gives the main Return key and the keypad's Enter different codes, and both count here.
bool isReturnKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Takes the arguments of an event filter, and its result can be returned from one: true means the
// key press is used up and must not reach the field.
bool handleAddFieldReturn(const QObject* watched, const QEvent* event, const QObject* addField,
                          const std::function<void()>& add)
{
    if (watched != addField || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Keypad Enter arrives with KeypadModifier set, so that bit is masked out. With Shift, Control
    // or Alt held the press is left to others.
    if (!isReturnKey(key) || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    // A held key adds one entry, not a stream of them. The repeats still return true below, so the
    // field does not see them either.
    if (!key->isAutoRepeat())
        add();
    return true;
}

// Control is tested as one bit among the modifiers, so Ctrl+Shift+Return confirms as well. Repeats
// of a held key are accepted without confirming again.
bool handleConfirmChord(QKeyEvent* event, const std::function<void()>& confirm)
{
    if (!isReturnKey(event) || !(event->modifiers() & Qt::ControlModifier))
        return false;
    if (!event->isAutoRepeat())
        confirm();
    event->accept();
    return true;
}

// Turns the tone into a colour for the light or dark appearance of the given palette. Nothing is
// cached, so the same tone gives a new colour once the palette changes.
QColor Tone::resolve(const QPalette& palette) const
{
    switch (base) {
    case Base::primary:
        // So faint a primary is a wash under a card or a row, never a text.
        if (opacity <= kWashOpacity)
            return Palette::groundWash(palette, opacity);
        return Palette::withOpacity(Palette::primaryLabel(palette), opacity);
    case Base::ink:
        return Palette::withOpacity(Palette::ink(Palette::appearanceOf(palette)), opacity);
    case Base::secondaryText:
        return Palette::withOpacity(Palette::secondaryText(Palette::appearanceOf(palette)), opacity);
    case Base::tertiaryText:
        return Palette::withOpacity(Palette::tertiaryText(Palette::appearanceOf(palette)), opacity);
    case Base::paper:
        return Palette::withOpacity(Palette::paper(Palette::appearanceOf(palette)), opacity);
    case Base::amberSoftCream:
        return Palette::withOpacity(Palette::amberSoftCream(Palette::appearanceOf(palette)), opacity);
    // A fixed tone has no role in the palette; it leaves the switch and is settled by its own
    // colours below.
    case Base::fixed:
        break;
    }
    // Without a valid inDark the one colour serves both appearances.
    const bool dark = inDark.isValid() && Palette::appearanceOf(palette) == Appearance::Dark;
    return Palette::withOpacity(dark ? inDark : color, opacity);
}

namespace {

// The picker's surfaces with a fill that `widget` sits in, up to its window, innermost first.
QList<const Surface*> filledSurfaces(const QWidget* widget)
{
    // The widget itself counts when it is a filled Surface; surfaces without a fill are passed
    // over, since what lies under them shows through.
    QList<const Surface*> filled;
    // The window is still looked at and then the walk ends: a dialog's parent is another window,
    // not something the dialog is painted on.
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (const auto* surface = qobject_cast<const Surface*>(w); surface && surface->fill())
            filled.append(surface);
    return filled;
}

// A fixed colour is kept as it is (a text on a fill of our own, a brand's), unless it is
// one of the text colours made for the window's ground.
bool keepsItsColour(const Tone& tone, const QColor& color)
{
    // The other bases are text or label colours that may be shifted to stay readable, so they
    // never keep their colour.
    if (tone.base != Tone::Base::fixed && tone.base != Tone::Base::paper && tone.base != Tone::Base::amberSoftCream)
        return false;
    // rgb() drops the alpha, so a faded copy of a text colour is still recognised as one.
    const QRgb rgb = color.rgb();
    for (const Appearance a : {Appearance::Light, Appearance::Dark})
        for (const QColor& text : {Palette::ink(a), Palette::ink2(a), Palette::secondaryText(a), Palette::tertiaryText(a)})
            if (rgb == text.rgb())
                return false;
    return true;
}

} // namespace

// Gives the colour to write with on this widget. A colour of its own stays as it is, a text
// straight on the window's ground is fitted to that, and a text inside filled surfaces is fitted
// to their blended ground.
QColor Tone::resolveText(const QWidget* widget) const
{
    const QColor color = resolve(widget->palette());
    if (keepsItsColour(*this, color))
        return color;
    if (filledSurfaces(widget).isEmpty())
        return Palette::readableText(color, widget);
    return Palette::readableTextOn(color, groundOf(widget, widget->palette()), widget->palette());
}

// Works out the colour that lies behind the widget's content, starting from the window's ground
// and adding the fills around the widget. The fills are resolved with the palette passed in, not
// with the widget's own.
QColor groundOf(const QWidget* widget, const QPalette& under)
{
    QColor ground = Palette::groundIn(widget, under);
    const QList<const Surface*> filled = filledSurfaces(widget);
    // The list runs from the innermost surface out, so it is read backwards: for a chip on a card,
    // the card's fill goes on the ground first and the chip's fill on that result. The other order
    // would give a different colour for translucent fills.
    for (auto it = filled.crbegin(); it != filled.crend(); ++it)
        ground = Palette::laidOver((*it)->fill()->resolve(under), ground);
    return ground;
}

// The same rule as resolveText() for a caller that has the ground already, such as PlainField,
// which fits two colours to one ground.
QColor Tone::resolveTextOn(const QPalette& palette, const QColor& ground) const
{
    const QColor color = resolve(palette);
    return keepsItsColour(*this, color) ? color : Palette::readableTextOn(color, ground, palette);
}

// --- TextLine

TextLine::TextLine(const QString& text, const QFont& font, Tone tone, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_tone(tone)
{
    // Clicks pass through to the widget below, so a TapRow can be pressed on its text as well.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setSizePolicy(policy);
}

void TextLine::setText(const QString& text)
{
    // Equal text is not enough to stop here: when code parts are set they have to be dropped, even
    // if the characters stay the same.
    if (text == m_text && m_code.isEmpty())
        return;
    m_text = text;
    m_code.clear();
    updateGeometry();
    update();
}

// Splits the given text into what is shown and the ranges set in the code font. Both are compared
// with the present ones, because the same characters with other ranges look different and may need
// another width.
void TextLine::setTextWithCode(const QString& ownText)
{
    InlineCodeText parsed = InlineCodeText::parse(ownText);
    if (parsed.text == m_text && parsed.code == m_code)
        return;
    m_text = std::move(parsed.text);
    m_code = std::move(parsed.code);
    updateGeometry();
    update();
}

void TextLine::setTone(Tone tone)
{
    m_tone = tone;
    update();
}

void TextLine::setFontTo(const QFont& font)
{
    m_font = font;
    updateGeometry();
    update();
}

void TextLine::setMaxLines(int lines)
{
    // Zero or a negative count is taken as one line.
    m_maxLines = std::max(1, lines);
    // Wrapped text takes the height its width needs, so it may not be fixed at one line.
    QSizePolicy policy(QSizePolicy::Preferred, m_maxLines > 1 ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    // Makes the layout ask heightForWidth(), which is what gives wrapped text its second and later
    // lines; sizeHint() reports the height of one line.
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
    updateGeometry();
}

void TextLine::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    update();
}

void TextLine::setAlignment(Qt::Alignment alignment)
{
    // Of the vertical flags, painting looks at AlignTop alone; without it the text is centred in
    // the height.
    m_alignment = alignment;
    update();
}

void TextLine::setStrikeOut(std::optional<Tone> tone)
{
    m_strike = tone;
    update();
}

// The placeholder stands in while the text is empty. It counts in sizeHint(), hence the new layout
// as well as the repaint.
void TextLine::setPlaceholder(const QString& text, Tone tone)
{
    m_placeholder = text;
    m_placeholderTone = tone;
    updateGeometry();
    update();
}

namespace {

// A line of text whose code parts take the fixed-width font.
struct TextLineCodeLayout {
    // Lays the text out as one unwrapped line and gives the code ranges their own font, so that
    // measuring and painting share the same positions.
    TextLineCodeLayout(const QString& text, const QFont& font, const QList<CodeSpan>& code) : layout(text, font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        QList<QTextLayout::FormatRange> formats;
        const QFont codeFont = inlineCodeFont(font);
        for (const CodeSpan& span : code) {
            // Ranges are cut to the text: with 10 characters, a range at 8 of length 5 becomes
            // length 2, and one starting at 10 is left out.
            if (span.start >= text.size())
                continue;
            QTextLayout::FormatRange range;
            range.start = int(span.start);
            range.length = int(std::min(span.length, text.size() - span.start));
            range.format.setFont(codeFont);
            formats << range;
        }
        layout.setFormats(formats);
        layout.beginLayout();
        line = layout.createLine();
        // The width is far beyond what a label needs, so nothing is cut and naturalTextWidth()
        // tells the real extent.
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
    }
    double width() const { return line.isValid() ? line.naturalTextWidth() : 0; }

    QTextLayout layout;
    // A handle into the layout above, usable only while this struct is alive.
    QTextLine line;
};

} // namespace

QSize TextLine::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    const QString shown = m_text.isEmpty() ? m_placeholder : m_text;
    // Code parts have other character widths than the label's font, so their text is measured by a
    // real layout.
    const double advance = !m_text.isEmpty() && !m_code.isEmpty() ? TextLineCodeLayout(m_text, m_font, m_code).width()
                                                                   : fm.horizontalAdvance(shown);
    // Rounded up, since a width of 41.2 cut to 41 would make the text elide in the very size it
    // asked for.
    return {int(std::ceil(advance)), int(std::ceil(fm.height()))};
}

// Lets a layout squeeze the line down to a lone "…". A text narrower than that keeps its own
// width, and an empty one needs none.
QSize TextLine::minimumSizeHint() const
{
    const QFontMetricsF fm(m_font);
    return {int(std::ceil(std::min(fm.horizontalAdvance(m_text), fm.horizontalAdvance(QStringLiteral("…"))))),
            int(std::ceil(fm.height()))};
}

// Breaks the text into at most m_maxLines strings for the width. heightForWidth() and paintEvent()
// both use it, so the height reserved and the lines painted come from the same breaks.
QStringList TextLine::wrappedLines(qreal width) const
{
    const QFontMetricsF fm(m_font);
    // A single line follows the chosen elide mode. A width of zero or less also ends here, with no
    // layout attempted.
    if (m_maxLines <= 1 || width <= 0)
        return {fm.elidedText(m_text, m_elide, std::max<qreal>(width, 0))};
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line has no length until it is given a width, so this must come before textLength()
        // is read.
        line.setLineWidth(width);
        // The last line allowed takes all the remaining text and elides it. With two lines
        // allowed, the first pass adds a normal line (0 + 1 is not 2) and the second (1 + 1) adds
        // the rest, cut at the tail, and stops.
        if (lines.size() + 1 == m_maxLines) {
            lines.append(fm.elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // A wrapped line may end in the space it was broken at, which would put centred or
        // right-aligned text off its place.
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // There is at least one entry, so the height never comes out as zero lines.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

int TextLine::heightForWidth(int width) const
{
    const QFontMetricsF fm(m_font);
    // Rounded up after multiplying, so the fractions of the lines are added before the rounding:
    // two lines of 15.3 need 31, not 32.
    return int(std::ceil(fm.height() * wrappedLines(width).size()));
}

// Paints text with code parts on one line. The text is measured whole first, and if it is too wide
// a shortened copy with matching ranges is laid out again.
void TextLine::paintCodeLine(QPainter& p)
{
    // Cut at the tail with "…" where it does not fit, the code parts keeping their font.
    QString shown = m_text;
    QList<CodeSpan> code = m_code;
    const double available = width();
    const TextLineCodeLayout whole(m_text, m_font, m_code);
    if (whole.width() > available && whole.line.isValid()) {
        const QString ellipsis = QStringLiteral("…");
        // The room left for the text once the "…" has its place; never negative, even in a widget
        // narrower than the "…".
        const double room = std::max(0.0, available - QFontMetricsF(m_font).horizontalAdvance(ellipsis));
        int keep = std::clamp(whole.line.xToCursor(room, QTextLine::CursorBetweenCharacters), 0, int(m_text.size()));
        // xToCursor() gives the nearest gap between characters, which may lie past the room. With
        // a room of 50 and gaps at 44 and 53 it picks 53, and this steps back to 44.
        while (keep > 0 && whole.line.cursorToX(keep) > room)
            --keep;
        shown = m_text.left(keep) + ellipsis;
        // The "…" is the text's, never the code's.
        code.clear();
        // Ranges are cut where the text is: with 10 characters kept, a range at 7 of length 6
        // becomes length 3, and one at 12 is dropped.
        for (const CodeSpan& span : m_code)
            if (span.start < keep)
                code << CodeSpan{span.start, std::min<qsizetype>(span.length, keep - span.start)};
    }
    const TextLineCodeLayout drawn(shown, m_font, code);
    if (!drawn.line.isValid())
        return;
    double x = 0;
    if (m_alignment & Qt::AlignHCenter)
        x = (available - drawn.width()) / 2;
    else if (m_alignment & Qt::AlignRight)
        x = available - drawn.width();
    const double y = (m_alignment & Qt::AlignTop) ? 0 : (height() - drawn.line.height()) / 2;
    // The ranges set a font and no colour, so this pen colours the code parts too.
    p.setPen(m_tone.resolveText(this));
    drawn.layout.draw(&p, QPointF(x, y));
}

void TextLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_font);
    // drawText() takes one font for the whole string, so text with code parts goes through a
    // layout instead.
    if (!m_code.isEmpty() && !m_text.isEmpty()) {
        paintCodeLine(p);
        return;
    }
    const QFontMetricsF fm(m_font);
    const bool placeholder = m_text.isEmpty() && !m_placeholder.isEmpty();
    p.setPen((placeholder ? m_placeholderTone : m_tone).resolveText(this));
    // The placeholder stays on one line, cut at its tail, whatever line count and elide mode are
    // set for the text.
    const QStringList lines = placeholder ? QStringList{fm.elidedText(m_placeholder, Qt::ElideRight, width())}
                                          : wrappedLines(width());
    const qreal block = fm.height() * lines.size();
    // The lines are centred as one block: two lines of 15 in a height of 40 start at 5.
    qreal y = (m_alignment & Qt::AlignTop) ? 0 : (height() - block) / 2;
    for (const QString& line : lines) {
        const QRectF box(0, y, width(), fm.height());
        p.drawText(box, int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, line);
        if (m_strike && !placeholder) {
            const qreal advance = std::min<qreal>(fm.horizontalAdvance(line), width());
            qreal x = 0;
            if (m_alignment & Qt::AlignHCenter)
                x = (width() - advance) / 2;
            else if (m_alignment & Qt::AlignRight)
                x = width() - advance;
            // Half the height of a lowercase letter above the baseline. With an ascent of 12 and
            // an x-height of 6 the stroke runs 9 below the top of the line.
            const qreal mid = y + fm.ascent() - fm.xHeight() / 2;
            // The next line of text needs its own pen back, so the stroke's pen is undone each
            // time round.
            p.save();
            p.setPen(QPen(m_strike->resolve(palette()), 1));
            p.drawLine(QPointF(x, mid), QPointF(x + advance, mid));
            p.restore();
        }
        y += fm.height();
    }
}

// --- SymbolIcon

SymbolIcon::SymbolIcon(Symbol symbol, QSizeF size, Tone tone, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_tone(tone)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolIcon::setSymbol(Symbol symbol)
{
    // The size comes from m_size and not from the symbol, so a repaint is enough.
    m_symbol = symbol;
    update();
}

void SymbolIcon::setTone(Tone tone)
{
    m_tone = tone;
    update();
}

// Read for hollowCircle and dashedCirclePlus; the other symbols take their stroke from their size.
void SymbolIcon::setLineWidth(qreal width)
{
    m_lineWidth = width;
    update();
}

QSize SymbolIcon::sizeHint() const
{
    return {int(std::ceil(m_size.width())), int(std::ceil(m_size.height()))};
}

namespace {

QPainterPath checkPath(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.52);
    path.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.74);
    path.lineTo(r.left() + r.width() * 0.8, r.top() + r.height() * 0.3);
    return path;
}

// Runs from corner to corner, so the callers pass a rectangle already inset.
QPainterPath crossPath(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.bottomRight());
    path.moveTo(r.topRight());
    path.lineTo(r.bottomLeft());
    return path;
}

// The "+" on the dashed circle.
Tone plusTone()
{
    return Tone::primary(0.5);
}

// Turns a line into the outline of its stroke, which can then be cut out of another shape or
// filled together with others.
QPainterPath stroked(const QPainterPath& path, qreal width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

} // namespace

void SymbolIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The widget may be given more room than the symbol asks for; the symbol then stays its own
    // size in the middle.
    const QRectF box((width() - m_size.width()) / 2, (height() - m_size.height()) / 2, m_size.width(), m_size.height());
    paint(p, m_symbol, box, m_tone.resolve(palette()), plusTone().resolveText(this), m_lineWidth);
}

// Draws a symbol with any painter, for the widget and for icons alike. The symbol is drawn in the
// largest square centred in the box, and its measures are mostly shares of that side, so one
// drawing serves many sizes.
void SymbolIcon::paint(QPainter& p, Symbol symbol, const QRectF& box, const QColor& color, const QColor& plus,
                       qreal lineWidth)
{
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // An eighth of the side, but not thinner than 1.2: a side of 16 gives 2, while a side of 8
    // would give 1 and is raised.
    const qreal stroke = std::max<qreal>(1.2, side / 8);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The cases change pen, brush and font as they like; the restore() at the end gives the caller
    // its own back.
    p.save();
    p.setBrush(Qt::NoBrush);

    switch (symbol) {
    case Symbol::dot:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(square);
        break;
    case Symbol::hollowCircle: {
        p.setPen(QPen(color, lineWidth));
        // A stroke lies half on each side of its path, so the circle moves in by half the width to
        // stay inside the square.
        const qreal in = lineWidth / 2;
        p.drawEllipse(square.adjusted(in, in, -in, -in));
        break;
    }
    case Symbol::dashedCirclePlus: {
        QPen dashed(color, lineWidth);
        // Dash lengths count in pen widths, so dividing keeps them 2 units long for any width: a
        // line of 0.5 gets 4 widths, which is 2 again.
        dashed.setDashPattern({2.0 / lineWidth, 2.0 / lineWidth});
        p.setPen(dashed);
        p.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(plus);
        p.setFont(Fonts::system(11));
        p.drawText(square, Qt::AlignCenter, QStringLiteral("+"));
        break;
    }
    case Symbol::checkCircle: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(square);
        p.setPen(QPen(Qt::white, std::max<qreal>(1.2, side / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(checkPath(square.adjusted(side * 0.15, side * 0.15, -side * 0.15, -side * 0.15)));
        break;
    }
    case Symbol::xmarkCircleFill: {
        QPainterPath circle;
        circle.addEllipse(square);
        const qreal in = side * 0.32;
        // The cross is a hole in the disc and not a second colour, so what lies behind shows
        // through and no ground has to be known.
        const QPainterPath cut = stroked(crossPath(square.adjusted(in, in, -in, -in)), side * 0.12);
        p.fillPath(circle.subtracted(cut), color);
        break;
    }
    case Symbol::checkmark:
        p.setPen(pen);
        p.drawPath(checkPath(square));
        break;
    case Symbol::chevronDown:
    case Symbol::chevronLeft:
    case Symbol::chevronRight: {
        p.setPen(pen);
        const QRectF r = square.adjusted(side * 0.2, side * 0.25, -side * 0.2, -side * 0.25);
        QPainterPath path;
        if (symbol == Symbol::chevronDown) {
            path.moveTo(r.left(), r.top() + r.height() * 0.25);
            path.lineTo(r.center().x(), r.bottom() - r.height() * 0.2);
            path.lineTo(r.right(), r.top() + r.height() * 0.25);
        } else {
            // The sideways chevrons need a tall, narrow frame where the downward one needs a wide,
            // flat one. Left and right share the path and swap its two edges.
            const QRectF v = square.adjusted(side * 0.3, side * 0.15, -side * 0.3, -side * 0.15);
            const bool left = symbol == Symbol::chevronLeft;
            path.moveTo(left ? v.right() : v.left(), v.top());
            path.lineTo(left ? v.left() : v.right(), v.center().y());
            path.lineTo(left ? v.right() : v.left(), v.bottom());
        }
        p.drawPath(path);
        break;
    }
    case Symbol::xmark:
        p.setPen(pen);
        p.drawPath(crossPath(square.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2)));
        break;
    case Symbol::warningTriangle: {
        QPainterPath triangle;
        triangle.moveTo(square.center().x(), square.top() + side * 0.05);
        triangle.lineTo(square.right(), square.bottom() - side * 0.05);
        triangle.lineTo(square.left(), square.bottom() - side * 0.05);
        triangle.closeSubpath();
        QPainterPath mark;
        mark.moveTo(square.center().x(), square.top() + side * 0.38);
        mark.lineTo(square.center().x(), square.top() + side * 0.66);
        QPainterPath cut = stroked(mark, side * 0.13);
        // The dot joins the stem in one cut, so the whole exclamation mark is a hole in the
        // triangle.
        cut.addEllipse(QPointF(square.center().x(), square.top() + side * 0.8), side * 0.07, side * 0.07);
        p.fillPath(triangle.subtracted(cut), color);
        break;
    }
    case Symbol::wifiSlash: {
        p.setPen(pen);
        const QPointF base(square.center().x(), square.bottom() - side * 0.12);
        for (const qreal radius : {side * 0.78, side * 0.5}) {
            const QRectF arc(base.x() - radius, base.y() - radius, radius * 2, radius * 2);
            // drawArc() counts in sixteenths of a degree: from 45 on through 90 degrees, which is
            // the quarter over the top of the base point.
            p.drawArc(arc, 45 * 16, 90 * 16);
        }
        p.setBrush(color);
        p.drawEllipse(base, side * 0.06, side * 0.06);
        p.drawLine(square.topLeft() + QPointF(side * 0.12, side * 0.08), square.bottomRight() - QPointF(side * 0.12, side * 0.08));
        break;
    }
    case Symbol::calendar:
    case Symbol::calendarCircleFill: {
        const bool filled = symbol == Symbol::calendarCircleFill;
        QRectF page = square.adjusted(side * 0.12, side * 0.16, -side * 0.12, -side * 0.1);
        if (filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(square);
            // Inside the disc the page is smaller, so its corners stay within the circle, and it
            // is drawn in white below.
            page = square.adjusted(side * 0.28, side * 0.3, -side * 0.28, -side * 0.26);
        }
        const QColor ink = filled ? QColor(Qt::white) : color;
        p.setPen(QPen(ink, std::max<qreal>(1.0, side / 12)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(page, side * 0.08, side * 0.08);
        p.drawLine(QPointF(page.left(), page.top() + page.height() * 0.3), QPointF(page.right(), page.top() + page.height() * 0.3));
        break;
    }
    case Symbol::folder: {
        // A folder seen from the front: its tab on the upper left, the flap's edge across.
        p.setPen(pen);
        const QRectF r = square.adjusted(side * 0.06, side * 0.16, -side * 0.06, -side * 0.14);
        const qreal flap = r.top() + r.height() * 0.24;
        const qreal tabEnd = r.left() + r.width() * 0.38;
        QPainterPath path;
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top());
        path.lineTo(tabEnd, r.top());
        path.lineTo(tabEnd + r.width() * 0.1, flap);
        path.lineTo(r.right(), flap);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        path.moveTo(r.left(), flap + r.height() * 0.14);
        path.lineTo(r.right(), flap + r.height() * 0.14);
        p.drawPath(path);
        break;
    }
    case Symbol::plus: {
        const qreal in = side * 0.1;
        QPainterPath arms;
        arms.moveTo(square.left() + in, square.center().y());
        arms.lineTo(square.right() - in, square.center().y());
        arms.moveTo(square.center().x(), square.top() + in);
        arms.lineTo(square.center().x(), square.bottom() - in);
        p.fillPath(stroked(arms, std::max<qreal>(1.3, side * 0.14)), color);
        break;
    }
    case Symbol::minusCircle:
    case Symbol::questionmarkCircle: {
        const qreal line = std::max<qreal>(1.0, side * 0.085);
        const QPointF c = square.center();
        QPainterPath marks;
        marks.addEllipse(square.adjusted(line / 2, line / 2, -line / 2, -line / 2));
        // Kept apart from the marks because it is filled as it is, while they are lines still to
        // be stroked. It stays empty for the minus.
        QPainterPath dot;
        if (symbol == Symbol::minusCircle) {
            marks.moveTo(c.x() - side * 0.24, c.y());
            marks.lineTo(c.x() + side * 0.24, c.y());
        } else {
            // The hook over the top and round to the middle, then the stem and its dot.
            const qreal r = side * 0.14;
            const QRectF hook(c.x() - r, c.y() - side * 0.12 - r, 2 * r, 2 * r);
            marks.arcMoveTo(hook, 160);
            // Angles run anticlockwise from three o'clock, so the hook starts at 160 on the left
            // and turns clockwise through 250 to -90, the lowest point of its circle. That lies on
            // the centre line, where the stem goes straight on down.
            marks.arcTo(hook, 160, -250);
            marks.lineTo(c.x(), c.y() + side * 0.1);
            dot.addEllipse(QPointF(c.x(), c.y() + side * 0.25), line * 0.8, line * 0.8);
        }
        // One shape, so a translucent colour does not add up where strokes meet.
        p.fillPath(stroked(marks, line).united(dot), color);
        break;
    }
    case Symbol::trayFull: {
        const qreal line = std::max<qreal>(1.1, side * 0.085);
        const QRectF tray = square.adjusted(side * 0.06, side * 0.12, -side * 0.06, -side * 0.12);
        QPainterPath marks;
        marks.addRoundedRect(tray, side * 0.12, side * 0.12);
        // The front edge, dipping in the middle.
        const qreal lip = tray.top() + tray.height() * 0.57;
        marks.moveTo(tray.left(), lip);
        marks.lineTo(tray.left() + tray.width() * 0.28, lip);
        marks.lineTo(tray.left() + tray.width() * 0.34, lip + tray.height() * 0.2);
        marks.lineTo(tray.right() - tray.width() * 0.34, lip + tray.height() * 0.2);
        marks.lineTo(tray.right() - tray.width() * 0.28, lip);
        marks.lineTo(tray.right(), lip);
        // Two sheets behind it.
        for (const qreal y : {0.18, 0.4}) {
            marks.moveTo(tray.left() + tray.width() * 0.22, tray.top() + tray.height() * y);
            marks.lineTo(tray.right() - tray.width() * 0.22, tray.top() + tray.height() * y);
        }
        p.fillPath(stroked(marks, line), color);
        break;
    }
    case Symbol::arrowUp: {
        const QPointF tip(square.center().x(), square.top() + side * 0.1);
        QPainterPath marks;
        marks.moveTo(tip.x(), square.bottom() - side * 0.1);
        marks.lineTo(tip);
        marks.moveTo(tip.x() - side * 0.34, tip.y() + side * 0.34);
        marks.lineTo(tip);
        marks.lineTo(tip.x() + side * 0.34, tip.y() + side * 0.34);
        p.fillPath(stroked(marks, std::max<qreal>(1.6, side * 0.13)), color);
        break;
    }
    case Symbol::magnifyingGlass: {
        const qreal r = side * 0.3;
        const QPointF c(square.left() + side * 0.42, square.top() + side * 0.42);
        QPainterPath marks;
        marks.addEllipse(c, r, r);
        // 0.7071 is about one over the square root of two, which puts the handle's start on the
        // rim at the lower right.
        marks.moveTo(c + QPointF(r, r) * 0.7071);
        marks.lineTo(square.right() - side * 0.1, square.bottom() - side * 0.1);
        p.fillPath(stroked(marks, std::max<qreal>(1.2, side * 0.11)), color);
        break;
    }
    case Symbol::arrowTurnDownRight: {
        p.setPen(pen);
        const QRectF r = square.adjusted(side * 0.15, side * 0.12, -side * 0.12, -side * 0.15);
        QPainterPath path;
        path.moveTo(r.left(), r.top());
        path.lineTo(r.left(), r.bottom() - r.height() * 0.2);
        path.lineTo(r.right(), r.bottom() - r.height() * 0.2);
        // The head's two arms end 0.25 of the height above and below the shaft, which runs 0.2
        // above the bottom.
        path.moveTo(r.right() - r.width() * 0.3, r.bottom() - r.height() * 0.45);
        path.lineTo(r.right(), r.bottom() - r.height() * 0.2);
        path.lineTo(r.right() - r.width() * 0.3, r.bottom() + r.height() * 0.05);
        p.drawPath(path);
        break;
    }
    }
    p.restore();
}

namespace {

// Draws the icon anew when it is asked for, so its colour follows the application's palette and
// its sharpness the device. The callback paints in logical units with an opaque colour; the engine
// adds the opacity afterwards.
class PaintedIconEngine final : public QIconEngine {
public:
    using Paint = std::function<void(QPainter&, const QRectF&, const QColor&)>;
    PaintedIconEngine(Paint paint, std::optional<Tone> tone) : m_paint(std::move(paint)), m_tone(tone) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Drawn apart first: a symbol may clear room inside itself (the clock badge), and
        // a translucent colour is faded once over the whole.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Sized in device pixels: 16 by 16 at a ratio of 2 gives a 32 by 32 image. Setting the
        // ratio below lets the callback go on counting in 16.
        QImage image((QSizeF(rect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        // An empty rectangle gives a null image, which cannot be painted on.
        if (image.isNull())
            return;
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        QColor color = colorFor(mode);
        const qreal opacity = color.alphaF();
        color.setAlpha(255);
        {
            // This painter lives in a block of its own, so it has let go of the image before the
            // image is drawn.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            m_paint(p, QRectF(QPointF(0, 0), QSizeF(rect.size())), color);
        }
        painter->save();
        // Multiplied with the painter's own opacity, so an icon inside something already faded
        // fades along with it.
        painter->setOpacity(painter->opacity() * opacity);
        painter->drawImage(rect, image);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap holds undefined pixels, and paint() covers only the symbol's shape.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new PaintedIconEngine(m_paint, m_tone); }
    QString key() const override { return QStringLiteral("velled-painted-icon"); }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        // An icon engine is not told which widget it is drawn for, so the application's palette
        // has to do.
        const QPalette palette = QGuiApplication::palette();
        // A tone given by the caller holds in every mode, so a disabled or selected icon does not
        // change colour by itself.
        if (m_tone)
            return m_tone->resolve(palette);
        switch (mode) {
        case QIcon::Selected:
            return palette.color(QPalette::HighlightedText);
        case QIcon::Disabled:
            return Tone::primary(0.35).resolve(palette);
        case QIcon::Normal:
        case QIcon::Active:
            break;
        }
        return Tone::primary(0.75).resolve(palette);
    }

    Paint m_paint;
    std::optional<Tone> m_tone;
};

} // namespace

QIcon paintedIcon(std::function<void(QPainter&, const QRectF&, const QColor&)> paint, std::optional<Tone> tone)
{
    // The icon takes ownership of the engine.
    return QIcon(new PaintedIconEngine(std::move(paint), tone));
}

QIcon SymbolIcon::icon(Symbol symbol, Tone tone)
{
    return paintedIcon(
        [symbol](QPainter& p, const QRectF& box, const QColor& color) {
            // The box may be wider than it is high, as setSymbolIcon() makes it. The square then
            // sits at the left, and the extra width stays empty.
            const QRectF square(box.topLeft(), QSizeF(box.height(), box.height()));
            SymbolIcon::paint(p, symbol, square, color, plusTone().resolve(QGuiApplication::palette()));
        },
        tone);
}

// The room is made part of the icon's width to keep the symbol off the button's label: a side of
// 12 and a room of 4 give an icon of 16 by 12 with its last 4 empty.
void setSymbolIcon(QAbstractButton* button, SymbolIcon::Symbol symbol, Tone tone, int side, int room)
{
    button->setIcon(SymbolIcon::icon(symbol, tone));
    button->setIconSize(QSize(side + room, side));
}

// --- Surface

Surface::Surface(QWidget* parent) : QWidget(parent) {}

// Text inside the surface reads this fill too, through filledSurfaces(), when it picks its colour.
void Surface::setFill(std::optional<Tone> fill)
{
    m_fill = fill;
    update();
}

void Surface::setOutline(std::optional<Tone> outline, qreal width)
{
    m_outline = outline;
    m_outlineWidth = width;
    update();
}

void Surface::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void Surface::paintEvent(QPaintEvent*)
{
    if (!m_fill && !m_outline)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // A negative radius asks for round ends: a height of 20 gives a radius of 10, whatever the
    // height becomes later.
    const qreal radius = m_radius < 0 ? r.height() / 2 : m_radius;
    if (m_fill) {
        QPainterPath shape;
        shape.addRoundedRect(r, radius, radius);
        p.fillPath(shape, m_fill->resolve(palette()));
    }
    if (m_outline) {
        const qreal in = m_outlineWidth / 2;
        p.setPen(QPen(m_outline->resolve(palette()), m_outlineWidth));
        p.setBrush(Qt::NoBrush);
        // The outline moves in by half its width, and its radius shrinks by the same amount so
        // that its outer edge follows the fill: width 1 and radius 8 give 7.5. The radius stops at
        // zero for thick lines on small corners.
        p.drawRoundedRect(r.adjusted(in, in, -in, -in), std::max<qreal>(0, radius - in), std::max<qreal>(0, radius - in));
    }
}

// --- TapRow

TapRow::TapRow(QWidget* parent) : Surface(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void TapRow::enterEvent(QEnterEvent* event)
{
    Surface::enterEvent(event);
    // Set before the signal goes out, so a slot that asks the row already sees the new state.
    m_hovered = true;
    emit hoverEntered();
}

void TapRow::leaveEvent(QEvent* event)
{
    Surface::leaveEvent(event);
    m_hovered = false;
    emit hoverLeft();
}

void TapRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons are left to the parent, which gets the event when it is ignored here.
        event->ignore();
        return;
    }
    m_pressed = true;
    event->accept();
}

void TapRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position decides: dragging off the row before letting go cancels the tap. The signal
    // comes last, and no member is read after it.
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint()))
        emit tapped();
}

// --- SymbolButton

SymbolButton::SymbolButton(SymbolIcon::Symbol symbol, QSizeF symbolSize, Tone tone, QSizeF hitArea, QWidget* parent)
    : QWidget(parent)
    , m_icon(new SymbolIcon(symbol, symbolSize, tone, this))
{
    setCursor(Qt::PointingHandCursor);
    // The hit area may be larger than the symbol, and as the icon lets the mouse through, all of
    // it is clickable.
    setFixedSize(int(std::ceil(hitArea.width())), int(std::ceil(hitArea.height())));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
}

void SymbolButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Accepted for every button, so a press here does not also start a tap on a row around it.
    // Only the left one arms the click.
    event->accept();
}

void SymbolButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    event->accept();
    if (wasPressed && rect().contains(event->position().toPoint()))
        emit clicked();
}

// --- ToggleSwitch

namespace {
constexpr qreal kSwitchWidth = 26;
constexpr qreal kSwitchHeight = 15;
constexpr qreal kSwitchGap = 6;
} // namespace

ToggleSwitch::ToggleSwitch(const QString& label, const QFont& font, QWidget* parent) : QAbstractButton(parent)
{
    setText(label);
    setFont(font);
    // The toggling itself, by mouse or keyboard, is left to QAbstractButton; this class supplies
    // the size and the drawing.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    const QFontMetricsF fm(font());
    // The gap belongs to the label: a label 60 wide gives 26 + 6 + 60 = 92, and no label gives
    // just 26.
    const qreal label = text().isEmpty() ? 0 : kSwitchGap + fm.horizontalAdvance(text());
    return {int(std::ceil(kSwitchWidth + label)), int(std::ceil(std::max(kSwitchHeight, fm.height())))};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - kSwitchHeight) / 2, kSwitchWidth, kSwitchHeight);
    const QColor on = Palette::amberDeep();
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? on : Tone::primary(0.18).resolve(palette()));
    p.drawRoundedRect(track, kSwitchHeight / 2, kSwitchHeight / 2);
    // 12 across, which leaves 1.5 above and below in the track of 15. The same 1.5 is kept at the
    // sides, so the knob starts at 1.5 when off and at 26 - 12 - 1.5 = 12.5 when on.
    const qreal knob = kSwitchHeight - 3;
    const qreal x = isChecked() ? track.right() - knob - 1.5 : track.left() + 1.5;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    if (!text().isEmpty()) {
        p.setPen(Tone::ink().resolveText(this));
        p.setFont(font());
        p.drawText(QRectF(kSwitchWidth + kSwitchGap, 0, width() - kSwitchWidth - kSwitchGap, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}

// --- PlainField

PlainField::PlainField(const QString& placeholder, const QFont& font, QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setFont(font);
    setPlaceholderText(placeholder);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setTextMargins(0, 0, 0, 0);
    // Its texts stand on the fills of the surfaces around it.
    AppearanceWatch::keepColors(this, [this](const QPalette& under) -> AppearanceWatch::Colors {
        // Found once from the palette handed in and used for both text colours, so text and
        // placeholder are fitted to the same ground.
        const QColor ground = groundOf(this, under);
        // The field's own base is transparent, so the surface behind it is what the text is really
        // seen on.
        return {{QPalette::Text, Tone::primary(0.92).resolveTextOn(under, ground)},
                {QPalette::PlaceholderText, Tone::primary(0.4).resolveTextOn(under, ground)},
                {QPalette::Base, Qt::transparent}};
    });
}

// --- Divider

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Tone::primary(0.1).resolve(palette()));
}

// --- OverlayScrollBar

namespace {
constexpr qreal kThumbWidth = 5;
constexpr qreal kThumbInset = 2;
constexpr qreal kThumbMinLength = 24;
} // namespace

OverlayScrollBar::OverlayScrollBar(QScrollBar* bar, QWidget* parent) : QWidget(parent), m_bar(bar)
{
    setObjectName(QStringLiteral("overlayScrollBar"));
    setAttribute(Qt::WA_NoSystemBackground);
    // A new range may show or hide the whole widget, while a new value only moves the thumb.
    connect(bar, &QAbstractSlider::rangeChanged, this, &OverlayScrollBar::follow);
    connect(bar, &QAbstractSlider::valueChanged, this, [this] { update(); });
    follow();
}

// Nothing here watches the viewport's geometry, so this has to be called again when the viewport
// moves or changes size.
void OverlayScrollBar::place(const QRect& viewport)
{
    // QRect::right() is the last pixel inside: 299 for a viewport at 0 that is 300 wide. The 1
    // puts this widget's right edge flush with the viewport's.
    setGeometry(viewport.right() + 1 - kWidth, viewport.top(), kWidth, viewport.height());
    raise();
}

void OverlayScrollBar::follow()
{
    // With nothing to scroll, minimum and maximum are equal and the widget hides.
    setVisible(m_bar->maximum() > m_bar->minimum());
    update();
}

// Places the thumb from the real bar's numbers. With a height of 204 the track is 200; a range of
// 300 and a page of 100 give a length of 200 * 100 / 400 = 50, and the value 150 lies halfway
// along the remaining 150, so the thumb starts at 2 + 75 = 77.
QRectF OverlayScrollBar::thumbRect() const
{
    const qreal track = height() - 2 * kThumbInset;
    const qreal range = m_bar->maximum() - m_bar->minimum();
    // Keeps the division by the range below from meeting a zero; paintEvent() draws nothing for
    // the empty result.
    if (track <= 0 || range <= 0)
        return {};
    const qreal page = std::max(1, m_bar->pageStep());
    // A long list keeps a thumb that can still be grabbed. The lower bound gives way on a track
    // shorter than that, because std::clamp() needs its bounds in order.
    const qreal length = std::clamp(track * page / (range + page), std::min(kThumbMinLength, track), track);
    const qreal at = (m_bar->value() - m_bar->minimum()) / range * (track - length);
    return {width() - kThumbWidth - 1, kThumbInset + at, kThumbWidth, length};
}

void OverlayScrollBar::paintEvent(QPaintEvent*)
{
    const QRectF thumb = thumbRect();
    if (thumb.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The thumb stays dark through a drag even when the pointer slips off the widget.
    p.setBrush(Tone::primary(m_hovered || m_grab ? 0.38 : 0.22).resolve(palette()));
    p.drawRoundedRect(thumb, kThumbWidth / 2, kThumbWidth / 2);
}

void OverlayScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QRectF thumb = thumbRect();
    const qreal y = event->position().y();
    // Only the height is compared, so the thumb can be caught anywhere across the widget's width,
    // not just on its painted part.
    if (y >= thumb.top() && y <= thumb.bottom()) {
        // Remembers how far below its top the thumb was caught, so it does not jump on the first
        // move. Being optional, a catch at the very top, offset 0, still counts as held.
        m_grab = y - thumb.top();
        update();
    } else {
        // A press beside the thumb moves the real bar one page towards the pointer.
        m_bar->triggerAction(y < thumb.top() ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
    }
    event->accept();
}

// Runs thumbRect() backwards. With a height of 204 and a thumb of 50 the travel is 150; caught 10
// below its top and dragged to 87, the share is (87 - 10 - 2) / 150 = 0.5, which is the value 150
// in a range of 0 to 300.
void OverlayScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_grab)
        return;
    const QRectF thumb = thumbRect();
    const qreal travel = height() - 2 * kThumbInset - thumb.height();
    // A thumb that fills the track has nowhere to go, and the travel is divided by next.
    if (travel <= 0)
        return;
    const qreal share = std::clamp((event->position().y() - *m_grab - kThumbInset) / travel, 0.0, 1.0);
    // Setting the real bar is enough: its valueChanged signal brings the repaint here.
    m_bar->setValue(m_bar->minimum() + int(std::lround(share * (m_bar->maximum() - m_bar->minimum()))));
}

void OverlayScrollBar::mouseReleaseEvent(QMouseEvent*)
{
    m_grab.reset();
    update();
}

void OverlayScrollBar::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void OverlayScrollBar::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

// --- helpers

TextLine* sectionHeader(const QString& text, QWidget* parent)
{
    return new TextLine(Fonts::sectionHeaderText(text), Fonts::sectionHeaderFont(),
                        Tone::primary(Fonts::kSectionHeaderOpacity), parent);
}

// Builds a rounded label that sizes itself to its text. As the label sits inside the filled chip,
// its colour is worked out with the chip's fill as the innermost ground.
Surface* badgeChip(const QString& text, const QFont& font, Tone textTone, Tone fill, qreal radius, QMargins insets,
                   Qt::TextElideMode elide, QWidget* parent)
{
    auto* chip = new Surface(parent);
    chip->setFill(fill);
    chip->setRadius(radius);
    // Covers the label inside as well, so a chip on a row does not swallow the row's taps.
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(insets);
    auto* label = new TextLine(text, font, textTone, chip);
    label->setElideMode(elide);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // Maximum keeps the chip from growing beyond its text but lets it shrink, and the label then
    // elides in the mode given.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

// Empties the layout and destroys the widgets in it, nested layouts included; the layout passed in
// stays and can be filled again. The widgets go at once and not at the next turn of the event
// loop, so pointers kept to them must be dropped, and a widget must not have itself cleared from
// its own event handler.
void clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        // Taking an item out hands it to the caller. For a nested layout the item is that layout
        // itself, so this frees it, after the call above has emptied it.
        delete item;
    }
}

} // namespace velled
