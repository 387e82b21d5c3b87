/*
 * Shows the chosen destination as a small button and lets the user pick another from a popup menu.
 * The owner supplies entries and selection through setChoices, which emits nothing, so a refresh
 * is not mistaken for a user's choice. A tap builds a new menu from the stored list, and picking
 * an entry updates selection and label before chosen reports it.
 */
#include "picker/DestinationMenuButton.h"

#include "picker/DestinationProvider.h"

#include "ui/Fonts.h"

#include <QHBoxLayout>
#include <QMenu>

namespace velled {

DestinationMenuButton::DestinationMenuButton(QWidget* parent) : TapRow(parent)
{
    setFill(Tone::primary(0.06));
    setRadius(5);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(7, 3, 7, 3);
    layout->setSpacing(4);
    m_label = new TextLine(QString(), Fonts::system(11, Fonts::Weight::Medium), Tone::primary(0.75), this);
    m_label->setObjectName(QStringLiteral("destinationChip"));
    layout->addWidget(m_label);
    layout->addWidget(new SymbolIcon(SymbolIcon::Symbol::chevronDown, QSizeF(8, 8), Tone::primary(0.75 * 0.65), this));
    connect(this, &TapRow::tapped, this, &DestinationMenuButton::open);
}

void DestinationMenuButton::setChoices(const QList<TaskDestination>& choices, const TaskDestination& selected)
{
    m_choices = choices;
    m_selected = selected;
    m_label->setText(destinationChipText(selected));
    // The size policy is fixed, so the button has to resize itself when the label's width changes.
    updateGeometry();
    adjustSize();
}

QString DestinationMenuButton::chipText() const
{
    return m_label->text();
}

QMenu* DestinationMenuButton::buildMenu()
{
    auto* menu = new QMenu(this);
    // Each opening builds its own menu; deleting it on close keeps old ones from piling up under
    // the button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const TaskDestination& choice : m_choices) {
        // Names come from the user's sources: a "&" is text, not a shortcut marker.
        QAction* action = menu->addAction(choice.displayLabel().replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setData(choice.storageKey());
        action->setCheckable(true);
        action->setChecked(choice == m_selected);
        // Captured by value: the loop's reference ends with the loop, and setChoices may replace
        // the list while the menu is open.
        connect(action, &QAction::triggered, this, [this, choice] {
            m_selected = choice;
            m_label->setText(destinationChipText(choice));
            adjustSize();
            emit chosen(choice);
        });
    }
    return menu;
}

void DestinationMenuButton::open()
{
    QMenu* menu = buildMenu();
    menu->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace velled
