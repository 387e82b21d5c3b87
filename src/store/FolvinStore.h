#pragma once

#include "core/Folvin.h"
#include "core/SessionColor.h"
#include "core/SourceReference.h"
#include "core/TaskDestination.h"
#include "core/VelledItem.h"
#include "platform/Clock.h"
#include "store/FollowUpDraft.h"
#include "store/StoreFiles.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

class QRandomGenerator;

namespace velled {

class DailyLog;
class Defaults;
class PendingTaskStore;
class PersistenceHealthMonitor;
class SoundPlayer;
class WorkPhaseRhythm;

// Everything a write-back needs about a Folvin that was just marked done.
struct FinishedFolvin {
    // As logged: ended, an open pause closed at the same moment, the note when not empty.
    Folvin folvin;
    // The done-note trimmed (possibly empty), or nothing when none was given.
    std::optional<QString> note;
    QList<FollowUpDraft> followUps;
    // Where follow-ups go; nothing means local.
    std::optional<TaskDestination> destination;
};

// The running Folvin, today's Folvins, the pending tasks and the day's close state,
// kept on disk so that nothing is lost to a quit or a crash. Every field announces
// itself only when its value really changes.
class FolvinStore final : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        // The data folder: state.json, sessions/, pending.json.
        QString dataDir;
        Clock& clock;
        Defaults& defaults;
        PersistenceHealthMonitor* health = nullptr;
        WorkPhaseRhythm* rhythm = nullptr;
        SoundPlayer* sounds = nullptr;
        // Sleep pauses shorter than this keep the rhythm's work phase going.
        std::optional<std::chrono::seconds> pauseSplitThreshold = std::nullopt;
        // Tests replace it to see every state the disk passes through.
        FileWriter writeFile = {};
        QRandomGenerator* random = nullptr;
    };

    static constexpr std::chrono::milliseconds doneDisplay{1500};
    static constexpr std::chrono::milliseconds dayCloseDelay{1600};
    static constexpr std::chrono::milliseconds dayClosingLength{2500};
    static inline const QString idlePauseKey = QStringLiteral("Velled.IdlePause.StartedAt");

    // Reads state.json, today's day file and pending.json.
    explicit FolvinStore(Dependencies deps, QObject* parent = nullptr);
    ~FolvinStore() override;

    const std::optional<Folvin>& current() const { return m_current; }
    const std::optional<Folvin>& recentlyCompleted() const { return m_recentlyCompleted; }
    const QList<Folvin>& todaysFolvins() const { return m_todaysFolvins; }
    const std::optional<Folvin>& pingActiveFolvin() const { return m_pingActiveFolvin; }
    const std::optional<QDateTime>& pingPausedUntil() const { return m_pingPausedUntil; }
    const std::optional<Folvin>& pauseSuggestedFolvin() const { return m_pauseSuggestedFolvin; }
    const std::optional<Folvin>& resumeSuggestedFolvin() const { return m_resumeSuggestedFolvin; }
    qint64 pingPulseTick() const { return m_pingPulseTick; }
    bool dayClosing() const { return m_dayClosing; }
    bool dayDone() const { return m_dayDone; }
    // Read from the settings at every use.
    std::optional<QDateTime> idlePauseStartedAt() const;
    const QList<VelledItem>& pendingTasks() const { return m_pendingTasks; }
    std::optional<SessionColor> lastUsedColor() const { return m_lastUsedColor; }
    bool isIdlePaused() const { return !m_current && idlePauseStartedAt(); }
    const QDateTime& lastVelledDayMarker() const { return m_lastVelledDayMarker; }

    const QString& storePath() const { return m_storePath; }
    DailyLog& log() { return *m_log; }
    const DailyLog& log() const { return *m_log; }
    PendingTaskStore& pendingStore() { return *m_pendingStore; }
    // Finished Folvins whose day-file append failed; retried before every append and at launch.
    const QList<Folvin>& unloggedFolvins() const { return m_unlogged; }

    // Written by the awareness pings and by the delegate when the user answers them.
    void setPingActiveFolvin(std::optional<Folvin> value);
    void setPingPausedUntil(std::optional<QDateTime> value);
    void setPauseSuggestedFolvin(std::optional<Folvin> value);
    void setResumeSuggestedFolvin(std::optional<Folvin> value);
    void setPingPulseTick(qint64 value);

    // Starts a new Folvin; a running one is replaced without being logged (switchTo ends it).
    void start(const QString& name, const std::optional<SourceReference>& sourceRef = std::nullopt);
    void pause(PauseInterval::Kind kind);
    void resume();
    void checkDayBoundary();
    void beginIdlePause();
    void endIdlePause();
    void addSubtask(const QString& title, const std::optional<QString>& externalId = std::nullopt, bool done = false);
    void toggleSubtask(const QUuid& id);
    void removeSubtask(const QUuid& id);
    // Writes state.json; the write-backs call it after changing the running Folvin.
    void save();

    void done(const std::optional<QString>& note, const QList<FollowUpDraft>& followUps = {},
              const std::optional<TaskDestination>& destination = std::nullopt);
    // A blank name is refused before anything changes.
    void switchTo(const QString& name, const std::optional<SourceReference>& sourceRef = std::nullopt);

    void endDay();
    void reopenDay();
    void endAnyway(const std::optional<QString>& note = std::nullopt, const QList<FollowUpDraft>& followUps = {},
                   const std::optional<TaskDestination>& destination = std::nullopt);
    void addPendingTask(const QString& title, const std::optional<QString>& note = std::nullopt,
                        const std::optional<QUuid>& originFolvinId = std::nullopt);
    // Follow-ups kept here: one pending task per title, repeats included, saved once.
    void addPendingTasks(const QStringList& titles, const QUuid& originFolvinId);
    void removePendingTask(const QUuid& id);
    void suggestPause();
    void suggestResume();

    // Results of background write-backs, applied only to the Folvin that asked for them.
    void attachSourceRef(const SourceReference& ref, const QUuid& folvinId);
    void setSubtaskExternalId(const QString& externalId, const QUuid& subtaskId);
    // Keeps a follow-up that could not be created in its source as a pending task, unless
    // one with exactly this title exists.
    void keepFollowUpLocally(const QString& title, const QUuid& originFolvinId);

