#include "sources/obsidian/ObsidianModeConfig.h"

#include "files/Defaults.h"
#include "platform/Observable.h"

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

std::optional<ObsidianModeConfig::Mode> ObsidianModeConfig::fromRawValue(const QString& raw)
{
    for (Mode mode : allModes()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

ObsidianModeConfig::ObsidianModeConfig(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    load();
}

void ObsidianModeConfig::reload()
{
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
    m_selectedFolders.clear();
    m_mode = fromRawValue(m_defaults.stringValue(modeKey).value_or(rawValue(Mode::dailyNote))).value_or(Mode::dailyNote);

    const auto bytes = m_defaults.bytesValue(selectedFoldersKey);
    if (!bytes)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isArray())
        return;
    QStringList folders;
    for (const QJsonValue& value : doc.array()) {
        if (!value.isString())
            return;
        folders.append(value.toString());
    }
    m_selectedFolders = folders;
}

void ObsidianModeConfig::setMode(Mode mode)
{
    const bool changed = setIfChanged(m_mode, mode);
    m_defaults.setValue(modeKey, rawValue(m_mode));
    if (changed)
        emit modeChanged();
}

void ObsidianModeConfig::setSelectedFolders(const QStringList& folders)
{
    const bool changed = setIfChanged(m_selectedFolders, folders);
    m_defaults.setValue(selectedFoldersKey,
                        QJsonDocument(QJsonArray::fromStringList(m_selectedFolders)).toJson(QJsonDocument::Compact));
    if (changed)
        emit selectedFoldersChanged();
}

} // namespace velled
