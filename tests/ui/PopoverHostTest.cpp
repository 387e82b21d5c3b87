/*
 * Checks where a popover's body lands around its anchor, which presses and keys close it, and
 * whether a partial repaint matches a full one. The placement and closing tests build a Fixture,
 * which shows the popover and counts its closing signals. They then send an event or resize the
 * content, call settle() so that queued work and deferred deletion run, and read the counters and
 * the guarded host pointer. The repaint test renders a host that is never shown into images
 * instead.
 */
#include "ui/Animations.h"
#include "ui/PopoverHost.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;

namespace {

// Accepts the presses it counts, so a press meant for this window ends here and shows up in the
// counter.
class ClickCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        e->accept();
    }
};

// Delivers the press straight to the widget, whatever window lies on top at that point. The global
// position is mapped from the local one, so code that looks at either sees the same spot.
void press(QWidget* target, QPoint pos = {5, 5})
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// Drains queued events without waiting for time to pass. Deferred deletions are requested by type
// because a plain sendPostedEvents() outside an event loop leaves them queued. Handling one event
// may post another, hence several rounds.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

struct Fixture {
    std::unique_ptr<QWidget> anchor;
    // Becomes null when the popover is deleted, which is how the tests see that it is gone.
    QPointer<PopoverHost> host;
    QWidget* content = nullptr;
    QWidget* field = nullptr;
    int aboutToClose = 0;
    int closed = 0;

    explicit Fixture(QPoint anchorPos, QRect anchorRect = QRect(150, 31, 0, 28))
    {
        // Animations go off before the popover exists: settle() does not wait out a duration, so
        // an animated opening or closing could still be running when the checks are made.
        Animations::setEnabled(false);
        anchor = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        anchor->setGeometry(QRect(anchorPos, QSize(300, 90)));
        anchor->show();
        content = new QWidget;
        content->setFixedSize(200, 120);
        field = new QWidget(content);
        field->setGeometry(10, 10, 50, 20);
        host = new PopoverHost(content);
        // Both signals are connected before the popover is shown, so nothing it emits from then on
        // is missed.
        QObject::connect(host, &PopoverHost::aboutToClose, [this] { ++aboutToClose; });
        QObject::connect(host, &PopoverHost::closed, [this] {
            EXPECT_EQ(aboutToClose, 1) << "aboutToClose comes first";
            ++closed;
        });
        host->showRelativeTo(anchor.get(), anchorRect);
        settle();
    }
    // Runs before the members are destroyed, so a popover still open goes before its anchor. If it
    // has already deleted itself the pointer is null and the delete does nothing.
    ~Fixture() { delete host.data(); }
};

TEST(PopoverHost, SitsBelowTheAnchorCentredAndFollowsItsContent)
{
    Fixture f(QPoint(100, 100));
    ASSERT_TRUE(f.host);
    EXPECT_TRUE(f.host->isVisible());
    EXPECT_TRUE(f.host->isOpen());
    EXPECT_EQ(f.host->edge(), PopoverHost::Edge::Below);
    // Anchor rect at x 250, y 131..159 globally: body 6 below it, centred on x 250.
    EXPECT_EQ(f.host->bodyGeometry(), QRect(150, 165, 200, 120));
    EXPECT_EQ(f.host->windowType(), Qt::Tool) << "not a popup, which would grab the mouse";
    // The transient parent tells the window system that the popover belongs to the anchor's
    // window.
    EXPECT_EQ(f.host->windowHandle()->transientParent(), f.anchor->windowHandle());

    QRect reported;
    QObject::connect(f.host, &PopoverHost::bodyGeometryChanged, [&](const QRect& r) { reported = r; });
    f.content->setFixedSize(240, 200);
    settle();
    // Still centred on x 250: 250 - 240 / 2 = 130. The top stays at 165, so the added 80 of height
    // all goes to the bottom.
    EXPECT_EQ(f.host->bodyGeometry(), QRect(130, 165, 240, 200)) << "grows downwards, stays at the anchor";
    EXPECT_EQ(reported, f.host->bodyGeometry());
}

TEST(PopoverHost, GoesAboveWhenThereIsNoRoomBelowAndStaysOnScreen)
{
    const QRect avail = QApplication::primaryScreen()->availableGeometry();
    {
        // With avail.bottom() at 999 the anchor rect spans y 930 to 958, so a body of 120 placed
        // below it would run past the screen's end.
        Fixture f(QPoint(100, avail.bottom() - 100));
        ASSERT_TRUE(f.host);
        EXPECT_EQ(f.host->edge(), PopoverHost::Edge::Above);
        const int anchorTop = avail.bottom() - 100 + 31;
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge
        // that the gap is measured from.
        EXPECT_EQ(f.host->bodyGeometry().bottom() + 1, anchorTop - PopoverHost::kAnchorGap);
    }
    {
        // With avail.right() at 1919 the anchor's centre is at x 1869, and a centred body of 200
        // would reach 1968. It has to shift left until only the screen margin remains.
        Fixture f(QPoint(avail.right() - 200, 100));
        ASSERT_TRUE(f.host);
        EXPECT_EQ(f.host->bodyGeometry().right(), avail.right() - PopoverHost::kScreenMargin);
    }
}

