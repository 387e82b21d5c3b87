/*
 * Follows the desktop over its own xcb connection, answers questions about its windows and passes
 * requests to the window manager. Events reach handle() through pump(), when the socket is
 * readable, or through pumpQueued(), when a wait for a reply has already read them into xcb's
 * queue. handle() first brings m_active, m_clients, m_watched and m_missing up to date and then
 * emits signals, so a slot that queries back sees the new state. Queries ask the server afresh in
 * native pixels and convert to logical ones on the way out. Requests are only buffered by xcb
 * until a flush or a wait for a reply.
 */
#include "platform/x11/X11WindowSystem.h"

#include "platform/x11/Ewmh.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velled {

using NetAtom = x11::Ewmh::Atom;

// The header only declares this type and holds it by unique_ptr, which keeps Ewmh.h out of the
// header. The constructor and destructor of X11WindowSystem need the full definition, so they stay
// in this file.
struct X11Atoms {
    // Only the atoms used here, and the compositor's selection with them.
    X11Atoms(xcb_connection_t* c, int screen)
        : ewmh(c, screen,
               {NetAtom::supported, NetAtom::clientList, NetAtom::activeWindow, NetAtom::currentDesktop,
                NetAtom::supportingWmCheck, NetAtom::moveResizeWindow, NetAtom::wmDesktop, NetAtom::wmState,
                NetAtom::wmWindowType, NetAtom::wmPid, NetAtom::wmStrutPartial, NetAtom::frameExtents,
                NetAtom::stateFullscreen, NetAtom::typeDesktop, NetAtom::typeDock, NetAtom::typeToolbar,
                NetAtom::typeMenu, NetAtom::typeUtility, NetAtom::typeSplash, NetAtom::typeDialog,
                NetAtom::typeDropdownMenu, NetAtom::typePopupMenu, NetAtom::typeTooltip, NetAtom::typeNotification,
                NetAtom::typeCombo, NetAtom::typeDnd, NetAtom::typeNormal, NetAtom::compositorSelection})
    {
    }

    x11::Ewmh ewmh;
};

namespace {

// Property changes bring the state, desktop and frame extents; structure events bring moves,
// mapping, unmapping and destruction of the window itself.
constexpr uint32_t kWatchMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

bool holdsAtom(const std::vector<xcb_atom_t>& list, xcb_atom_t atom)
{
    return std::find(list.begin(), list.end(), atom) != list.end();
}

// What a window's type says it is; `unknown` for a type this program does not know.
DesktopWindow::Kind kindOfType(const x11::Ewmh& e, xcb_atom_t type)
{
    if (type == e[NetAtom::typeNormal])
        return DesktopWindow::Kind::normal;
    if (type == e[NetAtom::typeDialog])
        return DesktopWindow::Kind::dialog;
    // Known types without a kind of their own become `other`, not `unknown`, so that windows()
    // stops at them: a list of dock then normal gives `other`, while an unrecognised type then
    // normal gives `normal`.
    for (const NetAtom other :
         {NetAtom::typeDesktop, NetAtom::typeDock, NetAtom::typeToolbar, NetAtom::typeMenu, NetAtom::typeUtility,
          NetAtom::typeSplash, NetAtom::typeDropdownMenu, NetAtom::typePopupMenu, NetAtom::typeTooltip,
          NetAtom::typeNotification, NetAtom::typeCombo, NetAtom::typeDnd}) {
        if (type == e[other])
            return DesktopWindow::Kind::other;
    }
    return DesktopWindow::Kind::unknown;
}

// winId() creates the native window if the widget has none yet. A null widget gives XCB_NONE, on
// which the callers do nothing.
xcb_window_t x11WindowOf(QWidget* window)
{
    return window ? xcb_window_t(window->winId()) : xcb_window_t(XCB_NONE);
}

} // namespace

std::unique_ptr<X11WindowSystem> X11WindowSystem::connect(QObject* parent, const char* display)
{
    // Filled in by xcb_connect from the display string: ":0.1" gives 1.
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display, &screen);
    // xcb_connect reports failure through a connection in an error state rather than a null
    // pointer, and even that one has to be released with xcb_disconnect.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(c, screen, parent));
}

