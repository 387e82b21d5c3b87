#pragma once

#include "settings/SourceDetailPane.h"
#include "setup/ObsidianVaultPickerSheet.h"

#include <QPointer>

class QDialog;

namespace velled {

// The Obsidian card's pane: connected (with the reading mode), vault missing, or empty.
// Choosing a vault goes through the vault picker; this pane runs no wizard.
class ObsidianSourceDetail final : public SourceDetailPane {
    Q_OBJECT

public:
    explicit ObsidianSourceDetail(SourcesPaneServices& services, QWidget* parent = nullptr);

    void openVaultPicker();
    ObsidianVaultPickerSheet* vaultPicker() const { return m_sheet; }
    // Forgets the vault; the notes themselves are not touched.
    void disconnectSource();

protected:
    QWidget* buildContent() override;
    int contentState() const override;

private:
    QWidget* connectedState(QWidget* parent);
    QWidget* missingState(QWidget* parent);
    QWidget* emptyState(QWidget* parent);

    QPointer<QDialog> m_dialog;
    QPointer<ObsidianVaultPickerSheet> m_sheet;
};

} // namespace velled
