#include "platform/BrandLogo.h"
#include "platform/BrandLogoView.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

// Resources of a static library are linked only when referenced.
static void initBrandLogoResources()
{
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
    return {};
}

QString brandLogoResource(BrandLogo logo)
{
    return QStringLiteral(":/brand/") + brandLogoAssetName(logo) + QStringLiteral(".svg");
}

bool paintBrandLogo(QPainter& painter, BrandLogo logo, const QRectF& target)
{
    initBrandLogoResources();
    // One parsed renderer per mark, kept for the life of the process (GUI thread only).
    static QHash<int, std::shared_ptr<QSvgRenderer>> renderers;
    auto& renderer = renderers[static_cast<int>(logo)];
    if (!renderer)
        renderer = std::make_shared<QSvgRenderer>(brandLogoResource(logo));
    if (!renderer->isValid())
        return false;
    renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer->render(&painter, target);
    painter.restore();
    return true;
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
