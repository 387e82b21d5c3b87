#pragma once

#include "onboarding/OnboardingFlow.h"
#include "platform/BrandLogo.h"
#include "setup/RebuildingView.h"
#include "ui/Palette.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

class QBoxLayout;
class QPainter;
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

// Where a wizard footer's step dots stand: the step they show and, while they move from
// one step to the next, how far along they are.
class StepDotsMotion final : public QObject {
    Q_OBJECT

public:
    explicit StepDotsMotion(qint64 index, QObject* parent = nullptr);

    qint64 from() const { return m_from; }
    qint64 to() const { return m_to; }
    // 1 once the dots rest on `to()`.
    double progress() const { return m_progress; }
    QVariantAnimation* animation() { return m_move; }
    // Moves the dots to a step (animated when the index changes).
    void moveTo(qint64 index);

signals:
    void changed();

private:
    qint64 m_from;
    qint64 m_to;
    double m_progress = 1;
    QVariantAnimation* m_move;
};

// Shared pieces of the step pages.
namespace wizard {

// The named colours of the steps. The wizard draws light whatever the desktop's appearance
// (the tour's window and the settings' wizard host give it the light palette), so its steps
// take the light value of each.
inline const QColor& ink() { return Palette::ink(Appearance::Light); }
inline const QColor& ink2() { return Palette::ink2(Appearance::Light); }
inline const QColor& secondaryText() { return Palette::secondaryText(Appearance::Light); }
inline const QColor& tertiaryText() { return Palette::tertiaryText(Appearance::Light); }
inline const QColor& borderLine() { return Palette::borderLine(Appearance::Light); }
inline const QColor& paper() { return Palette::paper(Appearance::Light); }

// "Continue →" and the like: the main button with its glyph.
InkPillButton* mainButton(const QString& title, const QString& glyph, QWidget* parent);
// The heading of a page: 22 medium title and a 13.5 secondary subtitle, leading.
QBoxLayout* heading(const QString& title, const QString& subtitle, QWidget* parent, int top = 32, int spacing = 6);
// The bottom row: 40 on the sides, 14 below.
QHBoxLayout* footerRow();
// The header picture of a source's steps: its mark, an arrow and the program's, 60 each.
QWidget* logoChipPair(BrandLogo source, QWidget* parent);
// A quiet text button ("Skip this source", "Or just use Velled on its own").
QAbstractButton* quietButton(const QString& text, double size, QWidget* parent);
TextBlock* text(const QString& s, const QFont& font, const QColor& color, QWidget* parent);
// A small spinner and its text, centred in a box at least `minHeight` high.
QWidget* spinnerRow(const QString& text, int minHeight, QWidget* parent);
// `content` in a frameless vertical scroll view that keeps its position across rebuilds
// in `scrollValue` (a member of the step, which outlives the view).
QScrollArea* keptScroll(QWidget* content, int& scrollValue, QWidget* parent);
// The list in such a scroll view, at most `maxHeight` high.
QScrollArea* scrollingList(QWidget* list, int maxHeight, int& scrollValue, QWidget* parent);

// The step dots: a bar for the current step, ink dots before it and pale ones after.
double stepDotsWidth(qsizetype count);
constexpr double stepDotsHeight = 6;
void paintStepDots(QPainter& p, QPointF topLeft, qsizetype count, const StepDotsMotion& motion);
// A wizard shell's step change: the old step's picture (taken before it went, at `at`)
// fades out while the new step, already in place, fades in moving up from 6 below.
void animateStepChange(QWidget* stepHost, QWidget* incoming, const QPixmap& outgoing, QPoint at, int ms);

} // namespace wizard

inline size_t qHash(OnboardingFlow::Step step, size_t seed = 0) { return ::qHash(int(step), seed); }

} // namespace velled
