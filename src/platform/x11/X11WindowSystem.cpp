#include "platform/x11/X11WindowSystem.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cmath>
#include <cstdlib>

namespace velled {

struct X11Atoms {
    xcb_ewmh_connection_t ewmh{};
    xcb_atom_t compositorSelection = XCB_NONE;
};

namespace {

constexpr uint32_t kWatchMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

xcb_atom_t internAtom(xcb_connection_t* c, const QByteArray& name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    std::free(reply);
    return atom;
}

bool holdsAtom(const xcb_ewmh_get_atoms_reply_t& list, xcb_atom_t atom)
{
    for (uint32_t i = 0; i < list.atoms_len; ++i) {
        if (list.atoms[i] == atom)
            return true;
    }
    return false;
}

xcb_window_t x11WindowOf(QWidget* window)
{
    return window ? xcb_window_t(window->winId()) : xcb_window_t(XCB_NONE);
}

} // namespace

std::unique_ptr<X11WindowSystem> X11WindowSystem::connect(QObject* parent, const char* display)
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display, &screen);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return nullptr;
    }
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(c, screen, parent));
}

X11WindowSystem::X11WindowSystem(xcb_connection_t* connection, int screen, QObject* parent)
    : WindowSystem(parent), m_c(connection), m_atoms(std::make_unique<X11Atoms>()), m_screen(screen)
{
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(m_c, &m_atoms->ewmh);
    xcb_ewmh_init_atoms_replies(&m_atoms->ewmh, cookies, nullptr);
    m_atoms->compositorSelection = internAtom(m_c, "_NET_WM_CM_S" + QByteArray::number(screen));
    xcb_prefetch_extension_data(m_c, &xcb_shape_id);

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data ? it.data->root : XCB_NONE;

    // Our connection's own event mask on the root: the focus, the desktop, the client
    // list and the window manager's announcements arrive as property events.
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(m_c);

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_c), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &X11WindowSystem::pump);

    checkWindowManager();
    followActiveWindow();
}

X11WindowSystem::~X11WindowSystem()
{
    delete m_notifier;
    xcb_ewmh_connection_wipe(&m_atoms->ewmh);
    xcb_disconnect(m_c);
}

double X11WindowSystem::ratio() const
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QRect X11WindowSystem::toLogical(const QRect& native) const
{
    const double r = ratio();
    if (r == 1.0)
        return native;
    return QRect(int(std::lround(native.x() / r)), int(std::lround(native.y() / r)),
                 int(std::lround(native.width() / r)), int(std::lround(native.height() / r)));
}

QRect X11WindowSystem::toNative(const QRect& logical) const
{
    const double r = ratio();
    if (r == 1.0)
        return logical;
    return QRect(int(std::lround(logical.x() * r)), int(std::lround(logical.y() * r)),
                 int(std::lround(logical.width() * r)), int(std::lround(logical.height() * r)));
}

void X11WindowSystem::requestPump() const
{
    // Replies can carry events into xcb's queue without the socket becoming readable.
    if (m_pumpQueued)
        return;
    m_pumpQueued = true;
    auto* self = const_cast<X11WindowSystem*>(this);
    QMetaObject::invokeMethod(self, &X11WindowSystem::pumpQueued, Qt::QueuedConnection);
}

void X11WindowSystem::pumpQueued()
{
    m_pumpQueued = false;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_c)) {
        handle(event);
        std::free(event);
    }
}

void X11WindowSystem::pump()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
        handle(event);
        std::free(event);
    }
    if (xcb_connection_has_error(m_c))
        m_notifier->setEnabled(false);
}

