#include "platform/FloatingWindow.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainterPath>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

using namespace velled;

namespace {

TEST(FloatingWindow, FloatsWithoutTakingTheFocus)
{
    struct Case {
        const char* what;
        bool acceptsFocus;
    } cases[] = {{"buttons only", false}, {"with a text field", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget w;
        floating::configure(&w, {.acceptsFocus = c.acceptsFocus});
        const Qt::WindowFlags flags = w.windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::Tool));
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(flags.testFlag(Qt::WindowDoesNotAcceptFocus), !c.acceptsFocus);
        EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_TRUE(w.testAttribute(Qt::WA_ShowWithoutActivating));
        floating::show(&w);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.isActiveWindow());
    }
}

// While inactive, as it always is, a floating window and what it holds paint with the
// active colours, whatever palette comes later: a desktop's that dims the inactive
// windows, or one the window sets itself.
TEST(FloatingWindow, PaintsItsActiveColoursWhileInactive)
{
    const auto dimming = [](const QColor& window, const QColor& text, const QColor& inactiveText) {
        QPalette p;
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::Window, window);
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            p.setColor(QPalette::Active, role, text);
            p.setColor(QPalette::Inactive, role, inactiveText);
        }
        return p;
    };
    // Adwaita-Dark's: #eeeeec while active, #919190 while not, on #353535.
    const QPalette desktop = dimming(QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec), QColor(0x91, 0x91, 0x90));
    const QPalette own = dimming(QColor(0x1f, 0x1f, 0x21), QColor(0xf0, 0xf0, 0xf2), QColor(0x80, 0x80, 0x80));
    const QPalette before = QApplication::palette();
    QWidget w;
    floating::configure(&w);
    auto* label = new QLabel(QStringLiteral("What's the one thing?"), &w);
    floating::show(&w);
    ASSERT_FALSE(w.isActiveWindow());

    QApplication::setPalette(desktop);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(label->palette().currentColorGroup(), QPalette::Inactive);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xee, 0xee, 0xec));
    EXPECT_EQ(w.palette().color(QPalette::Text), QColor(0xee, 0xee, 0xec));

    w.setPalette(own);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xf0, 0xf0, 0xf2));
    // Handed back to the desktop's.
    w.setPalette(QPalette());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xee, 0xee, 0xec));
    QApplication::setPalette(before);
}

// The ways a desktop's palette reaches a floating window and what it holds: through the
// application's palette, set on every widget at once as a platform theme does on a change
// of its settings (the window first or last), as a palette of its own for a class of
// widgets, or on the window alone.
struct PaletteWay {
    const char* name;
    std::function<void(QWidget* window, const QPalette& desktop)> hand;
};

void setOnEveryWidget(QWidget* window, const QPalette& desktop, bool windowFirst)
{
    if (windowFirst)
        window->setPalette(desktop);
    for (QWidget* widget : QApplication::allWidgets())
        if (widget != window)
            widget->setPalette(desktop);
    if (!windowFirst)
        window->setPalette(desktop);
}

const PaletteWay kPaletteWays[] = {
    {"ApplicationPalette", [](QWidget*, const QPalette& desktop) { QApplication::setPalette(desktop); }},
    {"OnEveryWidgetWindowFirst",
     [](QWidget* window, const QPalette& desktop) { setOnEveryWidget(window, desktop, true); }},
    {"OnEveryWidgetWindowLast",
     [](QWidget* window, const QPalette& desktop) { setOnEveryWidget(window, desktop, false); }},
    {"ForAClassOfWidgets", [](QWidget*, const QPalette& desktop) { QApplication::setPalette(desktop, "QLabel"); }},
    {"OnTheWindow", [](QWidget* window, const QPalette& desktop) { window->setPalette(desktop); }},
};

class FloatingWindowPalettes : public testing::TestWithParam<int> {};

