// A layer over a window's pixels on a real X server: its frames on screen, switched and
// hidden, no input taken; and the running pill's breathing dot shown on one exactly as
// the window paints it.
#include "pill/PillFaces.h"
#include "pill/PillTestSupport.h"
#include "platform/WindowLayer.h"
#include "x11/WaitUntil.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace velled;
using namespace velled::test;

namespace {

// The screen's pixels there, as the server holds them (no compositing manager: a
// translucent window shows its premultiplied values).
QImage screenAt(const QRect& r)
{
    // Window 0 is the whole screen, so whatever lies over the window, a layer included, is in the
    // grab. RGB32 gives the 32-bit pixels that shows() reads.
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// Whether the screen shows `expected` (premultiplied, as painted) at `r`.
bool shows(const QRect& r, const QImage& expected)
{
    const QImage screen = screenAt(r);
    // The loop reads both images by the same indices, so their sizes must agree.
    if (screen.size() != expected.size())
        return false;
    for (int y = 0; y < screen.height(); ++y) {
        const auto* a = reinterpret_cast<const quint32*>(screen.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(expected.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            // The top byte is left out, since only the colours are compared: 0xff148c3c and
            // 0x00148c3c count as equal. There is no tolerance for near matches.
            if ((a[x] & 0xffffff) != (b[x] & 0xffffff))
                return false;
        }
    }
    return true;
}

QImage filled(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A window of one known opaque colour, which the test can tell from the layer's frames.
class Painted : public QWidget {
public:
    Painted() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        // Set before the native window is created, which gets its alpha channel because of this.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(20, 140, 60)); }
};

// The windows X holds inside `parent`.
std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_window_t parent)
{
    std::vector<xcb_window_t> out;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // The ids lie inside the reply, so they are copied before it is freed.
        out.assign(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return out;
}

bool isMapped(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    // A window that no longer exists gives no reply and counts as not mapped.
    const bool mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return mapped;
}

xcb_connection_t* connection()
{
    // Qt owns this connection, so it must not be closed here.
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

} // namespace

TEST(WindowLayerX11, ShowsItsFramesOverTheWindowAndTakesNoInput)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Painted window;
    window.setGeometry(100, 120, 60, 40);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const QRect area(10, 12, 8, 6);
    // With the window at 100,120 this is 110,132 8x6.
    const QRect onScreen(window.mapToGlobal(area.topLeft()), area.size());
    const QImage green = filled(area.size(), QColor(20, 140, 60));
    ASSERT_TRUE(waitUntil([&] { return shows(onScreen, green); })) << "the window's own pixels";

    std::unique_ptr<WindowLayer> layer = WindowLayer::create(&window);
    ASSERT_TRUE(layer);
    layer->reset(area);
    const QImage red = filled(area.size(), QColor(200, 30, 30));
    const QImage blue = filled(area.size(), QColor(30, 30, 200));
    EXPECT_EQ(layer->addFrame(red), 0);
    EXPECT_EQ(layer->addFrame(blue), 1);
    // One pixel too wide, 9x6 against the area's 8x6, so it must be refused.
    EXPECT_EQ(layer->addFrame(filled(area.size() + QSize(1, 0), Qt::white)), -1) << "a frame of another size";
    EXPECT_FALSE(layer->isShown());

    const struct {
        const char* what;
        int frame;
        const QImage& expected;
    } steps[] = {{"first frame", 0, red}, {"second", 1, blue}, {"first again", 0, red}, {"hidden", -1, green}};
    // Going back to frame 0 checks that a frame stays usable after another was shown. A frame of
    // -1 stands for hiding, after which the window's green must be back.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.frame >= 0)
            layer->show(step.frame);
        else
            layer->hide();
        EXPECT_TRUE(waitUntil([&] { return shows(onScreen, step.expected); }));
        // Around it the window's own pixels stay.
        EXPECT_TRUE(shows(QRect(onScreen.topLeft() - QPoint(2, 0), QSize(2, area.height())),
                          filled(QSize(2, area.height()), QColor(20, 140, 60))));
    }

    // Its window inside the window takes no input: the pointer and clicks go through.
    xcb_connection_t* c = connection();
    // The last step hid the layer, yet its X window is still expected as the only child: hiding
    // keeps it, and the reset below must remove it.
    const std::vector<xcb_window_t> children = childrenOf(c, xcb_window_t(window.winId()));
    ASSERT_EQ(children.size(), 1u);
    xcb_shape_get_rectangles_reply_t* input = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, children.front(), XCB_SHAPE_SK_INPUT), nullptr);
    ASSERT_NE(input, nullptr);
    // No rectangles means an empty input region; a window whose input shape was never set would
    // report its whole area.
    EXPECT_EQ(input->rectangles_len, 0);
    std::free(input);

    layer.reset();
    EXPECT_TRUE(childrenOf(c, xcb_window_t(window.winId())).empty()) << "left its window behind";
}

// The dot breathes on the layer with the pixels the window would paint, and gives the
// window's own painting back when the pointer comes over it.
TEST(WindowLayerX11, TheRunningDotBreathesOnALayerAsTheWindowWouldPaintIt)
{
    // Declared before the window so that it is destroyed after it: the face is made with the rig's
    // clock, modes and rhythm and goes with the window.
    PillRig rig;
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    // The cast is unchecked, so the kind asked for and the class named here must change together.
    auto* face = static_cast<RunningFace*>(
        makePillFace({PillFaceKind::running, PillRig::folvin(QStringLiteral("Write"))}, {rig.clock(), rig.modes, rig.rhythm}));
    face->setParent(&window);
    face->resize(face->sizeHint());
    window.resize(face->size());
    window.move(200, 300);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));

    // Rounds outwards, so pixels the dot covers only in part are included: a dot starting at 3.5
    // and 5 wide spans 3 to 9, which is 6 pixels.
    const QRect dot = face->dotRect().toAlignedRect();
    const QRect area(face->mapTo(&window, dot.topLeft()), dot.size());
    const QRect onScreen(window.mapToGlobal(area.topLeft()), area.size());
    const auto painted = [&] {
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Renders only the area, with its top-left corner at the image's 0,0. Without the
        // background flag, pixels no child paints keep the transparent fill.
        window.render(&image, QPoint(), QRegion(area), QWidget::DrawChildren);
        return image;
    };
    // The window's own first painting is on the screen before the dot breathes.
    const QImage firstPainted = painted();
    ASSERT_TRUE(waitUntil([&] { return shows(onScreen, firstPainted); }));
    xcb_connection_t* c = connection();
    const auto layerShown = [&] {
        const std::vector<xcb_window_t> children = childrenOf(c, xcb_window_t(window.winId()));
        // The count also guards front(). A layer that is hidden and one that is destroyed both
        // count as not shown.
        return children.size() == 1 && isMapped(c, children.front());
    };

    // 0.9 comes twice, so a level seen before has to show correctly again after another.
    for (const double level : {0.9, 0.8, 0.9, 0.78}) {
        SCOPED_TRACE(level);
        face->setBreath(1.0, level);
        // The layer must be up as soon as setBreath returns; only its pixels are waited for.
        EXPECT_TRUE(layerShown());
        const QImage expected = painted();
        EXPECT_TRUE(waitUntil([&] { return shows(onScreen, expected); }));
    }

    face->setPointHovered(true);
    EXPECT_TRUE(waitUntil([&] { return !layerShown(); })) << "the layer stays over the hover";
    // Rendered anew, so that the comparison is with the hovered state and not the last breath.
    const QImage hovered = painted();
    EXPECT_TRUE(waitUntil([&] { return shows(onScreen, hovered); }));
}
