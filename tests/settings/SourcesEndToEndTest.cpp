// The Sources pane's wizards against a local Notion-shaped server, a local Trello-shaped
// server and a vdir reminders folder: add, re-map, remove and disconnect, through the
// same step views as the welcome tour.
#include "settings/NotionSourceDetail.h"
#include "settings/RemindersSourceDetail.h"
#include "settings/SourceWizardHost.h"
#include "settings/SourcesSettingsView.h"
#include "settings/TrelloSourceDetail.h"

#include "SettingsShots.h"
#include "SourcesRig.h"
#include "SourcesWorld.h"
#include "onboarding/FolderRemindersAccess.h"
#include "onboarding/MappingSteps.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/TourSourceLinks.h"
#include "onboarding/TourWorld.h"
#include "setup/SourceSetupComponents.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/reminders/RemindersStore.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "support/PickListChecks.h"
#include "support/VdirFixture.h"
#include "support/WidgetFinder.h"

#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace velled;
using Step = OnboardingFlow::Step;

namespace {

// A Notion database, a Trello board with three lists, and the reminder lists Work and Home.
struct SettingsWorld : test::SourcesWorld {
    // The id the server handed out for "Sprint". Tests need it to pick the row in the wizard and
    // to look the saved mapping up again.
    QString databaseId;

    // Fills the servers and the reminders folder before a pane exists, so a wizard's first load
    // already finds everything. The lists have ids ("doing") that differ from their names
    // ("Doing"); the saved mapping is checked by id.
    SettingsWorld()
    {
        databaseId = world.notionServer.addDatabase(QStringLiteral("Sprint"));
        world.trelloServer.addBoard(QStringLiteral("b1"), QStringLiteral("Launch"));
        world.trelloServer.addList(QStringLiteral("todo"), QStringLiteral("b1"), QStringLiteral("To Do"), 1);
        world.trelloServer.addList(QStringLiteral("doing"), QStringLiteral("b1"), QStringLiteral("Doing"), 2);
        world.trelloServer.addList(QStringLiteral("done"), QStringLiteral("b1"), QStringLiteral("Done"), 3);
        vdir.list(QStringLiteral("work"), QStringLiteral("Work"));
        vdir.list(QStringLiteral("home"), QStringLiteral("Home"));
    }
};

// Drives a pane's wizard the way a user would. It holds a plain reference, so the pane must
// outlive it. The host and the step view are looked up anew on each call, because the wizard comes
// and goes and its step views change. flow(), step() and counter() use the host without a null
// check: assert pane.wizardHost() before calling them.
struct Driven {
    SourceDetailPane& pane;
    OnboardingFlow& flow() { return pane.wizardHost()->flow(); }
    WizardStep* step() { return pane.wizardHost()->currentStepView(); }
    // Return goes to the wizard while one is open and to the pane itself otherwise. Pending
    // deletions run afterwards, so the next lookup by name cannot find widgets of the step just
    // left.
    void pressReturn()
    {
        // The two arms are different widget classes; the cast gives the conditional one common
        // pointer type.
        QTest::keyClick(pane.wizardHost() ? static_cast<QWidget*>(pane.wizardHost()) : &pane, Qt::Key_Return);
        test::flushDeletes();
    }
    // Waits for the condition and reports whether it came true, so wrapping the call in
    // ASSERT_TRUE turns a timeout into a failure. Deletions are flushed in either case.
    bool settle(const std::function<bool()>& condition)
    {
        const bool ok = test::waitUntil(condition);
        test::flushDeletes();
        return ok;
    }
    // Rows of a step share one object name, so the row is told apart by a property such as
    // "itemId". A row without that property yields an empty string and does not match a real id.
    bool tapRow(const QString& name, const char* property, const QString& value)
    {
        return test::clickWhere(step(), name, [&](QAbstractButton* row) { return row->property(property).toString() == value; });
    }
    QString counter() { return pane.wizardHost()->footer()->counterText(); }
    // The columns are loaded, and the mapping step itself is done loading them: its
    // Continue takes Return.
    bool mappingReady()
    {
        // The cast gives null while another kind of step is showing, so polling during a change of
        // step yields false instead of failing.
        auto* doing = qobject_cast<MarkDoingStep*>(step());
        return flow().markDoingState().loadedForKey.has_value() && doing && doing->canContinue();
    }
};

} // namespace

