#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace velled {

class SourceRun;
class SourceSettings;

// The connected vault: its folder, the name shown for it, and whether a remembered
// folder went missing. Kept in the user defaults.
class ObsidianVaultStore final : public QObject {
    Q_OBJECT

public:
    static inline const QString vaultPathKey = QStringLiteral("Velled.Obsidian.VaultPath");
    static inline const QString vaultNameKey = QStringLiteral("Velled.Obsidian.VaultName");
    static inline const QString lastSeenFolderKey = QStringLiteral("Velled.Obsidian.LastSeenFolder");
    static inline const QString lastSeenFormatKey = QStringLiteral("Velled.Obsidian.LastSeenFormat");

    explicit ObsidianVaultStore(SourceSettings& settings, QObject* parent = nullptr);

    // The settings the vault is kept in.
    SourceSettings& settings() const { return m_settings; }

    // Every user-defaults key of the vault: its folder and name, and where the daily notes
    // were last seen in it.
    static QStringList ownedKeys() { return {vaultPathKey, vaultNameKey, lastSeenFolderKey, lastSeenFormatKey}; }
    // Reads the stored vault again (someone else wrote it): a vault now another (or none)
    // is replaced.
    void reload();

    // The vault folder as a file URL; empty when no vault is connected.
    QUrl vaultURL() const { return m_vaultPath ? QUrl::fromLocalFile(*m_vaultPath) : QUrl(); }
    // The same folder as a path; empty when no vault is connected.
    QString vaultPath() const { return m_vaultPath.value_or(QString()); }
    const std::optional<QString>& vaultName() const { return m_vaultName; }

    bool isConnected() const { return m_vaultPath.has_value(); }
    // A vault was connected and its folder was not found when the store was created.
    bool isVaultMissing() const;

    // Memory only; setVault and disconnect also persist.
    void setVaultURL(const QUrl& url);
    void setVaultName(const std::optional<QString>& name);

    // Saved as `run`'s; nothing changes once the run is over.
    void setVault(const SourceRun& run, const QString& folderPath);
    void disconnect(const SourceRun& run);

    // Where today's daily note was last found in the vault (its folder and name format),
    // when it was.
    std::optional<QString> lastSeenFolder() const;
    std::optional<QString> lastSeenFormat() const;
    void setLastSeen(const SourceRun& run, const QString& folder, const QString& format);

    // The folder chooser; nothing when the user cancels. Changes no state.
    static std::optional<QString> chooseVaultFolder(QWidget* parent = nullptr);

signals:
    void vaultURLChanged();
    void vaultNameChanged();
    // setVault or disconnect ran, even for the same folder: what was read from the old
    // connection is stale.
    void vaultReplaced();

private:
    // The vault the user defaults hold, when its folder is there.
    void load();
    void setPath(std::optional<QString> path);

    SourceSettings& m_settings;
    std::optional<QString> m_vaultPath;
    std::optional<QString> m_vaultName;
};

} // namespace velled
