#include "sources/reminders/VdirRemindersConfig.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "platform/Observable.h"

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

VdirRemindersConfig::VdirRemindersConfig(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_storedListIds(defaults, enabledListIdsKey, logReminders())
{
    load();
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
    m_isUserDisabled = m_defaults.boolValue(isUserDisabledKey, false);
    if (const auto raw = m_defaults.stringValue(timeModeKey))
        m_timeMode = timeModeFromString(*raw).value_or(TimeMode::all);
    if (m_defaults.contains(includeUndatedKey))
        m_includeUndated = m_defaults.boolValue(includeUndatedKey, false);
    m_folder = m_defaults.stringValue(folderKey, QString());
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

void VdirRemindersConfig::save()
{
    QStringList ids(m_enabledListIds.cbegin(), m_enabledListIds.cend());
    // A stable order keeps equal settings byte-identical on disk.
    ids.sort();
    m_storedListIds.write(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
    m_defaults.setValue(isUserDisabledKey, m_isUserDisabled);
    m_defaults.setValue(timeModeKey, toString(m_timeMode));
    m_defaults.setValue(includeUndatedKey, m_includeUndated);
    if (m_folder.isEmpty())
        m_defaults.remove(folderKey);
    else
        m_defaults.setValue(folderKey, m_folder);
}

} // namespace velled
