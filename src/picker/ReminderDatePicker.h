#pragma once

#include "picker/DueDateRules.h"
#include "ui/PopoverHost.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTimeEdit;

namespace velled {

class Clock;
class SymbolIcon;
class TextLine;
class ToggleSwitch;

// The month grid of the due-date popover: title with month arrows and a "Today" dot, the
// weekday row and six weeks of days. It edits the popover's working date.
class CalendarGridView final : public QWidget {
    Q_OBJECT
public:
    CalendarGridView(DueDateEditor* editor, Clock& clock, const QLocale& locale, QWidget* parent = nullptr);

    // Draws the editor's month and selection again.
    void refresh();
    QString titleText() const;
    // The dates of the cells, in order.
    QList<QDate> cellDates() const;

    void clickDay(QDate day);
    void showPreviousMonth();
    void showNextMonth();
    void jumpToToday();

signals:
    // The working date changed through the grid.
    void selectionChanged();

private:
    class DayCell;

    DueDateEditor* m_editor;
    Clock& m_clock;
    QLocale m_locale;
    TextLine* m_title = nullptr;
    QList<DayCell*> m_cells;
};

// The due-date popover's content: quick picks, the month grid, the time of day, the
// "Add time" switch, and "Remove date" and "Done".
class ReminderDatePickerPopover final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    struct Actions {
        std::function<void(const QDateTime&)> commit; // "Done" (and Return)
        std::function<void()> remove;                 // "Remove date"
        std::function<void(bool)> setHasTime;         // the switch, at once
        std::function<void()> close;                  // the close button
    };

    ReminderDatePickerPopover(const std::optional<QDateTime>& dueDate, bool hasTime, Clock& clock, Actions actions,
                              const QLocale& locale = QLocale(), QWidget* parent = nullptr);

    const DueDateEditor& editor() const { return m_editor; }
    CalendarGridView* grid() const { return m_grid; }
    bool hasTime() const { return m_hasTime; }

    void quickPick(DueDateRules::QuickPick pick);
    void toggleHasTime(bool on);
    void setTimeOfDay(QTime time);
    void done();
    void removeDate();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    DueDateEditor m_editor;
    Clock& m_clock;
    Actions m_actions;
    QLocale m_locale;
    bool m_hasTime;
    bool m_finished = false;
    CalendarGridView* m_grid = nullptr;
    QWidget* m_timeRow = nullptr;
    QTimeEdit* m_timeEdit = nullptr;
    QWidget* m_timeChip = nullptr;
    TextLine* m_timeChipText = nullptr;
    ToggleSwitch* m_switch = nullptr;
};

// The compact due-date control: a calendar glyph, and the date once one is set. A click
// opens the due-date popover; the caller's values change only through its actions.
class ReminderDatePickerButton final : public QWidget {
    Q_OBJECT
public:
    explicit ReminderDatePickerButton(Clock& clock, QWidget* parent = nullptr);
    ~ReminderDatePickerButton() override;

    // The caller's values; no signal is sent for them.
    void setValue(const std::optional<QDateTime>& dueDate, bool hasTime);
    const std::optional<QDateTime>& dueDate() const { return m_dueDate; }
    bool hasTime() const { return m_hasTime; }
    // Empty without a date.
    QString labelText() const;

    bool isShowingPopover() const { return m_popover != nullptr; }
    ReminderDatePickerPopover* popoverContent() const;
    void togglePopover();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void dueDateEdited(const std::optional<QDateTime>& dueDate);
    void hasTimeEdited(bool hasTime);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshLook();

    Clock& m_clock;
    std::optional<QDateTime> m_dueDate;
    bool m_hasTime = false;
    SymbolIcon* m_glyph = nullptr;
    TextLine* m_label = nullptr;
    QPointer<PopoverHost> m_popover;
    bool m_pressed = false;
};

} // namespace velled