public slots:
    void systemWillSleep();
    void systemDidWake();
    // The machine slept without telling us beforehand (found by a clock jump on wake).
    void systemSleptUnnoticed(const QDateTime& since);
    // The calendar day changed (midnight): today's Folvins are read again.
    void dayChanged();

signals:
    void currentChanged();
    void recentlyCompletedChanged();
    void todaysFolvinsChanged();
    void pingActiveFolvinChanged();
    void pingPausedUntilChanged();
    void pauseSuggestedFolvinChanged();
    void resumeSuggestedFolvinChanged();
    void pingPulseTickChanged();
    void dayClosingChanged();
    void dayDoneChanged();
    void idlePauseStartedAtChanged();
    void pendingTasksChanged();
    void lastUsedColorChanged();

    // Hand-over points, wired in src/app. Each fires after the local change is saved.
    void folvinStarted(const std::optional<SourceReference>& sourceRef);
    void folvinFinished(const velled::FinishedFolvin& finished);
    // A subtask typed in the program (no external id yet).
    void subtaskAdded(const velled::VelledItem& item);
    void subtaskToggled(const velled::VelledItem& item);
    void subtaskRemoved(const velled::VelledItem& item);
    // The running Folvin got its source reference; subtasks without an external id
    // still need to reach the source.
    void sourceRefAttached(const velled::Folvin& folvin);
    // After every done; the first of a day sends the usage ping when allowed.
    void usagePingDue();
    // "done" or "endDay": the weekly card may open.
    void weeklyCardTriggerDue(const QString& trigger);

private:
    void load();
    void setCurrent(std::optional<Folvin> value);
    void setRecentlyCompleted(std::optional<Folvin> value);
    void setTodaysFolvins(QList<Folvin> value);
    void setDayClosing(bool value);
    void setDayDone(bool value);
    void setIdlePauseStartedAt(std::optional<QDateTime> value);
    void setPendingTasks(QList<VelledItem> value);
    void setLastUsedColor(std::optional<SessionColor> value);

    void startFolvin(const QString& trimmedName, const std::optional<SourceReference>& sourceRef);
    void pauseAt(PauseInterval::Kind kind, const QDateTime& at);
    void clearRunning();
    // Hands the ended Folvin to the day file through the retry list, so a crash or a
    // failed write never loses it nor logs it twice.
    void logEnded(const Folvin& ended);
    bool flushUnlogged();
    void reloadToday();
    void savePending();
    bool writeState();
    void beginDayClosing();
    void finishDayClosing();
    void keepTimeout(Timeout timeout);
    SessionColor drawColor();

    Clock& m_clock;
    Defaults& m_defaults;
    PersistenceHealthMonitor* m_health;
    WorkPhaseRhythm* m_rhythm;
    SoundPlayer* m_sounds;
    std::chrono::seconds m_pauseSplitThreshold;
    FileWriter m_writeFile;
    QRandomGenerator* m_random;

    std::optional<Folvin> m_current;
    std::optional<Folvin> m_recentlyCompleted;
    QList<Folvin> m_todaysFolvins;
    std::optional<Folvin> m_pingActiveFolvin;
    std::optional<QDateTime> m_pingPausedUntil;
    std::optional<Folvin> m_pauseSuggestedFolvin;
    std::optional<Folvin> m_resumeSuggestedFolvin;
    qint64 m_pingPulseTick = 0;
    bool m_dayClosing = false;
    bool m_dayDone = false;
    // What observers were last told.
    std::optional<QDateTime> m_idlePauseStartedAt;
    QList<VelledItem> m_pendingTasks;
    std::optional<SessionColor> m_lastUsedColor;
    QDateTime m_lastVelledDayMarker;
    QList<Folvin> m_unlogged;

    QString m_storePath;
    std::unique_ptr<DailyLog> m_log;
    std::unique_ptr<PendingTaskStore> m_pendingStore;
    Timeout m_doneClear;
    // Day-close steps run once started; they are kept only so they die with the store.
    std::list<Timeout> m_dayCloseSteps;
    // state.json could not be moved aside; it is not written over until it can be.
    bool m_stateBlocked = false;
};

} // namespace velled
