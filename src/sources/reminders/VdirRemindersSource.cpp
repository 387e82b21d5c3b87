/*
 * Answers the picker's questions about reminders and writes new and completed ones, with the
 * store's work done on QtConcurrent threads. Reads go through authorizationStatus() first and give
 * an empty list unless it says authorized. Settings and clock are read before a job starts and
 * handed over as copies, so a job touches only the store, which must outlive it. candidates()
 * gathers the open reminders of the chosen lists and leaves the choice and order to
 * filterCandidates(). Write errors come back from the job as values and are thrown in the awaiting
 * coroutine.
 */
#include "sources/reminders/VdirRemindersSource.h"

#include "platform/Clock.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace velled {

VdirRemindersSource::VdirRemindersSource(RemindersStore& store, VdirRemindersConfig& config, Clock& clock,
                                           QObject* parent)
    : QObject(parent)
    , TaskSource(sourceId, QStringLiteral("Reminders"))
    , m_store(store)
    , m_config(config)
    , m_clock(clock)
{
}

SourceAuthorizationStatus VdirRemindersSource::statusFor(RemindersAccess access)
{
    switch (access) {
    case RemindersAccess::notDetermined:
        return SourceAuthorizationStatus::notConfigured;
    case RemindersAccess::denied:
        return SourceAuthorizationStatus::denied;
    case RemindersAccess::restricted:
        return SourceAuthorizationStatus::restricted;
    case RemindersAccess::fullAccess:
        return SourceAuthorizationStatus::authorized;
    }
    // Reached only by a value outside the enumerators. Without a default label the compiler can
    // warn when an access kind is added and not mapped here.
    return SourceAuthorizationStatus::notConfigured;
}

QCoro::Task<SourceAuthorizationStatus> VdirRemindersSource::authorizationStatus()
{
    // The user's switch is checked first: a source turned off reads as notConfigured without the
    // store being asked.
    if (m_config.isUserDisabled())
        co_return SourceAuthorizationStatus::notConfigured;
    // The job captures this pointer and not `this`, so it depends on the store's lifetime only.
    RemindersStore* store = &m_store;
    auto query = QtConcurrent::run([store] { return store->access(); });
    const RemindersAccess access = co_await query;
    co_return statusFor(access);
}

QCoro::Task<bool> VdirRemindersSource::requestAccess(SourceRun run)
{
    // Saved before the access is known, so the source can be on again even when the answer below
    // is false.
    if (m_config.isUserDisabled())
        m_config.setIsUserDisabled(run, false);
    RemindersStore* store = &m_store;
    auto query = QtConcurrent::run([store] { return store->access(); });
    const RemindersAccess access = co_await query;
    co_return access == RemindersAccess::fullAccess;
}

QCoro::Task<QList<VdirRemindersSource::ReminderList>> VdirRemindersSource::reminderLists()
{
    auto statusTask = authorizationStatus();
    const SourceAuthorizationStatus status = co_await std::move(statusTask);
    if (status != SourceAuthorizationStatus::authorized)
        co_return {};
    RemindersStore* store = &m_store;
    auto read = QtConcurrent::run([store] {
        QList<ReminderList> lists;
        const std::optional<QString> defaultId = store->defaultListId();
        // Without a default list in the store `defaultId` is empty and no list is marked.
        for (const ReminderListInfo& info : store->lists())
            lists.append({info.id, info.title, defaultId && *defaultId == info.id});
        return lists;
    });
    co_return co_await read;
}

QCoro::Task<QList<TaskCandidate>> VdirRemindersSource::candidates(QString matching)
{
    auto statusTask = authorizationStatus();
    const SourceAuthorizationStatus status = co_await std::move(statusTask);
    if (status != SourceAuthorizationStatus::authorized)
        co_return {};
    // Copied before the job starts: a setting changed while the store is read takes effect with
    // the next call, not halfway through this one.
    const QSet<QString> enabled = m_config.enabledListIds();
    const Filter filter{matching, m_config.timeMode(), m_config.includeUndated(), m_clock.now()};
    RemindersStore* store = &m_store;
    auto gather = QtConcurrent::run([store, enabled, filter] {
        const QList<ReminderListInfo> all = store->lists();
        QList<ReminderListInfo> chosen;
        QSet<QString> chosenIds;
        // Ids that are enabled but no longer in the store drop out here: enabled {a, x} with
        // stored lists a and b chooses a alone.
        for (const ReminderListInfo& list : all) {
            if (enabled.isEmpty() || enabled.contains(list.id)) {
                chosen.append(list);
                chosenIds.insert(list.id);
            }
        }
        // Every chosen list is gone: nothing, never all lists.
        if (chosen.isEmpty())
            return QList<TaskCandidate>();
        return filterCandidates(store->incompleteReminders(chosenIds), chosen, filter);
    });
    co_return co_await gather;
}

