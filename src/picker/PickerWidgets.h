#pragma once

#include "ui/InlineCode.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPalette;
class QScrollBar;

class QKeyEvent;

namespace velled {

// Return or the keypad Enter.
bool isReturnKey(const QKeyEvent* key);

// The keys of the popovers with an add field (start-task, mark-done): plain Return in the
// add field adds its draft, Ctrl+Return anywhere starts or confirms. A held key's repeats
// are taken but do nothing, so nothing happens twice. True when the key was taken.
bool handleAddFieldReturn(const QObject* watched, const QEvent* event, const QObject* addField,
                          const std::function<void()>& add);
bool handleConfirmChord(QKeyEvent* event, const std::function<void()>& confirm);

// A colour: the primary text colour of the appearance, one of the kit's text colours, or
// a fixed colour (with, where it would not read on a dark surface, another for the dark
// appearance), at an opacity. Resolved against the palette at paint time, so it follows
// light and dark.
struct Tone {
    enum class Base { primary, ink, secondaryText, tertiaryText, paper, amberSoftCream, fixed };
    Base base = Base::primary;
    QColor color;
    double opacity = 1.0;
    QColor inDark;

    // The primary at this opacity or less is a wash: Palette::groundWash.
    static constexpr double kWashOpacity = 0.12;
    static Tone primary(double opacity) { return {Base::primary, {}, opacity, {}}; }
    static Tone ink(double opacity = 1.0) { return {Base::ink, {}, opacity, {}}; }
    static Tone secondaryText(double opacity = 1.0) { return {Base::secondaryText, {}, opacity, {}}; }
    static Tone tertiaryText(double opacity = 1.0) { return {Base::tertiaryText, {}, opacity, {}}; }
    static Tone paper() { return {Base::paper, {}, 1.0, {}}; }
    static Tone amberSoftCream() { return {Base::amberSoftCream, {}, 1.0, {}}; }
    static Tone of(const QColor& color, double opacity = 1.0) { return {Base::fixed, color, opacity, {}}; }
    static Tone of(const QColor& light, const QColor& dark, double opacity = 1.0)
    {
        return {Base::fixed, light, opacity, dark};
    }
    QColor resolve(const QPalette& palette) const;
    // As a text painted in `widget` is painted in it: a text colour made for the desktop's
    // grounds that would not read at its bar on the ground under it (the fills of the
    // surfaces it sits on, laid over the window: groundOf), as the palette's floor moves it.
    // A fixed colour of another kind stays as it is.
    QColor resolveText(const QWidget* widget) const;
    // The same for a text painted on `ground` in a window of `palette`.
    QColor resolveTextOn(const QPalette& palette, const QColor& ground) const;
};

// The opaque ground under what `widget` paints with the colours of `under`: the fills of
// the picker's surfaces it sits in, laid over the body of the popover or card around them
// (Palette::groundIn). Read from `under` alone: while the desktop switches, the widgets
// around may still hold the colours they had.
QColor groundOf(const QWidget* widget, const QPalette& under);

// Plain text (never rich text): one line cut at the tail (or middle), or wrapped up to a
// number of lines, growing in height rather than cutting.
class TextLine : public QWidget {
    Q_OBJECT
public:
    TextLine(const QString& text, const QFont& font, Tone tone, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // Shown as it is, back-quotes and all: the way for every text from outside.
    void setText(const QString& text);
    // Only for the program's own fixed texts: the back-quoted parts show as inline code,
    // without their back-quotes. One line only.
    void setTextWithCode(const QString& ownText);
    const QList<CodeSpan>& codeSpans() const { return m_code; }
    void setTone(Tone tone);
    void setFontTo(const QFont& font);
    // 1: one line, elided. More: wrapped.
    void setMaxLines(int lines);
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);
    // A line through the text in this tone.
    void setStrikeOut(std::optional<Tone> tone);
    // Shown while the text is empty, in its own tone.
    void setPlaceholder(const QString& text, Tone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList wrappedLines(qreal width) const;
    void paintCodeLine(QPainter& p);

    QString m_text;
    QList<CodeSpan> m_code;
    QFont m_font;
    Tone m_tone;
    int m_maxLines = 1;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    std::optional<Tone> m_strike;
    QString m_placeholder;
    Tone m_placeholderTone;
};

// The small drawn symbols of the picker and its dialogs.
class SymbolIcon : public QWidget {
    Q_OBJECT
public:
    enum class Symbol {
        dot,              // filled circle
        hollowCircle,     // outlined inside the bounds
        dashedCirclePlus, // dashed outline with "+" on it
        checkCircle,      // filled circle with a white check mark
        xmarkCircleFill,  // filled circle with the cross cut out
        checkmark,
        chevronDown,
        chevronLeft,
        chevronRight,
        xmark,
        warningTriangle,
        wifiSlash,
        calendar,
        calendarCircleFill,
        arrowTurnDownRight,
        folder,
        plus,
        minusCircle,        // outlined circle with a bar across
        questionmarkCircle, // outlined circle with a question mark
        trayFull,           // a tray holding two sheets
        arrowUp,
        magnifyingGlass,
    };

