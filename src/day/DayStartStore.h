#pragma once

#include "day/DayRules.h"

#include <QDateTime>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace velled {

class Clock;
class Defaults;

// Is the user working on the current velled-day? Keeps the answer, when it was given,
// the weekday schedule and the vacation in the settings (read from them at every use, so
// a hand edit counts at once and is announced like any change), rolls an answered day
// over when a new velled-day begins, and applies the day gate and the morning-screen rule.
class DayStartStore : public QObject {
    Q_OBJECT
public:
    using DayState = velled::DayState;

    static inline const QString dayStateKey = QStringLiteral("Velled.DayStart.DayState");
    static inline const QString lastShownDateKey = QStringLiteral("Velled.DayStart.LastShownDate");
    static inline const QString activeWeekdaysKey = QStringLiteral("Velled.DayStart.ActiveWeekdays");
    static inline const QString vacationUntilKey = QStringLiteral("Velled.DayStart.VacationUntil");
    // When dayState was last set by an answer; the rollover compares its velled-day.
    static inline const QString stateDateKey = QStringLiteral("Velled.DayStart.StateDate");

    // Runs a rollover check. Bad stored values read as the defaults; nothing is written
    // back. onboardingCompleted answers whether the first-run wizard has been finished;
    // the morning screen waits for it.
    DayStartStore(Defaults& defaults, Clock& clock, std::function<bool()> onboardingCompleted,
                  QObject* parent = nullptr);

    DayState dayState() const;
    std::optional<QDateTime> lastShownDate() const { return readDate(lastShownDateKey); }
    QSet<int> activeWeekdays() const;
    std::optional<QDateTime> vacationUntil() const { return readDate(vacationUntilKey); }
    QDateTime currentDayMarker() const { return m_currentDayMarker; }
    std::optional<QDateTime> stateDate() const { return readDate(stateDateKey); }

    void checkRollover();
    void checkRollover(const QDateTime& now);
    // Whether checkRollover(now) would change anything.
    bool needsRollover(const QDateTime& now) const;
    bool shouldShowMorningScreen() const;

    // Answers from the morning screen: last-shown date = now, then the state.
    void markActive();
    void markOff();
    void markDismissed();
    // From the status menu: active for the rest of the velled-day; last-shown date untouched.
    void activateToday();

    // Keeps the members from 1 to 7; with none left, changes nothing.
    void setActiveWeekdays(const QSet<int>& days);
    void setVacationUntil(std::optional<QDateTime> date);

    bool isInactiveWeekday() const;
    bool isOnVacation() const;
    // The day gate for pings, the floating panels, the quit prompt and the weekly card.
    bool isDayOpen() const;

signals:
    void dayStateChanged(velled::DayState state);
    void lastShownDateChanged();
    void activeWeekdaysChanged();
    void vacationUntilChanged();
    void currentDayMarkerChanged();

private:
    // Tells observers of each stored field whose value is not what they were last told.
    void refresh();
    std::optional<QDateTime> answeredAt() const;
    void answer(DayState state, bool stampLastShown, const QString& logLine);
    void setDayState(DayState state);
    void setLastShownDate(std::optional<QDateTime> date);
    void setStateDate(const QDateTime& date);
    void writeDate(const QString& key, const std::optional<QDateTime>& date);
    std::optional<QDateTime> readDate(const QString& key) const;

    Defaults& m_defaults;
    Clock& m_clock;
    std::function<bool()> m_onboardingCompleted;

    // What observers were last told.
    DayState m_dayState = DayState::unanswered;
    std::optional<QDateTime> m_lastShownDate;
    QSet<int> m_activeWeekdays;
    std::optional<QDateTime> m_vacationUntil;

    QDateTime m_currentDayMarker;
};

} // namespace velled