// However the palette comes, every widget of the window paints with its active colours
// while the window is inactive: those there before, one added after and one brought in
// with a dimmed palette of its own.
TEST_P(FloatingWindowPalettes, EveryWidgetPaintsItsActiveColours)
{
    const PaletteWay& way = kPaletteWays[GetParam()];
    const QColor window(0xfb, 0xfb, 0xfb), text(0x14, 0x14, 0x14);
    QPalette desktop;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        desktop.setColor(group, QPalette::Window, group == QPalette::Inactive ? QColor(0xc8, 0xc8, 0xc8) : window);
        desktop.setColor(group, QPalette::WindowText, group == QPalette::Inactive ? QColor(0x42, 0x42, 0x42) : text);
    }
    const QPalette before = QApplication::palette();
    QWidget w;
    floating::configure(&w);
    auto* label = new QLabel(QStringLiteral("Write the report"), &w);
    auto* column = new QWidget(&w);
    auto* nested = new QLabel(QStringLiteral("SUBTASKS"), column);
    floating::show(&w);
    ASSERT_FALSE(w.isActiveWindow());

    way.hand(&w, desktop);
    QCoreApplication::sendPostedEvents();
    auto* added = new QLabel(QStringLiteral("add subtask"), column);
    added->show();
    QWidget outside;
    auto* brought = new QLabel(QStringLiteral("Call the printer"), &outside);
    brought->setPalette(desktop);
    brought->setParent(column);
    brought->show();

    // The labels all take the desktop's palette, whichever way it comes; the window too
    // unless it is handed to a class of widgets alone.
    const struct {
        const char* what;
        QWidget* widget;
    } widgets[] = {{"window", &w}, {"label", label}, {"nested", nested}, {"added", added}, {"brought", brought}};
    for (const auto& [what, widget] : widgets) {
        SCOPED_TRACE(what);
        const QPalette& palette = widget->palette();
        EXPECT_EQ(palette.currentColorGroup(), QPalette::Inactive);
        if (qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(palette.color(QPalette::WindowText), text);
            EXPECT_EQ(palette.color(QPalette::Window), window);
        }
        for (const auto role : {QPalette::WindowText, QPalette::Window, QPalette::Text, QPalette::Base})
            EXPECT_EQ(palette.color(QPalette::Inactive, role), palette.color(QPalette::Active, role)) << role;
    }
    QApplication::setPalette(before);
}

INSTANTIATE_TEST_SUITE_P(Ways, FloatingWindowPalettes, testing::Range(0, int(std::size(kPaletteWays))),
                         [](const testing::TestParamInfo<int>& info) { return kPaletteWays[info.param].name; });

// Each child is shown once the window itself is: their showing starts the accessibility
// layer, which would otherwise hold the window's mapping up. What is hidden stays hidden.
TEST(FloatingWindow, ShowsTheWindowBeforeItsChildren)
{
    struct ShowWatch : QObject {
        QWidget* window = nullptr;
        QList<bool> windowShownFirst;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                windowShownFirst << (window->windowHandle() && window->windowHandle()->isVisible());
            return false;
        }
    };
    QWidget w;
    floating::configure(&w);
    w.resize(200, 100);
    auto* view = new QWidget(&w);
    auto* face = new QWidget(view);
    auto* hidden = new QWidget(&w);
    hidden->hide();
    ShowWatch watch;
    watch.window = &w;
    view->installEventFilter(&watch);
    face->installEventFilter(&watch);
    hidden->installEventFilter(&watch);

    floating::show(&w);
    EXPECT_EQ(watch.windowShownFirst, (QList<bool>{true, true})) << "the view, then its face";
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(face->isVisible());
    EXPECT_FALSE(hidden->isVisible());

    // Shown again after a hide, nothing changes.
    w.hide();
    watch.windowShownFirst.clear();
    floating::show(&w);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(hidden->isVisible());
}

TEST(FloatingWindow, KeepsTheOutlineAcrossShowing)
{
    QWidget w;
    floating::configure(&w);
    w.resize(200, 100);
    const QRegion shape = QRegion(40, 30, 120, 40, QRegion::Ellipse);
    floating::setOutline(&w, shape);
    EXPECT_EQ(floating::outline(&w), shape) << "kept before the window exists";
    floating::show(&w);
    EXPECT_EQ(floating::outline(&w), shape);
    floating::setOutline(&w, QRegion());
    EXPECT_TRUE(floating::outline(&w).isEmpty()) << "empty gives the whole window back";
}

} // namespace

// The outline of a painted shape: the pixels its antialiased fill covers at least half
// of, as a region that holds together however many parts the shape has.
TEST(FloatingWindow, AnOutlineHoldsThePixelsAShapeCovers)
{
    QPainterPath square;
    square.addRect(QRectF(3, 4, 30, 20));
    EXPECT_TRUE(floating::regionOf(square).xored(QRect(3, 4, 30, 20)).isEmpty());

    QPainterPath dots;
    dots.addEllipse(QRectF(0, 0, 20, 20));
    dots.addEllipse(QRectF(40, 0, 20, 20));
    const QRegion region = floating::regionOf(dots);
    qint64 area = 0;
    for (const QRect& r : region)
        area += qint64(r.width()) * r.height();
    EXPECT_NEAR(double(area), 2 * 3.14159 * 100, 12);
    for (const QPoint inside : {QPoint(10, 10), QPoint(50, 10), QPoint(1, 10), QPoint(10, 18)})
        EXPECT_TRUE(region.contains(inside)) << inside.x() << "," << inside.y();
    for (const QPoint outside : {QPoint(0, 0), QPoint(19, 19), QPoint(30, 10), QPoint(40, 0)})
        EXPECT_FALSE(region.contains(outside)) << outside.x() << "," << outside.y();
    EXPECT_TRUE(floating::regionOf(QPainterPath()).isEmpty());
}
