#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMarginsF>

#include <optional>
#include <variant>

class QPalette;

namespace velled {

// How a styled button draws its label in one state.
struct ButtonLook {
    QFont font;
    QColor foreground;
    QMarginsF padding;
    std::optional<QColor> fill; // none: no background, the label alone takes the click
    double cornerRadius = 0;
};

// The dark filled button of forms; a tint replaces the ink.
struct VelledPrimaryButtonStyle {
    std::optional<QColor> tint;
    ButtonLook look(bool pressed, const QPalette& palette) const;
};

// The quiet filled button: the text colour over a faint wash of itself.
struct VelledSecondaryButtonStyle {
    ButtonLook look(bool pressed, const QPalette& palette) const;
};

// The small link-like button under forms.
struct VelledFooterLinkStyle {
    ButtonLook look(bool pressed, const QPalette& palette) const;
};

using ButtonStyle = std::variant<VelledPrimaryButtonStyle, VelledSecondaryButtonStyle, VelledFooterLinkStyle>;

ButtonLook lookOf(const ButtonStyle& style, bool pressed, const QPalette& palette);

// A painted text button in one of the styles. Its size is the label's plus the
// padding, and the whole filled shape takes the click. No hover, focus or disabled look.
class StyledButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyledButton(const QString& text, ButtonStyle style = VelledPrimaryButtonStyle{},
                          QWidget* parent = nullptr);

    const ButtonStyle& buttonStyle() const { return m_style; }
    void setButtonStyle(const ButtonStyle& style);
    ButtonLook currentLook() const { return lookOf(m_style, isDown(), palette()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QSizeF labelSize() const;

    ButtonStyle m_style;
};

} // namespace velled
