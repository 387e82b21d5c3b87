/*
 * Holds the reading mode and the picked folders in memory and stores both through SourceSettings.
 * The constructor loads them and hands reload to follow for the owned keys; a setter stores first
 * and only then updates its member and signals.
 */
#include "sources/obsidian/ObsidianModeConfig.h"

#include "files/Defaults.h"
#include "platform/Observable.h"
#include "sources/SourceSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velled {

QString ObsidianModeConfig::rawValue(Mode mode)
{
    switch (mode) {
    case Mode::dailyNote:
        return QStringLiteral("daily-note");
    case Mode::recencyCrawl:
        return QStringLiteral("recency-crawl");
    case Mode::folderMode:
        return QStringLiteral("folder-mode");
    }
    return QStringLiteral("daily-note");
}

// Goes through allModes, so a mode absent from that list would not be recognised when read back.
std::optional<ObsidianModeConfig::Mode> ObsidianModeConfig::fromRawValue(const QString& raw)
{
    for (Mode mode : allModes()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

ObsidianModeConfig::ObsidianModeConfig(SourceSettings& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    load();
    settings.follow(this, ownedKeys(), [this] { reload(); });
}

void ObsidianModeConfig::reload()
{
    // load overwrites both members, so the old values are kept for comparison. Signals wait until
    // both are loaded: a modeChanged observer already sees the new folders.
    const Mode mode = m_mode;
    const QStringList folders = m_selectedFolders;
    load();
    if (m_mode != mode)
        emit modeChanged();
    if (m_selectedFolders != folders)
        emit selectedFoldersChanged();
}

void ObsidianModeConfig::load()
{
    // Cleared first, so each early return below means no folders.
    m_selectedFolders.clear();
    const Defaults& defaults = m_settings.defaults();
    // A missing key and an unknown string both end as dailyNote.
    m_mode = fromRawValue(defaults.stringValue(modeKey).value_or(rawValue(Mode::dailyNote))).value_or(Mode::dailyNote);

    const auto bytes = defaults.bytesValue(selectedFoldersKey);
    if (!bytes)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isArray())
        return;
    QStringList folders;
    for (const QJsonValue& value : doc.array()) {
        // One entry that is not a string voids the whole list: ["a", 3] gives no folders, not just
        // "a".
        if (!value.isString())
            return;
        folders.append(value.toString());
    }
    m_selectedFolders = folders;
}

void ObsidianModeConfig::setMode(const SourceRun& run, Mode mode)
{
    // The order matters: when write returns false, the member stays as it was and no signal goes
    // out.
    if (m_settings.write(run, modeKey, rawValue(mode), this) && setIfChanged(m_mode, mode))
        emit modeChanged();
}

void ObsidianModeConfig::setSelectedFolders(const SourceRun& run, const QStringList& folders)
{
    if (m_settings.write(run, selectedFoldersKey,
                         QJsonDocument(QJsonArray::fromStringList(folders)).toJson(QJsonDocument::Compact), this) &&
        setIfChanged(m_selectedFolders, folders))
        emit selectedFoldersChanged();
}

} // namespace velled
