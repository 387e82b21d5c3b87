#pragma once

#include "onboarding/OnboardingServices.h"
#include "onboarding/WizardStep.h"

namespace velled {

// "Where in your vault should Velled look?": the reading-mode picker in a page of its
// own. The picker saves each choice; "Continue" only moves on to the next source.
class ObsidianModeStep final : public WizardStep {
    Q_OBJECT

public:
    ObsidianModeStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent = nullptr);

    void continueTapped() { flow().advanceToNextSource(); }

protected:
    QWidget* build() override;
    void flowChanged() override {}

private:
    OnboardingServices& m_services;
};

} // namespace velled