TEST(PopoverHost, ClosesOnAClickOutsideAndLetsTheClickThrough)
{
    ClickCounter other(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    other.setGeometry(500, 400, 100, 100);
    other.show();
    struct Case {
        const char* what;
        // Makes the widget to press once the case's fixture exists, since some targets must be
        // tied to its popover. Windows without a parent are handed to the vector, which owns them
        // until the case ends.
        std::function<QWidget*(Fixture&, std::vector<std::unique_ptr<QWidget>>&)> target;
        QPoint pos;
        bool closes;
    } cases[] = {
        {"inside the content", [](Fixture& f, auto&) { return f.field; }, {5, 5}, false},
        {"on the body", [](Fixture& f, auto&) { return static_cast<QWidget*>(f.host); },
         {PopoverHost::kShadowMargin + 5, PopoverHost::kShadowMargin + 5}, false},
        {"a menu opened from the content",
         [](Fixture& f, auto& keep) {
             // The window flag makes this a top-level window although it has a parent; it is
             // deleted along with the content.
             auto* menu = new QWidget(f.content, Qt::Tool | Qt::FramelessWindowHint);
             Q_UNUSED(keep);
             menu->show();
             return menu;
         },
         {5, 5}, false},
        {"a window whose transient parent is the popover",
         [](Fixture& f, auto& keep) {
             keep.push_back(std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint));
             QWidget* w = keep.back().get();
             // Asking for the id creates the native window. Before that windowHandle() is null,
             // and there would be nothing to set a transient parent on.
             w->winId();
             w->windowHandle()->setTransientParent(f.host->windowHandle());
             w->show();
             return w;
         },
         {5, 5}, false},
        {"a companion bar",
         [](Fixture& f, auto& keep) {
             keep.push_back(std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint));
             // This window has neither a widget parent nor a transient parent leading to the
             // popover; registering it is the only tie.
             f.host->addCompanionWindow(keep.back().get());
             keep.back()->show();
             return keep.back().get();
         },
         {5, 5}, false},
        {"the shadow margin", [](Fixture& f, auto&) { return static_cast<QWidget*>(f.host); }, {2, 2}, true},
        {"the anchor's window", [](Fixture& f, auto&) { return f.anchor.get(); }, {5, 5}, true},
        {"another window", [&](Fixture&, auto&) { return static_cast<QWidget*>(&other); }, {5, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(QPoint(100, 100));
        // Declared after the fixture and so destroyed before it: the extra windows go while a
        // popover that stayed open still exists.
        std::vector<std::unique_ptr<QWidget>> keep;
        QWidget* target = c.target(f, keep);
        // The window is shared by all the cases, so its count is compared with the value just
        // before this press.
        const int before = other.presses;
        press(target, c.pos);
        settle();
        EXPECT_EQ(f.closed, c.closes ? 1 : 0);
        EXPECT_EQ(f.aboutToClose, c.closes ? 1 : 0);
        EXPECT_EQ(f.host.isNull(), c.closes) << "a closed popover deletes itself";
        if (target == &other) {
            EXPECT_EQ(other.presses, before + 1) << "the click still reaches its target";
        }
    }
}

TEST(PopoverHost, EscapeClosesOnceAndDismissIsIdempotent)
{
    Fixture f(QPoint(100, 100));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to a plain widget inside the content that does not handle it, not to the
    // popover itself.
    QApplication::sendEvent(f.field, &escape);
    EXPECT_EQ(f.aboutToClose, 1);
    // The popover may still be waiting for its deletion here. Dismissing it a second time must not
    // emit the signals again.
    if (f.host)
        f.host->dismiss();
    settle();
    EXPECT_EQ(f.closed, 1);
    EXPECT_TRUE(f.host.isNull());

    Fixture g(QPoint(100, 100));
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(g.field, &other);
    settle();
    EXPECT_EQ(g.closed, 0);
}

} // namespace

TEST(PopoverHost, ARepaintInsideTheBodyDrawsWhatTheWholePaintDraws)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto* content = new QWidget;
        content->setFixedSize(200, 120);
        PopoverHost host(content);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, dark ? Qt::black : Qt::white);
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        host.setPalette(palette);
        // The host is never shown, so its layout has to be run and its size set by hand before
        // rendering.
        host.layout()->activate();
        host.adjustSize();
        const auto paint = [&](const QRegion& region) {
            // Anything outside the rendered region stays transparent. The empty flags leave out
            // the child widgets, so only the popover's own painting is compared.
            QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // The region's corner lands on the offset.
            host.render(&image, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
            return image;
        };
        // An empty region makes render() draw the whole widget, and its bounding corner is (0, 0).
        const QImage whole = paint(QRegion());
        const int m = PopoverHost::kShadowMargin;
        const int r = int(PopoverHost::kCornerRadius);
        // The areas below are placed symmetrically about this rectangle. As right() and bottom()
        // are inclusive, a strip of width 6 from right() - 7 ends at right() - 2 and leaves two
        // columns free, just as one from x() + 2 does on the left.
        const QRect body = host.rect().marginsRemoved(QMargins(m, m, m, m));
        // Deep inside, and each closest edge of the plainly filled part: beside the
        // hairline, and where the rounded corners begin.
        for (const QRect& area : {QRect(body.x() + 40, body.y() + 30, 90, 50), QRect(body.x() + 2, body.y() + r, 6, 40),
                                  QRect(body.right() - 7, body.bottom() - r - 39, 6, 40),
                                  QRect(body.x() + r, body.y() + 2, 40, 6), QRect(body.x() + r, body.bottom() - 7, 40, 6),
                                  // On the hairline, in a rounded corner, over the edge.
                                  QRect(body.x(), body.y() + r, 6, 40), QRect(body.x() + r, body.bottom() - 1, 40, 2),
                                  QRect(body.x() + 2, body.y() + 2, 6, 6), QRect(body.x() + 2, body.y() + 3, 3, r - 3),
                                  QRect(body.x() - 4, body.y() - 4, 30, 30)}) {
            SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()).toStdString());
            // Only the area is compared, since the partial image holds nothing elsewhere.
            EXPECT_EQ(paint(area).copy(area), whole.copy(area));
        }
    }
}
