#pragma once

#include "ui/Palette.h"

#include <QRegion>
#include <QSize>

class QPainter;
class QRectF;

namespace velled {

// What a popover's window draws around its content: a soft shadow, a little heavier
// below, and the rounded body with its hairline, `margin` pixels in from the window's
// edges.
struct PopoverChrome {
    int margin = 10;
    double cornerRadius = 10;
    Appearance appearance = Appearance::Light;

    // Draws it afresh over `window`, the whole popover window.
    void draw(QPainter& painter, const QRectF& window) const;

    // Draws the same pixels where `region` asks, for a window of `size`. Between their
    // rounded ends the shadow and the body run straight, so a tall window is put
    // together from a short rendering of the same width kept between calls: its ends,
    // its sides repeated down the middle and the surface filled plainly. Drawn afresh,
    // every antialiased layer of a window hundreds of pixels tall goes through the
    // painter's thread pool, a wake-up for each few dozen rows.
    void paint(QPainter& painter, QSize size, const QRegion& region) const;
};

} // namespace velled