X11WindowSystem::X11WindowSystem(xcb_connection_t* connection, int screen, QObject* parent)
    : WindowSystem(parent), m_c(connection), m_atoms(std::make_unique<X11Atoms>(connection, screen)), m_screen(screen)
{
    // Sends the query for the SHAPE extension without waiting, so that setShape() need not start a
    // round trip of its own later.
    xcb_prefetch_extension_data(m_c, &xcb_shape_id);
    m_root = m_atoms->ewmh.root();

    // Our connection's own event mask on the root: the focus, the desktop, the client
    // list and the window manager's announcements arrive as property events.
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the first state is read below: a change that falls in between then arrives
    // as an event instead of being missed.
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(m_c);

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_c), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &X11WindowSystem::pump);

    // These three fill the state without emitting signals. Watching is still off, so m_clients is
    // filled and m_watched stays empty.
    checkWindowManager();
    followActiveWindow();
    updateWatchedWindows();
}

X11WindowSystem::~X11WindowSystem()
{
    // As a child object the notifier would otherwise outlive this body, and xcb_disconnect closes
    // the descriptor it listens on.
    delete m_notifier;
    xcb_disconnect(m_c);
}

double X11WindowSystem::ratio() const
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// The four numbers are rounded separately, so going there and back can shift by a pixel: at a
// ratio of 1.5 a native width of 301 becomes 201, and toNative() makes 302 of it.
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
    // Several round trips in one go share a single queued call.
    m_pumpQueued = true;
    auto* self = const_cast<X11WindowSystem*>(this);
    // Queued, so signals come from the event loop and not from inside a const query that is still
    // running. Qt drops the call if this object is destroyed first.
    QMetaObject::invokeMethod(self, &X11WindowSystem::pumpQueued, Qt::QueuedConnection);
}

void X11WindowSystem::pumpQueued()
{
    // Cleared before the loop, because handlers make round trips themselves and must be able to
    // queue another pump for the events those bring in.
    m_pumpQueued = false;
    // Takes only events xcb has already read; what is still in the socket wakes the notifier.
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
    // A broken connection leaves the socket readable, so the notifier would fire without end.
    if (xcb_connection_has_error(m_c))
        m_notifier->setEnabled(false);
}

void X11WindowSystem::handle(const void* raw)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    const x11::Ewmh& e = m_atoms->ewmh;
    // The top bit marks events sent by another client. Window managers announce some moves with
    // such a ConfigureNotify, so both sorts are treated alike.
    switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* ev = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (ev->window == m_root) {
            if (ev->atom == e[NetAtom::activeWindow]) {
                followActiveWindow();
                Q_EMIT activeWindowChanged();
            } else if (ev->atom == e[NetAtom::currentDesktop]) {
                Q_EMIT currentDesktopChanged();
            } else if (ev->atom == e[NetAtom::clientList]) {
                updateWatchedWindows();
                Q_EMIT windowListChanged();
            } else if (ev->atom == e[NetAtom::supportingWmCheck] || ev->atom == e[NetAtom::supported]) {
                checkWindowManager();
                Q_EMIT windowManagerChanged();
            }
            break;
        }
        // Both properties alter what the queries report: the state holds fullscreen, and the
        // extents are part of the frame.
        const bool stateOrExtents = ev->atom == e[NetAtom::wmState] || ev->atom == e[NetAtom::frameExtents];
        if (ev->window == m_active && stateOrExtents)
            Q_EMIT activeWindowStateChanged();
        if (m_watched.contains(ev->window) && stateOrExtents)
            Q_EMIT windowChanged(ev->window);
        // Reaches clients whether or not setWatchingWindows() is on. One state change on a
        // focused, watched client therefore emits all three signals.
        if (m_clients.contains(ev->window) && (ev->atom == e[NetAtom::wmState] || ev->atom == e[NetAtom::wmDesktop]))
            Q_EMIT windowStatesChanged();
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* ev = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (ev->window == m_active)
            Q_EMIT activeWindowStateChanged();
        if (m_watched.contains(ev->window))
            Q_EMIT windowChanged(ev->window);
        // The set comes from the last fullscreenWindows() call. A window that turns fullscreen
        // later is announced by its state property instead.
        if (m_fullscreen.contains(ev->window))
            Q_EMIT windowStatesChanged();
        break;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        // The two events carry the window in the same place.
        const auto* ev = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        // Minimising or switching desktops usually unmaps windows, which changes what
        // fullscreenWindows() counts as on view.
        if (m_clients.contains(ev->window))
            Q_EMIT windowStatesChanged();
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* ev = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // Forgetting the id here also keeps a later updateWatchedWindows() from changing the mask
        // of a window that no longer exists.
        m_watched.remove(ev->window);
        m_clients.remove(ev->window);
        if (m_fullscreen.remove(ev->window))
            Q_EMIT windowStatesChanged();
        if (ev->window == m_active)
            m_active = XCB_NONE;
        break;
    }
    // Errors have type 0 and end here too, such as the one for setting a mask on a window that has
    // just gone.
    default:
        break;
    }
}

