#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace velled {

// The bundled symbols of the card window and the History pane, drawn in one colour.
enum class CardSymbol { ellipsis, xmark, checkmark, arrowDownToLine, rectanglePortraitArrowRight };

namespace CardSymbols {

QString resource(CardSymbol symbol);
// False when the symbol's file is missing or does not render.
bool paint(QPainter& painter, CardSymbol symbol, const QRectF& target, const QColor& color);
// A square pixmap of `pixels` for the device pixel ratio.
QPixmap pixmap(CardSymbol symbol, double pixels, const QColor& color, double devicePixelRatio = 1.0);

} // namespace CardSymbols
} // namespace velled
