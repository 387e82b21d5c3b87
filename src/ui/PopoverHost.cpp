#include "ui/PopoverHost.h"

#include "platform/FloatingWindow.h"
#include "platform/HeapPages.h"
#include "ui/Animations.h"
#include "ui/AppearanceWatch.h"
#include "ui/Palette.h"
#include "ui/PopoverChrome.h"

#include <QApplication>
#include <QBackingStore>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <cmath>

namespace velled {

namespace {

constexpr int kFadeInMs = 120;
constexpr int kFadeOutMs = 100;
// Focus moving between two windows passes through "inactive" for a moment; only a
// focus that stays away closes the popover.
constexpr int kInactiveGraceMs = 150;
// A window manager that keeps moving the popover elsewhere is not fought for ever.
constexpr int kMaxCorrections = 8;

const QWidget* widgetOfWindow(const QWindow* window)
{
    if (!window)
        return nullptr;
    const auto tops = QApplication::topLevelWidgets();
    for (const QWidget* w : tops) {
        if (w->windowHandle() == window)
            return w;
    }
    return nullptr;
}

} // namespace

PopoverHost::PopoverHost(QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Opened from a window that never takes the focus, it may lose the focus to another
    // window while it stays open.
    floating::keepActiveColours(this);
    // The body shows, inside its shadow; clicks on the shadow reach the windows below.
    floating::setOutlineShape(this, [](QSizeF size) {
        QPainterPath body;
        body.addRoundedRect(QRectF(QPointF(), size).marginsRemoved(
                                QMarginsF(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin)),
                            kCornerRadius, kCornerRadius);
        return body;
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The content's texts stand on the body, not on the window.
    Palette::markPanelSurface(this);
    if (m_content) {
        layout->addWidget(m_content);
        AppearanceWatch::rerunWithin(m_content);
    }
}

PopoverHost::~PopoverHost()
{
    qApp->removeEventFilter(this);
}

QRect PopoverHost::bodyGeometry() const
{
    return geometry().marginsRemoved(QMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin));
}

void PopoverHost::addCompanionWindow(QWidget* window)
{
    if (window)
        m_companions.append(window);
}

bool PopoverHost::containsWidget(const QWidget* widget) const
{
    const QWidget* w = widget ? widget->window() : nullptr;
    // Walk up through owning windows: a menu or nested popover opened from inside
    // belongs to the popover too.
    for (int depth = 0; w && depth < 32; ++depth) {
        if (w == this)
            return true;
        for (const QPointer<QWidget>& c : m_companions) {
            if (c && c->window() == w)
                return true;
        }
        const QWidget* next = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        if (!next && w->windowHandle())
            next = widgetOfWindow(w->windowHandle()->transientParent());
        w = next;
    }
    return false;
}

void PopoverHost::showRelativeTo(QWidget* anchor, const QRect& anchorRect, Edge preferred)
{
    showRelativeTo(anchor, [anchorRect] { return anchorRect; }, preferred);
}

void PopoverHost::showRelativeTo(QWidget* anchor, std::function<QRect()> anchorRect, Edge preferred)
{
    if (m_closing)
        return;
    m_anchor = anchor;
    m_anchorRect = std::move(anchorRect);
    m_preferred = preferred;
    if (anchor)
        setPalette(anchor->palette());

    create();
    if (anchor && anchor->window()->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(anchor->window()->windowHandle());

    if (layout())
        layout()->activate();
    adjustSize();
    m_open = true;
    m_corrections = 0;
    place();

    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &PopoverHost::onApplicationStateChanged,
            Qt::UniqueConnection);

    setWindowOpacity(Animations::enabled() ? 0.0 : 1.0);
    show();
    raise();
    activateWindow();

    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(kFadeInMs);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setWindowOpacity(v.toDouble()); });
    connect(fade, &QAbstractAnimation::finished, fade, &QObject::deleteLater);
    m_fade = fade;
    Animations::start(fade);
}

