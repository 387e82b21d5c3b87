#pragma once

#include "day/DayPanelPlacement.h"
#include "platform/ScreenInfo.h"

#include <QApplication>
#include <QLocale>

namespace velled::test {

// A screen with its menu bar ending at menuBarBottom.
inline ScreenInfo screenWithMenuBar(const char* name, ScreenRect frame, double menuBarBottom)
{
    ScreenInfo s;
    s.name = QString::fromLatin1(name);
    s.frame = frame;
    s.visibleFrame = {frame.x, frame.y, frame.width, menuBarBottom - frame.y};
    return s;
}

// Any arrangement of screens and a pointer.
class FakeScreens final : public Screens {
public:
    QList<ScreenInfo> list;
    std::optional<ScreenInfo> main;
    ScreenPoint mouse;
    QList<ScreenInfo> screens() const override { return list; }
    std::optional<ScreenInfo> mainScreen() const override { return main; }
    ScreenPoint mouseLocation() const override { return mouse; }
};

// Runs posted events, deferred deletes included.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// Pins the default locale for the life of the guard.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_old); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale m_old;
};

} // namespace velled::test
