/*
 * Reports a widget's first paint once, with a single timer serving both outcomes: it starts with
 * the full patience, and a paint seen by the event filter restarts it at zero.
 */
#include "ui/FirstPaintWatch.h"

#include <QEvent>

namespace velled {

FirstPaintWatch::FirstPaintWatch(QWidget* widget, QObject* parent, std::chrono::milliseconds patience)
    : QObject(parent), m_widget(widget)
{
    m_patience.setSingleShot(true);
    connect(&m_patience, &QTimer::timeout, this, &FirstPaintWatch::fire);
    if (!widget) {
        // Still goes through the event loop, so the creator has time to connect to the signal.
        m_patience.start(0);
        return;
    }
    widget->installEventFilter(this);
    m_patience.start(patience);
}

bool FirstPaintWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::Paint) {
        m_widget->removeEventFilter(this);
        // The paint is under way; the frame is flushed before the next turn.
        m_patience.start(0);
    }
    return QObject::eventFilter(watched, event);
}

void FirstPaintWatch::fire()
{
    if (m_fired)
        return;
    m_fired = true;
    // After a timeout without a paint the filter is still installed.
    if (m_widget)
        m_widget->removeEventFilter(this);
    emit painted();
}

} // namespace velled
