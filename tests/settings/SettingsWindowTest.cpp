/*
 * Checks the settings window through real Qt widgets, from the navigation model up to single rows.
 * A selection made in the sidebar, by key or on SettingsNavigation directly has to reach the other
 * side, and the controller's factory then builds the matching pane. The window tests share
 * PaneRig, which stands in plain named widgets for the real panes, so they can ask which pane
 * shows and how often one was built. The scaffold and toggle row tests need no window controller
 * and build their widgets directly.
 */
#include "settings/SettingsNavigation.h"
#include "settings/SettingsScaffold.h"
#include "settings/SettingsWindow.h"

#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;

namespace {

// Panes that say which section they are and count how often they were built.
struct PaneRig {
    // Declared before the controller because members are built in this order and destroyed in
    // reverse: the controller takes the navigation by name in its initializer, and its factory
    // writes to `built`.
    SettingsNavigation navigation;
    QList<SettingsSection> built;
    // The factory captures `this`, so a rig must stay where it was built; a copy or move would
    // leave it writing to the old one. The object name carries the section title, which is how
    // shownPane() tells the panes apart.
    SettingsWindowController controller{navigation, [this](SettingsSection section, QWidget* parent) {
                                            built << section;
                                            auto* pane = new QWidget(parent);
                                            pane->setObjectName(settingsSectionTitle(section));
                                            return pane;
                                        }};
    QString shownPane() const
    {
        // With no view or no pane this gives an empty string, which matches no section title, so
        // an expectation fails instead of dereferencing null.
        SettingsView* view = controller.view();
        return view && view->pane() ? view->pane()->objectName() : QString();
    }
};

} // namespace

TEST(SettingsNavigation, StartsOnSourcesAndSignalsOnlyRealChanges)
{
    SettingsNavigation navigation;
    EXPECT_EQ(navigation.selection(), SettingsSection::sources);
    QSignalSpy spy(&navigation, &SettingsNavigation::selectionChanged);
    // Sources is already selected, so setting it again must stay silent.
    navigation.setSelection(SettingsSection::sources);
    EXPECT_EQ(spy.count(), 0);
    navigation.setSelection(SettingsSection::schedule);
    navigation.setSelection(SettingsSection::schedule);
    EXPECT_EQ(spy.count(), 1);
    // Clearing the selection counts as a change too: one signal for Schedule, none for its repeat,
    // one for this, so 2.
    navigation.setSelection(std::nullopt);
    EXPECT_EQ(spy.count(), 2);

    // Other tests address sidebar rows by number in this order, for example 4 for General and 5
    // for About.
    QStringList sidebar;
    for (SettingsSection s : sidebarSettingsSections())
        sidebar << settingsSectionTitle(s);
    EXPECT_EQ(sidebar, QStringList({"Sources", "Rhythm", "Schedule", "History", "General", "About"}));
    EXPECT_EQ(settingsSectionSymbol(SettingsSection::schedule), QStringLiteral("calendar.badge.clock"));
}

TEST(SettingsWindow, OneWindowRaisedWhenOpenAndRebuiltAfterClosing)
{
    PaneRig rig;
    // The spy is attached before the first show() so that it sees the first creation; the second
    // show() must reuse that window and leave the count at 1.
    QSignalSpy created(&rig.controller, &SettingsWindowController::windowCreated);
    rig.controller.show();
    rig.controller.show();
    ASSERT_EQ(created.count(), 1);
    QWidget* window = rig.controller.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velled Settings"));
    EXPECT_EQ(window->size(), SettingsWindowController::kContentSize);
    EXPECT_EQ(window->minimumSize(), QSize(620, 420));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(rig.shownPane(), QStringLiteral("Sources"));

    // A section chosen in the sidebar is built afresh; the choice outlives the window.
    QListWidget* sidebar = rig.controller.view()->sidebar();
    EXPECT_GE(sidebar->minimumWidth(), 160);
    EXPECT_LE(sidebar->maximumWidth(), 220);
    sidebar->setCurrentRow(4); // General
    EXPECT_EQ(rig.navigation.selection(), SettingsSection::general);
    EXPECT_EQ(rig.shownPane(), QStringLiteral("General"));
    // Closing has to end in destruction, not just hiding. Qt holds deferred deletes back from a
    // plain processEvents() call here, so they are flushed separately before window() is checked.
    window->close();
    QApplication::processEvents();
    test::flushDeletes();
    EXPECT_FALSE(rig.controller.window());

    // The navigation belongs to the rig, not to the window, so the new window opens on General
    // rather than back on Sources.
    rig.controller.show();
    ASSERT_EQ(created.count(), 2);
    EXPECT_EQ(rig.controller.window()->size(), QSize(820, 580));
    EXPECT_EQ(rig.shownPane(), QStringLiteral("General"));
    // One build for the first opening, one for the sidebar choice, one for the reopening. A second
    // show() that rebuilt the pane would put an extra Sources in the list.
    EXPECT_EQ(rig.built, (QList<SettingsSection>{SettingsSection::sources, SettingsSection::general,
                                                 SettingsSection::general}));
}