void X11WindowSystem::handle(const void* raw)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    const xcb_ewmh_connection_t& e = m_atoms->ewmh;
    switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* ev = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (ev->window == m_root) {
            if (ev->atom == e._NET_ACTIVE_WINDOW) {
                followActiveWindow();
                Q_EMIT activeWindowChanged();
            } else if (ev->atom == e._NET_CURRENT_DESKTOP) {
                Q_EMIT currentDesktopChanged();
            } else if (ev->atom == e._NET_CLIENT_LIST) {
                updateWatchedWindows();
                Q_EMIT windowListChanged();
            } else if (ev->atom == e._NET_SUPPORTING_WM_CHECK || ev->atom == e._NET_SUPPORTED) {
                checkWindowManager();
                Q_EMIT windowManagerChanged();
            }
            break;
        }
        const bool stateOrExtents = ev->atom == e._NET_WM_STATE || ev->atom == e._NET_FRAME_EXTENTS;
        if (ev->window == m_active && stateOrExtents)
            Q_EMIT activeWindowStateChanged();
        if (m_watched.contains(ev->window) && stateOrExtents)
            Q_EMIT windowChanged(ev->window);
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* ev = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (ev->window == m_active)
            Q_EMIT activeWindowStateChanged();
        if (m_watched.contains(ev->window))
            Q_EMIT windowChanged(ev->window);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* ev = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        m_watched.remove(ev->window);
        if (ev->window == m_active)
            m_active = XCB_NONE;
        break;
    }
    default:
        break;
    }
}

void X11WindowSystem::selectEvents(quint32 window)
{
    const uint32_t mask = (window == m_active || m_watched.contains(window)) ? kWatchMask : 0;
    xcb_change_window_attributes(m_c, window, XCB_CW_EVENT_MASK, &mask);
}

void X11WindowSystem::followActiveWindow()
{
    xcb_window_t active = XCB_NONE;
    xcb_ewmh_get_active_window_reply(&m_atoms->ewmh, xcb_ewmh_get_active_window(&m_atoms->ewmh, m_screen), &active,
                                     nullptr);
    if (active == m_active)
        return;
    const xcb_window_t old = m_active;
    m_active = active;
    if (old != XCB_NONE)
        selectEvents(old);
    if (active != XCB_NONE)
        selectEvents(active);
    xcb_flush(m_c);
    requestPump();
}

void X11WindowSystem::updateWatchedWindows()
{
    QSet<quint32> next;
    if (m_watching) {
        xcb_ewmh_get_windows_reply_t list;
        if (xcb_ewmh_get_client_list_reply(&m_atoms->ewmh, xcb_ewmh_get_client_list(&m_atoms->ewmh, m_screen), &list,
                                           nullptr)) {
            for (uint32_t i = 0; i < list.windows_len; ++i)
                next.insert(list.windows[i]);
            xcb_ewmh_get_windows_reply_wipe(&list);
        }
    }
    const QSet<quint32> old = m_watched;
    m_watched = next;
    for (quint32 w : old) {
        if (!next.contains(w))
            selectEvents(w);
    }
    for (quint32 w : next) {
        if (!old.contains(w))
            selectEvents(w);
    }
    xcb_flush(m_c);
    requestPump();
}

void X11WindowSystem::setWatchingWindows(bool on)
{
    if (m_watching == on)
        return;
    m_watching = on;
    updateWatchedWindows();
}

void X11WindowSystem::checkWindowManager()
{
    xcb_ewmh_connection_t* e = &m_atoms->ewmh;
    xcb_window_t check = XCB_NONE;
    xcb_window_t self = XCB_NONE;
    const bool hasCheck =
        xcb_ewmh_get_supporting_wm_check_reply(e, xcb_ewmh_get_supporting_wm_check(e, m_root), &check, nullptr)
        && check != XCB_NONE
        && xcb_ewmh_get_supporting_wm_check_reply(e, xcb_ewmh_get_supporting_wm_check(e, check), &self, nullptr)
        && self == check;
    bool strut = false;
    bool moves = false;
    xcb_ewmh_get_atoms_reply_t supported;
    if (hasCheck && xcb_ewmh_get_supported_reply(e, xcb_ewmh_get_supported(e, m_screen), &supported, nullptr)) {
        strut = holdsAtom(supported, e->_NET_WM_STRUT_PARTIAL);
        moves = holdsAtom(supported, e->_NET_MOVERESIZE_WINDOW);
        xcb_ewmh_get_atoms_reply_wipe(&supported);
    }
    if (!hasCheck)
        m_missing = QStringLiteral("No window manager that follows the EWMH standard is running, so nothing keeps "
                                   "windows out of the day-line's strip.");
    else if (!strut || !moves)
        m_missing = QStringLiteral("The window manager does not offer reserved strips and window moves "
                                   "(_NET_WM_STRUT_PARTIAL and _NET_MOVERESIZE_WINDOW).");
    else
        m_missing.clear();
    requestPump();
}