void PopoverHost::place()
{
    if (!m_open)
        return;
    // The size the layout holds the window at: the window system may still report an
    // older one (even the size it was created with) for a moment after showing it.
    const QSize window = minimumSize() == maximumSize() ? minimumSize() : size();
    const QSize body = window.shrunkBy(QMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin));
    QRect anchorGlobal = m_anchorRect ? m_anchorRect() : QRect();
    QRect available;
    if (m_anchor) {
        anchorGlobal.moveTopLeft(m_anchor->mapToGlobal(anchorGlobal.topLeft()));
        if (const QScreen* s = m_anchor->screen())
            available = s->availableGeometry();
    }

    const int belowTop = anchorGlobal.y() + anchorGlobal.height() + kAnchorGap;
    const int aboveTop = anchorGlobal.y() - kAnchorGap - body.height();
    m_edge = m_preferred;
    if (available.isValid()) {
        const bool fitsBelow = belowTop + body.height() <= available.y() + available.height();
        const bool fitsAbove = aboveTop >= available.y();
        if (m_preferred == Edge::Below && !fitsBelow && fitsAbove)
            m_edge = Edge::Above;
        else if (m_preferred == Edge::Above && !fitsAbove && fitsBelow)
            m_edge = Edge::Below;
    }
    const int top = m_edge == Edge::Below ? belowTop : aboveTop;

    int left = anchorGlobal.x() + anchorGlobal.width() / 2 - body.width() / 2;
    if (available.isValid()) {
        const int minLeft = available.x() + kScreenMargin;
        const int maxLeft = available.x() + available.width() - kScreenMargin - body.width();
        if (minLeft <= maxLeft)
            left = std::clamp(left, minLeft, maxLeft);
    }

    m_target = QPoint(left - kShadowMargin, top - kShadowMargin);
    m_placing = true;
    move(m_target);
    floating::keepAt(this, m_target);
    m_placing = false;
}

void PopoverHost::dismiss()
{
    if (!m_open || m_closing)
        return;
    m_closing = true;
    emit aboutToClose();
    qApp->removeEventFilter(this);
    if (m_fade)
        m_fade->stop();
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    fade->setDuration(kFadeOutMs);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setWindowOpacity(v.toDouble()); });
    connect(fade, &QAbstractAnimation::finished, this, &PopoverHost::finishClosing);
    m_fade = fade;
    Animations::start(fade);
}

void PopoverHost::finishClosing()
{
    if (!m_open)
        return;
    m_open = false;
    hide();
    emit closed();
    deleteLater();
}

void PopoverHost::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive || !m_open || m_closing)
        return;
    QTimer::singleShot(kInactiveGraceMs, this, [this] {
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            dismiss();
    });
}

bool PopoverHost::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_open || m_closing || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // The layout is about to resize the window to its content: from where it belongs.
        if (widget == this)
            floating::keepAt(this, m_target);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The anchor moved (the pill changing its face, or dragged): the popover follows.
        if (m_anchor && (widget == m_anchor || widget == m_anchor->window()))
            m_replace.schedule();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TabletPress:
    case QEvent::TouchBegin: {
        bool inside = containsWidget(widget);
        // The shadow margin is part of the window but not of the popover.
        if (inside && widget == this && event->type() == QEvent::MouseButtonPress) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            inside = rect().marginsRemoved(QMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin))
                         .contains(pos);
        }
        if (!inside)
            dismiss();
        break;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && widget->window() == this) {
            dismiss();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PopoverHost::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const Appearance appearance = Palette::appearanceOf(palette());
    // Inside the body, away from its rounded corners and hairline, every pixel is the
    // opaque surface. A repaint that stays there (the content changing as the user types)
    // fills it plainly instead of laying the shadow and the rounded body over it again.
    const QRect bodyPixels = rect().marginsRemoved(QMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin));
    const int corner = int(std::ceil(kCornerRadius));
    const QRegion interior = QRegion(bodyPixels.adjusted(2, corner, -2, -corner))
                                 .united(bodyPixels.adjusted(corner, 2, -corner, -2));
    if (event->region().subtracted(interior).isEmpty()) {
        for (const QRect& r : event->region())
            p.fillRect(r, Palette::panelSurface(appearance));
        return;
    }

    PopoverChrome{kShadowMargin, kCornerRadius, appearance}.paint(p, size(), event->region());
}

void PopoverHost::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_open && !m_closing && !m_placing && pos() != m_target && m_corrections < kMaxCorrections) {
        ++m_corrections;
        m_replace.schedule();
    }
    emit bodyGeometryChanged(bodyGeometry());
}

void PopoverHost::prepareSurface()
{
    // The window's pixels are fresh memory at each size: a popover growing to hold its
    // list would take a page fault for every 4 KiB of them while drawing its next frame.
    // Sizing the surface here and backing it in one call spares those; the whole window
    // is drawn again at the new size in any case.
    QBackingStore* store = backingStore();
    if (!store || !testAttribute(Qt::WA_WState_Created) || size().isEmpty() || store->size() == size())
        return;
    store->resize(size());
    if (QPaintDevice* device = store->paintDevice(); device && device->devType() == QInternal::Image) {
        const auto* image = static_cast<const QImage*>(device);
        heappages::populateForWriting(image->constBits(), image->sizeInBytes());
    }
    update();
}

void PopoverHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    prepareSurface();
}

void PopoverHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        prepareSurface();
    if (!m_placing)
        place();
    emit bodyGeometryChanged(bodyGeometry());
}

} // namespace velled
