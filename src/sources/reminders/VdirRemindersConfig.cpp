#include "sources/reminders/VdirRemindersConfig.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "platform/Observable.h"
#include "sources/SourceSettings.h"

#include <QJsonDocument>

namespace velled {

QString VdirRemindersConfig::toString(TimeMode mode)
{
    switch (mode) {
    case TimeMode::dueToday:
        return QStringLiteral("dueToday");
    case TimeMode::dueTodayOrOverdue:
        return QStringLiteral("dueTodayOrOverdue");
    case TimeMode::all:
        break;
    }
    return QStringLiteral("all");
}

std::optional<VdirRemindersConfig::TimeMode> VdirRemindersConfig::timeModeFromString(const QString& raw)
{
    for (TimeMode mode : allTimeModes) {
        if (toString(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

VdirRemindersConfig::VdirRemindersConfig(SourceSettings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_storedListIds(settings, enabledListIdsKey, logReminders())
{
    load();
    settings.follow(this, ownedKeys(), [this] { reload(); });
}

void VdirRemindersConfig::load()
{
    m_enabledListIds.clear();
    m_timeMode = TimeMode::all;
    m_includeUndated = true;
    if (const auto stored = m_storedListIds.readArray()) {
        for (qsizetype i = 0; i < stored->size(); ++i) {
            const QJsonValue item = stored->at(i);
            if (item.isString())
                m_enabledListIds.insert(item.toString());
            else
                m_storedListIds.dropEntry(QString::number(i), QStringLiteral("not a string"));
        }
    }
    const Defaults& defaults = m_settings.defaults();
    m_isUserDisabled = defaults.boolValue(isUserDisabledKey, false);
    if (const auto raw = defaults.stringValue(timeModeKey))
        m_timeMode = timeModeFromString(*raw).value_or(TimeMode::all);
    if (defaults.contains(includeUndatedKey))
        m_includeUndated = defaults.boolValue(includeUndatedKey, false);
    m_folder = defaults.stringValue(folderKey, QString());
}

void VdirRemindersConfig::reload()
{
    const QSet<QString> lists = m_enabledListIds;
    const bool disabled = m_isUserDisabled;
    const TimeMode mode = m_timeMode;
    const bool undated = m_includeUndated;
    const QString folder = m_folder;
    load();
    if (m_enabledListIds != lists)
        emit enabledListIdsChanged();
    if (m_isUserDisabled != disabled)
        emit isUserDisabledChanged();
    if (m_timeMode != mode)
        emit timeModeChanged();
    if (m_includeUndated != undated)
        emit includeUndatedChanged();
    if (m_folder != folder)
        emit folderChanged();
}

void VdirRemindersConfig::setEnabledListIds(const QSet<QString>& ids)
{
    if (setIfChanged(m_enabledListIds, ids))
        emit enabledListIdsChanged();
}

void VdirRemindersConfig::setIsUserDisabled(bool disabled)
{
    if (setIfChanged(m_isUserDisabled, disabled))
        emit isUserDisabledChanged();
}

void VdirRemindersConfig::setTimeMode(TimeMode mode)
{
    if (setIfChanged(m_timeMode, mode))
        emit timeModeChanged();
}

void VdirRemindersConfig::setIncludeUndated(bool include)
{
    if (setIfChanged(m_includeUndated, include))
        emit includeUndatedChanged();
}

void VdirRemindersConfig::setFolder(const QString& folder)
{
    if (setIfChanged(m_folder, folder))
        emit folderChanged();
}

bool VdirRemindersConfig::save(const SourceRun& run)
{
    QStringList ids(m_enabledListIds.cbegin(), m_enabledListIds.cend());
    // A stable order keeps equal settings byte-identical on disk.
    ids.sort();
    const bool saved =
        m_storedListIds.write(run, QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact), this) &&
        m_settings.write(run, isUserDisabledKey, m_isUserDisabled, this) &&
        m_settings.write(run, timeModeKey, toString(m_timeMode), this) &&
        m_settings.write(run, includeUndatedKey, m_includeUndated, this) &&
        m_settings.write(run, folderKey, m_folder.isEmpty() ? QVariant() : QVariant(m_folder), this);
    // What was set for a run that is over is not kept.
    if (!saved)
        reload();
    return saved;
}

} // namespace velled
