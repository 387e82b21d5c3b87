#pragma once

#include "picker/PickerWidgets.h"
#include "setup/SourceSetupComponents.h"

#include <optional>

namespace velled {

// A plain button whose look is its children over a rounded fill, with an optional
// outline drawn inside the edge; the whole rounded shape takes the click.
class SettingsPlainButton : public PlainButton {
    Q_OBJECT

public:
    explicit SettingsPlainButton(QWidget* parent = nullptr);
    void setBackground(std::optional<Tone> fill, std::optional<Tone> outline, double radius, double outlineWidth = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Tone> m_fill;
    std::optional<Tone> m_outline;
    double m_radius = 6;
    double m_outlineWidth = 1;
};

// A semibold symbol of a chip, by its name (SettingsSymbols.h), its size as text of that
// pixel size and its opacity in the primary colour.
struct ChipSymbol {
    QString name;
    double fontPixels = 10;
    double opacity = 1;
};

// A small pill of a dot or symbol, a text and maybe a symbol after it, on a faint fill:
// the General pane's "Permission needed" and "Reset to default position" buttons.
SettingsPlainButton* settingsChipButton(const QString& text, std::optional<QColor> dot,
                                        const std::optional<ChipSymbol>& leading,
                                        const std::optional<ChipSymbol>& trailing, Tone fill, QWidget* parent);

} // namespace velled
