#include "platform/FloatingWindow.h"

#include "platform/ThemePalettes.h"
#include "platform/x11/Ewmh.h"
#include "platform/x11/QtConnection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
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

constexpr char kOutlineProperty[] = "velledOutline";
constexpr char kActiveColoursProperty[] = "velledActiveColours";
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

// The screen number of $DISPLAY, which names the compositing manager's selection.
QByteArray screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    return dot > colon ? display.mid(dot + 1) : QByteArray("0");
}

// The selection a compositing manager owns, _NET_WM_CM_S<screen>.
xcb_atom_t compositorSelection(xcb_connection_t* c)
{
    const QByteArray name = "_NET_WM_CM_S" + screenNumber();
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t selection = atom ? atom->atom : xcb_atom_t(XCB_NONE);
    std::free(atom);
    return selection;
}

std::vector<xcb_rectangle_t> nativeRects(const QRegion& region, double ratio)
{
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : region) {
        const int x0 = int(std::floor(r.left() * ratio));
        const int y0 = int(std::floor(r.top() * ratio));
        const int x1 = int(std::ceil((r.right() + 1) * ratio));
        const int y1 = int(std::ceil((r.bottom() + 1) * ratio));
        rects.push_back({int16_t(x0), int16_t(y0), uint16_t(x1 - x0), uint16_t(y1 - y0)});
    }
    return rects;
}

bool takesNoInput(const QWidget* window)
{
    return window->windowFlags().testFlag(Qt::WindowTransparentForInput) ||
        window->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// The windows with an outline: their shapes and the base their outline is laid on
// follow the compositing manager, which X announces through the XFIXES selection events
// Qt asks for on its connection.
class Outlines final : public QObject, public QAbstractNativeEventFilter {
public:
    static Outlines& instance()
    {
        static QPointer<Outlines> self;
        if (!self)
            self = new Outlines;
        return *self;
    }

    void track(QWidget* window)
    {
        if (m_windows.contains(window))
            return;
        m_windows.removeAll(nullptr);
        m_windows.append(window);
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this, window] { m_shapes.remove(window); });
    }

    void setShape(QWidget* window, std::function<QPainterPath(QSizeF)> shape)
    {
        track(window);
        m_shapes.insert(window, std::move(shape));
        followSize(window);
    }

    bool compositing()
    {
        if (!m_compositing)
            m_compositing = askServer();
        return *m_compositing;
    }

    // Asks the server again; windows follow a change at once.
    void recheck()
    {
        const bool now = askServer();
        if (m_compositing == now)
            return;
        m_compositing = now;
        for (const QPointer<QWidget>& window : std::as_const(m_windows)) {
            if (!window)
                continue;
            apply(window);
            window->update();
        }
    }

    void apply(QWidget* window)
    {
        xcb_connection_t* c = x11::qtConnection();
        if (!c || !window->testAttribute(Qt::WA_WState_Created))
            return;
        const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
        if (!shape || !shape->present)
            return;
        const QRegion region = outline(window);
        const xcb_window_t id = nativeId(window);
        const std::vector<xcb_rectangle_t> rects = nativeRects(region, window->devicePixelRatioF());
        const auto set = [&](xcb_shape_kind_t kind, bool whole) {
            if (whole)
                xcb_shape_mask(c, XCB_SHAPE_SO_SET, kind, id, 0, 0, XCB_NONE);
            else
                xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                                     uint32_t(rects.size()), rects.data());
        };
        set(XCB_SHAPE_SK_BOUNDING, region.isEmpty() || compositing());
        // A window that takes no input keeps the empty input region Qt gave it.
        if (!takesNoInput(window))
            set(XCB_SHAPE_SK_INPUT, region.isEmpty());
        xcb_flush(c);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            apply(window);
        } else if (event->type() == QEvent::Resize) {
            followSize(window);
        } else if (event->type() == QEvent::Paint && !compositing()) {
            // Under the window's own painting: its clear and half-clear pixels inside the
            // outline come out on its base colour instead of on black.
            const QRegion area = outline(window).intersected(static_cast<QPaintEvent*>(event)->region());
            if (!area.isEmpty()) {
                QPainter p(window);
                p.setClipRegion(area);
                p.fillRect(area.boundingRect(), window->palette().color(QPalette::Base));
            }
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (m_xfixesEvent < 0 || type != "xcb_generic_event_t")
            return false;
        // The XFIXES selection-owner event; Qt asks for it on the compositor's selection.
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == m_xfixesEvent && !m_recheckQueued) {
            m_recheckQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_recheckQueued = false;
                    recheck();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    // Whether the compositing manager's selection has an owner; true where X cannot tell.
    bool askServer() const
    {
        xcb_connection_t* c = x11::qtConnection();
        if (!c || m_selection == XCB_NONE)
            return true;
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr);
        const bool owned = !owner || owner->owner != XCB_NONE;
        std::free(owner);
        return owned;
    }

    void followSize(QWidget* window)
    {
        const auto shape = m_shapes.constFind(window);
        if (shape != m_shapes.cend())
            setOutline(window, regionOf((*shape)(QSizeF(window->size()))));
    }

    Outlines() : QObject(QCoreApplication::instance())
    {
        if (xcb_connection_t* c = x11::qtConnection()) {
            m_selection = compositorSelection(c);
            const char name[] = "XFIXES";
            xcb_query_extension_reply_t* xfixes = xcb_query_extension_reply(
                c, xcb_query_extension(c, uint16_t(sizeof name - 1), name), nullptr);
            if (xfixes && xfixes->present)
                m_xfixesEvent = xfixes->first_event;
            std::free(xfixes);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    QList<QPointer<QWidget>> m_windows;
    QHash<const QObject*, std::function<QPainterPath(QSizeF)>> m_shapes;
    std::optional<bool> m_compositing;
    xcb_atom_t m_selection = XCB_NONE;
    int m_xfixesEvent = -1;
    bool m_recheckQueued = false;
};

// The inactive colours of every widget in the windows that keep their active ones, kept
// at the active colours. A desktop's palette does not only reach a widget through its
// window: a platform theme may set its palette on every widget of the program at once (as
// qt6ct does on each change of its settings), and a class of widgets may take a palette
// of its own from the theme. So each widget is seen to as its palette changes, as it is
// polished before it first shows and as it comes into such a window: one filter on the
// application for all of them.
class ActiveColours final : public QObject {
public:
    static ActiveColours& instance()
    {
        static QPointer<ActiveColours> self;
        if (!self)
            self = new ActiveColours;
        return *self;
    }

    void keep(QWidget* window)
    {
        window->setProperty(kActiveColoursProperty, true);
        applyWithin(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::PaletteChange && type != QEvent::Polish && type != QEvent::ParentChange)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->window()->property(kActiveColoursProperty).toBool() || takingBackThemePalette(widget))
            return false;
        // A widget that comes into the window brings what it holds along.
        if (type == QEvent::ParentChange)
            applyWithin(widget);
        else
            apply(widget);
        return false;
    }

private:
    ActiveColours()
        : QObject(QCoreApplication::instance())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    // The widget and what it holds, up to the windows of their own inside it.
    static void applyWithin(QWidget* widget)
    {
        apply(widget);
        for (QWidget* child : widget->findChildren<QWidget*>())
            if (child->window() == widget->window())
                apply(child);
    }

    static void apply(QWidget* widget)
    {
        QPalette palette = widget->palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = QPalette::ColorRole(role);
            if (r != QPalette::NoRole)
                palette.setBrush(QPalette::Inactive, r, palette.brush(QPalette::Active, r));
        }
        // Setting an equal palette again sends no change, so this ends.
        if (palette != widget->palette())
            widget->setPalette(palette);
    }
};

} // namespace

