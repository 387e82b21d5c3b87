#pragma once

#include "onboarding/OnboardingFlow.h"
#include "onboarding/WizardStep.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace velled {

struct OnboardingServices;

// The steps a settings wizard shows; any other step closes the host.
bool isSettingsWizardStep(OnboardingFlow::Step step);

// The footer of a settings wizard: "← Close", a dot per step and the "n / m" counter.
class SettingsWizardFooter final : public QWidget {
    Q_OBJECT

public:
    SettingsWizardFooter(OnboardingFlow& flow, std::function<void()> onClose, QWidget* parent = nullptr);
    QString counterText() const;
    qsizetype dotCount() const;
    const StepDotsMotion& dots() const { return *m_dots; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF dotsRect() const;

    OnboardingFlow& m_flow;
    StepDotsMotion* m_dots;
};

// Runs a per-source wizard inside a detail pane: the same step views as the welcome
// tour, under its own footer. It owns the flow; the flow's end, "← Close" and the left
// arrow key (anywhere in the window but in a text field) all run onClose, after which the
// pane drops the host.
class SourceWizardHost final : public QWidget {
    Q_OBJECT

public:
    SourceWizardHost(std::unique_ptr<OnboardingFlow> flow, std::function<void()> onClose, OnboardingServices& services,
                     std::shared_ptr<const StepRegistry> registry, QWidget* parent = nullptr);
    ~SourceWizardHost() override;

    OnboardingFlow& flow() const { return *m_flow; }
    WizardStep* currentStepView() const { return m_step; }
    SettingsWizardFooter* footer() const { return m_footer; }
    // Return: the current step's main button.
    bool pressReturn();
    // Runs the close action once; later calls do nothing.
    void close();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void route();

    OnboardingFlow* m_flow;
    std::function<void()> m_onClose;
    OnboardingServices& m_services;
    std::shared_ptr<const StepRegistry> m_registry;
    QWidget* m_stepHost = nullptr;
    SettingsWizardFooter* m_footer = nullptr;
    QPointer<WizardStep> m_step;
    std::optional<std::pair<qint64, OnboardingFlow::Step>> m_shown;
    bool m_closed = false;
};

} // namespace velled
