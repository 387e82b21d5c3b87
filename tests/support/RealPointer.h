#pragma once

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace velled::test {

// The pointer as the windowing system reports it: moves, presses and releases at positions
// in one window, each with its own time, so two clicks can be 120 ms apart whatever the
// machine's load; the cursor position follows. Each event goes to the program's topmost
// window under the pointer, as a real pointer's does (a dialog or a menu over the window
// takes it), and through the application: the widget under the position takes it, and
// enter and leave follow.
class RealPointer {
public:
    explicit RealPointer(QWidget* window) : m_widget(window->window())
    {
        m_widget->show();
        waitUntil([this] { return m_widget->windowHandle() && m_widget->windowHandle()->isExposed(); });
        // Far past every event of an earlier pointer: no click pairs with one of theirs.
        s_time += 100000;
    }
    // The cursor goes back where it was, away from the next test's windows.
    ~RealPointer() { QCursor::setPos(m_cursorBefore); }
    RealPointer(const RealPointer&) = delete;
    RealPointer& operator=(const RealPointer&) = delete;

    QPoint at() const { return m_at; }
    // The window a press where the pointer rests goes to.
    QWindow* windowUnder() const { return windowAt(global()); }
    // The middle of `widget`, in the window; the widget may be in another window over it.
    QPoint middleOf(const QWidget* widget) const
    {
        return m_widget->mapFromGlobal(widget->mapToGlobal(widget->rect().center()));
    }

    void moveTo(QPoint at)
    {
        m_at = at;
        QCursor::setPos(m_widget->mapToGlobal(at));
        send(QEvent::MouseMove, Qt::NoButton);
    }
    // Moves in a few steps, as a hand does.
    void glideTo(QPoint to)
    {
        const QPoint from = m_at;
        for (int step = 1; step <= 4; ++step) {
            later(8);
            moveTo(from + (to - from) * step / 4);
        }
    }
    void press() { send(QEvent::MouseButtonPress, Qt::LeftButton); }
    void release() { send(QEvent::MouseButtonRelease, Qt::LeftButton); }
    // Press and release 60 ms apart, where the pointer is.
    void click()
    {
        press();
        later(60);
        release();
    }
    // The next event comes `ms` later; meanwhile a window may have opened or closed under
    // the pointer.
    void later(int ms)
    {
        s_time += ms;
        crossInto(windowUnder());
    }
    // The next press comes `ms` after the last one.
    void sinceLastPress(int ms)
    {
        s_time = m_lastPress + ms - 1;
        crossInto(windowUnder());
    }

private:
    // The last shown of the program's windows that covers the screen position (tool tips
    // take no clicks); the pointer's own window when none does.
    QWindow* windowAt(QPoint global) const
    {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            QWindow* window = *it;
            if (window->isVisible() && window->type() != Qt::ToolTip &&
                !window->flags().testFlag(Qt::WindowTransparentForInput) && window->geometry().contains(global))
                return window;
        }
        return m_widget->windowHandle();
    }
    QPoint global() const { return m_widget->mapToGlobal(m_at); }

    // The window system tells a window that the pointer came in or went out also when a
    // window over it opens or closes under a resting pointer.
    void crossInto(QWindow* window)
    {
        if (window == m_under)
            return;
        const QPointer<QWindow> left = std::exchange(m_under, window);
        if (!left)
            return;
        if (left->isVisible()) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(left, &leave);
        }
        // A window under a modal one hears nothing.
        if (QWindow* modal = QGuiApplication::modalWindow(); modal && modal != window)
            return;
        const QPointF local = window->mapFromGlobal(QPointF(global()));
        QEnterEvent enter(local, local, QPointF(global()));
        QCoreApplication::sendEvent(window, &enter);
    }

    void send(QEvent::Type type, Qt::MouseButton button)
    {
        QWindow* window = windowUnder();
        crossInto(window);
        if (type == QEvent::MouseButtonPress)
            m_buttons |= button;
        else if (type == QEvent::MouseButtonRelease)
            m_buttons &= ~button;
        ++s_time;
        if (type == QEvent::MouseButtonPress)
            m_lastPress = s_time;
        qt_handleMouseEvent(window, window->mapFromGlobal(QPointF(global())), QPointF(global()), m_buttons, button, type,
                            Qt::NoModifier, s_time);
        QCoreApplication::processEvents();
        flushDeletes();
    }

    QPointer<QWidget> m_widget;
    const QPoint m_cursorBefore = QCursor::pos();
    QPoint m_at;
    Qt::MouseButtons m_buttons;
    // The window the pointer was last over.
    QPointer<QWindow> m_under;
    int m_lastPress = 0;
    static inline int s_time = 1000000;
};

} // namespace velled::test
