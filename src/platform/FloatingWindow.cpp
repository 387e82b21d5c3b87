#include "platform/FloatingWindow.h"

#include "platform/x11/Ewmh.h"
#include "platform/x11/QtConnection.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace velled::floating {

namespace {

constexpr char kRegionProperty[] = "velledInputRegion";
constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

// The hints' atoms on Qt's connection, interned once for it.
const x11::Ewmh* ewmh(xcb_connection_t* c)
{
    using A = x11::Ewmh::Atom;
    static std::optional<x11::Ewmh> atoms;
    if (!atoms || atoms->connection() != c)
        atoms.emplace(c, 0,
                      std::initializer_list<A>{A::wmState, A::wmDesktop, A::stateSticky, A::stateAbove,
                                               A::stateSkipTaskbar, A::stateSkipPager});
    return atoms->isValid() ? &*atoms : nullptr;
}

xcb_window_t nativeId(QWidget* window)
{
    return xcb_window_t(window->winId());
}

void markFloating(QWidget* window, xcb_connection_t* c)
{
    using A = x11::Ewmh::Atom;
    const x11::Ewmh* e = ewmh(c);
    if (!e)
        return;
    const xcb_window_t id = nativeId(window);
    if (!window->isVisible()) {
        // Before mapping the state is a plain property; Qt adds its own hints to it.
        const xcb_atom_t states[] = {(*e)[A::stateSticky], (*e)[A::stateAbove], (*e)[A::stateSkipTaskbar],
                                     (*e)[A::stateSkipPager]};
        e->setWmState(id, states);
        e->setWmDesktop(id, kAllDesktops);
    } else {
        // A mapped window asks the window manager.
        const auto source = x11::Ewmh::Source::application;
        e->requestAddWmState(id, (*e)[A::stateSticky], (*e)[A::stateAbove], source);
        e->requestAddWmState(id, (*e)[A::stateSkipTaskbar], (*e)[A::stateSkipPager], source);
        e->requestWmDesktop(id, kAllDesktops, source);
    }
    xcb_flush(c);
}

// A compositing manager owns the selection _NET_WM_CM_S<screen>; without one, X paints
// the clear pixels of a translucent window black.
bool compositing(xcb_connection_t* c)
{
    QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    const QByteArray screen = dot > colon ? display.mid(dot + 1) : QByteArray("0");
    const QByteArray name = "_NET_WM_CM_S" + screen;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return true;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

void applyInputShape(QWidget* window, xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present)
        return;
    const QRegion region = inputRegion(window);
    const xcb_window_t id = nativeId(window);
    // Without a compositor the window is also cut to its visible outline, so its clear
    // margins do not show as black; with one, the whole window is drawn (shadows too).
    const bool cut = !region.isEmpty() && !compositing(c);
    if (region.isEmpty() || !cut)
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
    if (region.isEmpty()) {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_NONE);
    } else {
        const double ratio = window->devicePixelRatioF();
        std::vector<xcb_rectangle_t> rects;
        for (const QRect& r : region) {
            const int x0 = int(std::floor(r.left() * ratio));
            const int y0 = int(std::floor(r.top() * ratio));
            const int x1 = int(std::ceil((r.right() + 1) * ratio));
            const int y1 = int(std::ceil((r.bottom() + 1) * ratio));
            rects.push_back({int16_t(x0), int16_t(y0), uint16_t(x1 - x0), uint16_t(y1 - y0)});
        }
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             uint32_t(rects.size()), rects.data());
        if (cut)
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                                 uint32_t(rects.size()), rects.data());
    }
    xcb_flush(c);
}

} // namespace

void configure(QWidget* window, const Options& options)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    if (!options.acceptsFocus)
        flags |= Qt::WindowDoesNotAcceptFocus;
    window->setWindowFlags(flags);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_NoSystemBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
}

void show(QWidget* window)
{
    if (!window)
        return;
    if (xcb_connection_t* c = x11::qtConnection()) {
        markFloating(window, c);
        applyInputShape(window, c);
    }
    // Qt tells the accessibility layer of every widget it shows, and the first telling
    // starts that layer (a bus connection and a call over it). Shown with the window, the
    // children would do so before the window is mapped and hold the mapping up; shown
    // right after it, they still come before anything is drawn, as a window without
    // children starts the layer after its mapping too.
    QList<QPointer<QWidget>> children;
    if (!window->isVisible()) {
        for (QObject* object : window->children()) {
            auto* child = object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
            if (child && !child->isWindow() && !child->isHidden()) {
                children << child;
                child->hide();
            }
        }
    }
    window->show();
    for (const QPointer<QWidget>& child : children) {
        if (child)
            child->show();
    }
    window->raise();
}

void setInputRegion(QWidget* window, const QRegion& region)
{
    if (!window)
        return;
    if (inputRegion(window) == region && window->property(kRegionProperty).isValid())
        return;
    window->setProperty(kRegionProperty, QVariant::fromValue(region));
    if (!window->testAttribute(Qt::WA_WState_Created))
        return; // applied when shown
    if (xcb_connection_t* c = x11::qtConnection())
        applyInputShape(window, c);
}

QRegion inputRegion(const QWidget* window)
{
    return window ? window->property(kRegionProperty).value<QRegion>() : QRegion();
}

void keepAt(QWidget* window, QPoint position)
{
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle || !window->isVisible())
        return;
    // Qt's own idea first, so the next resize it sends starts from there.
    if (handle->position() != position)
        handle->setPosition(position);
    xcb_connection_t* c = x11::qtConnection();
    if (!c)
        return;
    const xcb_window_t id = nativeId(window);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
    const double ratio = window->devicePixelRatioF();
    const QPoint native(int(std::lround(position.x() * ratio)), int(std::lround(position.y() * ratio)));
    if (at && QPoint(at->dst_x, at->dst_y) != native) {
        const uint32_t values[] = {uint32_t(native.x()), uint32_t(native.y())};
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(c);
    }
    std::free(at);
}

} // namespace velled::floating
