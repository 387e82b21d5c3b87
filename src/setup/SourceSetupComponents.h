#pragma once

#include "picker/PickerWidgets.h"
#include "platform/BrandLogo.h"
#include "ui/Palette.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QPainter;

namespace velled {

// The wizard's large dark pill: 14 medium white text, 28 by 12 padding, a 9-radius
// ink fill (0.78 while pressed) with a soft shadow. Its label is the title with an
// optional glyph after it (monospaced 12 at 0.7, 8 apart), or its icon (setIcon, at
// iconSize; a symbol drawn in white) 6 before it.
class InkPillButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit InkPillButton(const QString& title, const QString& glyph = {}, QWidget* parent = nullptr);

    QString glyph() const { return m_glyph; }
    void setGlyph(const QString& glyph);
    void setGlyphFont(const QFont& font, double opacity);
    // The room between the title and the glyph: 8 unless a step says otherwise.
    void setGlyphGap(double gap);
    // The opacity of the whole button while disabled (the wizard dims to 0.4 or 0.45).
    void setDisabledOpacity(double opacity);
    // The filled shape, inside the margins that hold the shadow.
    QRectF pillRect() const;
    QColor currentFill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QSizeF labelSize() const;

    QString m_glyph;
    QFont m_glyphFont;
    double m_glyphOpacity = 0.7;
    double m_glyphGap;
    double m_disabledOpacity = 1.0;
};

// A flat button whose whole rectangle takes the click and whose look is drawn by the
// widgets inside it (they let the clicks through).
class PlainButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PlainButton(QWidget* parent = nullptr);
    // Children added later also let the clicks through.
    void adoptChildren();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;
};

// A row holding `widget` centred and as wide as offered up to `maxWidth`. Wrapped text
// inside keeps all its lines: an item aligned in a column is measured at the column's
// width, then drawn narrower, and loses its last lines.
QHBoxLayout* centredAtMost(QWidget* widget, int maxWidth);

// The wizard's selectable card or row: white with a thin outline, or tinted with an
// ink outline when selected; a 10-radius rounded rectangle. Its outline follows the
// appearance of its window, its fills are fixed unless given in tones.
class SelectableCard : public PlainButton {
    Q_OBJECT

public:
    explicit SelectableCard(QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setUnselectedOutlineWidth(double width) { m_unselectedWidth = width; }
    void setFills(const QColor& selected, const QColor& unselected);
    void setFills(Tone selected, Tone unselected);

protected:
    void paintEvent(QPaintEvent* event) override;
    QColor selectedFill() const { return m_selectedFill.resolve(palette()); }
    QColor unselectedFill() const { return m_unselectedFill.resolve(palette()); }

private:
    bool m_selected = false;
    double m_unselectedWidth = 1.2;
    Tone m_selectedFill;
    Tone m_unselectedFill;
};

// A row chosen from a list of the tour's later steps (a done column, a first task): its
// fill with a thin outline, or its selected fill with a 1.8-point deep amber edge; a
// 9-radius rounded rectangle.
class AmberEdgedRow final : public SelectableCard {
    Q_OBJECT

public:
    using SelectableCard::SelectableCard;
    static constexpr double kRadius = 9;

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace wizard_paint {

// The tint of a selected card: sRGB (0.976, 0.969, 0.945).
QColor selectedCardFill();
// A rounded rectangle's outline stroked wholly inside its edge.
void strokeInside(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width);
// The tick box: filled with `tint` and a white check when ticked, white with a thin
// outline in the appearance's border colour when not.
void paintTickBox(QPainter& p, const QRectF& rect, bool ticked, double checkSize, const QColor& tint,
                  Appearance appearance);
// The radio mark: an 18-point ring, with a 9-point ink dot when selected.
void paintRadio(QPainter& p, const QPointF& center, bool selected, Appearance appearance);
// A brand mark with its soft shadow.
void paintLogoChip(QPainter& p, BrandLogo logo, const QRectF& rect);

} // namespace wizard_paint

// A short text on a rounded fill: the vault badges, the pick rows' "looks right".
class TagLabel final : public QWidget {
    Q_OBJECT

public:
    TagLabel(const QString& text, const QFont& font, const QColor& foreground, const QColor& fill,
             const QMarginsF& padding, double radius, QWidget* parent = nullptr);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_foreground;
    QColor m_fill;
    double m_radius;
};

// A tick box as a widget (it draws nothing but the box).
class TickBox final : public QWidget {
    Q_OBJECT

public:
    TickBox(double size, double checkSize, QWidget* parent = nullptr);
    bool isTicked() const { return m_ticked; }
    void setTicked(bool ticked);
    void setTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_checkSize;
    bool m_ticked = false;
    // Ink of the box's appearance unless a step says otherwise.
    std::optional<QColor> m_tint;
};

// A radio mark as a widget.
class RadioMark final : public QWidget {
    Q_OBJECT

public:
    explicit RadioMark(QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};

// The source's mark, an arrow, and the program's own mark: "this feeds Velled".
class SourceLogoChipPair final : public QWidget {
    Q_OBJECT

public:
    SourceLogoChipPair(BrandLogo source, double chipSize, QWidget* parent = nullptr);
    BrandLogo source() const { return m_source; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrandLogo m_source;
    double m_chipSize;
};

// The three small pictures on the Notion mode cards.
class MiniIllustration final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { kanban, list, both };
    explicit MiniIllustration(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
};

} // namespace velled
