#pragma once

#include "core/TaskDestination.h"
#include "picker/PickerWidgets.h"

#include <QList>

class QMenu;

namespace velled {

// The chip that names the chosen destination and opens the list of destinations.
class DestinationMenuButton final : public TapRow {
    Q_OBJECT
public:
    explicit DestinationMenuButton(QWidget* parent = nullptr);

    void setChoices(const QList<TaskDestination>& choices, const TaskDestination& selected);
    const TaskDestination& selected() const { return m_selected; }
    QString chipText() const;
    // The menu as it would open now (for the owner's tests and for opening).
    QMenu* buildMenu();

signals:
    void chosen(const TaskDestination& destination);

private:
    void open();

    QList<TaskDestination> m_choices;
    TaskDestination m_selected;
    TextLine* m_label;
};

} // namespace velled
