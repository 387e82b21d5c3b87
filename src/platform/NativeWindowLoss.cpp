#include "platform/NativeWindowLoss.h"

#include "platform/x11/QtConnection.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

namespace velled {

NativeWindowLoss::NativeWindowLoss(QWidget* window) : QObject(window), m_window(window)
{
    // Qt asks for the structure events of its windows, the destruction among them.
    if (x11::qtConnection())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

NativeWindowLoss::~NativeWindowLoss()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool NativeWindowLoss::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (m_lost || !m_window || type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
        return false;
    // When Qt destroys the window itself, the widget has let go of the id by then.
    const quint32 id = quint32(m_window->internalWinId());
    if (id != 0 && reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == id) {
        m_lost = true;
        QMetaObject::invokeMethod(this, &NativeWindowLoss::lost, Qt::QueuedConnection);
    }
    return false;
}

} // namespace velled
