#pragma once

#include "sources/SourceKeys.h"
#include "sources/StoredJsonSetting.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace velled {

class SourceRun;
class SourceSettings;

// Settings of the reminders source: which lists feed the picker, whether the user
// switched it off, and which due dates are offered, as the sources' settings hold them.
// Each change is saved at once, of its own key only (each list on its own), as the run's
// whose change it is; once the run is over nothing changes (false).
class VdirRemindersConfig : public QObject {
    Q_OBJECT

public:
    static inline const QString enabledListIdsKey = QStringLiteral("Velled.Reminders.enabledListIds");
    static inline const QString isUserDisabledKey = QStringLiteral("Velled.Reminders.isUserDisabled");
    static inline const QString timeModeKey = QStringLiteral("Velled.Reminders.timeMode");
    static inline const QString includeUndatedKey = QStringLiteral("Velled.Reminders.includeUndated");
    // The vdir folder that holds the reminders lists; empty until the user chooses one.
    static inline const QString folderKey = QStringLiteral("Velled.Reminders.folder");

    enum class TimeMode { all, dueToday, dueTodayOrOverdue };
    // In the order the time-window picker lists them.
    static constexpr std::array<TimeMode, 3> allTimeModes{TimeMode::all, TimeMode::dueToday,
                                                          TimeMode::dueTodayOrOverdue};

    static QString toString(TimeMode mode);
    static std::optional<TimeMode> timeModeFromString(const QString& raw);

    explicit VdirRemindersConfig(SourceSettings& settings, QObject* parent = nullptr);

    // Every user-defaults key this configuration reads or writes.
    static QStringList ownedKeys() { return source_keys::of(SourceKey::Source::reminders); }
    // Reads the stored settings again, after someone else wrote them; observers hear of
    // what really changed.
    void reload();

    // Empty means every list.
    const QSet<QString>& enabledListIds() const { return m_enabledListIds; }
    bool isUserDisabled() const { return m_isUserDisabled; }
    TimeMode timeMode() const { return m_timeMode; }
    bool includeUndated() const { return m_includeUndated; }
    const QString& folder() const { return m_folder; }

    // The lists become exactly `ids` (none: every list).
    bool setEnabledListIds(const SourceRun& run, const QSet<QString>& ids);
    // The lists `ticked` are saved (also those stored already: the save is the run's too),
    // and those of `unticked` stored now taken out; every other list stays as it is.
    bool chooseLists(const SourceRun& run, const QSet<QString>& ticked, const QSet<QString>& unticked);
    bool setIsUserDisabled(const SourceRun& run, bool disabled);
    // The source on, as the run's: saved also where it is on already, unless the key was
    // never written (on is what an absent key reads as).
    bool switchOn(const SourceRun& run);
    bool setTimeMode(const SourceRun& run, TimeMode mode);
    // A time-window row tapped: saved unless the settings hold that window now (read again
    // first: a row shown chosen before a hand edit reached the view is not chosen any more).
    bool pickTimeMode(const SourceRun& run, TimeMode mode);
    bool setIncludeUndated(const SourceRun& run, bool include);
    // An empty folder removes the key.
    bool setFolder(const SourceRun& run, const QString& folder);

signals:
    void enabledListIdsChanged();
    void isUserDisabledChanged();
    void timeModeChanged();
    void includeUndatedChanged();
    void folderChanged();

private:
    void load();
    bool write(const SourceRun& run, const QString& key, const QVariant& value);

    SourceSettings& m_settings;
    StoredJsonSetting m_storedListIds;
    QSet<QString> m_enabledListIds;
    bool m_isUserDisabled = false;
    TimeMode m_timeMode = TimeMode::all;
    bool m_includeUndated = true;
    QString m_folder;
};

} // namespace velled
