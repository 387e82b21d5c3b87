/*
 * Maps a mark to its SVG resource and has the renderer from the service factories paint it, for
 * direct callers and for a small widget showing one mark. Each paint first makes sure the
 * resources are registered, then looks up the renderer. When there is none, nothing is drawn and
 * the caller gets false.
 */
#include "platform/BrandLogo.h"
#include "platform/BrandLogoView.h"
#include "platform/ServiceFactories.h"

#include <QPainter>

// Resources of a static library are linked only when referenced.
static void initBrandLogoResources()
{
    // The static's initialiser registers the resources on the first paint and is skipped on later
    // ones. Q_INIT_RESOURCE has to be used outside a namespace, hence this function's place above
    // it.
    static const bool done = [] {
        Q_INIT_RESOURCE(BrandLogos);
        return true;
    }();
    Q_UNUSED(done);
}

namespace velled {

QString brandLogoAssetName(BrandLogo logo)
{
    switch (logo) {
    case BrandLogo::notion: return QStringLiteral("BrandMarkNotion");
    case BrandLogo::trello: return QStringLiteral("BrandMarkTrello");
    case BrandLogo::reminders: return QStringLiteral("BrandMarkReminders");
    case BrandLogo::obsidian: return QStringLiteral("BrandMarkObsidian");
    case BrandLogo::velled: return QStringLiteral("BrandMarkVelled");
    }
    // Reached only by a value outside the enum.
    return {};
}

QString brandLogoResource(BrandLogo logo)
{
    return QStringLiteral(":/brand/") + brandLogoAssetName(logo) + QStringLiteral(".svg");
}

bool paintBrandLogo(QPainter& painter, BrandLogo logo, const QRectF& target)
{
    initBrandLogoResources();
    const ServiceFactories* factories = serviceFactories();
    if (!factories || !factories->renderSvg)
        return false;
    // The render hints set here must not leak into the caller's later painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One parsed mark each, kept for the life of the process (GUI thread only).
    const bool drawn = factories->renderSvg(brandLogoResource(logo), painter, target, true);
    painter.restore();
    return drawn;
}

BrandLogoView::BrandLogoView(BrandLogo logo, qreal size, QWidget* parent)
    : QWidget(parent)
    , m_logo(logo)
    , m_size(size)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize BrandLogoView::sizeHint() const
{
    // Rounded up so a fractional mark fits: a size of 16.5 makes a 17 pixel widget, and paintEvent
    // centres the mark with 0.25 to spare on each side.
    const int side = qCeil(m_size);
    return {side, side};
}

void BrandLogoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paintBrandLogo(painter, m_logo, square);
}

} // namespace velled
