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
#include "support/AppShell.h"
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
            shell.app().showStartTaskPopover(PickIntent{.name = QStringLiteral("Write the report"), .sourceRef = {}, .consumePendingId = {}}, false);
        QPointer<PopoverHost> popover = shell.app().popover();
        ASSERT_TRUE(popover);
        PlainField* field = addFieldOf(popover);
        ASSERT_TRUE(field);
        const xcb_window_t id = xcb_window_t(popover->winId());

        // The user types lines into it as it opens, each growing it, until the window
        // manager has taken it in; then it sits where it belongs.
        Placement at;
        const auto settles = [&] {
            return waitUntil([&] {
                at = placementOf(shell, peer, popover);
                return peer.isViewable(id) && at.matches();
            });
        };
        auto typeLine = [&, line = 0]() mutable {
            QTest::keyClicks(field, QStringLiteral("step %1").arg(++line));
            QTest::keyClick(field, Qt::Key_Return);
        };
        QElapsedTimer opening;
        opening.start();
        while (!peer.isViewable(id)) {
            ASSERT_LT(opening.elapsed(), 5000) << "never shown";
            typeLine();
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ASSERT_TRUE(settles()) << at;

        // A window manager taking a window into its frame may tell it, for a moment,
        // that it stands where the frame started: the screen's corner. A line typed
        // then grows it from where it belongs all the same.
        peer.tellConfigured(id, QRect(QPoint(0, 0), popover->size()));
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        typeLine();
        ASSERT_TRUE(settles()) << at;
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
