#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace velled {

class Defaults;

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

    explicit ObsidianModeConfig(Defaults& defaults, QObject* parent = nullptr);

    // Every user-defaults key this configuration reads or writes.
    static QStringList ownedKeys() { return {modeKey, selectedFoldersKey}; }
    // Reads the stored mode and folders again, after someone else wrote them.
    void reload();

    Mode mode() const { return m_mode; }
    // Stored on every call; observers hear only of a real change.
    void setMode(Mode mode);

    // Folders relative to the vault root ("" is the root), in the order they were picked.
    const QStringList& selectedFolders() const { return m_selectedFolders; }
    void setSelectedFolders(const QStringList& folders);

signals:
    void modeChanged();
    void selectedFoldersChanged();

private:
    void load();

    Defaults& m_defaults;
    Mode m_mode = Mode::dailyNote;
    QStringList m_selectedFolders;
};

} // namespace velled
