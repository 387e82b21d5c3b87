#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace velled {

// The symbols of the settings window, drawn by name in one colour, centred in a square of
// the box: the sidebar's "gearshape", "metronome", "calendar.badge.clock", "link.circle",
// "calendar", "info.circle", and the copy button's "doc.on.doc" and "checkmark". False for
// a name it does not draw.
bool paintSettingsSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

// An icon drawing the symbol at any size: in the application's text colour, or its
// highlighted-text colour on a selected row. A null icon for a name it does not draw.
QIcon settingsSymbolIcon(const QString& name);

} // namespace velled
