#pragma once

#include "platform/ScreenInfo.h"
#include "platform/WindowSystem.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace velled {

class AccessibilityPermissionMonitor;
class Defaults;

// The user's switch for the window guardian, under "Velled.WindowGuardian.isEnabled",
// read from the settings at every use.
class WindowGuardianConfig : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultsKey = QStringLiteral("Velled.WindowGuardian.isEnabled");

    explicit WindowGuardianConfig(Defaults& defaults, QObject* parent = nullptr);

    bool isEnabled() const;
    // Always stores the value; tells observers only of a change.
    void setEnabled(bool enabled);

Q_SIGNALS:
    // Whenever the settings' switch changes, whoever changed it.
    void isEnabledChanged(bool enabled);

private:
    Defaults& m_defaults;
    // What observers were last told.
    bool m_announced = false;
};

// Keeps other programs' windows out of the day-line's strip: a window that fills its
// screen's usable area (the strip given back) is pushed down by the strip's height and
// shrunk by as much, so its bottom edge stays. Runs only while the switch is on and the
// window manager can move windows.
class WindowGuardian : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        WindowSystem& windows;
        WindowGuardianConfig& config;
        AccessibilityPermissionMonitor& permission;
        // The screens as the placement rules see them (our strip given back).
        std::function<QList<ScreenInfo>()> screens;
        // Our own process: its windows are never touched.
        qint64 ownPid = 0;
        double reservedStripHeight = 16;
    };

    // A window as the guardian judges it, in coordinates with the origin at the top left
    // of the primary screen and y growing downwards.
    struct Candidate {
        DesktopWindow::Kind kind = DesktopWindow::Kind::unknown;
        bool isFullscreen = false;
        QRectF frame;
    };

    static constexpr double kEdgeTolerance = 2;
    static constexpr double kMinimumWidth = 200;
    static constexpr double kMinimumRemainingHeight = 100;

    explicit WindowGuardian(Dependencies deps, QObject* parent = nullptr);
    ~WindowGuardian() override;

    bool isRunning() const { return m_running; }

    // Starts or stops as the switch, the window manager and the environment ask.
    void applyConfig();

    // The frame a window gets, or none when it is left alone. `screens` in global
    // screen coordinates (y up), the first one holding the primary's top edge.
    static std::optional<QRectF> constrainedFrame(const Candidate& window, const QList<ScreenInfo>& screens,
                                                  double strip);

Q_SIGNALS:
    void isRunningChanged(bool running);

private:
    void start();
    void stop();
    void sweepAllWindows();
    void constrainWindow(const DesktopWindow& window);
    void windowChanged(quint32 id);

    Dependencies m_deps;
    bool m_running = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace velled
