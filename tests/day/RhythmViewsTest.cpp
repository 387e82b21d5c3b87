// The rhythm picker, its popover under the pill and the Rhythm settings section, driven
// through their real rows.
#include "DayTestSupport.h"
#include "DayViewsSupport.h"
#include "day/RhythmModeRow.h"
#include "day/RhythmModeStore.h"
#include "day/RhythmPickerView.h"
#include "day/RhythmSettingsView.h"
#include "day/RhythmStartToastView.h"
#include "day/RhythmStateStore.h"
#include "files/Defaults.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "ui/Animations.h"
#include "ui/PopoverHost.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;

namespace {

const QString settings = QStringLiteral("settings");

// Sends a real mouse click to the middle of the widget, so the row's own event handling is tested
// and not just the store behind it.
void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

// QRect::center() works from the last pixel inside, so it falls one short for even widths: x 300
// and width 200 give 399 there and 400 here.
int middleX(const QRect& r)
{
    return r.x() + r.width() / 2;
}

QStringList labels(const RhythmModeList* list)
{
    QStringList out;
    for (const RhythmModeRow* r : list->rows())
        out.append(r->text());
    return out;
}

// Returns a list, not one mode, so that no selected row or two of them shows up as a failed
// comparison.
QList<RhythmMode> selected(const RhythmModeList* list)
{
    QList<RhythmMode> out;
    for (const RhythmModeRow* r : list->rows())
        if (r->isSelected())
            out.append(r->mode());
    return out;
}

TEST(RhythmModeRows, FiveRowsInOrderWithTheirDetailsAndOneSelected)
{
    MemoryDefaults defaults;
    RhythmModeStore modes(defaults);
    modes.setMode(RhythmMode::mode60);
    RhythmModeList list(modes, {});
    EXPECT_EQ(labels(&list), (QStringList{QStringLiteral("Off"), QStringLiteral("25 / 5"), QStringLiteral("45 / 10"),
                                          QStringLiteral("60 / 10"), QStringLiteral("90 / 15")}));
    EXPECT_EQ(selected(&list), QList<RhythmMode>{RhythmMode::mode60});

    const struct {
        RhythmMode mode;
        QString detail;
    } details[] = {
        {RhythmMode::off, QStringLiteral("standard awareness check-in")},
        {RhythmMode::mode25, QStringLiteral("25 min focus · 5 min break")},
        {RhythmMode::mode45, QStringLiteral("45 min focus · 10 min break")},
        {RhythmMode::mode60, QStringLiteral("60 min focus · 10 min break")},
        {RhythmMode::mode90, QStringLiteral("90 min focus · 15 min break")},
    };
    for (const auto& d : details)
        EXPECT_EQ(RhythmModeRow::detailText(d.mode), d.detail);

    // Selecting never changes a row's size, so the list does not jump.
    const QSize before = list.row(RhythmMode::off)->sizeHint();
    // Off was not selected when its size was taken; this selects it through the store, without a
    // click.
    modes.setMode(RhythmMode::off);
    EXPECT_EQ(list.row(RhythmMode::off)->sizeHint(), before);
    EXPECT_EQ(selected(&list), QList<RhythmMode>{RhythmMode::off});
}

// Builds pickers on shared defaults and notes their callbacks in the order they arrive. The
// callbacks point back to the fixture, so a view must not outlive it; the tests declare the
// fixture first, which destroys the view before it.
struct PickerFixture {
    MemoryDefaults defaults;
    RhythmModeStore modes{defaults};
    QStringList calls;