void keepActiveColours(QWidget* window)
{
    if (!window || window->property(kActiveColoursProperty).toBool())
        return;
    ActiveColours::instance().keep(window);
}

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
    keepActiveColours(window);
}

void show(QWidget* window)
{
    if (!window)
        return;
    if (xcb_connection_t* c = x11::qtConnection()) {
        markFloating(window, c);
        // A compositing manager may have come or gone unannounced.
        Outlines::instance().recheck();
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

void setOutline(QWidget* window, const QRegion& region)
{
    if (!window)
        return;
    const QRegion old = outline(window);
    if (old == region && window->property(kOutlineProperty).isValid())
        return;
    window->setProperty(kOutlineProperty, QVariant::fromValue(region));
    Outlines& outlines = Outlines::instance();
    outlines.track(window);
    outlines.apply(window);
    // Pixels that come into the outline are laid on the base colour now.
    if (window->isVisible() && !region.isEmpty() && !outlines.compositing())
        window->update(old.isEmpty() ? region : region.subtracted(old));
}

QRegion outline(const QWidget* window)
{
    return window ? window->property(kOutlineProperty).value<QRegion>() : QRegion();
}

void setOutlineShape(QWidget* window, std::function<QPainterPath(QSizeF)> shape)
{
    if (window && shape)
        Outlines::instance().setShape(window, std::move(shape));
}

QRegion regionOf(const QPainterPath& path)
{
    // The pixels the antialiased fill covers at least half of: the closest a one-bit
    // outline comes to the painted shape.
    const QRect bounds = path.boundingRect().toAlignedRect();
    if (bounds.isEmpty())
        return {};
    QImage coverage(bounds.size(), QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        p.fillPath(path, Qt::black);
    }
    // Rows with the same runs make one band of rectangles, already in the order QRegion
    // keeps them.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> runs;
    std::vector<std::pair<int, int>> previous;
    size_t band = 0;
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar* line = coverage.constScanLine(y);
        runs.clear();
        for (int x = 0; x < coverage.width();) {
            if (line[x] < 128) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < coverage.width() && line[x] >= 128)
                ++x;
            runs.emplace_back(start, x);
        }
        if (!runs.empty() && runs == previous && band < rects.size()) {
            for (size_t i = band; i < rects.size(); ++i)
                rects[i].setBottom(rects[i].bottom() + 1);
        } else {
            band = rects.size();
            for (const auto& [start, end] : runs)
                rects.emplace_back(bounds.x() + start, bounds.y() + y, end - start, 1);
        }
        std::swap(previous, runs);
    }
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

bool compositing()
{
    return Outlines::instance().compositing();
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
