#include "platform/FloatingWindow.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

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

TEST(FloatingWindow, KeepsTheInputRegionAcrossShowing)
{
    QWidget w;
    floating::configure(&w);
    w.resize(200, 100);
    const QRegion shape = QRegion(40, 30, 120, 40, QRegion::Ellipse);
    floating::setInputRegion(&w, shape);
    EXPECT_EQ(floating::inputRegion(&w), shape) << "kept before the window exists";
    floating::show(&w);
    EXPECT_EQ(floating::inputRegion(&w), shape);
    floating::setInputRegion(&w, QRegion());
    EXPECT_TRUE(floating::inputRegion(&w).isEmpty()) << "empty gives the whole window back";
}

} // namespace
