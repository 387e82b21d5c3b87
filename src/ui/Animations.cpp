/*
 * Provides timed changes of widgets: sliding, fading a picture away, animating a height and
 * following a spring. One atomic switch decides whether they run, and each helper checks it
 * itself: slides and fades are then skipped, while a RevealBox jumps to its final state.
 * FadeOverlay and RevealBox each own a QVariantAnimation whose ticks store a value and ask for a
 * repaint or a new layout. SpringAnimation takes its length from Spring::settlingTime and its
 * positions from Spring::valueAt, so both rest on the same formulas.
 */
#include "ui/Animations.h"

#include <QAbstractAnimation>
#include <QEvent>
#include <QPainter>
#include <QPointF>

#include <atomic>
#include <memory>
#include <cmath>
#include <numbers>

namespace velled {

namespace {

std::atomic<bool> g_enabled{true};

// How fast the spring's distance from rest decays.
double decayRate(const Spring& s)
{
    const double w0 = 2 * std::numbers::pi / s.response;
    const double z = s.dampingFraction;
    if (z <= 1)
        return z * w0;
    // An overdamped spring is a sum of two exponentials, and the slower one governs the tail. With
    // z = 1.25 the root is 0.75, so the rate is 0.5 * w0.
    return w0 * (z - std::sqrt(z * z - 1));
}

} // namespace

bool Animations::enabled()
{
    return g_enabled.load();
}

void Animations::setEnabled(bool enabled)
{
    g_enabled.store(enabled);
}

void Animations::start(QAbstractAnimation* animation)
{
    if (!animation)
        return;
    if (enabled()) {
        animation->start();
        return;
    }
    // Covers all loops, and is -1 for an endless animation, which has no end to jump to.
    const int total = animation->totalDuration();
    if (total < 0) {
        animation->setCurrentTime(0);
        return;
    }
    // It must be running before the jump, since a stopped animation does not emit finished. One of
    // zero length may already end inside start(), hence the state check.
    animation->start();
    // Reaching the end stops it and emits finished, as a real run would.
    if (animation->state() == QAbstractAnimation::Running)
        animation->setCurrentTime(total);
}

QEasingCurve Animations::easeInEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QEasingCurve Animations::easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QPixmap Animations::snapshot(QWidget* widget, QRect area)
{
    if (area.isEmpty())
        area = widget->rect();
    const qreal ratio = widget->devicePixelRatioF();
    // Sized in device pixels: a 200x100 area at ratio 1.5 needs 300x150. The ratio is set on the
    // pixmap before rendering so that painting still uses logical coordinates.
    QPixmap picture(area.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    widget->render(&picture, QPoint(), QRegion(area), QWidget::DrawChildren);
    return picture;
}

void Animations::slideIn(QWidget* widget, QPoint offset, int ms, const QEasingCurve& curve)
{
    if (!widget || !enabled() || !widget->isVisible() || offset.isNull())
        return;
    const QPoint home = widget->pos();
    auto* slide = new QVariantAnimation(widget);
    slide->setStartValue(0.0);
    slide->setEndValue(1.0);
    slide->setDuration(ms);
    slide->setEasingCurve(curve);
    // The last position this slide set. Any other position found at the next tick means someone
    // else moved the widget.
    auto placed = std::make_shared<QPoint>(home + offset);
    QObject::connect(slide, &QVariantAnimation::valueChanged, widget, [widget, slide, home, offset, placed](const QVariant& v) {
        if (widget->pos() != *placed) {
            // The layout moved it meanwhile: that place wins.
            slide->stop();
            // A slide stopped midway does not emit finished, so the connection below would not
            // delete it.
            slide->deleteLater();
            return;
        }
        // With an offset of (0, 20) and t = 0.25 the widget sits 15 pixels below home.
        const double t = v.toDouble();
        *placed = home + QPoint(qRound(offset.x() * (1 - t)), qRound(offset.y() * (1 - t)));
        widget->move(*placed);
    });
    QObject::connect(slide, &QAbstractAnimation::finished, slide, &QObject::deleteLater);
    widget->move(*placed);
    slide->start();
}

// --- FadeOverlay ------------------------------------------------------------------------

FadeOverlay::FadeOverlay(QWidget* host, const QPixmap& snapshot, QPoint at, std::optional<QColor> backdrop)
    : QWidget(host), m_snapshot(snapshot), m_at(at), m_backdrop(backdrop), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("fadeOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(host->rect());
    host->installEventFilter(this);
    m_animation->setStartValue(1.0);
    m_animation->setEndValue(0.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        update();
    });
    connect(m_animation, &QAbstractAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
}

FadeOverlay* FadeOverlay::start(QWidget* host, const QPixmap& snapshot, QPoint at, std::optional<QColor> backdrop,
                                int ms, const QEasingCurve& curve)
{
    // A null snapshot is accepted when there is a backdrop, which can fade out alone.
    if (!host || !Animations::enabled() || !host->isVisible() || (snapshot.isNull() && !backdrop))
        return nullptr;
    auto* overlay = new FadeOverlay(host, snapshot, at, backdrop);
    overlay->m_animation->setDuration(ms);
    overlay->m_animation->setEasingCurve(curve);
    overlay->raise();
    overlay->show();
    overlay->m_animation->start();
    return overlay;
}

bool FadeOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // Children added to the host later still go under the picture.
    if (watched == parent() && event->type() == QEvent::ChildAdded)
        raise();
    return false;
}

void FadeOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    // The painter's opacity applies to fill and picture alike. With m_at.y() = 40 in a host 300
    // high, the fill covers the lower 260 pixels.
    if (m_backdrop)
        p.fillRect(rect().adjusted(0, m_at.y(), 0, 0), *m_backdrop);
    if (!m_snapshot.isNull())
        p.drawPixmap(m_at, m_snapshot);
}

