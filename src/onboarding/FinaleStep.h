#pragma once

#include "core/SessionColor.h"
#include "onboarding/WizardStep.h"

#include <QColor>

#include <functional>
#include <optional>

namespace velled {

struct Folvin;
struct OnboardingServices;

namespace finale_step {

// The first task as the finale shows it: the flow's title, else the running Folvin's
// name; nothing when there is neither.
std::optional<QString> cardTitle(const std::optional<QString>& firstVellTitle, const std::optional<Folvin>& current);
// The dot: the running Folvin's colour from the finale's own table, amber without one.
QColor dotColor(const std::optional<Folvin>& current);
QColor sessionDotColor(SessionColor color);

} // namespace finale_step

// The end of the tour: the first task, where the pill leads, and the login-item and
// activity-signal choices. "Get back to work" applies the login item and finishes.
class FinaleStep final : public WizardStep {
    Q_OBJECT

public:
    FinaleStep(OnboardingFlow& flow, OnboardingServices& services, std::function<void()> finish,
               QWidget* parent = nullptr);

    void getBackToWork();

protected:
    QWidget* build() override;

private:
    OnboardingServices& m_services;
    std::function<void()> m_finish;
    bool m_finished = false;
};

void registerFinaleStep(StepRegistry& registry);

} // namespace velled
