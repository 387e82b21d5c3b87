/*
 * Runs the life of the one current Folvin, from its start through pauses and subtasks to done() or
 * a switch, and keeps state.json, the day files and the pending tasks in step with it. A change is
 * made on a copy, put back through a setter that signals real changes only, and then written out.
 * A finished Folvin waits in m_unlogged, itself part of state.json, until flushUnlogged() has it
 * in a day file, so load() can pick up what a crash left in between. Sleep, wake and the end of
 * the day go through the same pause, resume and done steps.
 */
#include "store/FolvinStore.h"

#include "core/PersistenceHealthMonitor.h"
#include "files/Defaults.h"
#include "files/FileIO.h"
#include "files/Log.h"
#include "files/Paths.h"
#include "platform/Observable.h"
#include "platform/SoundPlayer.h"
#include "platform/VelledDay.h"
#include "store/DailyLog.h"
#include "store/PauseSplitThreshold.h"
#include "store/PendingTaskStore.h"
#include "store/WorkPhaseRhythm.h"

#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>

namespace velled {

namespace {

// The day a finished Folvin is logged under.
QDateTime endOf(const Folvin& f) { return f.endedAt.value_or(f.startedAt); }

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    // No text, empty text and text of spaces all come out as none, so a pending task is not stored
    // with a blank note.
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

VelledItem newPendingTask(const QString& title, const std::optional<QString>& note,
                          const std::optional<QUuid>& origin, const QDateTime& now)
{
    VelledItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.type = VelledItem::ItemType::pendingTask;
    item.originFolvinId = origin;
    item.note = note;
    item.done = false;
    item.createdAt = now;
    return item;
}

// The mark-done dialog opens with a bullet placeholder; a note of bare bullets says nothing.
bool isBareBullets(const QString& note)
{
    // Blank lines count as bare, so a bullet, an empty line and another bullet together say
    // nothing, while one line with a word after its bullet makes the note count.
    const auto lines = QStringView(note).split(u'\n');
    return std::all_of(lines.begin(), lines.end(), [](QStringView line) {
        line = line.trimmed();
        return line.isEmpty() || line == u"\u2022";
    });
}

} // namespace

FolvinStore::FolvinStore(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_clock(deps.clock)
    , m_defaults(deps.defaults)
    , m_health(deps.health)
    , m_rhythm(deps.rhythm)
    , m_sounds(deps.sounds)
    , m_pauseSplitThreshold(deps.pauseSplitThreshold.value_or(pauseSplitThreshold()))
    , m_writeFile(deps.writeFile ? std::move(deps.writeFile) : storefiles::defaultWriter())
    , m_random(deps.random ? deps.random : QRandomGenerator::global())
{
    // Starts at the current velled day, so checkDayBoundary() does nothing until the first
    // boundary after launch.
    m_lastVelledDayMarker = velledDayStart(m_clock.now());
    // A failure shows up on the first save.
    paths::ensureDir(deps.dataDir);
    m_storePath = deps.dataDir + QStringLiteral("/state.json");
    // Both stores must exist before load(), which flushes leftovers into the day files and reads
    // the pending tasks.
    m_log = std::make_unique<DailyLog>(deps.dataDir, m_clock, m_health, m_writeFile);
    m_pendingStore = std::make_unique<PendingTaskStore>(deps.dataDir, m_clock, m_health, m_writeFile);
    load();
    // Read before following starts, so the first notice is compared with the value found at
    // launch.
    m_idlePauseStartedAt = idlePauseStartedAt();
    m_defaults.follow(this, {idlePauseKey}, [this] {
        if (setIfChanged(m_idlePauseStartedAt, idlePauseStartedAt()))
            emit idlePauseStartedAtChanged();
    });
}

FolvinStore::~FolvinStore() = default;

// ---- observed fields ----

void FolvinStore::setCurrent(std::optional<Folvin> value)
{
    // The new value is in place before the signal, so slots read it through the store; an equal
    // value signals nothing. The setters below work the same way.
    if (setIfChanged(m_current, std::move(value)))
        emit currentChanged();
}

void FolvinStore::setRecentlyCompleted(std::optional<Folvin> value)
{
    if (setIfChanged(m_recentlyCompleted, std::move(value)))
        emit recentlyCompletedChanged();
}

void FolvinStore::setTodaysFolvins(QList<Folvin> value)
{
    if (setIfChanged(m_todaysFolvins, std::move(value)))
        emit todaysFolvinsChanged();
}

void FolvinStore::setPingActiveFolvin(std::optional<Folvin> value)
{
    if (setIfChanged(m_pingActiveFolvin, std::move(value)))
        emit pingActiveFolvinChanged();
}

void FolvinStore::setPingPausedUntil(std::optional<QDateTime> value)
{
    if (setIfChanged(m_pingPausedUntil, std::move(value)))
        emit pingPausedUntilChanged();
}

void FolvinStore::setPauseSuggestedFolvin(std::optional<Folvin> value)
{
    if (setIfChanged(m_pauseSuggestedFolvin, std::move(value)))
        emit pauseSuggestedFolvinChanged();
}

void FolvinStore::setResumeSuggestedFolvin(std::optional<Folvin> value)
{
    if (setIfChanged(m_resumeSuggestedFolvin, std::move(value)))
        emit resumeSuggestedFolvinChanged();
}

void FolvinStore::setPingPulseTick(qint64 value)
{
    if (setIfChanged(m_pingPulseTick, value))
        emit pingPulseTickChanged();
}

void FolvinStore::setDayClosing(bool value)
{
    if (setIfChanged(m_dayClosing, value))
        emit dayClosingChanged();
}

void FolvinStore::setDayDone(bool value)
{
    if (setIfChanged(m_dayDone, value))
        emit dayDoneChanged();
}

std::optional<QDateTime> FolvinStore::idlePauseStartedAt() const
{
    // The settings hold the only lasting copy. A value of another type or an invalid date counts
    // as no idle pause.
    const QVariant value = m_defaults.value(idlePauseKey);
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    return std::nullopt;
}

// Announced by the settings' notice.
void FolvinStore::setIdlePauseStartedAt(std::optional<QDateTime> value)
{
    // Compared with the settings rather than with m_idlePauseStartedAt, which is just what
    // observers were last told.
    if (value == idlePauseStartedAt())
        return;
    if (value)
        m_defaults.setValue(idlePauseKey, *value);
    else
        m_defaults.remove(idlePauseKey);
}

void FolvinStore::setPendingTasks(QList<VelledItem> value)
{
    if (setIfChanged(m_pendingTasks, std::move(value)))
        emit pendingTasksChanged();
}

void FolvinStore::setLastUsedColor(std::optional<SessionColor> value)
{
    if (setIfChanged(m_lastUsedColor, value))
        emit lastUsedColorChanged();
}

// ---- loading and saving ----

void FolvinStore::load()
{
    const QDateTime now = m_clock.now();
    const auto read = files::readAll(m_storePath);
    if (read.status != files::ReadStatus::Missing) {
        auto snapshot = read.status == files::ReadStatus::Ok ? storefiles::decodeSnapshot(read.data, now) : std::nullopt;
        if (snapshot) {
            // Assigned without the setters, since load() runs in the constructor, before anyone
            // can have connected to the signals.
            m_current = std::move(snapshot->current);
            m_lastUsedColor = snapshot->lastUsedColor;
            m_unlogged = std::move(snapshot->unlogged);
        } else {
            auto aside = storefiles::setAside(m_storePath, now);
            // When the unreadable file could not be moved, writing stays blocked so that its
            // content is not replaced; writeState() tries the move again before each write.
            m_stateBlocked = !aside;
            if (m_health)
                m_health->report(storefiles::activeFolvinLabel,
                                 aside ? QStringLiteral("unreadable file kept as %1").arg(QFileInfo(*aside).fileName())
                                       : aside.error());
        }
    }

    // A retry left over from the last run goes to its day file first.
    const qsizetype unloggedBefore = m_unlogged.size();
    // Must come before today's list is read, so that entries flushed into today's file are found
    // there.
    flushUnlogged();
    reloadToday();
    // state.json may still name a Folvin that already reached the day file (its own save
    // failed after the append); it is finished, not running.
    bool stale = false;
    if (m_current) {
        for (const Folvin& f : m_todaysFolvins)
            stale = stale || f.id == m_current->id;
        if (stale)
            m_current.reset();
    }
    // Written only when loading changed something: a finished Folvin was dropped from the running
    // place or leftovers reached their day files.
    if (stale || m_unlogged.size() != unloggedBefore)
        writeState();

    m_pendingTasks = m_pendingStore->load();

    // A Folvin restored as running gets a work phase counted from now, not from its own start. A
    // paused one gets its phase when it is resumed.
    if (m_current && !m_current->isPaused() && m_rhythm && !m_rhythm->isOff())
        m_rhythm->setWorkPhaseStart(now);
}

bool FolvinStore::writeState()
{
    if (m_stateBlocked) {
        // If the unreadable file has vanished meanwhile there is nothing left to protect, and the
        // block is lifted without a move.
        if (QFileInfo::exists(m_storePath) && !storefiles::setAside(m_storePath, m_clock.now())) {
            if (m_health)
                m_health->report(storefiles::activeFolvinLabel, QStringLiteral("unreadable state file is in the way"));
            return false;
        }
        m_stateBlocked = false;
    }
    // The running Folvin, the last color and the unlogged ones go out in a single write, so the
    // file does not name a Folvin as ended without also holding it for the log.
    auto written = m_writeFile(m_storePath, storefiles::encodeSnapshot({m_current, m_lastUsedColor, m_unlogged}));
    if (!written) {
        if (m_health)
            m_health->report(storefiles::activeFolvinLabel, written.error());
        return false;
    }
    return true;
}

void FolvinStore::save()
{
    writeState();
}

void FolvinStore::savePending()
{
    m_pendingStore->save(m_pendingTasks);
}

bool FolvinStore::flushUnlogged()
{
    if (m_unlogged.isEmpty())
        return true;
    // Group by the day each Folvin ended on, keeping the order of finishing.
    QList<QString> days;
    // The hash has no order of its own; `days` keeps the days in the order they first appear.
    QHash<QString, QList<Folvin>> byDay;
    for (const Folvin& f : m_unlogged) {
        const QString day = m_log->dayString(endOf(f));
        if (!byDay.contains(day))
            days.append(day);
        byDay[day].append(f);
    }
    QSet<QUuid> written;
    for (const QString& day : days) {
        const QList<Folvin>& list = byDay[day];
        // The whole group shares one day, so its first entry is enough to pick the file. Entries
        // the file already holds count as written too, which lets a repeated flush clear them.
        if (m_log->appendMissing(list, endOf(list.first())))
            for (const Folvin& f : list)
                written.insert(f.id);
    }
    if (written.isEmpty())
        return false;
    // Days that failed stay for the next flush. With two Folvins from the 14th and one from the
    // 15th, and only the 15th failing, one remains and the result is false.
    m_unlogged.removeIf([&](const Folvin& f) { return written.contains(f.id); });
    return m_unlogged.isEmpty();
}

void FolvinStore::reloadToday()
{
    const QDateTime now = m_clock.now();
    QList<Folvin> today = m_log->load(now);
    const QString day = m_log->dayString(now);
    // Folvins that ended today but could not be logged yet are added after those on file, so a
    // failed append does not make them vanish from today's list.
    for (const Folvin& f : m_unlogged)
        if (m_log->dayString(endOf(f)) == day)
            today.append(f);
    setTodaysFolvins(std::move(today));
}

void FolvinStore::logEnded(const Folvin& ended)
{
    // state.json first names the Folvin as ended but not yet logged; a crash from here on
    // is recovered at the next launch, and the append skips what the file already holds.
    m_unlogged.append(ended);
    writeState();
    // Counted after the first write. If the flush shortens the list, a second write takes the
    // logged entries out of state.json; if nothing was flushed, the file is already right.
    const qsizetype before = m_unlogged.size();
    flushUnlogged();
    if (m_unlogged.size() != before)
        writeState();
    reloadToday();
}

// ---- lifecycle ----

SessionColor FolvinStore::drawColor()
{
    return randomSessionColor(m_lastUsedColor, *m_random);
}

void FolvinStore::start(const QString& name, const std::optional<SourceReference>& sourceRef)
{
    // Nothing happens for a blank name, not even the end of an idle pause.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    startFolvin(trimmed, sourceRef);
}

// Shared by start() and switchTo(). It replaces m_current without logging it, so switchTo() puts
// the old Folvin into m_unlogged before calling.
void FolvinStore::startFolvin(const QString& trimmedName, const std::optional<SourceReference>& sourceRef)
{
    // Idle pause means that no Folvin is current, so it ends before the new one is set;
    // beginIdlePause() keeps the other half of this rule.
    endIdlePause();
    // Drawn while m_lastUsedColor still holds the previous color, which the draw takes into
    // account.
    const SessionColor color = drawColor();
    Folvin folvin;
    folvin.id = QUuid::createUuid();
    folvin.name = trimmedName;
    folvin.startedAt = m_clock.now();
    folvin.color = color;
    folvin.sourceRef = sourceRef;
    setCurrent(std::move(folvin));
    setLastUsedColor(color);
    setRecentlyCompleted(std::nullopt);
    setPingActiveFolvin(std::nullopt);
    // The recently completed Folvin was cleared above, so the timer armed by done() has nothing
    // left to do.
    m_doneClear.cancel();
    // Written before the signal, so slots run after the new Folvin has gone to disk, and a slot
    // that calls back in does not have its own change written late.
    writeState();
    emit folvinStarted(sourceRef);
    if (m_rhythm)
        m_rhythm->startWorkPhaseIfIdle();
}

void FolvinStore::pause(PauseInterval::Kind kind)
{
    pauseAt(kind, m_clock.now());
}

void FolvinStore::pauseAt(PauseInterval::Kind kind, const QDateTime& at)
{
    // Pausing twice is ignored, so at most one pause is open and it is the last one. resume() and
    // done() rely on this and look at the last pause only.
    if (!m_current || m_current->isPaused())
        return;
    // Changed as a copy: editing m_current in place would leave the setter no difference to see,
    // and currentChanged would not be sent.
    Folvin changed = *m_current;
    changed.pauses.append(PauseInterval{at, std::nullopt, kind});
    setCurrent(std::move(changed));
    setPingActiveFolvin(std::nullopt);
    setPauseSuggestedFolvin(std::nullopt);
    setResumeSuggestedFolvin(std::nullopt);
    writeState();
    log::info(logLifecycle(),
              QStringLiteral("folvin paused (%1): %2").arg(toString(kind), log::priv(m_current->name)));
    // A sleep pause leaves the work phase running, because its length is not known yet; resume()
    // decides after the wake-up.
    if (kind != PauseInterval::Kind::sleep && m_rhythm)
        m_rhythm->setWorkPhaseStart(std::nullopt);
}

void FolvinStore::resume()
{
    if (!m_current || m_current->pauses.isEmpty() || m_current->pauses.last().endedAt)
        return;
    const QDateTime now = m_clock.now();
    Folvin changed = *m_current;
    PauseInterval& last = changed.pauses.last();
    last.endedAt = now;
    // `last` refers into `changed`, which is moved away on the next line, so the closed pause is
    // copied first.
    const PauseInterval closed = last;
    setCurrent(std::move(changed));
    setResumeSuggestedFolvin(std::nullopt);
    writeState();
    log::info(logLifecycle(), QStringLiteral("folvin resumed: %1").arg(log::priv(m_current->name)));
    // With a threshold of five minutes, a sleep of three minutes lets the work phase run on, while
    // a sleep of exactly five restarts it. Any other kind of pause restarts it, however short.
    const bool shortSleep = closed.kind == PauseInterval::Kind::sleep
        && closed.startedAt.msecsTo(now) < std::chrono::milliseconds(m_pauseSplitThreshold).count();
    if (!shortSleep && m_rhythm)
        m_rhythm->restartWorkPhase();
}

void FolvinStore::systemWillSleep()
{
    // A Folvin that is already paused keeps the kind of its open pause, so waking up does not
    // resume a break the user started.
    if (!m_current || m_current->isPaused())
        return;
    log::notice(logLifecycle(), QStringLiteral("system will sleep → auto-pausing folvin"));
    pause(PauseInterval::Kind::sleep);
}

void FolvinStore::systemDidWake()
{
    // Checked first and even without a current Folvin, since a boundary may have passed during the
    // sleep.
    checkDayBoundary();
    if (!m_current)
        return;
    const PauseInterval* open = m_current->openPause();
    // Only a pause opened by sleep is closed by waking.
    if (open && open->kind == PauseInterval::Kind::sleep) {
        log::notice(logLifecycle(), QStringLiteral("system did wake → auto-resuming from sleep pause"));
        resume();
    }
}

void FolvinStore::systemSleptUnnoticed(const QDateTime& since)
{
    if (m_current && !m_current->isPaused()) {
        log::notice(logLifecycle(), QStringLiteral("system slept unannounced → sleep pause from the last check"));
        // The pause cannot begin before the Folvin did: if the last check was at 10:00 and the
        // Folvin started at 10:05, the pause runs from 10:05.
        pauseAt(PauseInterval::Kind::sleep, qMax(since, m_current->startedAt));
    }
    // Closes the pause just opened, so the time asleep becomes one finished sleep pause ending
    // now. If the user had already paused, only the day boundary is checked.
    systemDidWake();
}

void FolvinStore::checkDayBoundary()
{
    const QDateTime dayStart = velledDayStart(m_clock.now());
    // The marker makes repeated calls within one velled day do nothing, so a day closed by the
    // user stays done until the next boundary.
    if (dayStart == m_lastVelledDayMarker)
        return;
    m_lastVelledDayMarker = dayStart;
    if (m_dayDone) {
        setDayDone(false);
        log::notice(logLifecycle(), QStringLiteral("dayDone auto-reset (velled-day boundary)"));
    }
    if (idlePauseStartedAt()) {
        setIdlePauseStartedAt(std::nullopt);
        log::notice(logLifecycle(), QStringLiteral("idlePause auto-reset (velled-day boundary)"));
    }
}

void FolvinStore::dayChanged()
{
    // Follows the calendar day that names the day files. The done flag and the idle pause follow
    // the velled day instead and are left to checkDayBoundary().
    reloadToday();
    log::notice(logLifecycle(), QStringLiteral("day rolled over → todaysFolvins reloaded (%1 entries)")
                                    .arg(m_todaysFolvins.size()));
}

void FolvinStore::beginIdlePause()
{
    // A second call keeps the first start time, and a current Folvin, even a paused one, rules
    // idle pause out.
    if (m_current || idlePauseStartedAt())
        return;
    setIdlePauseStartedAt(m_clock.now());
    log::notice(logLifecycle(), QStringLiteral("FolvinStore: idle-pause started"));
}

void FolvinStore::endIdlePause()
{
    if (!idlePauseStartedAt())
        return;
    setIdlePauseStartedAt(std::nullopt);
    log::notice(logLifecycle(), QStringLiteral("FolvinStore: idle-pause ended"));
}

// ---- subtasks ----

void FolvinStore::addSubtask(const QString& title, const std::optional<QString>& externalId, bool done)
{
    if (!m_current)
        return;
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    const QDateTime now = m_clock.now();
    VelledItem item;
    item.id = QUuid::createUuid();
    item.title = trimmed;
    item.type = VelledItem::ItemType::subtask;
    item.parentFolvinId = m_current->id;
    item.done = done;
    item.createdAt = now;
    if (done)
        item.completedAt = now;
    item.externalId = externalId;
    Folvin changed = *m_current;
    changed.subtasks.append(item);
    setCurrent(std::move(changed));
    writeState();
    // An item that arrives with an external id is stored without this signal. One added without an
    // id is announced, and setSubtaskExternalId() can supply the id later.
    if (!externalId)
        emit subtaskAdded(item);
}

void FolvinStore::toggleSubtask(const QUuid& id)
{
    if (!m_current)
        return;
    Folvin changed = *m_current;
    auto it = std::find_if(changed.subtasks.begin(), changed.subtasks.end(),
                           [&](const VelledItem& item) { return item.id == id; });
    if (it == changed.subtasks.end())
        return;
    it->done = !it->done;
    // Kept in step with `done`: unticking forgets the earlier time, and ticking again records a
    // new one.
    it->completedAt = it->done ? std::optional<QDateTime>(m_clock.now()) : std::nullopt;
    // The iterator points into `changed`, which is moved away on the next line, so the item is
    // copied for the sound and the signal.
    const VelledItem item = *it;
    setCurrent(std::move(changed));
    writeState();
    if (item.done && m_sounds)
        m_sounds->play(m_sounds->subtaskDoneSound(), SoundPlayer::kSubtaskDoneVolume);
    emit subtaskToggled(item);
}

void FolvinStore::removeSubtask(const QUuid& id)
{
    if (!m_current)
        return;
    Folvin changed = *m_current;
    std::optional<VelledItem> found;
    for (const VelledItem& item : changed.subtasks) {
        if (item.id == id) {
            // Copied before the removal because the signal has to carry the removed item. For an
            // unknown id nothing is announced.
            found = item;
            break;
        }
    }
    changed.subtasks.removeIf([&](const VelledItem& item) { return item.id == id; });
    setCurrent(std::move(changed));
    writeState();
    if (found)
        emit subtaskRemoved(*found);
}

// ---- finishing and switching ----

void FolvinStore::clearRunning()
{
    // The ping and both suggestions hold copies of the running Folvin, so they are emptied
    // together with it; left behind, they would go on naming one that has ended.
    setCurrent(std::nullopt);
    setPingActiveFolvin(std::nullopt);
    setPauseSuggestedFolvin(std::nullopt);
    setResumeSuggestedFolvin(std::nullopt);
}

void FolvinStore::done(const std::optional<QString>& note, const QList<FollowUpDraft>& followUps,
                       const std::optional<TaskDestination>& destination)
{
    if (!m_current)
        return;
    const QDateTime now = m_clock.now();
    Folvin finished = *m_current;
    finished.endedAt = now;
    // An open pause ends at the same moment as the Folvin, so no pause in the log is left without
    // an end.
    if (!finished.pauses.isEmpty() && !finished.pauses.last().endedAt)
        finished.pauses.last().endedAt = now;
    // Bare bullets turn into no note, while a blank note stays as empty text. Neither is saved on
    // the Folvin, but folvinFinished passes the difference on.
    std::optional<QString> trimmedNote = note ? std::optional<QString>(note->trimmed()) : std::nullopt;
    if (trimmedNote && !trimmedNote->isEmpty() && isBareBullets(*trimmedNote))
        trimmedNote.reset();
    if (trimmedNote && !trimmedNote->isEmpty())
        finished.note = *trimmedNote;

    // Set before the running one is cleared, so slots of currentChanged already find the finished
    // Folvin here.
    setRecentlyCompleted(finished);
    clearRunning();
    // Logging comes before the sound and the signals, so slots of folvinFinished see it in today's
    // list, whether or not the append worked.
    logEnded(finished);

    if (m_sounds)
        m_sounds->play(m_sounds->doneSound(), SoundPlayer::kDoneVolume);
    emit usagePingDue();
    emit folvinFinished(FinishedFolvin{finished, trimmedNote, followUps, destination});

    // The handle is kept so that startFolvin() can cancel the timer when the next Folvin begins
    // sooner.
    m_doneClear = m_clock.after(doneDisplay, this, [this] { setRecentlyCompleted(std::nullopt); });
    emit weeklyCardTriggerDue(QStringLiteral("done"));
}

void FolvinStore::switchTo(const QString& name, const std::optional<SourceReference>& sourceRef)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // With nothing running this is a plain start. Otherwise the old Folvin ends without the sound,
    // the recently completed entry or the folvinFinished signal of done().
    if (!m_current) {
        startFolvin(trimmed, sourceRef);
        return;
    }
    const QDateTime now = m_clock.now();
    Folvin ended = *m_current;
    ended.endedAt = now;

    // A typed task lives nowhere else: it goes back to the pending tasks, written before
    // the switch itself so a crash in between can only leave it in both places.
    if (!ended.sourceRef) {
        // Compared by title, so switching away from the same typed task several times leaves one
        // pending entry.
        const bool known = std::any_of(m_pendingTasks.begin(), m_pendingTasks.end(),
                                       [&](const VelledItem& item) { return item.title == ended.name; });
        if (!known) {
            QList<VelledItem> pending = m_pendingTasks;
            pending.append(newPendingTask(ended.name, std::nullopt, ended.id, now));
            setPendingTasks(std::move(pending));
            savePending();
        }
    }

    clearRunning();
    // One state.json write names both the ended Folvin (to be logged) and the new one.
    m_unlogged.append(ended);
    // logEnded() is not used here because it would write a state with no running Folvin in
    // between; startFolvin() does the shared write.
    startFolvin(trimmed, sourceRef);
    const qsizetype before = m_unlogged.size();
    // The old Folvin moves on to its day file only now that state.json holds it. If this fails, it
    // stays in m_unlogged for a later flush.
    flushUnlogged();
    if (m_unlogged.size() != before)
        writeState();
    reloadToday();
}

// ---- day close ----

void FolvinStore::keepTimeout(Timeout timeout)
{
    // Steps that are no longer active are dropped whenever a new one is added, so the list does
    // not grow with every closed day.
    m_dayCloseSteps.remove_if([](const Timeout& t) { return !t.isActive(); });
    m_dayCloseSteps.push_back(std::move(timeout));
}

void FolvinStore::endDay()
{
    if (m_dayDone || m_dayClosing)
        return;
    endIdlePause();
    if (m_current) {
        // done() logs the Folvin at once; the closing itself starts after dayCloseDelay. With
        // nothing running it starts immediately.
        done(std::nullopt);
        keepTimeout(m_clock.after(dayCloseDelay, this, [this] { beginDayClosing(); }));
    } else {
        beginDayClosing();
    }
    // Comes after done(), so no work phase runs on into the closed day.
    if (m_rhythm)
        m_rhythm->setWorkPhaseStart(std::nullopt);
    emit weeklyCardTriggerDue(QStringLiteral("endDay"));
}

void FolvinStore::beginDayClosing()
{
    setDayClosing(true);
    log::notice(logLifecycle(), QStringLiteral("day closing"));
    // The day counts as closing until this timer fires, and finishDayClosing() then turns closing
    // into done.
    keepTimeout(m_clock.after(dayClosingLength, this, [this] { finishDayClosing(); }));
}

void FolvinStore::finishDayClosing()
{
    // reopenDay() clears the flag but leaves the timer armed, so a timer that fires while the day
    // is open stops here.
    if (!m_dayClosing)
        return;
    setDayClosing(false);
    setDayDone(true);
    log::notice(logLifecycle(), QStringLiteral("day done"));
}

void FolvinStore::reopenDay()
{
    setDayDone(false);
    setDayClosing(false);
    log::notice(logLifecycle(), QStringLiteral("day reopened"));
}

void FolvinStore::endAnyway(const std::optional<QString>& note, const QList<FollowUpDraft>& followUps,
                            const std::optional<TaskDestination>& destination)
{
    if (m_current && !m_current->pauses.isEmpty() && !m_current->pauses.last().endedAt) {
        // The open pause is closed and announced first, so observers see the Folvin as no longer
        // paused before done() finishes it.
        Folvin changed = *m_current;
        changed.pauses.last().endedAt = m_clock.now();
        setCurrent(std::move(changed));
    }
    done(note, followUps, destination);
}

// ---- pending tasks and suggestions ----

void FolvinStore::addPendingTask(const QString& title, const std::optional<QString>& note,
                                 const std::optional<QUuid>& originFolvinId)
{
    // Equal titles are kept as separate tasks here, unlike in switchTo() and
    // keepFollowUpLocally(), which look for a known title first.
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    QList<VelledItem> pending = m_pendingTasks;
    pending.append(newPendingTask(trimmed, trimmedOrNone(note), originFolvinId, m_clock.now()));
    setPendingTasks(std::move(pending));
    savePending();
}

void FolvinStore::addPendingTasks(const QStringList& titles, const QUuid& originFolvinId)
{
    bool added = false;
    for (const QString& title : titles) {
        const QString trimmed = title.trimmed();
        if (trimmed.isEmpty())
            continue;
        QList<VelledItem> pending = m_pendingTasks;
        pending.append(newPendingTask(trimmed, std::nullopt, originFolvinId, m_clock.now()));
        // Each title is announced as it is added, so a batch of three valid titles sends three
        // signals but is saved once.
        setPendingTasks(std::move(pending));
        added = true;
    }
    // One save for them all: a failing disk is one failure, not one per title.
    if (added)
        savePending();
}

void FolvinStore::removePendingTask(const QUuid& id)
{
    QList<VelledItem> pending = m_pendingTasks;
    // An unknown id leaves the list equal, so no signal is sent, though the file is still written.
    pending.removeIf([&](const VelledItem& item) { return item.id == id; });
    setPendingTasks(std::move(pending));
    savePending();
}

void FolvinStore::suggestPause()
{
    if (!m_current || m_current->isPaused())
        return;
    // A copy of the Folvin as it is now; pausing, finishing or switching clears it again.
    setPauseSuggestedFolvin(m_current);
    log::info(logLifecycle(), QStringLiteral("pause suggested: %1").arg(log::priv(m_current->name)));
}

void FolvinStore::suggestResume()
{
    // The opposite condition to suggestPause(): there must be an open pause, and resume() clears
    // the suggestion.
    if (!m_current || !m_current->isPaused())
        return;
    setResumeSuggestedFolvin(m_current);
    log::info(logLifecycle(), QStringLiteral("resume suggested: %1").arg(log::priv(m_current->name)));
}

// ---- write-back results ----

void FolvinStore::attachSourceRef(const SourceReference& ref, const QUuid& folvinId)
{
    // The reference arrives some time after the start, so the id is compared: one meant for a
    // Folvin that has ended must not be attached to its successor.
    if (!m_current || m_current->id != folvinId) {
        log::notice(logNotion(), QStringLiteral("sourceRef arrived after folvin moved on — orphan: %1")
                                     .arg(log::priv(ref.externalId)));
        return;
    }
    Folvin changed = *m_current;
    changed.sourceRef = ref;
    setCurrent(std::move(changed));
    writeState();
    emit sourceRefAttached(*m_current);
}

void FolvinStore::setSubtaskExternalId(const QString& externalId, const QUuid& subtaskId)
{
    if (!m_current)
        return;
    Folvin changed = *m_current;
    auto it = std::find_if(changed.subtasks.begin(), changed.subtasks.end(),
                           [&](const VelledItem& item) { return item.id == subtaskId; });
    // Subtask ids are fresh UUIDs, so one from an earlier Folvin is simply not found in the
    // current one and the late answer is dropped.
    if (it == changed.subtasks.end())
        return;
    it->externalId = externalId;
    setCurrent(std::move(changed));
    writeState();
}

void FolvinStore::keepFollowUpLocally(const QString& title, const QUuid& originFolvinId)
{
    // The titles must match exactly: "Call" and "call" become two tasks, while a repeated attempt
    // to keep the same follow-up adds nothing.
    const bool known = std::any_of(m_pendingTasks.begin(), m_pendingTasks.end(),
                                   [&](const VelledItem& item) { return item.title == title; });
    if (known)
        return;
    QList<VelledItem> pending = m_pendingTasks;
    pending.append(newPendingTask(title, std::nullopt, originFolvinId, m_clock.now()));
    setPendingTasks(std::move(pending));
    savePending();
}

} // namespace velled
