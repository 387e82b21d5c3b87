/*
 * Keeps the user's daily answer, schedule and vacation in the settings and applies the day rules
 * to them. Getters read the settings afresh, while the member copies serve just to find out which
 * signals refresh has to send. Setters write to the settings and send no signal themselves; the
 * settings' notice leads to refresh, which does. The current marker is the exception: it lives in
 * memory and moves only in checkRollover, so callers run that before asking about the schedule or
 * the vacation.
 */
#include "day/DayStartStore.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "platform/Clock.h"
#include "platform/Observable.h"
#include "platform/VelledDay.h"

namespace velled {

DayStartStore::DayStartStore(Defaults& defaults, Clock& clock, std::function<bool()> onboardingCompleted,
                             QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_onboardingCompleted(std::move(onboardingCompleted))
{
    // The copies are filled before following the settings, so the values found at construction are
    // not announced as changes.
    m_dayState = dayState();
    m_lastShownDate = lastShownDate();
    m_activeWeekdays = activeWeekdays();
    m_vacationUntil = vacationUntil();
    m_currentDayMarker = velledDayStart(m_clock.now());
    // The state date is not followed: no signal reports it.
    m_defaults.follow(this, {dayStateKey, lastShownDateKey, activeWeekdaysKey, vacationUntilKey},
                      [this] { refresh(); });
    // The marker is already current here, so this can only expire an old answer, not move the
    // marker. It comes after follow so that such a write is noticed.
    checkRollover();
}

DayState DayStartStore::dayState() const
{
    const auto raw = m_defaults.stringValue(dayStateKey);
    // A missing text and an unknown one both read as unanswered.
    return raw ? dayrules::fromRawValue(*raw).value_or(DayState::unanswered) : DayState::unanswered;
}

QSet<int> DayStartStore::activeWeekdays() const
{
    return dayrules::parseWeekdays(m_defaults.stringValue(activeWeekdaysKey));
}

void DayStartStore::refresh()
{
    // Each field is compared by itself, so one notice may send several signals or none.
    if (setIfChanged(m_dayState, dayState()))
        emit dayStateChanged(m_dayState);
    if (setIfChanged(m_lastShownDate, lastShownDate()))
        emit lastShownDateChanged();
    if (setIfChanged(m_activeWeekdays, activeWeekdays()))
        emit activeWeekdaysChanged();
    if (setIfChanged(m_vacationUntil, vacationUntil()))
        emit vacationUntilChanged();
}

// Dates are kept as ISO 8601 text in UTC with milliseconds, so they read back as the
// same moment from the untyped INI file; a typed date value is accepted too.
std::optional<QDateTime> DayStartStore::readDate(const QString& key) const
{
    const QVariant v = m_defaults.value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    QDateTime date;
    if (v.typeId() == QMetaType::QDateTime)
        date = v.toDateTime();
    else if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        date = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    // Unreadable text and values of other types end up here and count as no date, like a missing
    // key.
    if (!date.isValid())
        return std::nullopt;
    // On this machine's calendar, as the program hands dates around.
    return date.toLocalTime();
}

void DayStartStore::writeDate(const QString& key, const std::optional<QDateTime>& date)
{
    if (date)
        m_defaults.setValue(key, date->toUTC().toString(Qt::ISODateWithMs));
    else
        m_defaults.remove(key);
}

// Each write is announced by the settings' notice (refresh).
void DayStartStore::setDayState(DayState state)
{
    // Compared with what the settings say now, not with m_dayState. With no stored text, setting
    // unanswered writes nothing.
    if (state != dayState())
        m_defaults.setValue(dayStateKey, dayrules::rawValue(state));
}

void DayStartStore::setLastShownDate(std::optional<QDateTime> date) { writeDate(lastShownDateKey, date); }

void DayStartStore::setStateDate(const QDateTime& date) { writeDate(stateDateKey, date); }

void DayStartStore::checkRollover() { checkRollover(m_clock.now()); }

std::optional<QDateTime> DayStartStore::answeredAt() const
{
    // An answer stored before the state date existed is judged by the last-shown date.
    const std::optional<QDateTime> stateDate = this->stateDate();
    return stateDate ? stateDate : lastShownDate();
}

bool DayStartStore::needsRollover(const QDateTime& now) const
{
    // The same two tests as in checkRollover(now), without their effects; a change to one must be
    // made to the other.
    return velledDayStart(now) != m_currentDayMarker || dayrules::answerExpired(dayState(), answeredAt(), now);
}

void DayStartStore::checkRollover(const QDateTime& now)
{
    const QDateTime start = velledDayStart(now);
    if (start != m_currentDayMarker) {
        // Stored before the signal, so that a slot asking about the schedule or the vacation
        // already gets the new velled-day.
        m_currentDayMarker = start;
        log::notice(logLifecycle(), QStringLiteral("DayStartStore: currentDayMarker → new velled-day"));
        emit currentDayMarkerChanged();
    }
    // Tested even when the marker has not moved: at launch the marker is set to today, while the
    // stored answer may be from yesterday.
    if (dayrules::answerExpired(dayState(), answeredAt(), now)) {
        // The state date may stay behind, since answerExpired ignores it while the state is
        // unanswered.
        setDayState(DayState::unanswered);
        log::notice(logLifecycle(), QStringLiteral("DayStartStore: velled-day rollover → .unanswered"));
    }
}

bool DayStartStore::shouldShowMorningScreen() const
{
    dayrules::MorningScreenInputs inputs;
    // With no function supplied, the wizard counts as unfinished and the screen stays away.
    inputs.onboardingCompleted = m_onboardingCompleted && m_onboardingCompleted();
    inputs.lastShownDate = lastShownDate();
    inputs.onVacation = isOnVacation();
    inputs.inactiveWeekday = isInactiveWeekday();
    return dayrules::shouldShowMorningScreen(inputs, m_clock.now());
}

void DayStartStore::answer(DayState state, bool stampLastShown, const QString& logLine)
{
    // One reading of the clock serves both dates, so they cannot fall on two sides of a day
    // boundary.
    const QDateTime now = m_clock.now();
    if (stampLastShown)
        setLastShownDate(now);
    // Written before the state: a rollover check run on the state's change would otherwise judge
    // the new answer by the old date and reset it.
    setStateDate(now);
    setDayState(state);
    log::notice(logLifecycle(), logLine);
}

void DayStartStore::markActive()
{
    answer(DayState::active, true, QStringLiteral("DayStartStore: markActive (morning screen → .active)"));
}

void DayStartStore::markOff()
{
    answer(DayState::off, true, QStringLiteral("DayStartStore: markOff (morning screen → .off)"));
}

void DayStartStore::markDismissed()
{
    answer(DayState::dismissed, true, QStringLiteral("DayStartStore: markDismissed (morning screen dismissed)"));
}

// Passes false so that the last-shown date keeps recording the morning screen's own answers and
// nothing else.
void DayStartStore::activateToday()
{
    answer(DayState::active, false, QStringLiteral("DayStartStore: activateToday (status menu recovery)"));
}

void DayStartStore::setActiveWeekdays(const QSet<int>& days)
{
    const QSet<int> valid = dayrules::validWeekdays(days);
    if (valid.isEmpty())
        return;
    // Judged by the text the file holds now: a text that reads as the default days (an
    // unknown one) is saved over, nothing where the file holds none.
    m_defaults.reload();
    const auto stored = m_defaults.stringValue(activeWeekdaysKey);
    const QString wanted = dayrules::formatWeekdays(valid);
    // Stored "6,2" means the same days as "2,6" but is rewritten in order. With nothing stored,
    // asking for the default days writes nothing.
    if (stored ? *stored != wanted : valid != activeWeekdays())
        m_defaults.setValue(activeWeekdaysKey, wanted);
    log::notice(logLifecycle(),
                QStringLiteral("DayStartStore: activeWeekdays → %1").arg(dayrules::describeWeekdays(valid)));
}

void DayStartStore::setVacationUntil(std::optional<QDateTime> date)
{
    writeDate(vacationUntilKey, date);
    if (date)
        log::notice(logLifecycle(), QStringLiteral("DayStartStore: vacation set until %1")
                                        .arg(date->toUTC().toString(Qt::ISODate)));
    else
        log::notice(logLifecycle(), QStringLiteral("DayStartStore: vacation cleared"));
}

bool DayStartStore::isInactiveWeekday() const
{
    return dayrules::isInactiveWeekday(m_currentDayMarker, activeWeekdays());
}

// Judged by the marker rather than the clock, so the result holds steady between rollover checks.
bool DayStartStore::isOnVacation() const { return dayrules::isOnVacation(m_currentDayMarker, vacationUntil()); }

bool DayStartStore::isDayOpen() const { return dayrules::isDayOpen(dayState(), isOnVacation(), isInactiveWeekday()); }

} // namespace velled
