#pragma once

#include <QString>
#include <QtGlobal>

class QPainter;
class QRectF;

namespace velled {

// The marks of the four task sources and of the program itself.
enum class BrandLogo { notion, trello, reminders, obsidian, velled };

// "BrandMarkNotion" …
QString brandLogoAssetName(BrandLogo logo);
// The SVG resource (":/brand/BrandMarkNotion.svg").
QString brandLogoResource(BrandLogo logo);
// Draws the mark stretched to fill the rectangle (its aspect ratio is not kept).
// False when the resource could not be read.
bool paintBrandLogo(QPainter& painter, BrandLogo logo, const QRectF& target);

} // namespace velled