    SymbolIcon(Symbol symbol, QSizeF size, Tone tone, QWidget* parent = nullptr);
    // Draws a symbol centred in `box`, for widgets that paint their own content; the "+" of
    // the dashed circle in `plus`.
    static void paint(QPainter& p, Symbol symbol, const QRectF& box, const QColor& color, const QColor& plus,
                      qreal lineWidth = 1.0);
    // The symbol as an icon for a button's label, in `tone` read from the application's
    // palette when drawn, in the leading square of a wider box.
    static QIcon icon(Symbol symbol, Tone tone);

    Symbol symbol() const { return m_symbol; }
    void setSymbol(Symbol symbol);
    void setTone(Tone tone);
    void setLineWidth(qreal width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol;
    QSizeF m_size;
    Tone m_tone;
    qreal m_lineWidth = 1.0;
};

// An icon drawn by `paint` at any size, in `tone`; without one, in the application's
// text colour (faint when disabled, highlighted on a selected row). A translucent colour
// is drawn solid and then faded, so crossing strokes do not add up.
QIcon paintedIcon(std::function<void(QPainter&, const QRectF& box, const QColor& color)> paint,
                  std::optional<Tone> tone = std::nullopt);

// Shows the symbol as the button's icon, `side` points square, with `room` more after it
// where the button's style sets its text too close.
void setSymbolIcon(QAbstractButton* button, SymbolIcon::Symbol symbol, Tone tone, int side, int room = 0);

// A rounded surface behind its children: fill and an optional hairline drawn inside.
class Surface : public QWidget {
    Q_OBJECT
public:
    explicit Surface(QWidget* parent = nullptr);
    void setFill(std::optional<Tone> fill);
    const std::optional<Tone>& fill() const { return m_fill; }
    void setOutline(std::optional<Tone> outline, qreal width = 0.5);
    // Negative: a capsule.
    void setRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Tone> m_fill;
    std::optional<Tone> m_outline;
    qreal m_outlineWidth = 0.5;
    qreal m_radius = 6;
};

// A row that takes a single click over its whole area and reports the pointer coming
// and going; its children (except buttons) let clicks through to it.
class TapRow : public Surface {
    Q_OBJECT
public:
    explicit TapRow(QWidget* parent = nullptr);
    bool isHovered() const { return m_hovered; }

signals:
    void tapped();
    void hoverEntered();
    void hoverLeft();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_hovered = false;
    bool m_pressed = false;
};

// A borderless button drawn as one symbol (remove, close, month arrows).
class SymbolButton : public QWidget {
    Q_OBJECT
public:
    SymbolButton(SymbolIcon::Symbol symbol, QSizeF symbolSize, Tone tone, QSizeF hitArea, QWidget* parent = nullptr);
    SymbolIcon* icon() const { return m_icon; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SymbolIcon* m_icon;
    bool m_pressed = false;
};

// A small on/off switch with its label to the right.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    ToggleSwitch(const QString& label, const QFont& font, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A bare one-line field: no frame, no background, text and placeholder in the primary
// colour at their opacities.
class PlainField : public QLineEdit {
    Q_OBJECT
public:
    PlainField(const QString& placeholder, const QFont& font, QWidget* parent = nullptr);
};

// A hairline across the width.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A thin scroll bar laid over the trailing edge of a scroll area's viewport, standing in
// for its own bar (set that one to ScrollBarAlwaysOff): a rounded thumb, no arrows, shown
// only while there is something to scroll. It drives the area's bar, so the wheel and
// ensureVisible keep working as before.
class OverlayScrollBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 7;

    OverlayScrollBar(QScrollBar* bar, QWidget* parent);
    // Keeps it along the trailing edge of the viewport's geometry.
    void place(const QRect& viewport);
    QRectF thumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void follow();

    QScrollBar* m_bar;
    std::optional<qreal> m_grab; // where in the thumb the pointer holds it
    bool m_hovered = false;
};

// The small upper-case header over a section.
TextLine* sectionHeader(const QString& text, QWidget* parent = nullptr);

// A one-line label on a small rounded chip (source and origin badges).
Surface* badgeChip(const QString& text, const QFont& font, Tone textTone, Tone fill, qreal radius, QMargins insets,
                   Qt::TextElideMode elide = Qt::ElideRight, QWidget* parent = nullptr);

// Removes and deletes every item of a layout.
void clearLayout(class QLayout* layout);

} // namespace velled
