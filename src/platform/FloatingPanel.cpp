/*
 * Gives each direct child widget the window's whole area inside the margin on every resize, so
 * several children overlap instead of sharing the room.
 */
#include "platform/FloatingPanel.h"

#include <QResizeEvent>

namespace velled {

FloatingPanel::FloatingPanel(const QString& title, const floating::Options& options, int margin)
    : m_margin(margin)
{
    floating::configure(this, options);
    setWindowTitle(title);
}

void FloatingPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With a margin of 20, a 200 by 100 window leaves 160 by 60 at (20, 20).
    const QRect inner = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
    for (QObject* child : children()) {
        if (child->isWidgetType())
            static_cast<QWidget*>(child)->setGeometry(inner);
    }
}

} // namespace velled
