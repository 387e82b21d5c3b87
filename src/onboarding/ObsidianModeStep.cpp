/*
 * Shows the choice of reading mode for an Obsidian vault as a single page with a Continue button.
 * The page is built in the constructor, and changes of the flow are ignored, so they do not
 * replace the picker while it is in use. Continue goes through advanceToNextSource, which also
 * marks the source as finished.
 */
#include "onboarding/ObsidianModeStep.h"


#include "setup/ObsidianModePicker.h"
#include "setup/SourceSetupComponents.h"

#include <QBoxLayout>

namespace velled {

ObsidianModeStep::ObsidianModeStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent)
    : WizardStep(flow, parent), m_services(services)
{
    setObjectName(QStringLiteral("obsidianModeStep"));
    rebuild();
}

QWidget* ObsidianModeStep::build()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(wizard::heading(QStringLiteral("Where in your vault should Velled look?"),
                                      QStringLiteral("Pick the reading mode that fits how you organise tasks."), page));
    // The picker takes references to the mode and the vault, so it is made only when both exist.
    // Without them the page still has its title and Continue.
    if (m_services.obsidianMode && m_services.vault) {
        auto* pickerRow = new QVBoxLayout;
        pickerRow->setContentsMargins(36, 22, 36, 0);
        ObsidianModeConfig* mode = m_services.obsidianMode;
        // The step lives within one run of the source: its saves are that run's.
        auto* picker = new ObsidianModePicker({*mode, *m_services.vault, m_services.feedback, m_services.chooseFolderInVault,
                                               flow().runOf(OnboardingFlow::SourceKind::obsidian())},
                                              false, page);
        pickerRow->addWidget(picker);
        column->addLayout(pickerRow);
    }
    column->addStretch(1);
    column->addSpacing(12);
    auto* footer = wizard::footerRow();
    footer->addStretch(1);
    auto* next = wizard::mainButton(QStringLiteral("Continue"), QStringLiteral("→"), page);
    connect(next, &QAbstractButton::clicked, this, &ObsidianModeStep::continueTapped);
    // Continue is not tied to a choice in the picker.
    setPrimary(next);
    footer->addWidget(next);
    column->addLayout(footer);
    return page;
}

} // namespace velled
