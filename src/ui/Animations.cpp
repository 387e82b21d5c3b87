#include "ui/Animations.h"

#include <QAbstractAnimation>
#include <QPointF>

#include <atomic>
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
    const int total = animation->totalDuration();
    if (total < 0) {
        animation->setCurrentTime(0);
        return;
    }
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

double Spring::valueAt(double t) const
{
    if (response <= 0 || dampingFraction <= 0)
        return t > 0 ? 1.0 : 0.0;
    if (t <= 0)
        return 0.0;
    const double w0 = 2 * std::numbers::pi / response;
    const double z = dampingFraction;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + (z * w0 / wd) * std::sin(wd * t));
    }
    if (z == 1)
        return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    const double root = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - root);
    const double r2 = -w0 * (z + root);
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
    setDuration(std::max(1, spring.durationMs()));
    setEasingCurve(QEasingCurve::Linear);
}

QVariant SpringAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const
{
    const double seconds = progress * duration() / 1000.0;
    const double value = progress >= 1 ? 1.0 : m_spring.valueAt(seconds);
    return QVariantAnimation::interpolated(from, to, value);
}

} // namespace velled