// Sets the mask from the present m_active and m_clients, so callers update those first and flush
// afterwards. A window that loses the focus but is still a client keeps its events; one that is
// neither gets mask 0. The mask belongs to this connection alone, so what Qt selects on our own
// windows is untouched.
void X11WindowSystem::selectEvents(quint32 window)
{
    const uint32_t mask = (window == m_active || m_clients.contains(window)) ? kWatchMask : 0;
    xcb_change_window_attributes(m_c, window, XCB_CW_EVENT_MASK, &mask);
}

void X11WindowSystem::followActiveWindow()
{
    const xcb_window_t active = m_atoms->ewmh.activeWindow().value_or(XCB_NONE);
    if (active == m_active)
        return;
    const xcb_window_t old = m_active;
    // Set before either selectEvents() call, which compares against it: otherwise the old window
    // would keep its mask as the active one and the new one might get none.
    m_active = active;
    if (old != XCB_NONE)
        selectEvents(old);
    if (active != XCB_NONE)
        selectEvents(active);
    xcb_flush(m_c);
    requestPump();
}

// Only differences cost a request: going from clients 1, 2 to 2, 3 clears the mask of 1 (unless it
// is active), sets that of 3 and leaves 2 alone. Without a client list the set becomes empty and
// former clients are dropped.
void X11WindowSystem::updateWatchedWindows()
{
    QSet<quint32> next;
    if (const std::optional<std::vector<xcb_window_t>> list = m_atoms->ewmh.clientList()) {
        for (const xcb_window_t w : *list)
            next.insert(w);
    }
    const QSet<quint32> old = m_clients;
    m_clients = next;
    // The switch decides only who is reported through windowChanged; the masks on the server are
    // the same either way.
    m_watched = m_watching ? next : QSet<quint32>();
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
    const x11::Ewmh& e = m_atoms->ewmh;
    // The window manager's check window names itself, so a stale one left by a window
    // manager that is gone does not count.
    const std::optional<xcb_window_t> check = e.supportingWmCheck(m_root);
    // `check` holds a value by the time of the comparison, so an empty answer from the check
    // window counts as a mismatch.
    const bool hasCheck = check && *check != XCB_NONE && e.supportingWmCheck(*check) == check;
    bool strut = false;
    bool moves = false;
    if (hasCheck) {
        // Without this list both flags stay false and the second message below applies.
        // canManageWindows() is true only while m_missing is empty.
        if (const std::optional<std::vector<xcb_atom_t>> supported = e.supported()) {
            strut = holdsAtom(*supported, e[NetAtom::wmStrutPartial]);
            moves = holdsAtom(*supported, e[NetAtom::moveResizeWindow]);
        }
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

// The geometry's own x and y are relative to the parent, often the window manager's frame, so the
// origin is translated to the root. A client of 800x600 at (104, 130) with extents of 4 left, 4
// right, 30 top and 4 bottom gives a frame of 808x634 at (100, 100). The result is empty when
// either reply fails, as for a destroyed window; missing extents leave the bare client area.
std::optional<QRect> X11WindowSystem::nativeFrame(quint32 window) const
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr);
    std::optional<QRect> frame;
    if (geometry && origin) {
        QRect r(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        if (const std::optional<x11::Ewmh::Extents> extents = m_atoms->ewmh.frameExtents(window))
            r.adjust(-int(extents->left), -int(extents->top), int(extents->right), int(extents->bottom));
        frame = r;
    }
    std::free(geometry);
    std::free(origin);
    requestPump();
    return frame;
}

bool X11WindowSystem::isFullscreenWindow(quint32 window) const
{
    const std::optional<std::vector<xcb_atom_t>> state = m_atoms->ewmh.wmState(window);
    return state && holdsAtom(*state, m_atoms->ewmh[NetAtom::stateFullscreen]);
}

std::optional<ActiveWindow> X11WindowSystem::activeWindow() const
{
    if (m_active == XCB_NONE)
        return std::nullopt;
    // The window can be gone before its destroy event has been handled.
    const std::optional<QRect> frame = nativeFrame(m_active);
    if (!frame)
        return std::nullopt;
    return ActiveWindow{toLogical(*frame), isFullscreenWindow(m_active)};
}

QList<QRect> X11WindowSystem::fullscreenWindows() const
{
    const x11::Ewmh& e = m_atoms->ewmh;
    std::vector<xcb_window_t> clients = e.clientList().value_or(std::vector<xcb_window_t>());
    // Without a window manager there is no client list; the focused window still counts.
    if (m_active != XCB_NONE && std::find(clients.begin(), clients.end(), m_active) == clients.end())
        clients.push_back(m_active);
    // The loop below relies on one entry per client, in the same order.
    const std::vector<std::optional<std::vector<xcb_atom_t>>> states = e.wmStates(clients);
    std::vector<xcb_window_t> fullscreen;
    for (size_t i = 0; i < clients.size(); ++i) {
        if (states[i] && holdsAtom(*states[i], e[NetAtom::stateFullscreen]))
            fullscreen.push_back(clients[i]);
    }
    // Stored before the test for being on view, so moves of fullscreen windows that are hidden now
    // are signalled too.
    m_fullscreen = QSet<quint32>(fullscreen.begin(), fullscreen.end());
    // On view: mapped, and so are its window manager's frame and the frame's parents. A
    // window on another desktop or minimised is not.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    // All requests go out before the first reply is awaited, so many windows cost about one round
    // trip here.
    cookies.reserve(fullscreen.size());
    for (const xcb_window_t w : fullscreen)
        cookies.push_back(xcb_get_window_attributes(m_c, w));
    QList<QRect> out;
    for (size_t i = 0; i < fullscreen.size(); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(m_c, cookies[i], nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // Freed before the early continue; free() accepts the null of a failed reply.
        std::free(attributes);
        if (!viewable)
            continue;
        if (const std::optional<QRect> frame = nativeFrame(fullscreen[i]))
            out.append(toLogical(*frame));
    }
    requestPump();
    return out;
}

QList<DesktopWindow> X11WindowSystem::windows() const
{
    const x11::Ewmh& e = m_atoms->ewmh;
    QList<DesktopWindow> out;
    const std::optional<std::vector<xcb_window_t>> list = e.clientList();
    if (!list)
        return out;
    for (const xcb_window_t id : *list) {
        // Windows that vanished since the list was read are skipped.
        const std::optional<QRect> frame = nativeFrame(id);
        if (!frame)
            continue;
        DesktopWindow w;
        w.id = id;
        w.frame = toLogical(*frame);
        w.isFullscreen = isFullscreenWindow(id);
        if (const std::optional<uint32_t> pid = e.wmPid(id))
            w.pid = *pid;
        if (const std::optional<std::vector<xcb_atom_t>> types = e.wmWindowType(id)) {
            // The first type this program knows wins, as the standard asks.
            for (const xcb_atom_t type : *types) {
                w.kind = kindOfType(e, type);
                if (w.kind != DesktopWindow::Kind::unknown)
                    break;
            }
        }
        out.append(w);
    }
    requestPump();
    return out;
}

void X11WindowSystem::moveResize(quint32 id, const QRect& frame)
{
    // The position is the frame's; the size asked for is the client's, without the
    // decorations around it.
    QRect native = toNative(frame);
    // The reverse of nativeFrame(): a frame of 808x634 with extents of 4 left, 4 right, 30 top and
    // 4 bottom asks for a client of 800x600. setWidth and setHeight leave the top left corner in
    // place.
    if (const std::optional<x11::Ewmh::Extents> extents = m_atoms->ewmh.frameExtents(id)) {
        native.setWidth(native.width() - int(extents->left + extents->right));
        native.setHeight(native.height() - int(extents->top + extents->bottom));
    }
    // A frame smaller than its decorations leaves no client area, and a negative size would become
    // a huge one in the unsigned casts below.
    if (native.width() <= 0 || native.height() <= 0)
        return;
    // Sent as a pager: the move is the user's, through us.
    m_atoms->ewmh.requestMoveResize(id, native.x(), native.y(), uint32_t(native.width()), uint32_t(native.height()),
                                    x11::Ewmh::Source::pager);
    xcb_flush(m_c);
    requestPump();
}

bool X11WindowSystem::hasCompositor() const
{
    // A compositing manager announces itself by owning this selection, so having an owner is the
    // whole test.
    const xcb_atom_t selection = m_atoms->ewmh[NetAtom::compositorSelection];
    if (selection == XCB_NONE)
        return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    requestPump();
    return owned;
}

// A strip with bottom 20 from x 0 to 1919 at a ratio of 2 gives top 40, start 0 and end 3839. The
// end is inclusive, so the edge after it is scaled and one taken off: 1920 becomes 3840, then
// 3839, where scaling 1919 itself would give 3838 and leave out the last column.
std::array<quint32, 12> X11WindowSystem::strutPartialValues(const TopStrut& strut, double devicePixelRatio)
{
    // Negative inputs become 0, as the property holds unsigned numbers.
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
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, m_atoms->ewmh[NetAtom::wmStrutPartial], XCB_ATOM_CARDINAL,
                            32, 12, v.data());
    } else {
        // Without the property the window reserves nothing, so the window manager can give the
        // strip back.
        xcb_delete_property(m_c, id, m_atoms->ewmh[NetAtom::wmStrutPartial]);
    }
    // Nothing here waits for a reply, so without the flush the change could sit in xcb's buffer.
    xcb_flush(m_c);
}

