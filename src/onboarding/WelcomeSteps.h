#pragma once

#include "onboarding/WizardStep.h"

#include <QVariantAnimation>

namespace velled {

// The amber dot whose halo breathes (1.0 to 1.55 times, 0.12 to 0.04, 4 s each way)
// while its layout size stays 22 by 22.
class BreathingPulseDot final : public QWidget {
    Q_OBJECT

public:
    explicit BreathingPulseDot(QWidget* parent = nullptr);
    double haloScale() const { return m_scale; }
    double haloOpacity() const { return m_opacity; }
    void setBreathing(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation m_breath;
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
