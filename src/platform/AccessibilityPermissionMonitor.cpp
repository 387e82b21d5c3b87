#include "platform/AccessibilityPermissionMonitor.h"

#include "files/Log.h"
#include "platform/DialogLoops.h"
#include "platform/WindowSystem.h"

#include <QMessageBox>

namespace velled {

namespace {

void showRequestBox(QWidget* window, const QString& message, const QString& informative)
{
    // A dialog like any other: the window it belongs to closes it as cancelled when it
    // goes, and is freed only once the box's loop has ended.
    const dialog_loops::Modal<QMessageBox> box(
        new QMessageBox(QMessageBox::Information, QStringLiteral("Velled"), message, QMessageBox::Ok, window));
    box->setInformativeText(informative);
    // After the informative text: its label exists only from then on.
    box->setTextFormat(Qt::PlainText);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog_loops::exec(box.get());
}

} // namespace

const QString AccessibilityPermissionMonitor::requestText =
    QStringLiteral("Velled asks your window manager to keep app windows from sliding under the day-line at the "
                   "top of your screen. It reads window positions only — never window contents.");

AccessibilityPermissionMonitor::AccessibilityPermissionMonitor(WindowSystem& windows, Clock& clock, Alert alert,
                                                               QObject* parent)
    : QObject(parent), m_windows(windows), m_clock(clock), m_alert(alert ? std::move(alert) : showRequestBox)
{
    m_granted = m_windows.canManageWindows();
    connect(&m_windows, &WindowSystem::windowManagerChanged, this, &AccessibilityPermissionMonitor::scheduleRecheck);
}

void AccessibilityPermissionMonitor::scheduleRecheck()
{
    m_pending = m_clock.after(kSettleDelay, this, [this] { recheck(); });
}

void AccessibilityPermissionMonitor::recheck()
{
    const bool granted = m_windows.canManageWindows();
    if (granted == m_granted)
        return;
    log::info(logWindowGuardian(), QStringLiteral("window control %1").arg(granted ? u"granted" : u"revoked"));
    m_granted = granted;
    Q_EMIT isGrantedChanged(granted);
}

void AccessibilityPermissionMonitor::requestPermission(const QString& informative, QWidget* window)
{
    if (m_granted)
        return;
    // There is no settings pane to send the user to: say what the desktop lacks.
    const QString missing = m_windows.whatIsMissing();
    m_alert(window, QStringLiteral("Allow Velled to manage windows?"),
            missing.isEmpty() ? informative : informative + QStringLiteral("\n\n") + missing);
}

} // namespace velled