void X11WindowSystem::setShape(QWidget* window, int kind, bool empty)
{
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(m_c, &xcb_shape_id);
    const xcb_window_t id = x11WindowOf(window);
    // xcb shuts down the whole connection when a request is made for an extension the server
    // lacks, so this test has to come first.
    if (!shape || !shape->present || id == XCB_NONE)
        return;
    // No rectangles at all make the region empty, whereas a mask of XCB_NONE removes the shape and
    // restores the window's full default region.
    if (empty)
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, xcb_shape_kind_t(kind), XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0,
                             nullptr);
    else
        xcb_shape_mask(m_c, XCB_SHAPE_SO_SET, xcb_shape_kind_t(kind), id, 0, 0, XCB_NONE);
    xcb_flush(m_c);
}

// With an empty input region the window is still drawn, but the pointer reaches whatever lies
// beneath it.
void X11WindowSystem::setPassThrough(QWidget* window, bool on)
{
    setShape(window, XCB_SHAPE_SK_INPUT, on);
}

// With an empty bounding region nothing of the window shows or takes the pointer, though it stays
// mapped and keeps its properties.
void X11WindowSystem::setShapedAway(QWidget* window, bool on)
{
    setShape(window, XCB_SHAPE_SK_BOUNDING, on);
}

} // namespace velled
