#pragma once

#include "onboarding/OnboardingFlow.h"
#include "setup/RebuildingView.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;

namespace velled {

class InkPillButton;
class TextBlock;
struct OnboardingServices;

// One page of the wizard: a thin view over the flow (and the stores it names), built
// afresh whenever the flow changes. The shell makes a new one on every step change.
class WizardStep : public RebuildingView {
    Q_OBJECT

public:
    WizardStep(OnboardingFlow& flow, QWidget* parent = nullptr);

    OnboardingFlow& flow() const { return m_flow; }
    // The page's main button, which the Return key presses while it is enabled.
    QAbstractButton* primaryButton() const { return m_primary; }
    // Presses the main button: false when there is none or it is disabled.
    bool triggerPrimary();

protected:
    // The flow changed; rebuilds by default.
    virtual void flowChanged() { rebuild(); }
    void setPrimary(QAbstractButton* button) { m_primary = button; }

private:
    OnboardingFlow& m_flow;
    QPointer<QAbstractButton> m_primary;
};

// What a step is built from.
struct StepContext {
    OnboardingFlow& flow;
    OnboardingServices& services;
    // The wizard's finish action (the last steps run it).
    std::function<void()> finish;
};

// The step views by kind. The wizard offers exactly the kinds registered here, so a
// later part of the tour plugs in by registering its kinds.
class StepRegistry {
public:
    using Factory = std::function<WizardStep*(StepContext&)>;

    void add(OnboardingFlow::Step step, Factory factory) { m_factories.insert(step, std::move(factory)); }
    bool offers(OnboardingFlow::Step step) const { return m_factories.contains(step); }
    WizardStep* make(OnboardingFlow::Step step, StepContext& context) const;

private:
    QHash<OnboardingFlow::Step, Factory> m_factories;
};

// The steps of this part of the tour: welcome, founder note, tool picker, Notion mode,
// connect, pick and the Obsidian reading mode.
void registerTourSteps(StepRegistry& registry);
// The tour's end: the day-line, the first task and the finale.
void registerTourTail(StepRegistry& registry);

// Shared pieces of the step pages.
namespace wizard {

// "Continue →" and the like: the main button with its glyph.
InkPillButton* mainButton(const QString& title, const QString& glyph, QWidget* parent);
// The heading of a page: 22 medium title and a 13.5 secondary subtitle, leading.
QBoxLayout* heading(const QString& title, const QString& subtitle, QWidget* parent, int top = 32, int spacing = 6);
// The bottom row: 40 on the sides, 14 below.
QHBoxLayout* footerRow();
// A quiet text button ("Skip this source", "Or just use Velled on its own").
QAbstractButton* quietButton(const QString& text, double size, QWidget* parent);
TextBlock* text(const QString& s, const QFont& font, const QColor& color, QWidget* parent);
// A small spinner and its text, centred in a box at least `minHeight` high.
QWidget* spinnerRow(const QString& text, int minHeight, QWidget* parent);
// The list in a scroll view at most `maxHeight` high that keeps its position across
// rebuilds in `scrollValue` (a member of the step, which outlives the view).
QScrollArea* scrollingList(QWidget* list, int maxHeight, int& scrollValue, QWidget* parent);

} // namespace wizard

inline size_t qHash(OnboardingFlow::Step step, size_t seed = 0) { return ::qHash(int(step), seed); }

} // namespace velled
