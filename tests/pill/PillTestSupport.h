#pragma once

#include "day/RhythmModeStore.h"
#include "day/RhythmStateStore.h"
#include "files/Defaults.h"
#include "platform/ScreenInfo.h"
#include "store/FolvinStore.h"
#include "store/StoreHarness.h"
#include "ui/Animations.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}
QT_END_NAMESPACE

namespace velled::test {

// Runs what was posted: deferred refreshes, deletions, queued calls.
inline void settle()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// Screens handed to the placement code: one laptop screen (1440 x 900 with a 25-high
// top panel) unless a test sets others, and a pointer that stays where it is put.
class FakeScreens final : public Screens {
public:
    QList<ScreenInfo> list;
    ScreenPoint mouse{700, 450};

    FakeScreens() { list = {laptop()}; }

    static ScreenInfo laptop()
    {
        ScreenInfo s;
        s.name = QStringLiteral("laptop");
        s.frame = {0, 0, 1440, 900};
        s.visibleFrame = {0, 0, 1440, 875};
        return s;
    }

    QList<ScreenInfo> screens() const override { return list; }
    std::optional<ScreenInfo> mainScreen() const override
    {
        return list.isEmpty() ? std::nullopt : std::optional<ScreenInfo>(list.first());
    }
    ScreenPoint mouseLocation() const override { return mouse; }
};

// A session store over a temporary folder, with the rhythm stores beside it.
struct PillRig {
    StoreHarness harness;
    std::unique_ptr<FolvinStore> store = harness.make();
    RhythmModeStore modes{harness.defaults};
    RhythmStateStore rhythm{modes, harness.clock, [this] { return store->current().has_value(); }};

    PillRig() { Animations::setEnabled(false); }

    FakeClock& clock() { return harness.clock; }
    MemoryDefaults& defaults() { return harness.defaults; }

    // A Folvin as the faces receive it.
    static Folvin folvin(const QString& name, SessionColor color = SessionColor::petrol)
    {
        Folvin f;
        f.id = QUuid::createUuid();
        f.name = name;
        f.startedAt = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime);
        f.color = color;
        return f;
    }
};

// Mouse input as the window system delivers it: to the widget under the point, in its
// own coordinates, with the global position alongside.
inline QWidget* targetAt(QWidget* window, QPoint pos)
{
    QWidget* child = window->childAt(pos);
    return child ? child : window;
}

inline void mouse(QWidget* window, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QWidget* target = targetAt(window, pos);
    const QPoint local = target->mapFrom(window, pos);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : buttons;
    QMouseEvent e(type, QPointF(local), QPointF(window->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

inline void click(QWidget* window, QPoint pos)
{
    mouse(window, QEvent::MouseButtonPress, pos);
    mouse(window, QEvent::MouseButtonRelease, pos);
}

inline void doubleClick(QWidget* window, QPoint pos)
{
    mouse(window, QEvent::MouseButtonPress, pos);
    mouse(window, QEvent::MouseButtonRelease, pos);
    mouse(window, QEvent::MouseButtonDblClick, pos);
    mouse(window, QEvent::MouseButtonRelease, pos);
}

inline void hover(QWidget* window, QPoint pos)
{
    mouse(window, QEvent::MouseMove, pos, Qt::NoButton);
}

} // namespace velled::test