QList<TaskCandidate> VdirRemindersSource::filterCandidates(const QList<ReminderRecord>& reminders,
                                                            const QList<ReminderListInfo>& lists, const Filter& filter)
{
    using TimeMode = VdirRemindersConfig::TimeMode;
    // Trimmed and lowered once for the whole pass. A query of spaces only becomes empty and then
    // matches every title.
    const QString query = filter.matching.trimmed().toLower();
    const QDateTime local = filter.now.toLocalTime();
    // Today runs from local midnight up to, but not including, the next one. addDays() keeps the
    // clock time, so the window is 23 or 25 hours long on a day the clocks change.
    const QDateTime todayLocal(local.date(), QTime(0, 0), Qt::LocalTime);
    QDateTime tomorrowLocal = todayLocal.addDays(1);
    if (!tomorrowLocal.isValid())
        tomorrowLocal = todayLocal;
    // Compared in UTC: comparing local times converts them on every comparison.
    const QDateTime startOfToday = todayLocal.toUTC();
    const QDateTime startOfTomorrow = tomorrowLocal.toUTC();

    // Pointers into `reminders`, so that sorting moves no records. They stay valid because that
    // list is not changed here.
    QList<const ReminderRecord*> ordered;
    ordered.reserve(reminders.size());
    for (const ReminderRecord& reminder : reminders)
        ordered.append(&reminder);
    if (filter.timeMode != TimeMode::all) {
        // Earliest due first, undated last. The sort is stable, so equal due times and undated
        // reminders keep the store's order, as the whole list does in mode `all`.
        std::stable_sort(ordered.begin(), ordered.end(), [](const ReminderRecord* a, const ReminderRecord* b) {
            if (a->due && b->due)
                return *a->due < *b->due;
            // Two undated reminders must compare as equal (false both ways), or the sort has no
            // consistent order to work with.
            return a->due.has_value() && !b->due.has_value();
        });
    }

    QHash<QString, QString> titles;
    for (const ReminderListInfo& list : lists)
        titles.insert(list.id, list.title);

    QList<TaskCandidate> result;
    // Growing copies every candidate made so far.
    result.reserve(ordered.size());
    for (const ReminderRecord* reminder : std::as_const(ordered)) {
        if (reminder->title.isEmpty())
            continue;
        if (!query.isEmpty() && !lowerContains(reminder->title, query))
            continue;
        if (filter.timeMode != TimeMode::all) {
            // The undated switch counts only within a time window; mode `all` offers undated
            // reminders whatever it says.
            if (!reminder->due) {
                if (!filter.includeUndated)
                    continue;
            } else if (filter.timeMode == TimeMode::dueToday) {
                // With now at 14:30, a reminder due today at 00:00 is kept and one due tomorrow at
                // 00:00 is not.
                if (*reminder->due < startOfToday || *reminder->due >= startOfTomorrow)
                    continue;
            } else if (*reminder->due >= startOfTomorrow) {
                // dueTodayOrOverdue has no lower bound: one due last week passes, one due tomorrow
                // at 00:00 does not.
                continue;
            }
        }
        TaskCandidate candidate;
        candidate.externalId = reminder->uid;
        candidate.sourceId = sourceId;
        candidate.title = reminder->title;
        const auto listTitle = titles.constFind(reminder->listId);
        // A reminder whose list is not in `lists` is still offered, only without context, section,
        // origin and parent.
        if (listTitle != titles.constEnd()) {
            candidate.context = *listTitle;
            candidate.section = *listTitle;
            candidate.originName = *listTitle;
            candidate.parentExternalId = reminder->listId;
        }
        candidate.sectionRank = 0;
        result.append(std::move(candidate));
    }
    return result;
}

QCoro::Task<QString> VdirRemindersSource::createReminder(QString title, std::optional<QString> listIdentifier,
                                                          std::optional<QDateTime> dueDate, bool hasTime)
{
    RemindersStore* store = &m_store;
    const QDateTime now = m_clock.now();
    // A time means nothing without a date: hasTime true with no dueDate is passed on as false.
    RemindersStore::NewReminder reminder{title, listIdentifier, dueDate, hasTime && dueDate.has_value()};
    // QtConcurrent hands on an exception not derived from QException as QUnhandledException.
    // Carried as a value, the error keeps its own type.
    auto write = QtConcurrent::run([store, reminder, now]() -> std::expected<QString, WriteError> {
        try {
            return store->createReminder(reminder, now);
        } catch (const WriteError& error) {
            return std::unexpected(error);
        }
    });
    const std::expected<QString, WriteError> created = co_await write;
    if (!created)
        throw created.error();
    co_return *created;
}

QCoro::Task<RemindersStore::Completion> VdirRemindersSource::completeReminder(QString identifier,
                                                                              std::optional<QString> note)
{
    RemindersStore* store = &m_store;
    // Taken at the call, so the store gets the moment of the request however long the job waits
    // for a thread.
    const QDateTime now = m_clock.now();
    using Written = std::expected<RemindersStore::Completion, WriteError>;
    // Same way back as in createReminder(): the error is caught on the worker thread and thrown
    // again after the await.
    auto write = QtConcurrent::run([store, identifier, note, now]() -> Written {
        try {
            return store->completeReminder(identifier, note, now);
        } catch (const WriteError& error) {
            return std::unexpected(error);
        }
    });
    const Written completed = co_await write;
    if (!completed)
        throw completed.error();
    co_return *completed;
}

} // namespace velled
