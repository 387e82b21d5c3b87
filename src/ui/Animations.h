#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>

class QAbstractAnimation;

namespace velled {

// One switch for every animation of the program. Off (in tests), animations jump to
// their end at once and still report that they finished.
class Animations {
public:
    static bool enabled();
    static void setEnabled(bool enabled);

    // Starts the animation; with animations off, runs it to its end at once (an endless
    // one is left at its start instead).
    static void start(QAbstractAnimation* animation);

    // The ease-in-ease-out curve of the system's window animations.
    static QEasingCurve easeInEaseOut();
};

// A damped spring that moves from 0 towards 1, described as the desktop's design tools
// describe one: the period of the undamped oscillation (`response`, in seconds) and how
// much of critical damping it has (1 = no overshoot, below 1 = some bounce).
struct Spring {
    double response = 0.55;
    double dampingFraction = 0.825;

    // Position at a time after release: 0 at the start, settling at 1.
    double valueAt(double seconds) const;
    // From when on the spring stays within `tolerance` of its rest.
    double settlingTime(double tolerance = 0.001) const;
    int durationMs() const;

    friend bool operator==(const Spring&, const Spring&) = default;
};

// An animation of any interpolable value that follows a spring, overshoot included.
// Its duration is the spring's settling time.
class SpringAnimation : public QVariantAnimation {
    Q_OBJECT
public:
    explicit SpringAnimation(const Spring& spring, QObject* parent = nullptr);

    const Spring& spring() const { return m_spring; }

protected:
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;

private:
    Spring m_spring;
};

} // namespace velled
