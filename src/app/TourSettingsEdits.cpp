#include "app/TourSettingsEdits.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace velled {

namespace {

// The user acting.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// What widgets send one another while a handler changes what they show (another
// window's views following a store): none of it acts for the user.
bool isBookkeeping(QEvent::Type type)
{
    switch (type) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::ParentChange:
    case QEvent::ParentAboutToChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::ContentsRectChange:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Paint:
    case QEvent::DynamicPropertyChange:
    case QEvent::ZOrderChange:
    case QEvent::WindowTitleChange:
    case QEvent::ToolTipChange:
    case QEvent::CursorChange:
    case QEvent::MouseTrackingChange:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::FocusAboutToChange:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::ActivationChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Expose:
    case QEvent::PlatformSurface:
    case QEvent::WinIdChange:
    case QEvent::Create:
    case QEvent::StyleAnimationUpdate:
        return true;
    default:
        return false;
    }
}

// The widget of an object: itself, its nearest widget ancestor, or the widget a native
// window shows.
QWidget* widgetOf(QObject* object)
{
    if (auto* window = qobject_cast<QWindow*>(object)) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window)
                return top;
        return nullptr;
    }
    for (QObject* at = object; at; at = at->parent())
        if (auto* widget = qobject_cast<QWidget*>(at))
            return widget;
    return nullptr;
}

// A modal dialog of no window (a folder dialog) serves whoever opened it: the user's
// input there neither begins nor ends anything.
bool inDialogOfNoWindow(QWidget* widget)
{
    QWidget* window = widget ? widget->window() : nullptr;
    return window && window->isModal() && !window->parentWidget();
}

} // namespace

TourSettingsEdits::TourSettingsEdits(std::function<QWidget*()> settingsWindow, std::function<SourceTransactions*()> tour,
                                     QObject* parent)
    : QObject(parent), m_settingsWindow(std::move(settingsWindow)), m_tour(std::move(tour))
{
    qApp->installEventFilter(this);
}

bool TourSettingsEdits::inSettingsWindow(QObject* object) const
{
    QWidget* settings = m_settingsWindow ? m_settingsWindow() : nullptr;
    if (!settings)
        return false;
    // Parents lead from a dialog to the window that opened it.
    for (QWidget* at = widgetOf(object); at; at = at->parentWidget())
        if (at == settings)
            return true;
    return false;
}

bool TourSettingsEdits::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_before && !isBookkeeping(type) && !inSettingsWindow(watched) && !inDialogOfNoWindow(widgetOf(watched)))
        end();
    if (!m_before && isUserInput(type) && inSettingsWindow(watched))
        begin();
    return false;
}

void TourSettingsEdits::begin()
{
    if (SourceTransactions* tour = m_tour ? m_tour() : nullptr)
        m_before = tour->readAll();
}

void TourSettingsEdits::end()
{
    const SourceTransactions::Values before = *std::exchange(m_before, std::nullopt);
    if (SourceTransactions* tour = m_tour ? m_tour() : nullptr)
        tour->changedOutside(before, tour->readAll());
}

} // namespace velled
