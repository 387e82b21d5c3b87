/*
 * Chooses the desktop backend from Qt's platform name, with a null system as fallback that keeps
 * the name to explain what the session lacks.
 */
#include "platform/WindowSystem.h"

#include "platform/x11/X11WindowSystem.h"

#include <QGuiApplication>

namespace velled {

QString NullWindowSystem::whatIsMissing() const
{
    return QStringLiteral("This desktop session (%1) gives Velled no way to reserve the day-line's strip or to "
                          "move other windows; that needs an X11 session with a window manager that follows "
                          "the EWMH standard.")
        .arg(m_platform.isEmpty() ? QStringLiteral("unknown") : m_platform);
}

std::unique_ptr<WindowSystem> WindowSystem::create(QObject* parent)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == u"xcb") {
        // A failed connect falls through to the null system, so the caller still gets an object.
        if (auto x11 = X11WindowSystem::connect(parent))
            return x11;
    }
    return std::make_unique<NullWindowSystem>(platform, parent);
}

} // namespace velled
