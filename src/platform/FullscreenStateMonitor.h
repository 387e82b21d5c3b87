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

// Tells the floating panels whether each screen shows a fullscreen window: on X11 the
// focused window (_NET_ACTIVE_WINDOW) when it has _NET_WM_STATE_FULLSCREEN, counted on
// the screen that holds its centre. Re-evaluated 0.1 s after the last of a burst of
// focus, desktop, window-state or screen changes; announces only real changes.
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

    // Cancels a pending evaluation and runs one 0.1 s from now.
    void scheduleRecheck();
    void recheck();

    // Which screens the focused window fills; every known screen is listed.
    static QMap<QString, bool> evaluate(const QList<NamedScreen>& screens, const std::optional<ActiveWindow>& active);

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
    Timeout m_pending;
};

} // namespace velled
