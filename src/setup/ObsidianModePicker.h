#pragma once

#include "setup/RebuildingView.h"
#include "sources/SourceSettings.h"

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
        // Whose every choice is, taken when the picker is made: nothing is saved once it is
        // over, a folder dialog answered after it included.
        SourceRun run = {};
    };

    ObsidianModePicker(Services services, bool compact, QWidget* parent = nullptr);

    void addFolder();
    void removeFolder(const QString& folder);

protected:
    QWidget* build() override;

private:
    QWidget* buildFolderEditor(QWidget* parent);

    Services m_services;
    bool m_compact;
};

} // namespace velled
