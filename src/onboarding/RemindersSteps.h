#pragma once

#include "onboarding/WizardStep.h"

#include <optional>

namespace velled {

class VdirRemindersConfig;
struct OnboardingServices;

namespace reminders_steps {

// The source-complete step's line from the counts (absent while counting or unknown).
QString completeMessage(std::optional<qint64> taskCount, std::optional<qint64> listCount);
// "dueToday|true|3": what the counts depend on.
QString countKey(const VdirRemindersConfig& config);

} // namespace reminders_steps

// Which reminders the picker offers: the shared time-window picker, framed, and
// "Continue" (to the next source in a first launch, to the next step in settings).
class RemindersTimeWindowStep final : public WizardStep {
    Q_OBJECT

public:
    RemindersTimeWindowStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent = nullptr);
    void proceed();

protected:
    QWidget* build() override;
    // The picker rebuilds itself; the frame does not change with the flow.
    void flowChanged() override {}

private:
    OnboardingServices& m_services;
};

// The settings run's last reminders step: how many reminders in how many lists Velled
// now sees, counted again whenever the window or the lists change, and "Done".
class SourceCompleteStep final : public WizardStep {
    Q_OBJECT

public:
    SourceCompleteStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent = nullptr);

    const std::optional<qint64>& taskCount() const { return m_taskCount; }
    const std::optional<qint64>& listCount() const { return m_listCount; }
    bool countFailed() const { return m_failed; }
    QString message() const { return reminders_steps::completeMessage(m_taskCount, m_listCount); }

protected:
    QWidget* build() override;
    void flowChanged() override {}

private:
    void recount();

    OnboardingServices& m_services;
    std::optional<qint64> m_taskCount;
    std::optional<qint64> m_listCount;
    bool m_failed = false;
    QString m_countedKey;
    quint64 m_generation = 0;
};

void registerRemindersSteps(StepRegistry& registry);

} // namespace velled
