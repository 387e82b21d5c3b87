/*
 * Turns window and screen signals into a stored map of which screens show a fullscreen window. A
 * signal only restarts a short timer; when it runs out, windows and screens are read afresh, so
 * nothing depends on what the signal carried. The result is compared with the stored state, which
 * is replaced and announced only when it differs.
 */
#include "platform/FullscreenStateMonitor.h"

#include "files/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <fcntl.h>
#include <unistd.h>

namespace velled {

namespace {

QList<FullscreenStateMonitor::NamedScreen> qtScreens()
{
    QList<FullscreenStateMonitor::NamedScreen> out;
    for (const QScreen* s : QGuiApplication::screens())
        out.append({s->name(), s->geometry()});
    return out;
}

QString describe(const QMap<QString, bool>& map)
{
    QStringList parts;
    for (auto it = map.begin(); it != map.end(); ++it)
        parts << QStringLiteral("%1: %2").arg(it.key(), it.value() ? u"true" : u"false");
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

FullscreenStateMonitor::FullscreenStateMonitor(WindowSystem& windows, Clock& clock, ScreenList screens,
                                               QObject* parent)
    : QObject(parent), m_windows(windows), m_clock(clock), m_screens(screens ? std::move(screens) : qtScreens)
{
    trace(QStringLiteral("[init] FullscreenStateMonitor available=%1")
              .arg(m_windows.canTellFullscreen() ? u"true" : u"false"));
    // The loop needs all of these signals to share one signature, since the list deduces a single
    // pointer type.
    for (auto signal : {&WindowSystem::activeWindowChanged, &WindowSystem::activeWindowStateChanged,
                        &WindowSystem::currentDesktopChanged, &WindowSystem::windowListChanged,
                        &WindowSystem::windowStatesChanged}) {
        connect(&m_windows, signal, this, &FullscreenStateMonitor::scheduleRecheck);
    }
    // Without an application object there is nothing to connect to; a caller can then still supply
    // its own screen list.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::screenAdded, this, &FullscreenStateMonitor::scheduleRecheck);
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &FullscreenStateMonitor::scheduleRecheck);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &FullscreenStateMonitor::scheduleRecheck);
    }
    recheck();
}

std::optional<QString> FullscreenStateMonitor::screenOf(const QList<NamedScreen>& screens, const QRect& frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    // With two 1920x1080 screens side by side, a frame at (1920, 0) filling the second has its
    // centre at (2879, 539), so it counts there alone.
    const QPoint centre = frame.center();
    for (const NamedScreen& s : screens) {
        if (s.geometry.contains(centre))
            return s.name;
    }
    return std::nullopt;
}

QMap<QString, bool> FullscreenStateMonitor::evaluate(const QList<NamedScreen>& screens,
                                                     const QList<QRect>& fullscreenFrames)
{
    // Starting each screen at false clears one whose window has gone; a removed screen drops out
    // of the map, which also counts as a change.
    QMap<QString, bool> out;
    for (const NamedScreen& s : screens)
        out.insert(s.name, false);
    for (const QRect& frame : fullscreenFrames) {
        if (const std::optional<QString> name = screenOf(screens, frame))
            out.insert(*name, true);
    }
    return out;
}

void FullscreenStateMonitor::scheduleRecheck()
{
    // Signals at 0, 60 and 120 ms thus give a single evaluation at 220 ms.
    m_pending = m_clock.after(kDebounce, this, [this] { recheck(); });
}

void FullscreenStateMonitor::recheck()
{
    // A direct call makes a waiting evaluation redundant.
    m_pending.cancel();
    if (!m_windows.canTellFullscreen()) {
        trace(QStringLiteral("[recheck] window system unavailable"));
        // The last known state stays as it was.
        return;
    }
    const QList<NamedScreen> screens = m_screens();
    QList<QRect> frames = m_windows.fullscreenWindows();
    QString focused;
    if (const std::optional<ActiveWindow> active = m_windows.activeWindow(); active && active->isFullscreen) {
        // The focused window may already be in the list; a duplicate only sets the same entry to
        // true again.
        frames.append(active->frame);
        focused = screenOf(screens, active->frame).value_or(QString());
    }
    const QMap<QString, bool> next = evaluate(screens, frames);
    bool any = false;
    for (bool v : next)
        any = any || v;
    // Focus can pass between fullscreen windows on two screens with the map unchanged, so the
    // focused screen is compared too.
    const bool changed = next != m_perDisplay || any != m_anyFullscreen || focused != m_focusedScreen;
    if (!changed)
        return;
    trace(QStringLiteral("[recheck] any=%1 perDisplay=%2").arg(any ? u"true" : u"false", describe(next)));
    // All three fields are set before the signal, so slots that read them see one consistent
    // state.
    m_perDisplay = next;
    m_anyFullscreen = any;
    m_focusedScreen = focused;
    Q_EMIT fullscreenStateDidChange();
}

void FullscreenStateMonitor::trace(const QString& message) const
{
    // A debugging aid only: off unless asked for, and private to the user.
    if (!qEnvironmentVariableIsSet("VELLED_FS_TRACE"))
        return;
    const QString dir = paths::logDir();
    QDir().mkpath(dir);
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/velled-fs.log"));
    // O_NOFOLLOW makes the open fail if the log's name is a symbolic link; the mode applies only
    // when the file is created.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const QByteArray line = (QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             + QStringLiteral(" +0000 ") + message + QLatin1Char('\n'))
                                .toUtf8();
    // A failed or short write costs only trace text, so the result is dropped.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

} // namespace velled
