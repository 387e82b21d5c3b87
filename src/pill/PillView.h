#pragma once

#include "pill/PillFaceRules.h"
#include "platform/Clock.h"
#include "ui/CoalescedCall.h"

#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <list>

class QVariantAnimation;

namespace velled {

class Breath;
class FolvinStore;
class PillFace;
class RhythmModeStore;
class RhythmStateStore;
class SpringAnimation;

// What the pill reports; whoever installed the callbacks decides what they mean.
struct PillCallbacks {
    std::function<void()> onTap;
    std::function<void()> onPointTap;
    std::function<void()> onDoubleTap;
    // Translation since the drag began: width rightwards, height downwards.
    std::function<void(QSizeF)> onDragChanged;
    std::function<void(QSizeF)> onDragEnded;
    // The face's size changed (its size), or a watched state changed (a zero size).
    std::function<void(QSizeF)> onContentSizeChange;
};

// The pill: one face at a time, chosen from the session store's state, centred in the
// panel. Face changes cross-fade, the idle faces and dots breathe, the suggestion and
// ping faces pulse on each ping tick. It reads the store and never changes it.
class PillView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        FolvinStore& store;
        RhythmModeStore& rhythmModes;
        RhythmStateStore& rhythmState;
        Clock& clock;
    };

    static constexpr double kIdleBreathFrom = velled::kIdleBreathFrom;
    static constexpr double kIdleBreathTo = velled::kIdleBreathTo;
    static constexpr int kIdleBreathMs = 4000;
    static constexpr double kDotBreathFrom = 1.0;
    static constexpr double kDotBreathTo = 0.78;
    static constexpr int kDotBreathMs = 3600;
    static constexpr double kPulseScale = 1.08;
    static constexpr std::chrono::milliseconds kPulseHold{160};

    PillView(Dependencies deps, PillCallbacks callbacks, bool onboardingMode, QWidget* parent = nullptr);
    ~PillView() override;

    bool onboardingMode() const { return m_onboardingMode; }
    void setOnboardingMode(bool on);

    PillFaceKind faceKind() const { return m_choice.kind; }
    PillFace* face() const;
    // The face's laid-out size, without margins: what the panel fits itself to.
    QSizeF fittingSize() const;
    // Where the pill takes the pointer, in this widget's coordinates.
    QRegion inputShape() const;

    double idleBreath() const { return m_idleBreath; }
    double dotBreath() const { return m_dotBreath; }
    double pingPulseScale() const { return m_pulseScale; }
    bool isPointHovered() const { return m_pointHovered; }
    bool isTransitioning() const { return !m_outgoing.isNull(); }
    bool isBreathing() const;

    // Applies the store's state now rather than on the next turn of the event loop.
    void refresh();

signals:
    void inputShapeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    void installFace(const PillFaceChoice& choice, std::optional<int> animationMs);
    void connectFace(PillFace* face);
    void layoutFace();
    void applyPresentation();
    void reportSize();
    void pulse();
    void setPulseScale(double scale);
    void animatePulseTo(double scale, double response, double damping);
    void updateBreathing();
    void pushBreath();

    Dependencies m_deps;
    PillCallbacks m_callbacks;
    bool m_onboardingMode = false;

    PillState m_state;
    PillFaceChoice m_choice;
    PillWatchedValues m_watched;
    QPointer<PillFace> m_face;
    CoalescedCall m_refresh{this, [this] { refresh(); }};
    QSizeF m_reportedSize;

    // The face going away, as a snapshot, and how far the change has run (0 to 1).
    QPixmap m_outgoing;
    QRect m_outgoingRect;
    PillTransition m_outgoingTransition = PillTransition::fade;
    PillTransition m_incomingTransition = PillTransition::fade;
    double m_transition = 1;
    QPointer<QVariantAnimation> m_transitionAnimation;

    double m_idleBreath = kIdleBreathFrom;
    double m_dotBreath = kDotBreathFrom;
    Breath* m_idleBreathing = nullptr;
    Breath* m_dotBreathing = nullptr;

    // A drag belongs to the pill, not to one face: when the face changes under it, the
    // view carries it on to the release.
    std::optional<QPointF> m_pressGlobal;
    bool m_dragging = false;
    bool m_dragCarried = false;

    bool m_pointHovered = false;
    double m_pulseScale = 1.0;
    QPointer<SpringAnimation> m_pulseAnimation;
    std::list<Timeout> m_pulseResets;
};

} // namespace velled
