#pragma once

#include "platform/x11/QtConnection.h"
#include "support/LogCapture.h"
#include "x11/WaitUntil.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <cstdlib>

namespace velled::test {

// Waits until the program has handled everything the server sent it up to now: a
// property changed on the root window through the program's own connection comes back
// after the errors and events of every request it sent before.
class RoundTrip final : public QAbstractNativeEventFilter {
public:
    RoundTrip() { QAbstractEventDispatcher::instance()->installNativeEventFilter(this); }
    ~RoundTrip() override
    {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->removeNativeEventFilter(this);
    }

    bool run()
    {
        xcb_connection_t* c = x11::qtConnection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        static constexpr char name[] = "_VELLED_TEST_ROUND_TRIP";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        m_atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        m_seen = false;
        const quint32 value = ++m_count;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, m_atom, XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(c);
        return waitUntil([&] { return m_seen; });
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == m_atom)
            m_seen = true;
        return false;
    }

private:
    xcb_atom_t m_atom = XCB_NONE;
    quint32 m_count = 0;
    bool m_seen = false;
};

// What the log holds above information: X errors among it.
inline QStringList warnings(const LogCapture& log)
{
    QStringList out;
    for (const LogCapture::Entry& e : log.entries())
        if (e.type != QtDebugMsg && e.type != QtInfoMsg)
            out << e.category + QStringLiteral(": ") + e.message;
    return out;
}

} // namespace velled::test
