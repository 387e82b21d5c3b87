/*
 * Paints a button's rounded background and builds the small chip buttons on top of it.
 * settingsChipButton() sets the fill through setBackground() and lays the symbols and text out as
 * child widgets, which draw themselves over what paintEvent() has painted.
 */
#include "settings/SettingsButtons.h"

#include "settings/SettingsSymbols.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace velled {

SettingsPlainButton::SettingsPlainButton(QWidget* parent) : PlainButton(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Replaces the whole look at once: an empty fill or outline removes the one set before, and
// leaving out the width puts it back to 1.
void SettingsPlainButton::setBackground(std::optional<Tone> fill, std::optional<Tone> outline, double radius,
                                        double outlineWidth)
{
    m_fill = fill;
    m_outline = outline;
    m_radius = radius;
    m_outlineWidth = outlineWidth;
    update();
}

void SettingsPlainButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    if (m_fill) {
        QPainterPath path;
        path.addRoundedRect(r, m_radius, m_radius);
        p.fillPath(path, m_fill->resolve(palette()));
    }
    // Drawn after the fill, which covers the same rectangle and would hide the line.
    if (m_outline)
        wizard_paint::strokeInside(p, r, m_radius, m_outline->resolve(palette()), m_outlineWidth);
}

SettingsPlainButton* settingsChipButton(const QString& text, std::optional<QColor> dot,
                                        const std::optional<ChipSymbol>& leading,
                                        const std::optional<ChipSymbol>& trailing, Tone fill, QWidget* parent)
{
    auto* button = new SettingsPlainButton(parent);
    // Keeps the chip at the size its row asks for, however much room the surrounding layout has.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setBackground(fill, std::nullopt, 6);
    auto* row = new QHBoxLayout(button);
    // Spacing falls between parts that are present, so a missing dot or symbol leaves no gap: a
    // chip with text alone is its label plus 16 pixels wide.
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    const auto symbol = [button](const ChipSymbol& s, const QString& objectName) {
        auto* view = new SettingsSymbolView(s.name, s.fontPixels, s.opacity, button, kSemiboldSymbol);
        view->setObjectName(objectName);
        return view;
    };
    if (dot)
        row->addWidget(new SymbolIcon(SymbolIcon::Symbol::dot, QSizeF(7, 7), Tone::of(*dot, 0.85), button));
    if (leading)
        row->addWidget(symbol(*leading, QStringLiteral("chipLeadingSymbol")));
    auto* label = new TextLine(text, Fonts::system(11.5), Tone::primary(0.75), button);
    label->setObjectName(QStringLiteral("chipText"));
    row->addWidget(label);
    if (trailing)
        row->addWidget(symbol(*trailing, QStringLiteral("chipTrailingSymbol")));
    // The text lives in a child label and the button's own text stays unset, so a screen reader
    // needs the name given here.
    button->setAccessibleName(text);
    return button;
}

} // namespace velled