// --- RevealBox --------------------------------------------------------------------------

RevealBox::RevealBox(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("revealBox"));
    child->setParent(this);
    // The fixed vertical policy makes a layout give the box exactly its hinted height, so
    // updateGeometry() at each tick is what moves the edge.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        updateGeometry();
        if (m_closing)
            update();
    });
    connect(m_animation, &QAbstractAnimation::finished, this, [this] {
        m_progress = 1;
        updateGeometry();
        if (m_closing) {
            hide();
            deleteLater();
        }
    });
}

int RevealBox::naturalHeight(int width) const
{
    // Zero is the target while closing, which lets heightForWidth shrink the box with the same
    // formula that opens it.
    if (m_closing)
        return 0;
    if (!m_child)
        return 0;
    // A wrapping child's minimum is its height at its narrowest: far too tall here.
    if (m_child->hasHeightForWidth() && width > 0)
        return m_child->heightForWidth(width);
    return std::max(m_child->sizeHint().height(), m_child->minimumSizeHint().height());
}

int RevealBox::heightForWidth(int width) const
{
    const int target = naturalHeight(width);
    if (m_progress >= 1)
        return target;
    // From 40 to a target of 100, half progress gives 70. The target is read afresh on each call,
    // so a child that changes size midway bends the run instead of making it jump at the end.
    return qRound(m_from + (target - m_from) * m_progress);
}

QSize RevealBox::sizeHint() const
{
    const int w = m_child ? m_child->sizeHint().width() : 0;
    return {w, heightForWidth(width() > 0 ? width() : w)};
}

QSize RevealBox::minimumSizeHint() const
{
    // The minimum height is 0, not the child's, or a layout could refuse to shrink the box during
    // a run.
    return {m_child ? m_child->minimumSizeHint().width() : 0, 0};
}

void RevealBox::placeChild()
{
    // The child gets its full height even while the box is shorter; the box clips it, so its
    // content is not squeezed during the run.
    if (m_child)
        m_child->setGeometry(0, 0, width(), naturalHeight(width()));
}

bool RevealBox::event(QEvent* event)
{
    // The child's size changed: take its new height (through the animation, if one runs).
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeChild();
    }
    return QWidget::event(event);
}

void RevealBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

