#include "ui/StrayClickGuard.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>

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

// Every press of the program, whichever window takes it: a dialog or a menu that closes
// on its press takes the first press of a double click, the window below the rest. Kept
// by the application, so a window deleted by its own press takes nothing with it.
class PressRecord final : public QObject {
public:
    static PressRecord* instance()
    {
        static QPointer<PressRecord> record;
        if (!record && QCoreApplication::instance())
            record = new PressRecord(QCoreApplication::instance());
        return record;
    }

    // Whether the press with this time, now reaching `button`, was meant for it: it was
    // unless it belongs to a burst that began somewhere else.
    bool meantFor(QAbstractButton* button, quint64 time)
    {
        // Sent to the widget alone (by a program, not a pointer): nothing to judge.
        if (!m_last || m_last->time != time)
            return true;
        // Only the burst's first press says where it began: a refused press never does.
        if (m_pressesInBurst == 1 && !m_began)
            m_began = button;
        return m_began == button;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // A press reaches its window once, then the widgets under it: the window's copy
        // counts each press once, whatever made it (a mouse, or a touch or pen tap the
        // window gets as mouse presses). The second press of a double click comes as a
        // press too; the double-click event that follows is the same press.
        if (!receiver->isWindowType())
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            pressed(press->timestamp(), press->globalPosition());
        } else if (event->type() == QEvent::MouseMove && m_last) {
            // Off and back again is a new aim, not a hand at rest.
            if (!near(static_cast<QMouseEvent*>(event)->globalPosition(), m_last->at))
                m_movedAway = true;
        }
        return false;
    }

private:
    explicit PressRecord(QCoreApplication* app) : QObject(app) { app->installEventFilter(this); }

    static bool near(QPointF a, QPointF b)
    {
        const double distance = std::max(kNearPx, QGuiApplication::styleHints()->mouseDoubleClickDistance());
        return std::abs(a.x() - b.x()) <= distance && std::abs(a.y() - b.y()) <= distance;
    }

    void pressed(quint64 time, QPointF at)
    {
        const quint64 burstMs =
            std::max(kBurstMs, quint64(std::max(0, QGuiApplication::styleHints()->mouseDoubleClickInterval())));
        const bool joins = m_last && !m_movedAway && time >= m_last->time && time - m_last->time < burstMs &&
                           near(at, m_last->at);
        if (joins) {
            ++m_pressesInBurst;
        } else {
            m_pressesInBurst = 1;
            m_began = nullptr;
        }
        m_last = Press{time, at};
        m_movedAway = false;
    }

    struct Press {
        quint64 time = 0;
        // On the screen, so presses in different windows, or in a window moved in
        // between, compare.
        QPointF at;
    };
    std::optional<Press> m_last;
    // The pointer left the last press's spot since.
    bool m_movedAway = false;
    int m_pressesInBurst = 0;
    // The guarded button the burst's first press landed on; none when it landed elsewhere.
    QPointer<QAbstractButton> m_began;
};

class ButtonGuard final : public QObject {
public:
    explicit ButtonGuard(QAbstractButton* button) : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
        PressRecord::instance();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        // The second press of a double click may reach a widget as a double click alone.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const quint64 time = static_cast<QMouseEvent*>(event)->timestamp();
            if (m_judged == time)
                return m_refusing;
            m_judged = time;
            PressRecord* record = PressRecord::instance();
            m_refusing = record && !record->meantFor(m_button, time);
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

// From the program's start, so a burst begun before any guarded button showed is known.
void recordPresses() { PressRecord::instance(); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(recordPresses)

void guard(QAbstractButton* button)
{
    if (button)
        new ButtonGuard(button);
}

} // namespace velled::stray_clicks
