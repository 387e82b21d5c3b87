#pragma once

#include "platform/Clock.h"
#include "platform/ScreenInfo.h"
#include "platform/WindowSystem.h"

#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace velled {

// Tells the floating panels whether each screen shows a fullscreen window: on X11 every
// window on view with _NET_WM_STATE_FULLSCREEN, focused or not, counted on the screen
// that holds its centre. The screen of the focused window, when that is fullscreen, is
// told apart: there it covers every dock. Re-evaluated 0.1 s after the last of a burst
// of focus, desktop, window-state or screen changes; announces only real changes.
class FullscreenStateMonitor : public QObject {
    Q_OBJECT
public:
    struct NamedScreen {
        QString name;
        // Qt's global coordinates.
        QRect geometry;
    };
    using ScreenList = std::function<QList<NamedScreen>()>;

    // The screens come from QGuiApplication unless a list is given.
    FullscreenStateMonitor(WindowSystem& windows, Clock& clock, ScreenList screens = {}, QObject* parent = nullptr);

    bool isFullscreenSpaceActive() const { return m_anyFullscreen; }
    // False for a screen the last evaluation did not know.
    bool isFullscreen(const ScreenInfo& screen) const { return m_perDisplay.value(screen.name, false); }
    const QMap<QString, bool>& perDisplay() const { return m_perDisplay; }
    // Whether the focused window is fullscreen on this screen.
    bool hasFocusedFullscreen(const ScreenInfo& screen) const
    {
        return !m_focusedScreen.isEmpty() && m_focusedScreen == screen.name;
    }

    // Cancels a pending evaluation and runs one 0.1 s from now.
    void scheduleRecheck();
    void recheck();

    // Which screens show one of the fullscreen windows; every known screen is listed.
    static QMap<QString, bool> evaluate(const QList<NamedScreen>& screens, const QList<QRect>& fullscreenFrames);
    // The screen a window lies on: the first that holds its centre; none for an empty frame.
    static std::optional<QString> screenOf(const QList<NamedScreen>& screens, const QRect& frame);

    static constexpr std::chrono::milliseconds kDebounce{100};

Q_SIGNALS:
    void fullscreenStateDidChange();

private:
    void trace(const QString& message) const;

    WindowSystem& m_windows;
    Clock& m_clock;
    ScreenList m_screens;
    QMap<QString, bool> m_perDisplay;
    bool m_anyFullscreen = false;
    // Empty when the focused window is not fullscreen on a known screen.
    QString m_focusedScreen;
    Timeout m_pending;
};

} // namespace velled
