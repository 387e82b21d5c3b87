#pragma once

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace velled::test {

// The pointer as the windowing system reports it to one window: moves, presses and
// releases at window positions, each with its own time, so two clicks can be 120 ms apart
// whatever the machine's load; the cursor position follows. Events go through the
// application as a real pointer's do: the widget under the position takes them, and enter
// and leave follow.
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
    // The middle of `widget`, in the window.
    QPoint middleOf(const QWidget* widget) const { return widget->mapTo(m_widget, widget->rect().center()); }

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
    // The next event comes `ms` later.
    void later(int ms) { s_time += ms; }

private:
    void send(QEvent::Type type, Qt::MouseButton button)
    {
        QWindow* window = m_widget->windowHandle();
        if (type == QEvent::MouseButtonPress)
            m_buttons |= button;
        else if (type == QEvent::MouseButtonRelease)
            m_buttons &= ~button;
        ++s_time;
        qt_handleMouseEvent(window, QPointF(m_at), window->mapToGlobal(QPointF(m_at)), m_buttons, button, type,
                            Qt::NoModifier, s_time);
        QCoreApplication::processEvents();
        flushDeletes();
    }

    QPointer<QWidget> m_widget;
    const QPoint m_cursorBefore = QCursor::pos();
    QPoint m_at;
    Qt::MouseButtons m_buttons;
    static inline int s_time = 1000000;
};

} // namespace velled::test
