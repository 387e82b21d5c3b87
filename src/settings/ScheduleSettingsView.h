#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QWidget>

class QAbstractButton;
class QDateEdit;

namespace velled {

class Clock;
class DayStartStore;
class SwitchButton;

// One day button of the week row, Monday first whatever the locale.
struct ScheduleWeekday {
    int weekday = 0; // 1 = Sunday … 7 = Saturday
    QString label;
};
QList<ScheduleWeekday> scheduleWeekdayOrder();

// What the Schedule pane shows and does: the active weekdays and the vacation, edited
// through the day-start store and following it, whoever changed it. The vacation switch
// and date are kept here while the pane is open, so switching off and on again restores
// the date last shown.
class ScheduleSettingsModel final : public QObject {
    Q_OBJECT

public:
    static const QString kOnlyDayHelp;

    ScheduleSettingsModel(DayStartStore& store, Clock& clock, QObject* parent = nullptr);

    bool isActive(int weekday) const;
    // Active and the only active day: its button is disabled.
    bool isOnlyActiveDay(int weekday) const;
    QString helpText(int weekday) const;
    // Adds or removes the day; never clears the last one.
    void toggleWeekday(int weekday);

    bool vacationEnabled() const { return m_vacationEnabled; }
    QDateTime vacationDate() const { return m_vacationDate; }
    // The first day that can be chosen: today.
    QDate earliestDate() const;
    // Copies the store's vacation into the pane (on showing); writes nothing back. No
    // vacation shows today in the picker.
    void syncFromStore();
    void setVacationEnabled(bool enabled);
    // A day before today is never chosen: it changes nothing. A stored day in the past
    // shows as it is until the user chooses today or a later day.
    void chooseVacationDay(QDate day);

signals:
    void changed();

private:
    // The store's vacation as the pane shows it; none keeps the date last shown.
    void followStore();

    DayStartStore& m_store;
    Clock& m_clock;
    QDateTime m_vacationDate;
    bool m_vacationEnabled = false;
};

// The Schedule section: the seven day buttons and the vacation switch with its date.
class ScheduleSettingsView final : public QWidget {
    Q_OBJECT

public:
    explicit ScheduleSettingsView(ScheduleSettingsModel* model, QWidget* parent = nullptr);

    ScheduleSettingsModel& model() const { return *m_model; }
    // In display order, Monday first.
    QList<QAbstractButton*> dayButtons() const { return m_days; }
    SwitchButton* vacationSwitch() const { return m_switch; }
    QDateEdit* datePicker() const { return m_date; }
    QWidget* dateRow() const { return m_dateRow; }
    QWidget* vacationHint() const { return m_hint; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void offerTodayOnwards();

    ScheduleSettingsModel* m_model;
    QList<QAbstractButton*> m_days;
    SwitchButton* m_switch = nullptr;
    QWidget* m_dateRow = nullptr;
    QDateEdit* m_date = nullptr;
    QWidget* m_hint = nullptr;
};

} // namespace velled
