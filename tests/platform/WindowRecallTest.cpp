// A window asked for again where no window manager can be asked (the offscreen platform):
// it is shown, made normal and given the focus by Qt alone.
#include "platform/WindowRecall.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QList>
#include <QWindow>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace velled;

namespace {

TEST(WindowRecall, WithoutAWindowManagerTheWindowComesBackShownNormalAndFocused)
{
    const struct {
        const char* state;
        std::function<void(QWidget&)> leave;
        bool activate;
        // Shown through the window's own way of showing.
        int shownAnew;
    } cases[] = {
        {"hidden", [](QWidget& w) { w.hide(); }, true, 1},
        {"minimized", [](QWidget& w) { w.showMinimized(); }, true, 0},
        {"behind another window", [](QWidget&) {}, true, 0},
        // (A hidden one the offscreen platform activates as it shows it, whatever it asks.)
        {"minimized, offered without the focus", [](QWidget& w) { w.showMinimized(); }, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        QWidget kept;
        kept.resize(300, 200);
        // As the windows offered without the focus are: showing them does not give it.
        kept.setAttribute(Qt::WA_ShowWithoutActivating, !c.activate);
        QWidget other;
        other.resize(300, 200);
        kept.show();
        other.show();
        other.activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &other; }));
        c.leave(kept);
        QList<QWindow*> focused;
        const QMetaObject::Connection watch = QObject::connect(
            qApp, &QGuiApplication::focusWindowChanged, [&](QWindow* window) { focused << window; });

        int shownBy = 0;
        window_recall::bringBack(&kept, {.activate = c.activate, .show = [&](QWidget* w) {
                                             ++shownBy;
                                             w->show();
                                         }});

        EXPECT_TRUE(kept.isVisible());
        EXPECT_FALSE(kept.windowState() & Qt::WindowMinimized);
        EXPECT_EQ(shownBy, c.shownAnew);
        if (c.activate) {
            EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &kept; }));
        } else {
            // Whatever the recall asked for is handled before a later window's activation.
            QWidget later;
            later.show();
            later.activateWindow();
            ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &later; }));
            EXPECT_FALSE(focused.contains(kept.windowHandle())) << "it took the focus";
        }
        QObject::disconnect(watch);
    }
}

} // namespace
