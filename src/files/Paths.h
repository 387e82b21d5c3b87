#pragma once

#include <QString>

namespace velled::paths {

// $XDG_DATA_HOME/Velled: state.json, sessions/, pending.json, secrets/, install_id.
QString dataDir();
// $XDG_STATE_HOME/Velled (fallback ~/.local/state/Velled): logs.
QString logDir();
// $XDG_CONFIG_HOME/Velled.
QString configDir();
// The user-defaults file: configDir()/Velled.conf.
QString defaultsFile();
// $XDG_CONFIG_HOME itself (autostart/, other programs' configuration).
QString xdgConfigHome();
// $XDG_DATA_HOME itself (applications/, icons/).
QString xdgDataHome();
// $XDG_RUNTIME_DIR, or an empty string when it is not set.
QString runtimeDir();
// The user's Downloads folder.
QString downloadsDir();
// The user's home folder.
QString homeDir();

// Creates the folder (and missing parents) with the given mode; true when it exists afterwards.
bool ensureDir(const QString& path, int mode = 0700);

} // namespace velled::paths