TEST(SettingsWindow, TheSidebarHasItsIdealWidthAndThePaneTakesTheRest)
{
    PaneRig rig;
    rig.controller.show();
    QWidget* window = rig.controller.window();
    QListWidget* sidebar = rig.controller.view()->sidebar();
    // As it opens, at its smallest, and widened.
    for (const QSize size : {SettingsWindowController::kContentSize, QSize(620, 420), QSize(1400, 800)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size);
        ASSERT_TRUE(test::waitUntil([&] { return rig.controller.view()->width() == size.width(); }));
        // The two widths must add up with no gap between them: 180 + 640 at 820, 180 + 440 at 620,
        // 180 + 1220 at 1400. Layout may settle after the resize, hence the wait.
        ASSERT_TRUE(test::waitUntil([&] { return sidebar->width() + rig.controller.view()->pane()->width() == size.width(); }));
        EXPECT_EQ(sidebar->width(), 180);
        EXPECT_FALSE(sidebar->horizontalScrollBar()->isVisible()) << "its rows fit it";
        // A row is highlighted across the whole sidebar.
        EXPECT_GE(sidebar->visualItemRect(sidebar->item(0)).width(), sidebar->viewport()->width() - 2 * sidebar->spacing());
    }
}

TEST(SettingsWindow, SidebarRowsShowASymbolAndATitleInTheFixedOrder)
{
    PaneRig rig;
    rig.controller.show();
    QListWidget* sidebar = rig.controller.view()->sidebar();
    ASSERT_EQ(sidebar->count(), 6);
    QList<QImage> symbols;
    for (int row = 0; row < sidebar->count(); ++row) {
        const QString title = settingsSectionTitle(sidebarSettingsSections().at(row));
        QListWidgetItem* item = sidebar->item(row);
        EXPECT_EQ(item->text(), title);
        // Drawn at the size the list uses. Only pixels with alpha above 64 of 255 count as ink, so
        // faint edges don't pass for a symbol, and a missing icon gives an empty image with no
        // ink.
        const QImage symbol = item->icon().pixmap(sidebar->iconSize()).toImage();
        int ink = 0;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x)
                ink += qAlpha(symbol.pixel(x, y)) > 64 ? 1 : 0;
        EXPECT_GT(ink, 12) << title.toStdString() << " shows no symbol";
        // QImage compares by content, so two rows drawn with the same picture are caught even if
        // their icons are separate objects.
        EXPECT_FALSE(symbols.contains(symbol)) << title.toStdString() << " shows another row's symbol";
        symbols << symbol;
    }
}

TEST(SettingsWindow, EscapeAndCtrlWCloseItWithoutAWindowManager)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{"escape", Qt::Key_Escape, Qt::NoModifier}, Case{"ctrl+w", Qt::Key_W, Qt::ControlModifier}}) {
        PaneRig rig;
        rig.controller.show();
        QPointer<QWidget> window = rig.controller.window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        rig.controller.view()->sidebar()->setFocus();
        // The key goes to the focused sidebar, not to the window itself, so closing must work
        // while the list has the focus. The window hides at once but is destroyed later, which is
        // why only the second check waits.
        QTest::keyClick(window->focusWidget(), c.key, c.modifiers);
        EXPECT_FALSE(window->isVisible()) << c.name;
        EXPECT_TRUE(test::waitUntil([&] { return !rig.controller.window(); })) << c.name;
    }
}

