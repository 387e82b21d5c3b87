#pragma once

#include "picker/AttachedPopoverModel.h"
#include "ui/CoalescedCall.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace velled {

class Clock;
class DestinationMenuButton;
class PlainField;
class ReminderDatePickerButton;
class TapRow;

// The start-task popover's face: the task with its source or destination, the subgoals,
// the due date of a task going to a reminders list, and Cancel and Start. Return in the
// add field adds a subgoal; Ctrl+Return anywhere starts.
class AttachedPopoverView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 340;

    // The view takes no ownership of the model.
    AttachedPopoverView(AttachedPopoverModel* model, Clock& clock, QWidget* parent = nullptr);
    ~AttachedPopoverView() override;

    AttachedPopoverModel* model() const { return m_model; }
    PlainField* addField() const { return m_addField; }
    void refreshNow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scheduleRefresh();
    void rebuildDrafts();
    QWidget* draftRow(const AttachedPopoverModel::Draft& draft);

    QPointer<AttachedPopoverModel> m_model;
    QWidget* m_trailingBadge = nullptr;
    DestinationMenuButton* m_menu = nullptr;
    QWidget* m_subgoals = nullptr;
    QWidget* m_draftList = nullptr;
    QVBoxLayout* m_draftLayout = nullptr;
    PlainField* m_addField = nullptr;
    QWidget* m_dueSection = nullptr;
    ReminderDatePickerButton* m_dueButton = nullptr;
    QList<AttachedPopoverModel::Draft> m_drawnDrafts;
    QHash<QUuid, QWidget*> m_removeButtons;
    CoalescedCall m_refresh{this, [this] { refreshNow(); }};
};

} // namespace velled
