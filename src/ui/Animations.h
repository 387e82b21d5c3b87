#pragma once

#include <QEasingCurve>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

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
    // The matching ease-out curve.
    static QEasingCurve easeOut();

    // A picture of the widget (or part of it) as it shows on screen: only what it and
    // its children paint, over transparency, where grab() would fill in the window colour.
    static QPixmap snapshot(QWidget* widget, QRect area = {});

    // Moves `widget` from `offset` away from where it is to where it is. Stops early,
    // leaving the widget alone, when its layout places it anew meanwhile.
    static void slideIn(QWidget* widget, QPoint offset, int ms, const QEasingCurve& curve);
};

// What a region showed a moment ago, painted over it and faded out while the live
// widgets beneath already show the new state. It ignores the mouse, so the new state
// answers at once, follows its host's size, and deletes itself when done. With a
// backdrop, a plain fill from the snapshot's top edge down fades out with it, so the
// new state fades in.
class FadeOverlay final : public QWidget {
    Q_OBJECT

public:
    // Null, with nothing made, while animations are off or the host is not on screen.
    static FadeOverlay* start(QWidget* host, const QPixmap& snapshot, QPoint at, std::optional<QColor> backdrop, int ms,
                              const QEasingCurve& curve);

    QVariantAnimation* animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FadeOverlay(QWidget* host, const QPixmap& snapshot, QPoint at, std::optional<QColor> backdrop);

    QPixmap m_snapshot;
    QPoint m_at;
    std::optional<QColor> m_backdrop;
    double m_opacity = 1;
    QVariantAnimation* m_animation;
};

// Shows one child at the child's natural height, clipped to a height that can animate:
// a card body that opens and closes, a pane that changes to a taller or shorter state.
class RevealBox final : public QWidget {
    Q_OBJECT

public:
    // Takes `child` over; the box starts fully open.
    explicit RevealBox(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    QVariantAnimation* animation() const { return m_animation; }
    // Grows from nothing to the child's height.
    void open(int ms, const QEasingCurve& curve);
    // Goes from the height it has now to the child's (after the child changed).
    void refit(int ms, const QEasingCurve& curve);
    // Drops the child at once, shrinks a fading picture of it to nothing, then
    // deletes itself.
    void close(int ms, const QEasingCurve& curve);
    bool isClosing() const { return m_closing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int naturalHeight(int width) const;
    void placeChild();
    void run(int fromHeight, int ms, const QEasingCurve& curve);

    QPointer<QWidget> m_child;
    QPixmap m_ghost;
    bool m_closing = false;
    int m_from = 0;
    double m_progress = 1;
    QVariantAnimation* m_animation;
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
