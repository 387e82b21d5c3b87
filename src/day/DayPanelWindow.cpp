/*
 * Provides the frameless, translucent window that stays on top and carries a day panel. The input
 * mode chosen at construction fixes the window flags and whether present() takes the focus. Frames
 * are passed in and out with y up and converted to Qt's coordinates only here.
 */
#include "day/DayPanelWindow.h"

#include "platform/FloatingWindow.h"
#include "platform/ScreenInfo.h"

#include <QPainterPath>

namespace velled {

namespace {

Qt::WindowFlags flagsFor(DayPanelWindow::Input input)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    if (input == DayPanelWindow::Input::PassThrough)
        flags |= Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus;
    return flags;
}

} // namespace

DayPanelWindow::DayPanelWindow(Input input, QWidget* parent) : QWidget(parent, flagsFor(input)), m_input(input)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Showing the window must not take activation away from the window the user is working in.
    if (input == Input::PassThrough)
        setAttribute(Qt::WA_ShowWithoutActivating);
    floating::keepActiveColours(this);
}

void DayPanelWindow::setScreenFrame(const ScreenRect& frame)
{
    const QRect qt = QtScreens::toQt(frame);
    setGeometry(qt);
    update();
}

ScreenRect DayPanelWindow::screenFrame() const
{
    return QtScreens::fromQt(QRectF(geometry()));
}

void DayPanelWindow::setCardRadius(double radius)
{
    // The radius is captured by value, so the callable stays usable after this function returns,
    // and the outline follows whatever size it is given.
    floating::setOutlineShape(this, [radius](QSizeF size) {
        QPainterPath card;
        card.addRoundedRect(QRectF(QPointF(), size), radius, radius);
        return card;
    });
}

void DayPanelWindow::present()
{
    show();
    raise();
    if (m_input == Input::Interactive)
        activateWindow();
}

} // namespace velled
