/*
 * Watches the desktop's windows and moves those that fill a screen's usable area out of a reserved
 * strip at its top. The settings switch and the permission monitor both lead to applyConfig, which
 * starts or stops the watching. While it runs, window events go through constrainWindow to the
 * rule in constrainedFrame, which touches no state, and a frame it returns is sent back to the
 * window system. m_running makes a repeated start or stop do nothing.
 */
#include "platform/WindowGuardian.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "platform/AccessibilityPermissionMonitor.h"
#include "platform/Observable.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace velled {

WindowGuardianConfig::WindowGuardianConfig(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_announced(isEnabled())
{
    // A change of the key can leave the effective value as it was, as when false is stored where
    // nothing was, so it is compared with what was last announced.
    m_defaults.follow(this, {defaultsKey}, [this] {
        if (setIfChanged(m_announced, isEnabled()))
            Q_EMIT isEnabledChanged(m_announced);
    });
}

bool WindowGuardianConfig::isEnabled() const { return m_defaults.boolValue(defaultsKey, false); }

void WindowGuardianConfig::setEnabled(bool enabled) { m_defaults.setValue(defaultsKey, enabled); }

WindowGuardian::WindowGuardian(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    // Granting or revoking, or the switch changed by anyone (a hand edit of the settings
    // too), starts or stops the guardian without anything else.
    const auto apply = [this] { QMetaObject::invokeMethod(this, &WindowGuardian::applyConfig, Qt::QueuedConnection); };
    // The constructor only connects: the guardian stays idle until applyConfig is called or one of
    // these signals fires.
    connect(&m_deps.permission, &AccessibilityPermissionMonitor::isGrantedChanged, this, apply);
    connect(&m_deps.config, &WindowGuardianConfig::isEnabledChanged, this, apply);
}

WindowGuardian::~WindowGuardian()
{
    stop();
}

void WindowGuardian::applyConfig()
{
    if (qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID")) {
        log::info(logWindowGuardian(), QStringLiteral("WindowGuardian disabled in a sandbox"));
        stop();
        return;
    }
    const bool toggle = m_deps.config.isEnabled();
    const bool granted = m_deps.permission.isGranted();
    log::info(logWindowGuardian(), QStringLiteral("applyConfig — toggle=%1 granted=%2 screens=%3 isRunning=%4")
                                       .arg(int(toggle))
                                       .arg(int(granted))
                                       .arg(m_deps.screens ? m_deps.screens().size() : 0)
                                       .arg(int(m_running)));
    if (toggle && granted)
        start();
    else
        stop();
}

void WindowGuardian::start()
{
    if (m_running)
        return;
    // Set before the sweep below, because constrainWindow ignores every window while this is
    // false.
    m_running = true;
    log::info(logWindowGuardian(), QStringLiteral("Guardian start — attaching observers"));
    m_connections << connect(&m_deps.windows, &WindowSystem::windowChanged, this, &WindowGuardian::windowChanged);
    // A window that appears is judged like one that moved.
    m_connections << connect(&m_deps.windows, &WindowSystem::windowListChanged, this,
                             &WindowGuardian::sweepAllWindows);
    m_deps.windows.setWatchingWindows(true);
    sweepAllWindows();
    Q_EMIT isRunningChanged(true);
}

void WindowGuardian::stop()
{
    if (!m_running)
        return;
    m_running = false;
    log::info(logWindowGuardian(), QStringLiteral("Guardian stop — removing observers"));
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_deps.windows.setWatchingWindows(false);
    Q_EMIT isRunningChanged(false);
}

void WindowGuardian::sweepAllWindows()
{
    const QList<DesktopWindow> all = m_deps.windows.windows();
    for (const DesktopWindow& w : all)
        constrainWindow(w);
}

void WindowGuardian::windowChanged(quint32 id)
{
    // The signal brings only an id, so the window's present state is looked up; one that has gone
    // since matches nothing.
    const QList<DesktopWindow> all = m_deps.windows.windows();
    for (const DesktopWindow& w : all) {
        if (w.id == id)
            constrainWindow(w);
    }
}

void WindowGuardian::constrainWindow(const DesktopWindow& window)
{
    if (!m_running || (m_deps.ownPid != 0 && window.pid == m_deps.ownPid) || !m_deps.screens)
        return;
    const QRect primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    // Relative to the primary screen's top-left corner, as the rule is written.
    const QRectF frame = QRectF(window.frame).translated(-primary.topLeft());
    const std::optional<QRectF> next =
        constrainedFrame({window.kind, window.isFullscreen, frame}, m_deps.screens(), m_deps.reservedStripHeight);
    if (!next)
        return;
    log::debug(logWindowGuardian(), QStringLiteral("constrain hit: frame=%1,%2 %3x%4")
                                        .arg(frame.x())
                                        .arg(frame.y())
                                        .arg(frame.width())
                                        .arg(frame.height()));
    // Undoes the shift to the primary's corner. If the move brings another windowChanged, the
    // default strip of 16 has put the top edge further off than the tolerance of 2, so the window
    // is not pushed down again.
    m_deps.windows.moveResize(window.id, next->translated(primary.topLeft()).toAlignedRect());
}

std::optional<QRectF> WindowGuardian::constrainedFrame(const Candidate& window, const QList<ScreenInfo>& screens,
                                                       double strip)
{
    // A window of kind unknown is still judged; only other is ruled out.
    if (window.kind == DesktopWindow::Kind::other || window.isFullscreen || screens.isEmpty())
        return std::nullopt;
    const QRectF& f = window.frame;
    // Into screen coordinates: y up from the primary screen's bottom edge.
    const ScreenRect rect{f.x(), screens.first().frame.maxY() - (f.y() + f.height()), f.width(), f.height()};
    const ScreenPoint centre{rect.midX(), rect.midY()};
    const ScreenInfo* screen = nullptr;
    // The centre decides, so a window that spans two screens is judged by one of them, and one
    // centred off every screen is left alone.
    for (const ScreenInfo& s : screens) {
        if (s.frame.contains(centre)) {
            screen = &s;
            break;
        }
    }
    if (!screen)
        return std::nullopt;
    const ScreenRect& v = screen->visibleFrame;
    // The tolerance is inclusive: an edge 2 off still counts as touching, and a single edge
    // further off leaves the window alone.
    const auto near = [](double a, double b) { return std::abs(a - b) <= kEdgeTolerance; };
    if (!near(rect.minX(), v.minX()) || !near(rect.maxX(), v.maxX()) || !near(rect.maxY(), v.maxY())
        || !near(rect.minY(), v.minY()))
        return std::nullopt;
    if (f.width() < kMinimumWidth)
        return std::nullopt;
    const double height = f.height() - strip;
    // With a strip of 16, a window 116 high keeps exactly 100 and is moved; one of 115 is not.
    if (height < kMinimumRemainingHeight)
        return std::nullopt;
    // The top goes down by what the height loses: y 40 and height 1000 become 56 and 984, and the
    // bottom stays at 1040.
    return QRectF(f.x(), f.y() + strip, f.width(), height);
}

} // namespace velled