// Takes one board through its whole life on one pane. The stages build on each other: the re-map
// needs the mapping saved by the add, and the removal needs the board that the disconnect left in
// place.
TEST(SourcesEndToEnd, TrelloBoardAddedRemappedRemovedAndDisconnected)
{
    // Declared before the pane so that it is destroyed after it: the pane works on these services.
    SettingsWorld w;
    TrelloSourceDetail pane(w.services);
    pane.resize(620, 640);
    pane.show();
    Driven d{pane};

    // "Add board" while connected: the pick step first, one board ticked, then its two mapping steps.
    ASSERT_TRUE(test::click(&pane, QStringLiteral("addBoard")));
    ASSERT_TRUE(pane.wizardHost());
    ASSERT_EQ(d.flow().currentStep(), Step::pickDatabase);
    EXPECT_EQ(d.counter(), QStringLiteral("1 / 1"));
    // The boards arrive asynchronously, and there is no row to tap before they do.
    ASSERT_TRUE(d.settle([&] { return d.flow().trelloBoards().size() == 1; }));
    ASSERT_TRUE(d.tapRow(QStringLiteral("pickRow"), "itemId", QStringLiteral("b1")));
    // Ticking the board adds its two mapping steps to the run: 1 pick step + 2 = 3, while the
    // position stays at 1.
    EXPECT_EQ(d.counter(), QStringLiteral("1 / 3"));
    test::settingsShot(&pane, QStringLiteral("trello-wizard-pick"));
    d.pressReturn();
    ASSERT_EQ(d.flow().currentStep(), Step::markDoing);
    ASSERT_TRUE(d.settle([&] { return d.mappingReady(); }));
    test::settingsShot(&pane, QStringLiteral("trello-wizard-mark-doing"));
    // No column is tapped, so Return accepts what the step has preselected; the saved ids checked
    // below come from that preselection.
    d.pressReturn();
    ASSERT_EQ(d.flow().currentStep(), Step::markDone);
    d.pressReturn();

    // The mapping is saved and the wizard has closed itself.
    ASSERT_TRUE(d.settle([&] { return !pane.hasWizard(); }));
    const auto saved = w.world.trelloConfigs.config(QStringLiteral("b1"));
    ASSERT_TRUE(saved);
    // The test never chose these lists. Of "To Do", "Doing" and "Done", the wizard itself proposed
    // "doing" as the working list and "done" as the done list.
    EXPECT_EQ(saved->workingListId, QStringLiteral("doing"));
    EXPECT_EQ(saved->doneListId, QStringLiteral("done"));
    ASSERT_TRUE(test::shown(&pane, QStringLiteral("board-b1")));

    // Re-map: the two mapping steps only, starting from the saved choice.
    pane.editBoard(QStringLiteral("b1"));
    ASSERT_TRUE(pane.wizardHost());
    EXPECT_EQ(d.counter(), QStringLiteral("1 / 2"));
    ASSERT_EQ(d.flow().currentStep(), Step::markDoing);
    ASSERT_TRUE(d.settle([&] { return d.mappingReady(); }));
    ASSERT_TRUE(d.tapRow(QStringLiteral("columnRow"), "columnId", QStringLiteral("todo")));
    d.pressReturn();
    EXPECT_EQ(d.counter(), QStringLiteral("2 / 2"));
    d.pressReturn();
    ASSERT_TRUE(d.settle([&] { return !pane.hasWizard(); }));
    EXPECT_TRUE(w.world.trelloConfigs.config(QStringLiteral("b1"))->nextListIds.contains(QStringLiteral("todo")));

    // Disconnect forgets the account, not the boards; removing a board forgets its mapping.
    ASSERT_TRUE(test::click(&pane, QStringLiteral("disconnect")));
    EXPECT_FALSE(w.world.trelloTokens.isConnected());
    EXPECT_TRUE(w.world.trelloConfigs.config(QStringLiteral("b1")));
    // The board's row belongs to the connected layout, so the token is put back before the row is
    // looked for.
    w.world.trelloTokens.setToken(test::FakeTrelloServer::token);
    test::flushDeletes();
    auto* row = test::shown<detail_ui::ItemRow>(&pane, QStringLiteral("board-b1"));
    ASSERT_TRUE(row);
    // click() presses the button from code, so the pointer need not be over the row first.
    row->removeButton()->click();
    test::flushDeletes();
    EXPECT_FALSE(w.world.trelloConfigs.config(QStringLiteral("b1")));
    EXPECT_TRUE(test::shown(&pane, QStringLiteral("emptyText")));
}

