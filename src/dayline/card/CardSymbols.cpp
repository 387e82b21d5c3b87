/*
 * Draws bundled SVG symbols in a single colour. paint renders a symbol into an image of its own,
 * recolours it there and copies it to the caller's painter; pixmap wraps the same path for icons.
 * The SVG renderer comes from the service factories, so it must be set up first, or paint draws
 * nothing and returns false.
 */
#include "dayline/card/CardSymbols.h"

#include "platform/ServiceFactories.h"

#include <QImage>
#include <QPainter>

#include <cmath>

// Resources of a static library are linked only when referenced.
static void initCardSymbolResources()
{
    // The static local runs the registration once, even with several threads drawing. The function
    // stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool done = [] {
        Q_INIT_RESOURCE(CardSymbols);
        return true;
    }();
    Q_UNUSED(done);
}

namespace velled::CardSymbols {

QString resource(CardSymbol symbol)
{
    const auto name = [symbol] {
        switch (symbol) {
        case CardSymbol::ellipsis:
            return QStringLiteral("ellipsis");
        case CardSymbol::xmark:
            return QStringLiteral("xmark");
        case CardSymbol::checkmark:
            return QStringLiteral("checkmark");
        case CardSymbol::arrowDownToLine:
            return QStringLiteral("arrow-down-to-line");
        case CardSymbol::rectanglePortraitArrowRight:
            return QStringLiteral("rectangle-portrait-arrow-right");
        }
        return QString();
    }();
    return QStringLiteral(":/velled/card/symbols/") + name + QStringLiteral(".svg");
}

bool paint(QPainter& painter, CardSymbol symbol, const QRectF& target, const QColor& color)
{
    initCardSymbolResources();
    const ServiceFactories* factories = serviceFactories();
    if (!factories || !factories->renderSvg)
        return false;
    // The symbols are black shapes: tint them through a mask the size of the target.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so that a fractional ratio loses no pixels: 14 at a ratio of 1.25 is 17.5 and
    // becomes 18.
    const QSize px(int(std::ceil(target.width() * dpr)), int(std::ceil(target.height() * dpr)));
    if (px.isEmpty())
        return false;
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Not kept: a card is drawn now and then, and not always on the GUI thread.
        if (!factories->renderSvg(resource(symbol), p, QRectF(QPointF(0, 0), QSizeF(px)), false))
            return false;
        // SourceIn keeps the alpha already in the image and replaces its colour, so the smooth
        // edges survive. On the caller's painter it would affect what is already drawn there,
        // hence the separate image.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(dpr);
    painter.drawImage(target, image);
    return true;
}

QPixmap pixmap(CardSymbol symbol, double pixels, const QColor& color, double devicePixelRatio)
{
    const int side = int(std::ceil(pixels * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        paint(p, symbol, QRectF(0, 0, side, side), color);
    }
    // Set after painting: during it the image has ratio 1 and the target is already in device
    // pixels, so paint does not scale twice. 14 at ratio 2 gives a 28 pixel image shown at 14. If
    // paint fails, the pixmap stays transparent.
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(image);
}

} // namespace velled::CardSymbols
