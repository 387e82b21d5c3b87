#pragma once

#include <QRect>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velled::test {

// A second client on the same server, playing the window manager's or another program's
// part where a test needs one. It writes and reads the hints with plain requests of its
// own, so what the program sends and reads is checked against the wire.
class X11Peer {
public:
    X11Peer()
    {
        c = xcb_connect(nullptr, nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~X11Peer() { xcb_disconnect(c); }
    X11Peer(const X11Peer&) = delete;
    X11Peer& operator=(const X11Peer&) = delete;

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_NONE);
        std::free(reply);
        return a;
    }

    // The 32-bit values of the property when it has this type; empty otherwise.
    std::vector<quint32> values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), nullptr);
        std::vector<quint32> out;
        if (reply && reply->type == type && reply->format == 32) {
            const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply));
            out.assign(v, v + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return out;
    }

    std::vector<quint32> cardinals(xcb_window_t window, xcb_atom_t property)
    {
        return values(window, property, XCB_ATOM_CARDINAL);
    }

    void setValues(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::vector<quint32>& v)
    {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32, uint32_t(v.size()), v.data());
        xcb_flush(c);
    }

    xcb_window_t makeWindow(QRect r)
    {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                          uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c, w);
        xcb_flush(c);
        return w;
    }

    void setFullscreen(xcb_window_t w, bool on)
    {
        std::vector<quint32> state;
        if (on)
            state.push_back(atom("_NET_WM_STATE_FULLSCREEN"));
        setValues(w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, state);
    }

    void focus(xcb_window_t w) { setValues(root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, {w}); }

    void listenOnRoot(uint32_t mask)
    {
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        sync();
    }

    // Where the window's top-left corner is on the screen, through any frame around it.
    QRect geometry(xcb_window_t window)
    {
        QRect out;
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        xcb_translate_coordinates_reply_t* t =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
        if (g && t)
            out = QRect(t->dst_x, t->dst_y, g->width, g->height);
        std::free(t);
        std::free(g);
        return out;
    }

    // Whether the window's _NET_WM_STATE holds the named state.
    bool hasState(xcb_window_t window, const char* state)
    {
        const std::vector<quint32> states = values(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
        return std::find(states.begin(), states.end(), atom(state)) != states.end();
    }

    // Returns once the server has carried out every request sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
};

} // namespace velled::test
