// Popovers open where they are placed, under the pill, every time: on a bare X server
// and under a window manager that takes each window into a frame of its own (this file
// is part of both test programs).
#include "app/AppDelegate.h"
#include "day/DayPanelPlacement.h"
#include "picker/AttachedPopoverView.h"
#include "picker/DoneDialogView.h"
#include "picker/PickIntent.h"
#include "picker/PickerWidgets.h"
#include "pill/PillPanelController.h"
#include "pill/PillView.h"
#include "store/FolvinStore.h"
#include "ui/Animations.h"
#include "ui/PopoverHost.h"
#include "x11/AppShell.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

using namespace velled;
using namespace velled::test;

namespace {

// Where the popover's body is on the screen, and where it belongs: centred under the
// pill's anchor, the gap below it.
struct Placement {
    QRect body;
    QPoint expectedTopCentre;
    bool matches() const
    {
        return body.top() == expectedTopCentre.y() && std::abs(body.center().x() - expectedTopCentre.x()) <= 1;
    }
};

std::ostream& operator<<(std::ostream& os, const Placement& p)
{
    return os << "body at " << p.body.x() << "," << p.body.y() << " " << p.body.width() << "x" << p.body.height()
              << ", belongs under " << p.expectedTopCentre.x() << "," << p.expectedTopCentre.y();
}

Placement placementOf(AppShell& shell, X11Peer& peer, PopoverHost* popover)
{
    const QWidget* anchor = shell.app().pill()->hostingView();
    const QRect anchorRect = DayPanelPlacement::rhythmPopoverAnchorPixels(anchor->size(), false);
    const QPoint bottom = anchor->mapToGlobal(anchorRect.bottomLeft());
    const int m = PopoverHost::kShadowMargin;
    return {peer.geometry(xcb_window_t(popover->winId())).marginsRemoved(QMargins(m, m, m, m)),
            QPoint(bottom.x(), bottom.y() + 1 + PopoverHost::kAnchorGap)};
}

PlainField* addFieldOf(PopoverHost* popover)
{
    if (auto* done = qobject_cast<DoneDialogView*>(popover->content()))
        return done->addField();
    if (auto* start = qobject_cast<AttachedPopoverView*>(popover->content()))
        return start->addField();
    return nullptr;
}

TEST(PopoverPlacement, TheStartTaskPopoverAndTheDoneDialogOpenUnderThePillEveryTime)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Fading in and out, as in the program.
    const bool animated = Animations::enabled();
    Animations::setEnabled(true);
    const auto restore = qScopeGuard([animated] { Animations::setEnabled(animated); });
    AppShell shell;
    X11Peer peer;
    QWidget* pill = shell.app().pill()->panel();
    ASSERT_TRUE(waitUntil([&] { return pill->isVisible() && peer.geometry(xcb_window_t(pill->winId())).isValid(); }));

    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // As a user opens them: the typed task from the picker, the dialog from the
        // actions popover, each replacing the popover before it while it fades out.
        const bool done = round % 2 == 1;
        if (done)
            shell.app().showActionsPopover();
        else
            shell.app().showPickerPopover(false);
        QPointer<PopoverHost> first = shell.app().popover();
        ASSERT_TRUE(first);
        ASSERT_TRUE(waitUntil([&] { return first->isVisible() && placementOf(shell, peer, first).matches(); }));
        shell.app().closePopover();
        if (done)
            shell.app().showDonePopover();
        else
            shell.app().showStartTaskPopover(PickIntent{.name = QStringLiteral("Write the report")}, false);
        QPointer<PopoverHost> popover = shell.app().popover();
        ASSERT_TRUE(popover);
        PlainField* field = addFieldOf(popover);
        ASSERT_TRUE(field);

        // The user types a few lines at once while the window manager takes the
        // popover in; each line grows it. Wherever the popover shows, it hangs from the
        // pill (which may still be changing its face), and it settles where it belongs.
        QElapsedTimer typing;
        typing.start();
        int lines = 0;
        Placement at;
        bool mapped = false;
        while (typing.elapsed() < 400 || !mapped) {
            ASSERT_LT(typing.elapsed(), 5000) << "never mapped";
            if (lines < 6) {
                QTest::keyClicks(field, QStringLiteral("step %1").arg(++lines));
                QTest::keyClick(field, Qt::Key_Return);
            }
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            at = placementOf(shell, peer, popover);
            if (peer.isViewable(xcb_window_t(popover->winId()))) {
                mapped = true;
                const QPoint hangsFrom(at.body.center().x(), at.body.top() - 1);
                ASSERT_TRUE(peer.geometry(xcb_window_t(pill->winId())).contains(hangsFrom)) << at;
            }
        }
        EXPECT_TRUE(waitUntil([&] { return (at = placementOf(shell, peer, popover)).matches(); })) << at;
        if (!done)
            shell.store().start(QStringLiteral("Write the report"));
        shell.app().closePopover();
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !popover && !first;
        }));
    }
}

} // namespace