std::optional<QRect> X11WindowSystem::nativeFrame(quint32 window) const
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr);
    std::optional<QRect> frame;
    if (geometry && origin) {
        QRect r(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        xcb_ewmh_get_extents_reply_t extents;
        if (xcb_ewmh_get_frame_extents_reply(&m_atoms->ewmh, xcb_ewmh_get_frame_extents(&m_atoms->ewmh, window),
                                             &extents, nullptr)) {
            r.adjust(-int(extents.left), -int(extents.top), int(extents.right), int(extents.bottom));
        }
        frame = r;
    }
    std::free(geometry);
    std::free(origin);
    requestPump();
    return frame;
}

bool X11WindowSystem::isFullscreenWindow(quint32 window) const
{
    xcb_ewmh_get_atoms_reply_t state;
    if (!xcb_ewmh_get_wm_state_reply(&m_atoms->ewmh, xcb_ewmh_get_wm_state(&m_atoms->ewmh, window), &state, nullptr))
        return false;
    const bool full = holdsAtom(state, m_atoms->ewmh._NET_WM_STATE_FULLSCREEN);
    xcb_ewmh_get_atoms_reply_wipe(&state);
    return full;
}

std::optional<ActiveWindow> X11WindowSystem::activeWindow() const
{
    if (m_active == XCB_NONE)
        return std::nullopt;
    const std::optional<QRect> frame = nativeFrame(m_active);
    if (!frame)
        return std::nullopt;
    return ActiveWindow{toLogical(*frame), isFullscreenWindow(m_active)};
}

QList<DesktopWindow> X11WindowSystem::windows() const
{
    xcb_ewmh_connection_t* e = &m_atoms->ewmh;
    QList<DesktopWindow> out;
    xcb_ewmh_get_windows_reply_t list;
    if (!xcb_ewmh_get_client_list_reply(e, xcb_ewmh_get_client_list(e, m_screen), &list, nullptr))
        return out;
    for (uint32_t i = 0; i < list.windows_len; ++i) {
        const xcb_window_t id = list.windows[i];
        const std::optional<QRect> frame = nativeFrame(id);
        if (!frame)
            continue;
        DesktopWindow w;
        w.id = id;
        w.frame = toLogical(*frame);
        w.isFullscreen = isFullscreenWindow(id);
        uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(e, xcb_ewmh_get_wm_pid(e, id), &pid, nullptr))
            w.pid = pid;
        xcb_ewmh_get_atoms_reply_t types;
        if (xcb_ewmh_get_wm_window_type_reply(e, xcb_ewmh_get_wm_window_type(e, id), &types, nullptr)) {
            // The first type this program knows wins, as the standard asks.
            for (uint32_t t = 0; t < types.atoms_len && w.kind == DesktopWindow::Kind::unknown; ++t) {
                const xcb_atom_t a = types.atoms[t];
                if (a == e->_NET_WM_WINDOW_TYPE_NORMAL)
                    w.kind = DesktopWindow::Kind::normal;
                else if (a == e->_NET_WM_WINDOW_TYPE_DIALOG)
                    w.kind = DesktopWindow::Kind::dialog;
                else if (a == e->_NET_WM_WINDOW_TYPE_DESKTOP || a == e->_NET_WM_WINDOW_TYPE_DOCK
                         || a == e->_NET_WM_WINDOW_TYPE_TOOLBAR || a == e->_NET_WM_WINDOW_TYPE_MENU
                         || a == e->_NET_WM_WINDOW_TYPE_UTILITY || a == e->_NET_WM_WINDOW_TYPE_SPLASH
                         || a == e->_NET_WM_WINDOW_TYPE_DROPDOWN_MENU || a == e->_NET_WM_WINDOW_TYPE_POPUP_MENU
                         || a == e->_NET_WM_WINDOW_TYPE_TOOLTIP || a == e->_NET_WM_WINDOW_TYPE_NOTIFICATION
                         || a == e->_NET_WM_WINDOW_TYPE_COMBO || a == e->_NET_WM_WINDOW_TYPE_DND)
                    w.kind = DesktopWindow::Kind::other;
            }
            xcb_ewmh_get_atoms_reply_wipe(&types);
        }
        out.append(w);
    }
    xcb_ewmh_get_windows_reply_wipe(&list);
    requestPump();
    return out;
}

