#include "ui/PopoverChrome.h"

#include <QList>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

namespace velled {

namespace {

// A short rendering of the chrome at one width, cut into what a window of any height
// is made of.
struct Pieces {
    int width = 0;
    qreal ratio = 0;
    PopoverChrome chrome;
    QImage top;
    QImage bottom;
    QImage middleRow;
    // The middle row's side columns, repeated down as far as the tallest window asked.
    QImage left;
    QImage right;
};

bool sameChrome(const PopoverChrome& a, const PopoverChrome& b)
{
    return a.margin == b.margin && a.cornerRadius == b.cornerRadius && a.appearance == b.appearance;
}

QImage repeatedRow(const QImage& row, int fromX, int width, int height)
{
    QImage strip(width, height, row.format());
    strip.setDevicePixelRatio(row.devicePixelRatio());
    const uchar* source = row.constScanLine(0) + qsizetype(fromX) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(strip.scanLine(y), source, size_t(width) * 4);
    return strip;
}

} // namespace

void PopoverChrome::draw(QPainter& p, const QRectF& window) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = window.marginsRemoved(QMarginsF(margin, margin, margin, margin));
    for (int i = margin; i >= 1; --i) {
        const double alpha = 0.018 * (margin - i + 1) / margin;
        QPainterPath ring;
        ring.addRoundedRect(body.adjusted(-i, -i + 2, i, i + 2).intersected(window), cornerRadius + i,
                            cornerRadius + i);
        p.fillPath(ring, QColor::fromRgbF(0, 0, 0, float(alpha)));
    }

    QPainterPath shape;
    shape.addRoundedRect(body, cornerRadius, cornerRadius);
    p.fillPath(shape, Palette::panelSurface(appearance));
    const double inset = 0.25;
    p.setPen(QPen(Palette::panelHairline(appearance), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
    p.restore();
}

void PopoverChrome::paint(QPainter& p, QSize size, const QRegion& region) const
{
    // Rows at each end where the shadow (drawn 2 px low) or the body curves, and columns
    // at each side outside the plain surface, each with room for the antialiasing.
    const int ends = margin + int(std::ceil(cornerRadius)) + 4;
    const int sides = margin + 2;
    const qreal ratio = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const int scale = int(ratio);
    if (scale != ratio || size.height() < 2 * ends + 1 || size.width() < 2 * sides + 1 ||
        p.transform().type() > QTransform::TxTranslate) {
        draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
        return;
    }

    static QList<Pieces> cache;
    Pieces* pieces = nullptr;
    for (Pieces& candidate : cache) {
        if (candidate.width == size.width() && candidate.ratio == ratio && sameChrome(candidate.chrome, *this))
            pieces = &candidate;
    }
    if (!pieces) {
        // Few widths are open in a day; the oldest goes first.
        if (cache.size() >= 4)
            cache.removeFirst();
        Pieces fresh;
        fresh.width = size.width();
        fresh.ratio = ratio;
        fresh.chrome = *this;
        QImage sample(size.width() * scale, (2 * ends + 1) * scale, QImage::Format_ARGB32_Premultiplied);
        sample.setDevicePixelRatio(ratio);
        sample.fill(Qt::transparent);
        {
            QPainter painter(&sample);
            draw(painter, QRectF(0, 0, size.width(), 2 * ends + 1));
        }
        fresh.top = sample.copy(0, 0, sample.width(), ends * scale);
        fresh.bottom = sample.copy(0, (ends + 1) * scale, sample.width(), ends * scale);
        fresh.middleRow = sample.copy(0, ends * scale, sample.width(), 1);
        cache.append(std::move(fresh));
        pieces = &cache.last();
    }
    const int middle = size.height() - 2 * ends;
    if (pieces->left.height() < middle * scale) {
        pieces->left = repeatedRow(pieces->middleRow, 0, sides * scale, middle * scale);
        pieces->right = repeatedRow(pieces->middleRow, (size.width() - sides) * scale, sides * scale, middle * scale);
    }

    const QRect top(0, 0, size.width(), ends);
    const QRect bottom(0, size.height() - ends, size.width(), ends);
    const QRect left(0, ends, sides, middle);
    const QRect right(size.width() - sides, ends, sides, middle);
    const QRect surface(sides, ends, size.width() - 2 * sides, middle);
    const QRectF strip(0, 0, sides * scale, middle * scale);
    p.save();
    // One rectangle at a time: under a clip of several rectangles the painter blends
    // images and fills row by row instead of copying them.
    for (const QRect& area : region.isNull() ? QRegion(QRect(QPoint(0, 0), size)) : region) {
        p.setClipRect(area);
        if (area.intersects(top))
            p.drawImage(top.topLeft(), pieces->top);
        if (area.intersects(bottom))
            p.drawImage(bottom.topLeft(), pieces->bottom);
        if (area.intersects(left))
            p.drawImage(QRectF(left), pieces->left, strip);
        if (area.intersects(right))
            p.drawImage(QRectF(right), pieces->right, strip);
        if (area.intersects(surface))
            p.fillRect(surface & area, Palette::panelSurface(appearance));
    }
    p.restore();
}

} // namespace velled