void RevealBox::paintEvent(QPaintEvent*)
{
    if (!m_closing || m_ghost.isNull())
        return;
    QPainter p(this);
    p.setOpacity(1 - m_progress);
    p.drawPixmap(0, 0, m_ghost);
}

void RevealBox::run(int fromHeight, int ms, const QEasingCurve& curve)
{
    m_animation->stop();
    // Without a run there is no finished signal, so the end state, including the deletion after a
    // close, is applied here.
    if (!Animations::enabled() || !isVisible()) {
        m_progress = 1;
        updateGeometry();
        if (m_closing) {
            hide();
            deleteLater();
        }
        return;
    }
    m_from = fromHeight;
    m_progress = 0;
    m_animation->setDuration(ms);
    m_animation->setEasingCurve(curve);
    updateGeometry();
    m_animation->start();
}

void RevealBox::open(int ms, const QEasingCurve& curve) { run(0, ms, curve); }

// height() is the height on screen, so a refit that interrupts another run continues from where
// that one stood.
void RevealBox::refit(int ms, const QEasingCurve& curve) { run(height(), ms, curve); }

void RevealBox::close(int ms, const QEasingCurve& curve)
{
    if (m_closing)
        return;
    // The height and the picture must be taken before the child is hidden and let go.
    const int from = height();
    if (m_child) {
        if (Animations::enabled() && isVisible())
            m_ghost = Animations::snapshot(m_child, QRect(0, 0, width(), from));
        m_child->hide();
        m_child->deleteLater();
        m_child.clear();
    }
    // Set before run(), which reads it to decide on deletion and, through the layout, on the
    // target height of 0.
    m_closing = true;
    run(from, ms, curve);
}

double Spring::valueAt(double t) const
{
    // A spring without a usable period or damping counts as an immediate jump to 1.
    if (response <= 0 || dampingFraction <= 0)
        return t > 0 ? 1.0 : 0.0;
    if (t <= 0)
        return 0.0;
    const double w0 = 2 * std::numbers::pi / response;
    const double z = dampingFraction;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        // The sine term makes the starting speed zero. At t = 0 the bracket is 1, so the position
        // is 0.
        return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + (z * w0 / wd) * std::sin(wd * t));
    }
    // Critical damping needs its own form: wd and root would both be 0 here, and the other two
    // formulas divide by them.
    if (z == 1)
        return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    const double root = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - root);
    const double r2 = -w0 * (z + root);
    // Both roots are negative, so both terms die out. For z = 1.25 they are -0.5 * w0 and -2 * w0.
    return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

double Spring::settlingTime(double tolerance) const
{
    if (response <= 0 || dampingFraction <= 0 || tolerance <= 0)
        return 0;
    // Past this the envelope is far below the tolerance; search back from it for the
    // last moment the spring was still outside.
    const double horizon = (std::log(1 / tolerance) + 3) / decayRate(*this);
    constexpr int kSteps = 4000;
    const double dt = horizon / kSteps;
    // Searching backwards matters because a bouncing spring crosses the tolerance band several
    // times; a forward search would stop at the first crossing. The result is late by one step at
    // most.
    for (int i = kSteps; i >= 0; --i) {
        const double t = i * dt;
        if (std::abs(1 - valueAt(t)) > tolerance)
            return std::min(t + dt, horizon);
    }
    return 0;
}

int Spring::durationMs() const
{
    return int(std::ceil(settlingTime() * 1000));
}

SpringAnimation::SpringAnimation(const Spring& spring, QObject* parent)
    : QVariantAnimation(parent), m_spring(spring)
{
    // Keeps at least one millisecond, as a spring with response 0 settles in 0. The easing is
    // linear so that progress stays plain elapsed time and the spring alone shapes the motion.
    setDuration(std::max(1, spring.durationMs()));
    setEasingCurve(QEasingCurve::Linear);
}

QVariant SpringAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const
{
    const double seconds = progress * duration() / 1000.0;
    // The spring is still up to the tolerance away from rest at the end, so the last frame is set
    // to exactly 1 to land on the end value.
    const double value = progress >= 1 ? 1.0 : m_spring.valueAt(seconds);
    return QVariantAnimation::interpolated(from, to, value);
}

} // namespace velled