void X11WindowSystem::moveResize(quint32 id, const QRect& frame)
{
    // The position is the frame's; the size asked for is the client's, without the
    // decorations around it.
    QRect native = toNative(frame);
    xcb_ewmh_get_extents_reply_t extents{};
    if (xcb_ewmh_get_frame_extents_reply(&m_atoms->ewmh, xcb_ewmh_get_frame_extents(&m_atoms->ewmh, id), &extents,
                                         nullptr)) {
        native.setWidth(native.width() - int(extents.left + extents.right));
        native.setHeight(native.height() - int(extents.top + extents.bottom));
    }
    if (native.width() <= 0 || native.height() <= 0)
        return;
    const auto flags = xcb_ewmh_moveresize_window_opt_flags_t(
        XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y | XCB_EWMH_MOVERESIZE_WINDOW_WIDTH
        | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT);
    xcb_ewmh_request_moveresize_window(&m_atoms->ewmh, m_screen, id, XCB_GRAVITY_NORTH_WEST,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, flags, uint32_t(native.x()),
                                       uint32_t(native.y()), uint32_t(native.width()), uint32_t(native.height()));
    xcb_flush(m_c);
    requestPump();
}

bool X11WindowSystem::hasCompositor() const
{
    if (m_atoms->compositorSelection == XCB_NONE)
        return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_atoms->compositorSelection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    requestPump();
    return owned;
}

std::array<quint32, 12> X11WindowSystem::strutPartialValues(const TopStrut& strut, double devicePixelRatio)
{
    const auto px = [devicePixelRatio](int v) { return quint32(std::max(0L, std::lround(v * devicePixelRatio))); };
    // left, right, top, bottom, then the start and end of each: only the top is used.
    return {0, 0, px(strut.bottom), 0, 0, 0, 0, 0, px(strut.startX), px(strut.endX + 1) - 1, 0, 0};
}

void X11WindowSystem::setTopStrut(QWidget* window, const std::optional<TopStrut>& strut)
{
    const xcb_window_t id = x11WindowOf(window);
    if (id == XCB_NONE)
        return;
    if (strut) {
        const std::array<quint32, 12> v = strutPartialValues(*strut, ratio());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, m_atoms->ewmh._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL,
                            32, 12, v.data());
    } else {
        xcb_delete_property(m_c, id, m_atoms->ewmh._NET_WM_STRUT_PARTIAL);
    }
    xcb_flush(m_c);
}

void X11WindowSystem::setShape(QWidget* window, int kind, bool empty)
{
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(m_c, &xcb_shape_id);
    const xcb_window_t id = x11WindowOf(window);
    if (!shape || !shape->present || id == XCB_NONE)
        return;
    if (empty)
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, xcb_shape_kind_t(kind), XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0,
                             nullptr);
    else
        xcb_shape_mask(m_c, XCB_SHAPE_SO_SET, xcb_shape_kind_t(kind), id, 0, 0, XCB_NONE);
    xcb_flush(m_c);
}

void X11WindowSystem::setPassThrough(QWidget* window, bool on)
{
    setShape(window, XCB_SHAPE_SK_INPUT, on);
}

void X11WindowSystem::setShapedAway(QWidget* window, bool on)
{
    setShape(window, XCB_SHAPE_SK_BOUNDING, on);
}

} // namespace velled
