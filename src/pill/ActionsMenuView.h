#pragma once

#include "core/VelledItem.h"
#include "pill/PillPainting.h"
#include "pill/SubtaskRows.h"
#include "ui/CoalescedCall.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace velled {

class FolvinStore;

// One action of the pill's popover: a round badge with a symbol and a title; the main
// action of a state sits on a faint wash.
class ActionRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        pillpaint::Symbol symbol;
        // None: the primary text colour.
        std::optional<QColor> symbolColor;
        // The badge: the symbol colour at this opacity, unless a fill of its own is given.
        double tintOpacity = 0.2;
        std::optional<QColor> tint;
        bool isPrimary = false;
    };

    ActionRow(const QString& title, const Look& look, QWidget* parent = nullptr);
    const Look& look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

// A subtask in the popover: its check, its title and, while hovered, a remove button.
class ActionSubtaskRow : public QWidget {
    Q_OBJECT
public:
    ActionSubtaskRow(const VelledItem& item, QWidget* parent = nullptr);
    const VelledItem& item() const { return m_item; }
    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }
    QRectF removeButtonRect() const;
    QString shownTitle() const;
    QSize sizeHint() const override;

signals:
    void toggleRequested(const QUuid& id);
    void removeRequested(const QUuid& id);
    void hoverChanged(const QUuid& id, bool entering);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF titleRect() const;

    VelledItem m_item;
    bool m_hovered = false;
    bool m_pressedOnRemove = false;
    bool m_pressed = false;
};

// The content of the popover that opens under the pill while a Folvin is current: its
// subtasks (tick, remove, add) and the actions that fit its state. Every action goes to
// a closure of its creator; subtask edits go to the store. It never closes itself.
class ActionsMenuView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onDone;
        std::function<void()> onSwitch;
        std::function<void()> onTakeBreak;
        std::function<void()> onResume;
        std::function<void()> onEndAnyway;
        std::function<void()> onEndDay;
    };

    static constexpr int kWidth = 280;

    ActionsMenuView(FolvinStore& store, Actions actions, QWidget* parent = nullptr);
    ~ActionsMenuView() override;

    bool isAddingSubtask() const { return m_isAdding; }
    QString newSubtaskText() const;
    const std::optional<QUuid>& hoveredSubtaskId() const { return m_hover.id(); }
    QLineEdit* addField() const { return m_field; }

    // What is shown: the count beside the header ("" without subtasks), the add
    // button's label, the action rows' titles from the top.
    QString headerCount() const;
    QString addButtonLabel() const;
    QStringList actionTitles() const;
    QList<ActionSubtaskRow*> subtaskRows() const;
    ActionSubtaskRow* subtaskRow(const QUuid& id) const;
    ActionRow* actionRow(const QString& title) const;
    QWidget* addButton() const { return m_addButton; }

    void startAdding();
    void submitNew();
    void cancelAdding();
    void updateHover(const QUuid& id, bool entering);

    // Reads the store now instead of on the next turn.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    void rebuildSubtasks();
    void rebuildActions();
    void showAddState();
    ActionRow* addAction(QVBoxLayout* layout, const QString& title, const ActionRow::Look& look,
                         const std::function<void()> Actions::*action);

    FolvinStore& m_store;
    Actions m_actions;
    QList<VelledItem> m_subtasks;
    bool m_paused = false;
    bool m_isAdding = false;
    SubtaskHover m_hover;
    CoalescedCall m_refresh{this, [this] { refresh(); }};

    QWidget* m_header = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_addButton = nullptr;
    QWidget* m_addRow = nullptr;
    QLineEdit* m_field = nullptr;
    QVBoxLayout* m_stateGroup = nullptr;
    QList<ActionSubtaskRow*> m_rows;
    QList<ActionRow*> m_stateRows;
    ActionRow* m_endDay = nullptr;
    std::optional<bool> m_builtPaused;
};

} // namespace velled
