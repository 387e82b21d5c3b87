/*
 * Holds the reminder source's settings as typed members read from the stored defaults. Setters
 * don't assign those members: they write to storage, then reload() reads everything back and emits
 * a signal for each value that differs. Changes reported through settings.follow() take the same
 * path, so listeners see one kind of update wherever it came from.
 */
#include "sources/reminders/VdirRemindersConfig.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "sources/SourceSettings.h"

#include <QJsonDocument>

namespace velled {

QString VdirRemindersConfig::toString(TimeMode mode)
{
    // The `all` case breaks out to the final return, so a value outside the enum also becomes
    // "all".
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
    // Matching against toString() keeps the spellings in one place; the comparison is
    // case-sensitive, so "duetoday" gives nullopt.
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
    // Loading before following fills the members without emitting change signals.
    load();
    settings.follow(this, ownedKeys(), [this] { reload(); });
}

void VdirRemindersConfig::load()
{
    // These three are reset first because a missing key below leaves them untouched, and a reload
    // would otherwise keep the old value.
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
    // A missing key keeps the true set above; only a present key is read, with false as its
    // fallback.
    if (defaults.contains(includeUndatedKey))
        m_includeUndated = defaults.boolValue(includeUndatedKey, false);
    m_folder = defaults.stringValue(folderKey, QString());
}

void VdirRemindersConfig::reload()
{
    // The old values are copied before load() overwrites them, and signals wait until all members
    // are new, so a slot never sees a half-loaded mix.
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

bool VdirRemindersConfig::setEnabledListIds(const SourceRun& run, const QSet<QString>& ids)
{
    m_storedListIds.look();
    // With {a, b} enabled and ids {b, c}, b and c are put and a is taken out.
    return chooseLists(run, ids, QSet<QString>(m_enabledListIds).subtract(ids));
}

bool VdirRemindersConfig::chooseLists(const SourceRun& run, const QSet<QString>& ticked, const QSet<QString>& unticked)
{
    // QSet has no defined order, so sorting makes the sequence of writes repeatable.
    QStringList put(ticked.cbegin(), ticked.cend());
    put.sort();
    for (const QString& id : std::as_const(put))
        if (!m_storedListIds.put(run, id, true, this))
            return false;
    QStringList taken(unticked.cbegin(), unticked.cend());
    taken.sort();
    // An id in both sets stays ticked, and one not enabled needs no removal.
    for (const QString& id : std::as_const(taken))
        if (!ticked.contains(id) && m_enabledListIds.contains(id) && !m_storedListIds.take(run, id, this))
            return false;
    reload();
    return run.isCurrent();
}

bool VdirRemindersConfig::setIsUserDisabled(const SourceRun& run, bool disabled)
{
    return write(run, isUserDisabledKey, disabled);
}

bool VdirRemindersConfig::switchOn(const SourceRun& run)
{
    // An absent key already loads as not disabled, so nothing is written.
    if (!m_settings.defaults().contains(isUserDisabledKey))
        return run.isCurrent();
    return setIsUserDisabled(run, false);
}

bool VdirRemindersConfig::setTimeMode(const SourceRun& run, TimeMode mode)
{
    return write(run, timeModeKey, toString(mode));
}

bool VdirRemindersConfig::pickTimeMode(const SourceRun& run, TimeMode mode)
{
    m_settings.look({timeModeKey});
    // An absent key loads as `all`, so picking `all` then writes nothing, unlike setTimeMode().
    if (m_timeMode == mode)
        return run.isCurrent();
    return setTimeMode(run, mode);
}

bool VdirRemindersConfig::setIncludeUndated(const SourceRun& run, bool include)
{
    return write(run, includeUndatedKey, include);
}

bool VdirRemindersConfig::setFolder(const SourceRun& run, const QString& folder)
{
    // An empty folder is passed on as an invalid QVariant, not as empty text.
    return write(run, folderKey, folder.isEmpty() ? QVariant() : QVariant(folder));
}

bool VdirRemindersConfig::write(const SourceRun& run, const QString& key, const QVariant& value)
{
    if (!m_settings.write(run, key, value, this))
        return false;
    reload();
    return true;
}

} // namespace velled
