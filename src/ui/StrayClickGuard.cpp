#include "ui/StrayClickGuard.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <utility>

namespace velled::stray_clicks {

namespace {

// Enough for a pointer moving the whole double-click interval; past that it has moved.
constexpr qsizetype kMotionLimit = 512;
// Presses closer than this are one burst, however short the desktop's double-click time:
// two clicks 120 ms apart are a double click to the hand that made them.
constexpr quint64 kBurstMs = 500;

// Sees the presses and motions of one window before its widgets do.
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

    // Whether the press with this time, now reaching `button`, was meant for it.
    bool meantFor(const QAbstractButton* button, quint64 time) const
    {
        // Sent to the widget alone (by a program, not a pointer): nothing to judge.
        if (!m_current || m_current->time != time || !m_previous)
            return true;
        const quint64 burst = std::max(kBurstMs, quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
        if (m_current->time < m_previous->time || m_current->time - m_previous->time >= burst)
            return true;
        if (m_previous->target == button || m_movedALot)
            return true;
        const QRect area(button->mapTo(button->window(), QPoint(0, 0)), button->size());
        for (const QPoint& at : m_motionsBefore) {
            if (!area.contains(at))
                return true;
        }
        return false;
    }
    void landedOn(QAbstractButton* button)
    {
        if (m_current)
            m_current->target = button;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            m_previous = m_current;
            m_current = Press{static_cast<QMouseEvent*>(event)->timestamp(), {}};
            m_motionsBefore = std::exchange(m_motions, {});
            m_movedALot = std::exchange(m_overflow, false);
        } else if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            // Moves with a button held belong to that press.
            if (move->buttons() == Qt::NoButton) {
                if (m_motions.size() < kMotionLimit)
                    m_motions.append(move->position().toPoint());
                else
                    m_overflow = true;
            }
        }
        return false;
    }

private:
    struct Press {
        quint64 time = 0;
        // The guarded button that took it; none when it landed elsewhere.
        QPointer<QAbstractButton> target;
    };
    std::optional<Press> m_previous;
    std::optional<Press> m_current;
    // Where the pointer rested or moved after the current press, and between the two before.
    QList<QPoint> m_motions;
    QList<QPoint> m_motionsBefore;
    bool m_overflow = false;
    bool m_movedALot = false;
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
            if (tracker && !m_refusing)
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
