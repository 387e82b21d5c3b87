/*
 * Shows prepared images over a window through a child X11 window whose background is switched
 * between them, so a change of frame needs no painting by Qt. WindowLayer::create returns null
 * when the window or the server does not suit this. The layer is used in order: reset places the
 * child and drops old frames, addFrame uploads images of exactly that size as pixmaps, and show
 * puts one up by its index. Requests that touch the child are sent only while its native parent is
 * still the one it was made for.
 */
#include "platform/WindowLayer.h"

#include "platform/x11/QtConnection.h"

#include <QSysInfo>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace velled {

namespace {

// Frames larger than this go by the window's own painting: one request must hold one.
constexpr qsizetype kMaxFrameBytes = 64 * 1024;

// Whether a window of this depth holds what a translucent window's painting gives, in the
// layout of a QImage: premultiplied ARGB, 32 bits a pixel, in this machine's byte order.
bool imagesFit(xcb_connection_t* c, uint8_t depth)
{
    if (depth != 32)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // Pixels are sent as they lie in memory, so with the other byte order the channels would
    // arrive swapped.
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    }
    return false;
}

class X11WindowLayer final : public WindowLayer {
public:
    X11WindowLayer(xcb_connection_t* c, QWidget* owner, uint8_t depth, xcb_visualid_t visual, xcb_colormap_t colormap)
        : m_c(c), m_owner(owner), m_nativeId(owner->internalWinId()), m_depth(depth), m_visual(visual),
          m_colormap(colormap)
    {
    }

    ~X11WindowLayer() override
    {
        // Pixmaps and the graphics context belong to the connection, not to the window, so they
        // are freed even when the parent has gone.
        freeFrames();
        // The window went with its parent when Qt destroyed that.
        if (m_window && parentAlive())
            xcb_destroy_window(m_c, m_window);
        xcb_flush(m_c);
    }

    void reset(const QRect& area) override
    {
        // Hidden and emptied first, so that after the early return below show() finds no index in
        // range.
        hide();
        freeFrames();
        if (!parentAlive() || area.isEmpty())
            return;
        const double ratio = m_owner->devicePixelRatioF();
        // The area is in Qt's logical units, while X counts device pixels: at a ratio of 1.5, (3,
        // 2) with 10 by 20 becomes (5, 3) with 15 by 30.
        const QRect pixels(QPoint(int(std::lround(area.x() * ratio)), int(std::lround(area.y() * ratio))),
                           (QSizeF(area.size()) * ratio).toSize());
        if (!m_window) {
            m_window = xcb_generate_id(m_c);
            // Values in the order of their mask bits.
            const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, m_colormap};
            xcb_create_window(m_c, m_depth, m_window, xcb_window_t(m_nativeId), int16_t(pixels.x()),
                              int16_t(pixels.y()), uint16_t(pixels.width()), uint16_t(pixels.height()), 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, m_visual,
                              XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
            // No input region: the pointer and clicks reach the window beneath.
            xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, m_window, 0,
                                 0, 0, nullptr);
        } else if (pixels != m_pixels) {
            const uint32_t geometry[] = {uint32_t(pixels.x()), uint32_t(pixels.y()), uint32_t(pixels.width()),
                                         uint32_t(pixels.height())};
            xcb_configure_window(m_c, m_window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 geometry);
        }
        m_pixels = pixels;
    }

    int addFrame(const QImage& frame) override
    {
        // Frames must match the last reset in device pixels. At 4 bytes a pixel, 128 by 128 makes
        // 65536 bytes and just fits; 129 by 128 does not.
        if (!m_window || !parentAlive() || frame.size() != m_pixels.size() || frame.sizeInBytes() > kMaxFrameBytes)
            return -1;
        const QImage image = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, m_depth, pixmap, m_window, uint16_t(image.width()), uint16_t(image.height()));
        // One context serves every frame until freeFrames, since the pixmaps share one depth.
        if (!m_gc) {
            m_gc = xcb_generate_id(m_c);
            xcb_create_gc(m_c, m_gc, pixmap, 0, nullptr);
        }
        xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_gc, uint16_t(image.width()), uint16_t(image.height()),
                      0, 0, 0, m_depth, uint32_t(image.sizeInBytes()), image.constBits());
        m_pixmaps.push_back(pixmap);
        return int(m_pixmaps.size()) - 1;
    }

    int frameCount() const override { return int(m_pixmaps.size()); }

    void show(int index) override
    {
        if (index < 0 || index >= frameCount() || !parentAlive())
            return;
        // An index in range implies that m_window exists, because addFrame stores no pixmap
        // without it.
        const uint32_t background[] = {m_pixmaps[size_t(index)]};
        xcb_change_window_attributes(m_c, m_window, XCB_CW_BACK_PIXMAP, background);
        if (m_shown) {
            // Setting a background does not draw it. A width and height of 0 clear the whole
            // window to it, and the first 0 asks for no expose events.
            xcb_clear_area(m_c, 0, m_window, 0, 0, 0, 0);
        } else {
            // A window is drawn with its background as it is mapped.
            xcb_map_window(m_c, m_window);
            m_shown = true;
        }
        xcb_flush(m_c);
    }

    void hide() override
    {
        if (!m_shown)
            return;
        // Cleared before the parent is checked, so isShown() turns false even when the child went
        // with its parent.
        m_shown = false;
        if (!parentAlive())
            return;
        xcb_unmap_window(m_c, m_window);
        xcb_flush(m_c);
    }

    bool isShown() const override { return m_shown; }

    bool belongsTo(const QWidget* window) const override
    {
        return window && window == m_owner && window->internalWinId() == m_nativeId;
    }

private:
    // The QPointer is null once the widget is destroyed, and the id differs once Qt has made it a
    // new native window; either way X destroyed the child along with the old parent.
    bool parentAlive() const { return m_owner && m_owner->internalWinId() == m_nativeId; }

    void freeFrames()
    {
        for (const xcb_pixmap_t pixmap : m_pixmaps)
            xcb_free_pixmap(m_c, pixmap);
        m_pixmaps.clear();
        if (m_gc) {
            xcb_free_gc(m_c, m_gc);
            m_gc = 0;
        }
    }

    xcb_connection_t* m_c;
    QPointer<QWidget> m_owner;
    WId m_nativeId;
    uint8_t m_depth;
    xcb_visualid_t m_visual;
    xcb_colormap_t m_colormap;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
    std::vector<xcb_pixmap_t> m_pixmaps;
    QRect m_pixels;
    bool m_shown = false;
};

} // namespace

std::unique_ptr<WindowLayer> WindowLayer::create(QWidget* window)
{
    xcb_connection_t* c = x11::qtConnection();
    // internalWinId() only reads the id; unlike winId() it does not create a native window, so a
    // widget without one gets no layer.
    if (!c || !window || !window->isWindow() || !window->internalWinId())
        return nullptr;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present)
        return nullptr;
    const auto id = xcb_window_t(window->internalWinId());
    // This call and the next wait for the server and give null on an error, such as a window that
    // has just gone.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    std::unique_ptr<WindowLayer> layer;
    if (attributes && geometry && imagesFit(c, geometry->depth)) {
        layer = std::make_unique<X11WindowLayer>(c, window, geometry->depth, attributes->visual,
                                                 attributes->colormap);
    }
    // The caller owns xcb replies and releases them with free, which accepts null. The extension
    // data above belongs to xcb's cache and must not be freed.
    std::free(attributes);
    std::free(geometry);
    return layer;
}

} // namespace velled
