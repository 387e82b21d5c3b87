#pragma once

#include "onboarding/WizardStep.h"

namespace velled {

// "Where are you keeping your to-do lists?": four tool cards to tick, "Continue", or
// the link that goes on without any tool.
class ToolPickerStep final : public WizardStep {
    Q_OBJECT

public:
    explicit ToolPickerStep(OnboardingFlow& flow, QWidget* parent = nullptr);

    void continueTapped();
    void useOnItsOwn();

protected:
    QWidget* build() override;
};

// "How is your Notion organised?": database, page or both.
class NotionModeStep final : public WizardStep {
    Q_OBJECT

public:
    explicit NotionModeStep(OnboardingFlow& flow, QWidget* parent = nullptr);

    void continueTapped();

protected:
    QWidget* build() override;
};

} // namespace velled
