#pragma once

#include "setup/RebuildingView.h"

#include <functional>
#include <optional>

class QFileDialog;

namespace velled {

class ObsidianModeConfig;
class ObsidianVaultStore;
class WriteFeedbackStore;

// The relative path of a picked folder inside the vault: "" for the vault itself, the
// rest after "vault/" for a folder inside, nothing for a folder outside (a sibling whose
// name merely extends the vault's is outside).
std::optional<QString> folderInsideVault(const QString& vault, const QString& picked);

// The dialog that picks one folder, opened at `start`: "Pick a folder inside your vault"
// with the line of what Velled reads there above the folder browser. Made on the heap,
// a child of `parent` when one is given.
QFileDialog* makeFolderInVaultDialog(QWidget* parent, const QString& start);

// How the vault's tasks are found: today's daily note, recent notes, or notes in picked
// folders (with the folder list editor). Every choice is written at once to the shared
// configuration, which saves it.
class ObsidianModePicker final : public RebuildingView {
    Q_OBJECT

public:
    struct Services {
        ObsidianModeConfig& modeConfig;
        ObsidianVaultStore& vault;
        WriteFeedbackStore* feedback = nullptr;
        // The folder dialog, opened in the vault; nothing when cancelled.
        std::function<std::optional<QString>(QWidget* parent, const QString& start)> chooseFolder;
        // Every choice is saved through this (whose save it is, and whether it still
        // counts once a dialog returns); saved directly when empty.
        std::function<void(const std::function<void()>& save)> save = {};
    };

    ObsidianModePicker(Services services, bool compact, QWidget* parent = nullptr);

    void addFolder();
    void removeFolder(const QString& folder);

protected:
    QWidget* build() override;

private:
    QWidget* buildFolderEditor(QWidget* parent);
    void save(const std::function<void()>& change) const;

    Services m_services;
    bool m_compact;
};

} // namespace velled
