#pragma once

#include "day/MorningScreenPick.h"

#include <QWidget>

class QAbstractButton;
class QDate;
class QLabel;
class QLocale;
class QScrollArea;

namespace velled {

class Clock;

// The content of the morning screen: the greeting with today's weekday, the "plan my
// day" card, the task picker in its flat layout and the two ways out, plus the close
// button and Escape. It decides nothing: every answer leaves through one callback.
class MorningScreenView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const MorningScreenPick&)> onTaskPicked;
        std::function<void()> onPlanMyDay;
        std::function<void()> onNotWorkingToday;
        std::function<void()> onMore;
        // The close button, Escape and the picker's own close.
        std::function<void()> onDismiss;
    };

    static constexpr int kWidth = 420;
    // The card fills the window with these corners.
    static constexpr double kCornerRadius = 14;
    // Nearly opaque: no blur behind windows here.
    static constexpr double kCardOpacity = 0.96;
    static constexpr int kHeight = 600;
    static constexpr int kPickerHeight = 380;

    MorningScreenView(Clock& clock, const MorningPickerFactory& makePicker, Callbacks callbacks,
                      QWidget* parent = nullptr);

    // The weekday line: the full weekday name of the calendar day in the locale, with
    // " — it's the weekend" on Saturdays and Sundays.
    static QString weekdaySubtitle(const QDate& day, const QLocale& locale);

    QWidget* picker() const { return m_picker; }
    QScrollArea* pickerScroll() const { return m_scroll; }
    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* planButton() const { return m_plan; }
    QAbstractButton* notWorkingButton() const { return m_notWorking; }
    QAbstractButton* scheduleButton() const { return m_schedule; }
    QString weekdayLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void refreshWeekday();
    void call(const std::function<void()>& fn) const;

    Clock& m_clock;
    Callbacks m_callbacks;
    QWidget* m_picker = nullptr;
    QScrollArea* m_scroll = nullptr;
    QAbstractButton* m_close = nullptr;
    QAbstractButton* m_plan = nullptr;
    QAbstractButton* m_notWorking = nullptr;
    QAbstractButton* m_schedule = nullptr;
    QLabel* m_greeting = nullptr;
    QLabel* m_weekday = nullptr;
};

} // namespace velled
