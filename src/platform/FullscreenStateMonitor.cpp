#include "platform/FullscreenStateMonitor.h"

#include "platform/Paths.h"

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
    for (auto signal : {&WindowSystem::activeWindowChanged, &WindowSystem::activeWindowStateChanged,
                        &WindowSystem::currentDesktopChanged}) {
        connect(&m_windows, signal, this, &FullscreenStateMonitor::scheduleRecheck);
    }
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::screenAdded, this, &FullscreenStateMonitor::scheduleRecheck);
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &FullscreenStateMonitor::scheduleRecheck);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &FullscreenStateMonitor::scheduleRecheck);
    }
    recheck();
}

QMap<QString, bool> FullscreenStateMonitor::evaluate(const QList<NamedScreen>& screens,
                                                     const std::optional<ActiveWindow>& active)
{
    QMap<QString, bool> out;
    const bool full = active && active->isFullscreen && !active->frame.isEmpty();
    const QPoint centre = full ? active->frame.center() : QPoint();
    bool placed = false;
    for (const NamedScreen& s : screens) {
        // A window lies on the first screen that holds its centre.
        const bool here = full && !placed && s.geometry.contains(centre);
        placed = placed || here;
        out.insert(s.name, out.value(s.name, false) || here);
    }
    return out;
}

void FullscreenStateMonitor::scheduleRecheck()
{
    m_pending = m_clock.after(kDebounce, this, [this] { recheck(); });
}

void FullscreenStateMonitor::recheck()
{
    m_pending.cancel();
    if (!m_windows.canTellFullscreen()) {
        trace(QStringLiteral("[recheck] window system unavailable"));
        return;
    }
    const QMap<QString, bool> next = evaluate(m_screens(), m_windows.activeWindow());
    bool any = false;
    for (bool v : next)
        any = any || v;
    const bool changed = next != m_perDisplay || any != m_anyFullscreen;
    if (!changed)
        return;
    trace(QStringLiteral("[recheck] any=%1 perDisplay=%2").arg(any ? u"true" : u"false", describe(next)));
    m_perDisplay = next;
    m_anyFullscreen = any;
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
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const QByteArray line = (QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             + QStringLiteral(" +0000 ") + message + QLatin1Char('\n'))
                                .toUtf8();
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

} // namespace velled
