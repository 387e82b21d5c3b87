#pragma once

#include "onboarding/WizardStep.h"

#include <QPointer>
#include <QVariantAnimation>

namespace velled {

// The amber dot whose halo breathes (1.0 to 1.55 times, 0.12 to 0.04, 4 s each way)
// while its layout size stays 22 by 22. The halo grows past that box (to about 34
// points), so it is drawn by a face laid over the dot's place in the parent.
class BreathingPulseDot final : public QWidget {
    Q_OBJECT

public:
    // The face reaches the halo's largest extent: 22 × 1.55 points.
    static constexpr int kFaceSide = 36;

    explicit BreathingPulseDot(QWidget* parent = nullptr);
    ~BreathingPulseDot() override;
    double haloScale() const { return m_scale; }
    double haloOpacity() const { return m_opacity; }
    void setBreathing(bool on);
    // Shows the breath at a point of its loop: 0 and 1 at rest, 0.5 at the fullest.
    void setBreathPhase(double phase);
    // Where the dot and its halo are drawn, in the parent's coordinates.
    QRect faceGeometry() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyBreath(double phase);
    void placeFace();

    QVariantAnimation m_breath;
    QPointer<QWidget> m_face;
    double m_scale = 1.0;
    double m_opacity = 0.12;
};

class WelcomeStep final : public WizardStep {
    Q_OBJECT

public:
    explicit WelcomeStep(OnboardingFlow& flow, QWidget* parent = nullptr);

protected:
    QWidget* build() override;
    void flowChanged() override {}
};

class FounderNoteStep final : public WizardStep {
    Q_OBJECT

public:
    explicit FounderNoteStep(OnboardingFlow& flow, QWidget* parent = nullptr);

protected:
    QWidget* build() override;
    void flowChanged() override {}
};

} // namespace velled
