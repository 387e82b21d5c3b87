#pragma once

#include "picker/DoneDialogModel.h"
#include "ui/CoalescedCall.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace velled {

class BulletTextEditor;
class Clock;
class DestinationMenuButton;
class PlainField;
class ReminderDatePickerButton;
class StyledButton;

// The mark-done dialog's face: the task, its subtasks, the done-note, the follow-ups
// with their destination and due dates, and Cancel and Done. Return in the add field
// adds a follow-up; Ctrl+Return anywhere confirms.
class DoneDialogView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 340;

    // The view takes no ownership of the model.
    DoneDialogView(DoneDialogModel* model, Clock& clock, QWidget* parent = nullptr);
    ~DoneDialogView() override;

    DoneDialogModel* model() const { return m_model; }
    PlainField* addField() const { return m_addField; }
    BulletTextEditor* noteEditor() const { return m_note; }
    void refreshNow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* subtasksBlock();
    void scheduleRefresh();
    void rebuildDrafts();

    QPointer<DoneDialogModel> m_model;
    Clock& m_clock;
    BulletTextEditor* m_note = nullptr;
    DestinationMenuButton* m_menu = nullptr;
    QWidget* m_draftList = nullptr;
    QVBoxLayout* m_draftLayout = nullptr;
    PlainField* m_addField = nullptr;
    StyledButton* m_done = nullptr;
    QList<std::pair<QUuid, QString>> m_drawnShape;
    QHash<QUuid, ReminderDatePickerButton*> m_dueButtons;
    bool m_drawnDueButtons = false;
    CoalescedCall m_refresh{this, [this] { refreshNow(); }};
};

} // namespace velled
