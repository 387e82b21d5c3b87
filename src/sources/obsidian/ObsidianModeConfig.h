#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace velled {

class SourceRun;
class SourceSettings;

// How tasks are read from the vault: today's daily note, recently changed notes, or the
// recently changed notes inside the picked folders. Kept in the user defaults.
class ObsidianModeConfig final : public QObject {
    Q_OBJECT

public:
    enum class Mode { dailyNote, recencyCrawl, folderMode };

    static inline const QString modeKey = QStringLiteral("Velled.Obsidian.Mode");
    static inline const QString selectedFoldersKey = QStringLiteral("Velled.Obsidian.SelectedFolders");

    static QString rawValue(Mode mode);
    // Nothing for a string that names no mode.
    static std::optional<Mode> fromRawValue(const QString& raw);
    // In the order the mode picker lists them.
    static QList<Mode> allModes() { return {Mode::dailyNote, Mode::recencyCrawl, Mode::folderMode}; }

    explicit ObsidianModeConfig(SourceSettings& settings, QObject* parent = nullptr);

    // Every user-defaults key this configuration reads or writes.
    static QStringList ownedKeys() { return {modeKey, selectedFoldersKey}; }
    // Reads the stored mode and folders again, after someone else wrote them.
    void reload();

    Mode mode() const { return m_mode; }
    // Stored on every call, as `run`'s (nothing once the run is over); observers hear only
    // of a real change.
    void setMode(const SourceRun& run, Mode mode);

    // Folders relative to the vault root ("" is the root), in the order they were picked.
    const QStringList& selectedFolders() const { return m_selectedFolders; }
    void setSelectedFolders(const SourceRun& run, const QStringList& folders);

signals:
    void modeChanged();
    void selectedFoldersChanged();

private:
    void load();

    SourceSettings& m_settings;
    Mode m_mode = Mode::dailyNote;
    QStringList m_selectedFolders;
};

} // namespace velled
