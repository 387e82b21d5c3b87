#pragma once

#include <QString>

#include <optional>

namespace velled {

// Paths of notes below a vault. Every note the program edits must lie inside the vault's
// real folder and end in ".md", whatever a reference, a setting or a symlink says.
namespace ObsidianVaultPaths {

// The path of a note below the vault ("Daily/2024-05-01.md"): both paths standardized
// ("." and ".." resolved, symlinks left alone); a note outside the vault keeps its whole path.
QString relativePath(const QString& notePath, const QString& vaultPath);

// A relative note path in standard form, or nothing when it is empty, absolute, climbs
// out with "..", or does not end in ".md".
std::optional<QString> cleanRelative(const QString& relativePath);

// A folder below the vault ("" is the vault itself) in standard form, or nothing when it
// would lead outside.
std::optional<QString> cleanRelativeFolder(const QString& relativeFolder);

// The real file to read or write for a note of the vault: symlinks resolved (also of
// folders on the way, for a note that does not exist yet), checked to stay inside the
// vault's real folder and to end in ".md". Nothing when the vault is gone or the note
// would lie outside.
std::optional<QString> resolveNote(const QString& vaultPath, const QString& relativePath);

// The vault folder with its symlinks resolved, or nothing when it does not exist.
std::optional<QString> canonicalVault(const QString& vaultPath);

} // namespace ObsidianVaultPaths
} // namespace velled
