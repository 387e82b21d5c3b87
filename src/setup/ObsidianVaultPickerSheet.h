#pragma once

#include "sources/obsidian/ObsidianVaultDiscovery.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QVBoxLayout;

namespace velled {

// Shows a folder under the home folder as "~/…"; the home folder is replaced only at a
// folder boundary (/home/ann2 is not under /home/ann).
QString vaultPickerDisplayPath(const QString& folder, const QString& home);

// What the vault picker reads and opens; the real registry and dialogs by default.
struct VaultPickerServices {
    std::function<QList<ObsidianVaultDiscovery::KnownVault>()> knownVaults = [] {
        return ObsidianVaultDiscovery::knownVaults();
    };
    // The folder dialog; nothing when the user cancels.
    std::function<std::optional<QString>(QWidget*)> chooseFolder;
    std::function<ObsidianVaultDiscovery::ValidationResult(const QString&)> validate = [](const QString& f) {
        return ObsidianVaultDiscovery::validate(f);
    };
};

// The sheet in which the user chooses the vault: the vaults the note app registered,
// a folder dialog, and a check of every folder with a screen for "one folder deeper",
// "several vaults" and "not a vault". It only reports through its two callbacks; the
// presenter stores the folder and closes it.
class ObsidianVaultPickerSheet final : public QWidget {
    Q_OBJECT

public:
    using Services = VaultPickerServices;

    enum class Screen { picking, validating };

    ObsidianVaultPickerSheet(std::function<void(const QString&)> onPick, std::function<void()> onCancel,
                             Services services = {}, QWidget* parent = nullptr);

    // The sheet in a window-modal dialog over parent, deleted when it closes: a picked
    // folder goes to onPick (while the dialog is still open), then the dialog closes, as
    // it does on cancel. Shown by the caller.
    static QDialog* inDialog(QWidget* parent, std::function<void(const QString&)> onPick, Services services);
    static ObsidianVaultPickerSheet* sheetIn(QDialog* dialog);

    Screen screen() const { return m_screen; }
    const std::optional<ObsidianVaultDiscovery::ValidationResult>& validation() const { return m_validation; }
    const QList<ObsidianVaultDiscovery::KnownVault>& knownVaults() const { return m_knownVaults; }

    // The actions behind the buttons.
    void loadKnownVaultsOnce();
    void handleValidation(const ObsidianVaultDiscovery::ValidationResult& result);
    void browseForFolder();
    void backToPicking();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    QWidget* buildListScreen();
    QWidget* buildResultScreen();
    QWidget* buildSeveralScreen();
    QWidget* vaultRow(const ObsidianVaultDiscovery::KnownVault& vault);

    std::function<void(const QString&)> m_onPick;
    std::function<void()> m_onCancel;
    Services m_services;
    QList<ObsidianVaultDiscovery::KnownVault> m_knownVaults;
    Screen m_screen = Screen::picking;
    std::optional<ObsidianVaultDiscovery::ValidationResult> m_validation;
    bool m_hasLoaded = false;
    QVBoxLayout* m_root = nullptr;
    QPointer<QWidget> m_page;
    QPointer<QAbstractButton> m_defaultButton;
};

} // namespace velled