// The same route for Notion, with Return on the pane opening the wizard. The re-map changes
// nothing, so it must save the same done status it started from.
TEST(SourcesEndToEnd, NotionDatabaseAddedAndRemapped)
{
    SettingsWorld w;
    NotionSourceDetail pane(w.services);
    pane.resize(620, 640);
    pane.show();
    Driven d{pane};
    QTest::keyClick(&pane, Qt::Key_Return); // "Add database"
    test::flushDeletes();
    ASSERT_TRUE(pane.wizardHost());
    ASSERT_EQ(d.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(d.settle([&] { return d.flow().notionDatabases().size() == 1; }));
    ASSERT_TRUE(d.tapRow(QStringLiteral("pickRow"), "itemId", w.databaseId));
    d.pressReturn();
    ASSERT_EQ(d.flow().currentStep(), Step::markDoing);
    ASSERT_TRUE(d.settle([&] { return d.mappingReady(); }));
    // The first Return leaves the mark-doing step, the second confirms the mark-done step and ends
    // the run.
    d.pressReturn();
    d.pressReturn();
    ASSERT_TRUE(d.settle([&] { return !pane.hasWizard(); }));
    const auto saved = w.world.notionConfigs.config(w.databaseId);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->databaseName, QStringLiteral("Sprint"));
    test::settingsShot(&pane, QStringLiteral("notion-after-add"));

    // Called directly instead of through the row's own control. The database is already known, so
    // the counter starts at "1 / 2", with no pick step.
    pane.editDatabase(w.databaseId);
    ASSERT_TRUE(pane.wizardHost());
    EXPECT_EQ(d.counter(), QStringLiteral("1 / 2"));
    ASSERT_TRUE(d.settle([&] { return d.mappingReady(); }));
    d.pressReturn();
    d.pressReturn();
    ASSERT_TRUE(d.settle([&] { return !pane.hasWizard(); }));
    EXPECT_EQ(w.world.notionConfigs.config(w.databaseId)->doneStatus, saved->doneStatus);
}

