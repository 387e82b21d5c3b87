#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace velled::test {

// How far a pixel's lightness is from the ground's.
inline int inkAt(const QImage& image, int x, int y, const QColor& ground)
{
    return std::abs(image.pixelColor(x, y).lightness() - ground.lightness());
}

// The runs of columns of `area` that hold ink (farther in lightness from the ground than
// `threshold`), as (first, last). Runs a column or two apart are one shape.
inline QList<std::pair<int, int>> inkColumns(const QImage& image, const QRect& area, const QColor& ground, int threshold)
{
    const QRect box = area & image.rect();
    QList<std::pair<int, int>> runs;
    for (int x = box.left(); x <= box.right(); ++x) {
        bool ink = false;
        for (int y = box.top(); y <= box.bottom() && !ink; ++y)
            ink = inkAt(image, x, y, ground) > threshold;
        if (!ink)
            continue;
        if (!runs.isEmpty() && runs.last().second >= x - 3)
            runs.last().second = x;
        else
            runs.append({x, x});
    }
    return runs;
}

// The strongest ink within the area.
inline int strongestInk(const QImage& image, const QRect& area, const QColor& ground)
{
    const QRect box = area & image.rect();
    int strongest = 0;
    for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            strongest = std::max(strongest, inkAt(image, x, y, ground));
    return strongest;
}

// The smallest rectangle holding all the ink of the area; null when there is none.
inline QRect inkBounds(const QImage& image, const QRect& area, const QColor& ground, int threshold)
{
    const QRect box = area & image.rect();
    QRect bounds;
    for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            if (inkAt(image, x, y, ground) > threshold)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace velled::test
