#pragma once

#include "onboarding/ColumnMapping.h"
#include "onboarding/WizardStep.h"

#include <QPointer>

class QScrollArea;

namespace velled {

struct OnboardingServices;

// Which of a database's or board's columns hold the tasks offered when picking what to
// work on. Loads the columns when shown (once per item), writes only the flow's
// mapping state; the done step saves. Hostable by any wizard host: the settings runs
// show it without "Skip this source" and without the scrolling list.
class MarkDoingStep final : public WizardStep {
    Q_OBJECT

public:
    MarkDoingStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent = nullptr);

    ColumnLoader& loader() const { return *m_loader; }
    bool canContinue() const { return m_loader->columnsReady(); }
    bool ownerSwitchOffered() const;

protected:
    QWidget* build() override;
    void flowChanged() override;

private:
    QWidget* buildColumnArea(QWidget* parent);
    QWidget* buildRows(QWidget* parent, bool scrolls);

    OnboardingServices& m_services;
    ColumnLoader* m_loader = nullptr;
    int m_scrollValue = 0;
};

// Where a finished task goes: "Don't move done tasks" or one of the columns. Its
// "Continue" saves the whole mapping as the source's configuration and moves on. Shown
// again from the next item, it first gets its own item's columns back.
class MarkDoneStep final : public WizardStep {
    Q_OBJECT

public:
    MarkDoneStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent = nullptr);

    ColumnLoader& loader() const { return *m_loader; }
    bool canContinue() const { return m_loader->columnsReady(); }

protected:
    QWidget* build() override;

private:
    OnboardingServices& m_services;
    ColumnLoader* m_loader = nullptr;
    int m_scrollValue = 0;
};

void registerMappingSteps(StepRegistry& registry);

namespace wizard {

// The database or board being mapped: name · "2 of 3", on a light amber chip.
QWidget* itemProgressChip(const OnboardingItemName& item, QWidget* parent);
// "Skip this source": on to the next source without saving.
QAbstractButton* skipSourceButton(OnboardingFlow& flow, QWidget* parent);
// The mapping steps' header: the progress row (when due), the title and the text. The
// mark-doing step's row also names the chain of sources; the mark-done step's holds
// only the item pill.
enum class ProgressRow { sourcesAndItem, itemOnly };
QBoxLayout* mappingHeader(const OnboardingFlow& flow, const QString& title, const QString& subtitle, QWidget* parent,
                          ProgressRow progress);
// "Reading columns…" until the item's columns are there, or the failure and "Try
// again"; nothing once they are loaded.
QWidget* columnLoadStatus(ColumnLoader& loader, QWidget* parent);

} // namespace wizard

} // namespace velled