// Reminders go through four steps: connect, pick, time window and a closing step, hence the "1 /
// 4" on the counter.
TEST(SourcesEndToEnd, RemindersListsPickedThroughTheWizard)
{
    SettingsWorld w;
    RemindersSourceDetail pane(w.services);
    pane.resize(620, 700);
    pane.show();
    Driven d{pane};
    // The status is answered asynchronously; the button that opens the wizard is looked for after
    // the folder has been found readable.
    ASSERT_TRUE(d.settle([&] { return pane.status() == SourceAuthorizationStatus::authorized; }));
    ASSERT_TRUE(test::click(&pane, QStringLiteral("editLists")));
    ASSERT_TRUE(pane.wizardHost());
    ASSERT_EQ(d.flow().currentStep(), Step::connectSource);
    EXPECT_EQ(d.counter(), QStringLiteral("1 / 4"));
    d.pressReturn(); // asks for access: the folder
    ASSERT_TRUE(d.settle([&] { return test::shown(d.step(), QStringLiteral("successMessage")) != nullptr; }));
    // The connect step takes two presses: the one before asked for access, this one moves on after
    // the success message.
    d.pressReturn();
    ASSERT_EQ(d.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(d.settle([&] { return d.flow().remindersLists().size() == 2; }));
    ASSERT_TRUE(d.tapRow(QStringLiteral("pickRow"), "itemId", QStringLiteral("work")));
    d.pressReturn();
    ASSERT_EQ(d.flow().currentStep(), Step::pickTimeWindow);
    d.pressReturn();
    ASSERT_EQ(d.flow().currentStep(), Step::sourceComplete);
    d.pressReturn();
    ASSERT_TRUE(d.settle([&] { return !pane.hasWizard(); }));
    // Two lists were offered and one was ticked, so exactly that one is enabled, and the pane's
    // button counts "1 list".
    EXPECT_EQ(w.world.reminders.enabledListIds(), QSet<QString>{QStringLiteral("work")});
    ASSERT_TRUE(d.settle([&] { return test::shown(&pane, QStringLiteral("remindersGranted")) != nullptr; }));
    EXPECT_EQ(test::shown<InkPillButton>(&pane, QStringLiteral("editLists"))->text(), QStringLiteral("1 list selected · Edit"));
}

// In a settings run the pick list has no scroll view of its own: the Sources pane's scroll
// area keeps its place when a tick rebuilds the list, and the row ticked or un-ticked at
// the bottom of a long list stays in sight, for every kind of item.
TEST(SourcesEndToEnd, ThePaneKeepsItsPlaceWhenAPickRowIsTicked)
{
    using Card = SourcesSettingsView::Card;
    // One kind of item. The loop below calls add before the view exists, start to bring the wizard
    // to its pick step, and loaded to learn how many rows to expect.
    struct Case {
        const char* items;
        Card card;
        std::function<void(SettingsWorld&, const QString& name)> add;
        std::function<void(SourceDetailPane&, Driven&)> start;
        std::function<qsizetype(OnboardingFlow&)> loaded;
    };
    const Case cases[] = {
        {"reminder lists", Card::reminders,
         [](SettingsWorld& w, const QString& name) { w.vdir.list(name.toLower().replace(u' ', u'-'), name); },
         [](SourceDetailPane& pane, Driven& d) {
             // A failed ASSERT in a lambda leaves the lambda alone, not the test. The loop
             // therefore asserts the host and the current step again after calling start.
             ASSERT_TRUE(d.settle([&] { return test::shown(&pane, QStringLiteral("editLists")) != nullptr; }));
             ASSERT_TRUE(test::click(&pane, QStringLiteral("editLists")));
             d.pressReturn(); // asks for access: the folder
             ASSERT_TRUE(d.settle([&] { return test::shown(d.step(), QStringLiteral("successMessage")) != nullptr; }));
             d.pressReturn();
         },
         [](OnboardingFlow& f) { return f.remindersLists().size(); }},
        {"Notion databases", Card::notion,
         [](SettingsWorld& w, const QString& name) { w.world.notionServer.addDatabase(name); },
         [](SourceDetailPane& pane, Driven&) { static_cast<NotionSourceDetail&>(pane).addDatabase(); },
         [](OnboardingFlow& f) { return f.notionDatabases().size(); }},
        {"Notion pages", Card::notion,
         [](SettingsWorld& w, const QString& name) { w.world.notionServer.addPage(name); },
         [](SourceDetailPane& pane, Driven&) { static_cast<NotionSourceDetail&>(pane).addPage(); },
         [](OnboardingFlow& f) { return f.notionPages().size(); }},
        {"Trello boards", Card::trello,
         [](SettingsWorld& w, const QString& name) {
             // The id is derived from the name: "Item 03" becomes "item03", unique because the
             // number is.
             w.world.trelloServer.addBoard(name.toLower().remove(u' '), name);
         },
         [](SourceDetailPane& pane, Driven&) { static_cast<TrelloSourceDetail&>(pane).addBoard(); },
         [](OnboardingFlow& f) { return f.trelloBoards().size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        // A fresh world for each kind, so items and connections of one case cannot reach the next.
        SettingsWorld w;
        // Numbers are padded to two digits, "Item 01" to "Item 12", so sorting by name keeps them
        // in numeric order.
        for (int i = 1; i <= 12; ++i)
            c.add(w, QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')));
        SourcesSettingsView view(w.services);
        view.resize(640, 700);
        view.show();
        view.toggle(c.card);
        test::flushDeletes();
        ASSERT_TRUE(view.detail());
        SourceDetailPane& pane = *view.detail();
        Driven d{pane};
        c.start(pane, d);
        ASSERT_TRUE(pane.wizardHost());
        ASSERT_EQ(d.flow().currentStep(), Step::pickDatabase);
        // At least, not exactly: the world brings items of its own. With its "Launch" board, for
        // instance, the boards come to 13.
        ASSERT_TRUE(d.settle([&] { return c.loaded(d.flow()) >= 12; }));
        const auto scroll = [&] { return view.findChild<QScrollArea*>(QStringLiteral("scaffoldScroll")); };
        ASSERT_TRUE(scroll());
        const auto step = [&]() -> QWidget* { return d.step(); };
        // To the bottom, once the card has grown to the list laid out: the row above the
        // last one is then in sight.
        const auto aboveTheLast = [&]() -> QWidget* {
            // Gives null until there is one shown row per loaded item and each has its full
            // height. As at least 12 items are loaded, an empty or short list fails the size
            // comparison before the index is used; with 13 rows the result is row 11, counted from
            // 0.
            const QList<QWidget*> rows = test::allShown(d.step(), QStringLiteral("pickRow"));
            const bool laidOut = std::ranges::all_of(rows, [](QWidget* r) { return r->height() >= r->sizeHint().height(); });
            return rows.size() == c.loaded(d.flow()) && laidOut ? rows.at(rows.size() - 2) : nullptr;
        };
        // The bar's maximum grows while the card is laid out, so each poll goes to the bottom
        // again before it checks. A maximum above 0 proves there is something to scroll; without
        // it, keeping the place would show nothing.
        ASSERT_TRUE(d.settle([&] {
            QScrollBar* bar = scroll()->verticalScrollBar();
            bar->setValue(bar->maximum());
            return aboveTheLast() && bar->maximum() > 0 && test::whollyInSight(scroll(), aboveTheLast());
        }));
        // The id is remembered, not the widget, because a tick rebuilds the rows.
        const QString id = aboveTheLast()->property("itemId").toString();
        // The same row is ticked, then un-ticked. The step and the scroll area are passed as
        // functions so they can be looked up again after the rebuild.
        EXPECT_TRUE(test::tickKeepsThePlace(step, scroll, id, true));
        EXPECT_TRUE(test::tickKeepsThePlace(step, scroll, id, false));
        pane.closeWizard();
        test::flushDeletes();
    }
}

// A settings run of two sources, the first already connected: its last step goes on to
// the second source's connect step instead of ending the run.
TEST(SourcesEndToEnd, ARunOfTwoSourcesGoesOnToTheSecond)
{
    // Builds the host without a pane around it, so the test can count how often the run asks to be
    // closed.
    SettingsWorld w;
    const QString page = w.world.notionServer.addPage(QStringLiteral("Reading list"));
    std::unique_ptr<OnboardingFlow> flow = makeNotionAddFlow(w.services.flows, OnboardingFlow::NotionMode::page);
    flow->setPendingSources({OnboardingSourceKind::notionPage(), OnboardingSourceKind::reminders()});
    // Taken before the flow is moved into the host; the reference stays good for as long as the
    // host keeps the flow.
    OnboardingFlow& run = *flow;
    int closes = 0;
    SourceWizardHost host(std::move(flow), [&] { ++closes; }, w.world.services, w.services.steps);
    host.resize(620, 700);
    host.show();
    const auto step = [&] { return host.currentStepView(); };
    const auto pressReturn = [&] {
        QTest::keyClick(&host, Qt::Key_Return);
        test::flushDeletes();
    };

    ASSERT_EQ(run.currentStep(), Step::pickDatabase);
    ASSERT_TRUE(test::waitUntil([&] { return run.notionPages().size() == 1; }));
    test::flushDeletes();
    ASSERT_TRUE(test::clickWhere(step(), QStringLiteral("pickRow"),
                                 [&](QAbstractButton* row) { return row->property("itemId").toString() == page; }));
    pressReturn();
    EXPECT_EQ(closes, 0);
    ASSERT_EQ(run.currentStep(), Step::connectSource);
    EXPECT_EQ(run.currentSource(), OnboardingSourceKind::reminders());
    // Both sources count as one run: 1 step for the page and 4 for the reminders make 5, and the
    // connect step is the second of them.
    EXPECT_EQ(host.footer()->counterText(), QStringLiteral("2 / 5"));
    // The page is already saved when its own part ends; it does not wait for the whole run.
    EXPECT_EQ(w.world.notionPages.configs().size(), 1);

    pressReturn(); // asks for access: the folder
    ASSERT_TRUE(test::waitUntil([&] { return test::shown(step(), QStringLiteral("successMessage")) != nullptr; }));
    test::flushDeletes();
    for (Step next : {Step::pickDatabase, Step::pickTimeWindow, Step::sourceComplete}) {
        pressReturn();
        ASSERT_EQ(run.currentStep(), next);
    }
    // Return on the closing step with no source left behind it: now, and just once, the close
    // action runs.
    pressReturn();
    EXPECT_EQ(closes, 1);
}
