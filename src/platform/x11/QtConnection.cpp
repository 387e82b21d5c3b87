/*
 * Looks up the xcb connection Qt owns, giving null off xcb, without an application object or
 * without its X11 interface.
 */
#include "platform/x11/QtConnection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace velled::x11 {

xcb_connection_t* qtConnection()
{
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace velled::x11