TEST(SettingsWindow, KeysMoveBetweenSectionsAndNoSelectionShowsSources)
{
    PaneRig rig;
    // Selected before any window exists, so the first show() has to read the current selection and
    // not rely on a change signal.
    rig.navigation.setSelection(SettingsSection::rhythm);
    rig.controller.show();
    QListWidget* sidebar = rig.controller.view()->sidebar();
    EXPECT_EQ(sidebar->currentRow(), 1);
    sidebar->setFocus();
    QTest::keyClick(sidebar, Qt::Key_Down);
    EXPECT_EQ(rig.navigation.selection(), SettingsSection::schedule);
    EXPECT_EQ(rig.shownPane(), QStringLiteral("Schedule"));

    // From outside (the morning screen's schedule action) while the window is open.
    rig.navigation.setSelection(SettingsSection::about);
    EXPECT_EQ(rig.shownPane(), QStringLiteral("About"));
    EXPECT_EQ(sidebar->currentRow(), 5);

    // With no selection the pane falls back to Sources while the sidebar highlights nothing, so
    // the two deliberately differ here.
    rig.navigation.setSelection(std::nullopt);
    EXPECT_EQ(rig.shownPane(), QStringLiteral("Sources"));
    EXPECT_TRUE(sidebar->selectedItems().isEmpty());
}

TEST(SettingsScaffold, HeaderDividerAndContent)
{
    SettingsSectionScaffold bare(QStringLiteral("About"), QString(), false);
    EXPECT_EQ(bare.title(), QStringLiteral("About"));
    EXPECT_FALSE(bare.findChild<QWidget*>(QStringLiteral("scaffoldDescription")));
    EXPECT_FALSE(bare.scrollArea());
    auto* content = new QWidget;
    bare.setContent(content);
    // Without a scroll area the scaffold itself becomes the content's parent and so deletes it;
    // the test never does.
    EXPECT_EQ(content->parentWidget(), &bare);

    SettingsSectionScaffold scrolling(QStringLiteral("Schedule"), QStringLiteral("Pick days."), true);
    EXPECT_EQ(scrolling.description(), QStringLiteral("Pick days."));
    ASSERT_TRUE(scrolling.scrollArea());
    auto* tall = new QWidget;
    // Far taller than the 300 pixel scaffold, so there must be something to scroll. The scroll
    // bar's range is only known after layout, hence show() and processEvents() before the check.
    tall->setMinimumHeight(3000);
    scrolling.setContent(tall);
    scrolling.resize(400, 300);
    scrolling.show();
    QApplication::processEvents();
    EXPECT_TRUE(scrolling.scrollArea()->isAncestorOf(tall));
    EXPECT_GT(scrolling.scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST(SettingsToggleRow, WritesTheBindingBeforeReportingTheNewValue)
{
    bool stored = false;
    QList<std::pair<bool, bool>> reports; // (value passed, binding at that moment)
    SettingsToggleRow row(QStringLiteral("Remember"), QStringLiteral("A long explanation that wraps."),
                          {[&] { return stored; }, [&](bool v) { stored = v; }},
                          [&](bool v) { reports.append({v, stored}); });
    EXPECT_FALSE(row.toggle()->isChecked());
    row.toggle()->click();
    EXPECT_TRUE(stored);
    // The second value is the binding as the callback saw it; reporting before writing would give
    // {true, false}.
    EXPECT_EQ(reports, (QList<std::pair<bool, bool>>{{true, true}}));

    // A binding that ignores writes keeps showing the held value.
    bool held = false;
    SettingsToggleRow fixed(QStringLiteral("Reserve"), QStringLiteral("x"), {[&] { return held; }, [](bool) {}},
                            [](bool) {});
    // The click flips the toggle, but the getter still returns false, so it must end up unchecked
    // again.
    fixed.toggle()->click();
    EXPECT_FALSE(fixed.toggle()->isChecked());

    SettingsRadioCircle ring(false);
    EXPECT_EQ(ring.size(), QSize(14, 14));
    ring.setFilled(true);
    EXPECT_EQ(ring.size(), QSize(14, 14));
    EXPECT_TRUE(ring.isFilled());
}
