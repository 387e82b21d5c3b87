#pragma once

#include "onboarding/OnboardingFlow.h"
#include "onboarding/WizardStep.h"

#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include <functional>
#include <memory>

namespace velled {

struct OnboardingServices;

// Whether the program's own pill and day-line panels show during a step.
bool isChromeStep(OnboardingFlow::Step step);

// The footer of the first-launch wizard: "← Back", a dot per step, and "Skip" or the
// step counter.
class FooterStrip final : public RebuildingView {
    Q_OBJECT

public:
    explicit FooterStrip(OnboardingFlow& flow, QWidget* parent = nullptr);
    bool showsBack() const;
    const StepDotsMotion& dots() const { return *m_dots; }

protected:
    QWidget* build() override;

private:
    OnboardingFlow& m_flow;
    StepDotsMotion* m_dots;
};

// The root view of the wizard: the routed step over a divider and the footer. It owns
// the run's flow and rebuilds the step whenever the step (or its position) changes.
class OnboardingView final : public QWidget {
    Q_OBJECT

public:
    OnboardingView(std::function<void()> onFinish, std::function<void(bool)> onChromeVisibilityChange,
                   OnboardingServices& services, std::shared_ptr<const StepRegistry> registry,
                   QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingFlow& flow() { return *m_flow; }
    WizardStep* currentStepView() const { return m_step; }
    FooterStrip* footer() const { return m_footer; }
    // The Return key's action: the current step's main button.
    bool pressReturn();
    // The left-arrow key's action: back, exactly when "← Back" shows.
    bool pressLeft();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void routeIfNeeded();

    std::function<void()> m_onFinish;
    std::function<void(bool)> m_onChromeVisibilityChange;
    OnboardingServices& m_services;
    std::shared_ptr<const StepRegistry> m_registry;
    std::unique_ptr<OnboardingFlow> m_flow;
    QWidget* m_stepHost = nullptr;
    FooterStrip* m_footer = nullptr;
    QPointer<WizardStep> m_step;
    std::optional<std::pair<qint64, OnboardingFlow::Step>> m_shown;
    std::optional<bool> m_chromeVisible;
    // The left arrow, wherever the focus is in the window (a text field keeps it).
    QShortcut* m_backKey = nullptr;
};

// The wizard's own window: 600 by 700, light, closed by the finish action, which runs
// the owner's onFinish first and closes the window after it. A close asked for by the
// window manager ends the tour too, without applying the finale's choices, and so does
// the window's destruction by another program. However it ends, a dialog open in the
// window closes first, as cancelled; the owner frees the window once no dialog loop runs
// (dialog_loops::freeWhenNoLoop), as onFinish may be called from inside one.
class OnboardingWindowController final : public QWidget {
    Q_OBJECT

public:
    OnboardingWindowController(std::function<void()> onFinish, std::function<void(bool)> onChromeVisibilityChange,
                               OnboardingServices& services, std::shared_ptr<const StepRegistry> registry);
    ~OnboardingWindowController() override;

    OnboardingView* view() const { return m_view; }
    // The finish action of the last steps.
    void finish();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onFinish;
    OnboardingView* m_view = nullptr;
    bool m_closing = false;
    bool m_finished = false;
};

// The registry with every step of this part of the tour.
std::shared_ptr<StepRegistry> makeTourRegistry();

} // namespace velled