    std::unique_ptr<RhythmPickerView> make()
    {
        auto view = std::make_unique<RhythmPickerView>(
            modes, defaults, [this] { calls.append(QStringLiteral("close")); },
            [this](RhythmMode m) { calls.append(QStringLiteral("picked ") + rhythm::label(m)); });
        view->show();
        test::settle();
        return view;
    }
};

TEST(RhythmPicker, FirstPickRecordsFirstUseAndTheIntroductionNeverShowsAgain)
{
    PickerFixture f;
    auto first = f.make();
    EXPECT_TRUE(first->showsIntroduction());
    EXPECT_TRUE(first->findChild<QWidget*>(QStringLiteral("rhythmIntroduction"))->isVisible());
    // kWidth is a lower bound, since a long row may make the picker wider.
    EXPECT_GE(first->width(), RhythmPickerView::kWidth);
    // Every row shows its whole text: the picker grows rather than cut one.
    for (const RhythmMode mode : rhythm::allModes) {
        const QWidget* row = first->modeList()->row(mode);
        EXPECT_GE(row->width(), row->sizeHint().width()) << rhythm::label(mode).toStdString();
    }

    click(first->modeList()->row(RhythmMode::mode45));
    EXPECT_EQ(f.modes.mode(), RhythmMode::mode45);
    EXPECT_EQ(f.defaults.boolValue(RhythmPickerView::firstUseSeenKey), true);
    // The pick is reported before the close, so the owner learns the mode while the picker is
    // still up.
    EXPECT_EQ(f.calls, (QStringList{QStringLiteral("picked 45 / 10"), QStringLiteral("close")}));
    EXPECT_EQ(selected(first->modeList()), QList<RhythmMode>{RhythmMode::mode45});

    auto next = f.make();
    EXPECT_FALSE(next->showsIntroduction());
    // The introduction is still built, just hidden. isHidden() is true when the widget itself was
    // hidden, while a failed isVisible() could also come from a parent that is not shown.
    EXPECT_TRUE(next->findChild<QWidget*>(QStringLiteral("rhythmIntroduction"))->isHidden());
}

TEST(RhythmPicker, PickingTheCurrentModeSavesNothingButStillReportsAndCloses)
{
    PickerFixture f;
    f.modes.setMode(RhythmMode::mode25);
    // With the first use already recorded, the click has no flag left to write. The spy below
    // counts changes to any key, so a first pick would have added a save here.
    f.defaults.setValue(RhythmPickerView::firstUseSeenKey, true);
    auto view = f.make();
    test::LogCapture logs;
    QSignalSpy saves(&f.defaults.notifier(), &DefaultsNotifier::changed);
    click(view->modeList()->row(RhythmMode::mode25));
    EXPECT_EQ(saves.count(), 0);
    EXPECT_TRUE(logs.messages(settings).isEmpty());
    EXPECT_EQ(f.calls, (QStringList{QStringLiteral("picked 25 / 5"), QStringLiteral("close")}));
}

// The popover under the pill: one at a time, a pick shows the toast's kind and closes
// it, a close without a pick leaves the first use unrecorded.
TEST(RhythmPicker, PopoverUnderThePillClosesAfterAPickAndAnnouncesIt)
{
    // Without animations, opening and closing are complete once the events are settled, so each
    // step below can check the result directly.
    Animations::setEnabled(false);
    PickerFixture f;
    QWidget pill(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    pill.setGeometry(300, 40, 200, 40);
    pill.show();
    QList<RhythmToastKind> toasts;
    RhythmPickerPopover popover(f.modes, f.defaults,
                                [&](RhythmMode m) { toasts.append(RhythmToastKind::forPick(m)); });

    // With false the body is centred under the rhythm button, with true under the middle of the
    // pill. The pill is 200 wide, so its middle is 100; the button's 100 + 15.5 = 115.5 is rounded
    // to 116, and the later check for true uses 100.
    popover.open(&pill, false);
    test::settle();
    QPointer<PopoverHost> first = popover.popover();
    ASSERT_TRUE(first && first->isOpen());
    EXPECT_TRUE(popover.view()->showsIntroduction());
    // Its body is centred under the rhythm button, 15.5 right of the pill's middle.
    EXPECT_EQ(middleX(first->bodyGeometry()), pill.mapToGlobal(QPoint(116, 0)).x());

    // Closed by Escape without a pick: nothing recorded, the next one introduces again.
    QTest::keyClick(first.data(), Qt::Key_Escape);
    test::settle();
    EXPECT_FALSE(first);
    // Closing must not write the key at all, not even as false.
    EXPECT_FALSE(f.defaults.contains(RhythmPickerView::firstUseSeenKey));

    popover.open(&pill, false);
    test::settle();
    QPointer<PopoverHost> second = popover.popover();
    ASSERT_TRUE(second);
    EXPECT_TRUE(popover.view()->showsIntroduction());
    // Opening again replaces the open one.
    popover.open(&pill, true);
    test::settle();
    // The earlier popover is destroyed, not just hidden behind the new one.
    EXPECT_FALSE(second);
    QPointer<PopoverHost> third = popover.popover();
    EXPECT_EQ(middleX(third->bodyGeometry()), pill.mapToGlobal(QPoint(100, 0)).x());

    // Off is already the mode here, since nothing has changed it. The pick still announces the
    // ended kind, records the first use and closes the popover.
    click(popover.view()->modeList()->row(RhythmMode::off));
    test::settle();
    EXPECT_FALSE(third);
    EXPECT_EQ(popover.popover(), nullptr);
    EXPECT_EQ(toasts, QList<RhythmToastKind>{RhythmToastKind::ended()});
    EXPECT_EQ(f.defaults.boolValue(RhythmPickerView::firstUseSeenKey), true);

    // The same object opens again after a pick closed its popover, and the toasts add up in order:
    // ended, then started for 90 / 15.
    popover.open(&pill, false);
    test::settle();
    click(popover.view()->modeList()->row(RhythmMode::mode90));
    test::settle();
    EXPECT_EQ(toasts, (QList<RhythmToastKind>{RhythmToastKind::ended(), RhythmToastKind::started(RhythmMode::mode90)}));
    EXPECT_EQ(f.modes.mode(), RhythmMode::mode90);
}

TEST(RhythmSettings, ARowSetsTheModeAndTheWorkPhaseFollows)
{
    test::FakeClock clock;
    MemoryDefaults defaults;
    RhythmModeStore modes(defaults);
    // Built on the same store before any click, so it hears each mode change and moves the phase.
    // The view knows nothing of it.
    RhythmStateStore state(modes, clock, [] { return true; }); // a Folvin runs
    RhythmSettingsView view(modes);
    view.resize(480, 400);
    view.show();
    test::settle();
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("sectionTitle"))->text(), QStringLiteral("Rhythm"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("sectionDescription"))->text(),
              QStringLiteral("Pings come at your chosen cadence. Off uses the standard 15-minute check-in."));

