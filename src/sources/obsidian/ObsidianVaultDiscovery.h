#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace velled {

// The vaults the note app knows (read from its own registry, never written) and the test
// of a chosen folder: a vault, one vault one level down, several, or none.
namespace ObsidianVaultDiscovery {

struct KnownVault {
    QString id;
    QString name;
    QUrl path;
    QDateTime lastSeen;
    bool isCurrentlyOpen = false;
    bool isInICloud = false;
    bool exists = false;
    bool operator==(const KnownVault&) const = default;
};

struct ValidationResult {
    enum class Kind { valid, subVault, multipleSubVaults, notAVault };
    Kind kind = Kind::notAVault;
    // The chosen folder (valid, notAVault), the suggestion (subVault) or the vaults found
    // (multipleSubVaults), as folder paths.
    QStringList folders;
    bool operator==(const ValidationResult&) const = default;

    static ValidationResult valid(const QString& folder) { return {Kind::valid, {folder}}; }
    static ValidationResult subVault(const QString& suggested) { return {Kind::subVault, {suggested}}; }
    static ValidationResult multipleSubVaults(const QStringList& folders) { return {Kind::multipleSubVaults, folders}; }
    static ValidationResult notAVault(const QString& folder) { return {Kind::notAVault, {folder}}; }
};

// The registry files the app may keep on Linux: the regular install under
// $XDG_CONFIG_HOME, the Flatpak and the Snap.
QStringList registryPaths();

// The vaults of every registry found, the same folder listed once: existing before
// missing, open before closed, then the most recently seen first.
QList<KnownVault> knownVaults();
QList<KnownVault> knownVaults(const QStringList& registryFiles);

// A registry file larger than this is not read.
inline constexpr qint64 maxRegistryBytes = 16 << 20;

// The vaults of one registry file, unsorted; empty when the file is missing or unusable.
QList<KnownVault> readRegistry(const QString& registryFile);
// The same from the registry's bytes.
QList<KnownVault> parseRegistry(const QByteArray& bytes);

ValidationResult validate(const QString& folder);

// A folder is a vault when it holds a folder named ".obsidian".
bool isVault(const QString& folder);

} // namespace ObsidianVaultDiscovery
} // namespace velled
