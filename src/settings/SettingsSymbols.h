#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cmath>
#include <optional>

class QPainter;

namespace velled {

// The symbols of the settings window, drawn by name in one colour, centred in a square of
// the box: the sidebar's "gearshape", "metronome", "calendar.badge.clock", "link.circle",
// "calendar", "info.circle", the copy button's "doc.on.doc" and "checkmark", the
// sources' "tablecells", "doc", "rectangle.stack" and "list.bullet", and the General
// pane's "arrow.up.right" and "arrow.uturn.left". `weight` thickens the
// strokes (a semibold symbol). False for a name it does not draw.
bool paintSettingsSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color,
                         double weight = 1.0);

// The `weight` of a semibold symbol.
inline constexpr double kSemiboldSymbol = 1.3;

// The side of the square a symbol takes beside text of that pixel size.
inline double settingsSymbolSide(double fontPixels) { return std::round(fontPixels * 1.15); }

// An icon drawing the symbol at any size: in `color`, or else in the application's text
// colour, or its highlighted-text colour on a selected row. A null icon for a name it does
// not draw.
QIcon settingsSymbolIcon(const QString& name, std::optional<QColor> color = std::nullopt, double weight = 1.0);

// A symbol beside text of `fontPixels`, in the primary colour at `opacity`; `weight` as
// for paintSettingsSymbol.
class SettingsSymbolView final : public QWidget {
public:
    SettingsSymbolView(const QString& name, double fontPixels, double opacity, QWidget* parent = nullptr,
                       double weight = 1.0);
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    double m_opacity;
    double m_weight;
};

} // namespace velled