    test::LogCapture logs;
    click(view.modeList()->row(RhythmMode::mode90));
    EXPECT_EQ(modes.mode(), RhythmMode::mode90);
    EXPECT_EQ(defaults.stringValue(RhythmModeStore::modeKey), QStringLiteral("mode90"));
    EXPECT_EQ(logs.messages(settings), QStringList{QStringLiteral("rhythm mode → 90 / 15")});
    // The clock is not advanced in this test, so now is still the moment of the click.
    EXPECT_EQ(state.workPhaseStart(), clock.now());
    EXPECT_EQ(selected(view.modeList()), QList<RhythmMode>{RhythmMode::mode90});

    // The selected row again: nothing at all.
    click(view.modeList()->row(RhythmMode::mode90));
    // The capture keeps earlier messages, so a count of 1 is the first click's entry and means
    // that this click logged nothing.
    EXPECT_EQ(logs.messages(settings).size(), 1);

    click(view.modeList()->row(RhythmMode::off));
    EXPECT_EQ(state.workPhaseStart(), std::nullopt);
    EXPECT_EQ(selected(view.modeList()), QList<RhythmMode>{RhythmMode::off});

    // An open picker and the section follow each other through the shared store.
    auto picker = std::make_unique<RhythmPickerView>(modes, defaults, [] {}, [](RhythmMode) {});
    // The picker's callbacks do nothing, so the section can learn of this click through the store
    // alone. The click after it checks the other direction.
    click(picker->modeList()->row(RhythmMode::mode45));
    EXPECT_EQ(selected(view.modeList()), QList<RhythmMode>{RhythmMode::mode45});
    click(view.modeList()->row(RhythmMode::mode60));
    EXPECT_EQ(selected(picker->modeList()), QList<RhythmMode>{RhythmMode::mode60});
}

} // namespace
