#include "ui/StrayClickGuard.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace velled::stray_clicks {

namespace {

// Presses closer than this are one burst, however short the desktop's double-click time:
// two clicks 120 ms apart are a double click to the hand that made them.
constexpr quint64 kBurstMs = 500;
// However exact the desktop's double-click distance, a hand at rest wavers this much.
constexpr int kNearPx = 4;

// Sees every press in one window before its widgets do, whatever made it: a mouse, or a
// touch or pen tap the window gets as mouse presses.
class PressTracker final : public QObject {
public:
    explicit PressTracker(QWindow* window) : QObject(window) { window->installEventFilter(this); }

    static PressTracker* of(const QWidget* widget, bool create)
    {
        QWindow* window = widget->window()->windowHandle();
        if (!window)
            return nullptr;
        for (QObject* child : window->children()) {
            if (auto* tracker = dynamic_cast<PressTracker*>(child))
                return tracker;
        }
        return create ? new PressTracker(window) : nullptr;
    }

    // Whether the press with this time, now reaching `button`, was meant for it: it was,
    // unless it is the second half of a double click whose first half landed elsewhere.
    bool meantFor(const QAbstractButton* button, quint64 time) const
    {
        // Sent to the widget alone (by a program, not a pointer): nothing to judge.
        if (!m_current || m_current->time != time || !m_previous)
            return true;
        const QStyleHints* hints = QGuiApplication::styleHints();
        const quint64 burst = std::max(kBurstMs, quint64(std::max(0, hints->mouseDoubleClickInterval())));
        if (m_current->time < m_previous->time || m_current->time - m_previous->time >= burst)
            return true;
        if (m_previous->target == button)
            return true;
        const double near = std::max(kNearPx, hints->mouseDoubleClickDistance());
        const QPointF moved = m_current->at - m_previous->at;
        return std::abs(moved.x()) > near || std::abs(moved.y()) > near;
    }
    // The current press reached this guarded button, taken or refused.
    void landedOn(QAbstractButton* button)
    {
        if (m_current)
            m_current->target = button;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The second press of a double click comes as a press too; its double-click
        // event that follows is the same press.
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            m_previous = std::exchange(m_current, Press{press->timestamp(), press->globalPosition(), {}});
        }
        return false;
    }

private:
    struct Press {
        quint64 time = 0;
        // On the screen, so a window moved in between changes nothing.
        QPointF at;
        // The guarded button it reached; none when it landed elsewhere.
        QPointer<QAbstractButton> target;
    };
    std::optional<Press> m_previous;
    std::optional<Press> m_current;
};

class ButtonGuard final : public QObject {
public:
    explicit ButtonGuard(QAbstractButton* button) : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
        watchWindow(button);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            watchWindow(m_button);
            break;
        // The second press of a double click reaches a widget as a double click alone.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const quint64 time = static_cast<QMouseEvent*>(event)->timestamp();
            if (m_judged == time)
                return m_refusing;
            m_judged = time;
            PressTracker* tracker = PressTracker::of(m_button, false);
            m_refusing = tracker && !tracker->meantFor(m_button, time);
            if (tracker)
                tracker->landedOn(m_button);
            return m_refusing;
        }
        case QEvent::MouseButtonRelease:
            return std::exchange(m_refusing, false);
        default:
            break;
        }
        return false;
    }

private:
    QAbstractButton* m_button;
    // From a refused press to its release.
    bool m_refusing = false;
    // The time of the last press judged.
    std::optional<quint64> m_judged;
};

} // namespace

void guard(QAbstractButton* button)
{
    if (button)
        new ButtonGuard(button);
}

void watchWindow(QWidget* widget)
{
    if (widget)
        PressTracker::of(widget, true);
}

} // namespace velled::stray_clicks
