#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace velled {

class WindowSystem;

// Whether the program may keep other windows out of the day-line's strip: granted where
// the window manager reserves strips and moves windows on request (an EWMH window
// manager on X11). Follows window-manager changes while the program runs.
class AccessibilityPermissionMonitor : public QObject {
    Q_OBJECT
public:
    // Shows the request alert: (the window it belongs to or none, message, informative text).
    using Alert = std::function<void(QWidget*, const QString&, const QString&)>;

    // What the settings pane and the day-line step say when they ask.
    static const QString requestText;

    AccessibilityPermissionMonitor(WindowSystem& windows, Clock& clock, Alert alert = {}, QObject* parent = nullptr);

    bool isGranted() const { return m_granted; }

    // When not granted: explains what is missing, in an alert that belongs to `window`
    // (it closes as cancelled when that window goes). Nothing changes here; the state
    // follows the window manager.
    void requestPermission(const QString& informative, QWidget* window = nullptr);

    // Checks again 0.25 s from now, giving the window manager time to settle.
    void scheduleRecheck();
    void recheck();

    static constexpr std::chrono::milliseconds kSettleDelay{250};

Q_SIGNALS:
    void isGrantedChanged(bool granted);

private:
    WindowSystem& m_windows;
    Clock& m_clock;
    Alert m_alert;
    bool m_granted = false;
    Timeout m_pending;
};

} // namespace velled
