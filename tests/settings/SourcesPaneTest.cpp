/*
 * Checks the Sources settings pane piece by piece: its status texts, the builders of its wizard
 * flows, the cards, the detail pane of each source and the host that shows a wizard. The widget
 * tests run on a SourcesRig, whose stores the panes read and write, so a test can change a store
 * and watch the pane, or click in the pane and read the store. The rig is declared first because
 * the panes must not outlive it. Panes replace their content when a store changes, so tests flush
 * pending deletions and look widgets up again by object name. Reminders status arrives
 * asynchronously and is awaited through signal spies.
 */
#include "onboarding/FolderRemindersAccess.h"
#include "settings/NotionSourceDetail.h"
#include "settings/ObsidianSourceDetail.h"
#include "settings/RemindersSourceDetail.h"
#include "settings/SettingsWizardFlows.h"
#include "settings/SourceStatusTexts.h"
#include "settings/SourceWizardHost.h"
#include "settings/SourcesSettingsView.h"
#include "settings/TrelloSourceDetail.h"

#include "picker/PickerWidgets.h"
#include "platform/BuildSettings.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "support/InkMarks.h"
#include "support/PaintedTexts.h"
#include "support/TextChecks.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"
#include "ui/Palette.h"
#include "SettingsShots.h"
#include "SourcesRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QMap>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::source_texts;
using test::click;
using test::shown;
using Card = SourcesModel::Card;
using Step = OnboardingFlow::Step;

namespace {

// Gives an empty string when no such line is shown, so a comparison with the expected text fails
// with a readable message and nothing null is dereferenced.
QString lineOf(const QWidget* root, const QString& name)
{
    const TextLine* line = shown<TextLine>(root, name);
    return line ? line->text() : QString();
}

// Sends the enter event straight to the row, so the result does not depend on where the real
// pointer is. It is handled before the call returns. No leave event follows, so the row stays
// hovered.
void hover(QWidget* row)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(row, &enter);
}

// Names of the item rows in the order of the widget tree, which the tests take as the order of the
// list. Visibility is judged relative to the pane, so rows in a hidden layout are left out.
QStringList rowNames(const QWidget* pane)
{
    QStringList names;
    for (TextLine* line : pane->findChildren<TextLine*>(QStringLiteral("itemName")))
        if (line->isVisibleTo(pane))
            names << line->text();
    return names;
}

} // namespace

// Calls the text functions directly, without widgets or stores, and walks through the singular,
// plural and nothing-picked forms.
TEST(SourceTexts, StatusLinesAndSummaries)
{
    const std::optional<QString> none;
    // Not being connected outweighs everything else: 3 databases, 1 page and a workspace name
    // still give the plain invitation.
    EXPECT_EQ(notionStatusLine(false, 3, 1, QStringLiteral("Acme")),
              QStringLiteral("Search and vell tasks from your Notion databases or pages."));
    // A kind with a count of zero is left out along with its separator, and a count of 1 takes the
    // singular, as in "2 databases · 1 page active".
    EXPECT_EQ(notionStatusLine(true, 2, 1, none), QStringLiteral("2 databases · 1 page active"));
    EXPECT_EQ(notionStatusLine(true, 1, 0, none), QStringLiteral("1 database active"));
    EXPECT_EQ(notionStatusLine(true, 0, 3, none), QStringLiteral("3 pages active"));
    // With nothing picked, the line names the workspace if it is known and otherwise says just
    // "Connected."
    EXPECT_EQ(notionStatusLine(true, 0, 0, QStringLiteral("Acme")),
              QStringLiteral("Connected to Acme. No databases or pages picked yet."));
    EXPECT_EQ(notionStatusLine(true, 0, 0, none), QStringLiteral("Connected. No databases or pages picked yet."));
    EXPECT_EQ(trelloStatusLine(true, 1, none), QStringLiteral("1 board active"));
    // The handle is stored without its sign; the text adds the "@".
    EXPECT_EQ(trelloStatusLine(true, 0, QStringLiteral("lena")), QStringLiteral("Connected as @lena. No boards picked yet."));
    EXPECT_EQ(trelloStatusLine(false, 4, none), QStringLiteral("Search and vell open cards from your Trello boards."));
    // Zero selected lists means all lists, not none. The same rule gives "All reminder lists" in
    // the button text further down.
    EXPECT_EQ(remindersStatusLine(SourceAuthorizationStatus::authorized, 0),
              QStringLiteral("Connected. Velled reads incomplete reminders from all your lists."));
    EXPECT_EQ(remindersStatusLine(SourceAuthorizationStatus::authorized, 2),
              QStringLiteral("Connected. Velled reads incomplete reminders from 2 selected lists."));
    // Compares the two results with each other, so the wording may change as long as both states
    // go on sharing it.
    EXPECT_EQ(remindersStatusLine(SourceAuthorizationStatus::restricted, 0),
              remindersStatusLine(SourceAuthorizationStatus::denied, 0));
    EXPECT_EQ(remindersStatusLine(SourceAuthorizationStatus::notConfigured, 0),
              QStringLiteral("Read incomplete reminders from the lists in a reminders folder."));
    using Mode = ObsidianModeConfig::Mode;
    EXPECT_EQ(obsidianStatusLine(true, false, QStringLiteral("Notes"), Mode::dailyNote, 0),
              QStringLiteral("Connected to Notes. Reads today's daily note."));
    // The folder count shows up in folder mode; the daily note line above has no count. Without a
    // vault name the line drops "to …".
    EXPECT_EQ(obsidianStatusLine(true, false, none, Mode::folderMode, 2),
              QStringLiteral("Connected. Reads recent notes in 2 folders."));
    // A vault that is remembered but missing gets its own line, different from the invitation
    // shown when none was ever chosen.
    EXPECT_EQ(obsidianStatusLine(false, true, none, Mode::dailyNote, 0), QStringLiteral("Vault not found — re-pick or disconnect."));
    EXPECT_EQ(obsidianStatusLine(false, false, none, Mode::dailyNote, 0),
              QStringLiteral("Read `- [ ]` tasks from a local Obsidian vault."));

    NotionTodoSources::SourceConfig db;
    EXPECT_EQ(notionMappingSummary(db), QStringLiteral("No statuses mapped yet"));
    db.doneStatus = QStringLiteral("Done");
    EXPECT_EQ(notionMappingSummary(db), QStringLiteral("done: Done"));
    // Backlog statuses are summed up as a number, while the working and done statuses appear by
    // name.
    db.nextStatuses = {"A", "B", "C"};
    db.workingStatus = QStringLiteral("Doing");
    EXPECT_EQ(notionMappingSummary(db), QStringLiteral("3 backlog · working: Doing · done: Done"));
    db = {};
    // The optional now holds a value, though a null string. Being set is what counts, not having
    // text, so the part appears with nothing after the colon.
    db.workingStatus = QString();
    EXPECT_EQ(notionMappingSummary(db), QStringLiteral("working: "));

    // Unlike the Notion summary, this one says "working set" and "done set" without naming the
    // lists. The first row is the case with nothing mapped at all.
    const struct {
        int next;
        bool working, done;
        const char* text;
    } boards[] = {{0, false, false, "No lists mapped — showing all open cards"},
                  {1, false, false, "1 backlog list"},
                  {3, true, true, "3 backlog lists · working set · done set"},
                  {0, true, false, "working set"},
                  {0, false, true, "done set"}};
    for (const auto& c : boards) {
        TrelloBoardSources::BoardConfig board;
        // The ids are made up here; the summary depends on how many there are, so 3 gives "3
        // backlog lists".
        for (int i = 0; i < c.next; ++i)
            board.nextListIds << QString::number(i);
        if (c.working)
            board.workingListId = QStringLiteral("w");
        if (c.done)
            board.doneListId = QStringLiteral("d");
        EXPECT_EQ(trelloMappingSummary(board), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(remindersListSummary(0), QStringLiteral("All reminder lists · Edit"));
    EXPECT_EQ(remindersListSummary(1), QStringLiteral("1 list selected · Edit"));
    EXPECT_EQ(remindersListSummary(5), QStringLiteral("5 lists selected · Edit"));
}

// Checks what a flow already holds when it is handed to the wizard: the saved choice for a re-map,
// and the right first step for an add.
TEST(SettingsWizardFlows, BuildersSeedAndStartWhereTheConnectionIs)
{
    test::SourcesRig rig;
    // No saved mapping: nothing to re-map.
    EXPECT_FALSE(makeNotionReconfigureFlow(rig.services.flows, QStringLiteral("gone")));
    EXPECT_FALSE(makeTrelloReconfigureFlow(rig.services.flows, QStringLiteral("gone")));

    // Each field gets a different value, so a builder that mixed two of them up would be caught by
    // the checks below.
    NotionTodoSources::SourceConfig saved = rig.database(QStringLiteral("db1"), QStringLiteral("Tasks"));
    saved.nextStatuses = {QStringLiteral("Next"), QStringLiteral("Later")};
    saved.workingStatus = QStringLiteral("Doing");
    saved.doneStatus = QStringLiteral("Done");
    saved.ownerPropertyName = QStringLiteral("Owner");
    saved.ownerOnly = true;
    rig.notionDatabases.setConfig(rig.user, saved);
    std::unique_ptr<OnboardingFlow> remap = makeNotionReconfigureFlow(rig.services.flows, QStringLiteral("db1"));
    ASSERT_TRUE(remap);
    // The mode must carry both the kind of source and the id; the id is what tells the run which
    // mapping to replace.
    EXPECT_EQ(remap->mode(), OnboardingFlow::Mode(OnboardingReconfigureSource{OnboardingSourceKind::notionDatabase(), "db1"}));
    const OnboardingMarkDoingState& state = remap->markDoingState();
    EXPECT_EQ(state.notionStatusProperty, QStringLiteral("Status"));
    EXPECT_EQ(state.notionPeopleProperty, QStringLiteral("Owner"));
    EXPECT_EQ(state.notionWorkingStatus, QStringLiteral("Doing"));
    EXPECT_EQ(state.notionDoneStatus, QStringLiteral("Done"));
    EXPECT_EQ(state.selectedColumns, (QSet<QString>{"Next", "Later"}));
    EXPECT_TRUE(state.ownerOnly);
    // Only the saved choice is filled in. The list of possible statuses is still empty and no key
    // is marked as loaded, so the wizard has yet to fetch the columns.
    EXPECT_TRUE(state.notionStatusOptions.isEmpty());
    EXPECT_FALSE(state.loadedForKey);

    TrelloBoardSources::BoardConfig board = rig.board(QStringLiteral("b1"), QStringLiteral("Roadmap"));
    board.nextListIds = {QStringLiteral("l1")};
    board.doneListId = QStringLiteral("l9");
    rig.trelloBoards.upsert(rig.user, board);
    std::unique_ptr<OnboardingFlow> trelloRemap = makeTrelloReconfigureFlow(rig.services.flows, QStringLiteral("b1"));
    ASSERT_TRUE(trelloRemap);
    EXPECT_EQ(trelloRemap->markDoingState().trelloDoneListId, QStringLiteral("l9"));
    // Trello's next lists land in the same selectedColumns set that holds the backlog statuses for
    // Notion.
    EXPECT_EQ(trelloRemap->markDoingState().selectedColumns, QSet<QString>{"l1"});

    // An add flow clears the last sign-in failure; the connect step comes first only while
    // there is no token, and stays while the run lasts.
    rig.notionConnect.start(); // no relay in this build: fails at once
    // Proves there is an error to begin with; otherwise the check after building the flow would
    // pass without showing anything.
    ASSERT_TRUE(rig.notionConnect.lastError());
    std::unique_ptr<OnboardingFlow> add = makeNotionAddFlow(rig.services.flows, OnboardingFlow::NotionMode::database);
    EXPECT_FALSE(rig.notionConnect.lastError());
    EXPECT_EQ(add->steps().first(), Step::connectSource);
    rig.notionTokens.setToken(QStringLiteral("t"));
    EXPECT_EQ(add->steps().first(), Step::connectSource);
    // Compare with the flow above: built without a token, it keeps its connect step even after the
    // token arrives. One built now has the pick step alone.
    EXPECT_EQ(makeNotionAddFlow(rig.services.flows, OnboardingFlow::NotionMode::page)->steps(), QList<Step>{Step::pickDatabase});

    // The selected lists are read from the configuration when the flow is built, so the flow made
    // before the change is empty and the one made after it starts with "work".
    std::unique_ptr<OnboardingFlow> reminders = makeRemindersFlow(rig.services.flows);
    EXPECT_TRUE(reminders->selectedRemindersListIds().isEmpty());
    rig.remindersConfig.setEnabledListIds(rig.user, {QStringLiteral("work")});
    EXPECT_EQ(makeRemindersFlow(rig.services.flows)->selectedRemindersListIds(), QSet<QString>{"work"});
}

// Follows the cards through changes made from outside, in the stores and the sign-in, and through
// clicks on their headers.
TEST(SourcesPane, CardsOpenOneAtATimeAndFollowTheStores)
{
    test::SourcesRig rig;
    SourcesSettingsView view(rig.services);
    // Attached before the view is shown, so the first status answer cannot slip by unseen.
    QSignalSpy refreshed(&view.model(), &SourcesModel::remindersStatusRefreshed);
    view.resize(640, 900);
    view.show();
    // Looks the line up on each call instead of keeping a pointer, as the header may be redrawn in
    // between.
    auto statusOf = [&](Card card) { return lineOf(view.header(card), QStringLiteral("statusLine")); };
    auto badgeOf = [&](Card card) { return lineOf(view.header(card), QStringLiteral("badge")); };
    EXPECT_EQ(badgeOf(Card::notion), QStringLiteral("Not connected"));
    EXPECT_FALSE(view.banner()->isVisibleTo(&view));

    // The reminders folder is there and writable: the first answer marks it connected.
    ASSERT_TRUE(test::waitFor(refreshed));
    EXPECT_EQ(badgeOf(Card::reminders), QStringLiteral("Connected"));

    // A token saved while the pane is open redraws the card at once.
    rig.notionTokens.setToken(QStringLiteral("secret"));
    rig.notionTokens.setWorkspaceName(QStringLiteral("Acme"));
    EXPECT_EQ(badgeOf(Card::notion), QStringLiteral("Connected"));
    EXPECT_EQ(statusOf(Card::notion), QStringLiteral("Connected to Acme. No databases or pages picked yet."));
    // One picked database is enough for the count to take the place of "Connected to Acme".
    rig.notionDatabases.setConfig(rig.user, rig.database(QStringLiteral("d1"), QStringLiteral("Tasks")));
    EXPECT_EQ(statusOf(Card::notion), QStringLiteral("1 database active"));

    // The banner follows the sign-in's error.
    rig.notionConnect.start();
    EXPECT_TRUE(view.banner()->isVisibleTo(&view));
    EXPECT_EQ(lineOf(view.banner(), QStringLiteral("connectErrorText")), NotionConnectFlow::notAvailable);
    rig.notionConnect.clearLastError();
    EXPECT_FALSE(view.banner()->isVisibleTo(&view));

    view.header(Card::trello)->click();
    ASSERT_EQ(view.expanded(), Card::trello);
    EXPECT_EQ(view.detail()->objectName(), QStringLiteral("trelloDetail"));
    view.header(Card::obsidian)->click();
    // The pane of the card that closes is deleted later, not at once. Without the flush the count
    // below could still find two panes.
    test::flushDeletes();
    EXPECT_EQ(view.expanded(), Card::obsidian);
    EXPECT_EQ(view.findChildren<SourceDetailPane*>().size(), 1);
    // A click on the header of the open card closes it and leaves no card open.
    view.header(Card::obsidian)->click();
    test::flushDeletes();
    EXPECT_FALSE(view.expanded());
    EXPECT_TRUE(view.findChildren<SourceDetailPane*>().isEmpty());

    // Switching the reminders source off elsewhere: the notice re-reads the status.
    rig.remindersConfig.setIsUserDisabled(rig.user, true);
    // The setting is changed first and the notice sent second, so the status read in response
    // already sees the source switched off.
    rig.reminders.notifyAuthChanged();
    EXPECT_TRUE(test::waitUntil([&] { return badgeOf(Card::reminders) == QStringLiteral("Not connected"); }));
    test::settingsShot(&view, QStringLiteral("sources"));
}

// Disconnect in a card's pane shows in its header at once, the card still open, and so
// does connecting again: the badge and the status line.
TEST(SourcesPane, HeadersFollowADisconnectAndAConnectAtOnce)
{
    // connect runs twice for a card, once before the view exists and once after the disconnect, so
    // it must be repeatable.
    struct Case {
        Card card;
        std::function<void(test::SourcesRig&)> connect;
        const char* connectedLine;
        // The texts are those the header displays. The Obsidian line here lacks the backticks
        // around "- [ ]" that obsidianStatusLine returns.
        const char* notConnectedLine;
    };
    const Case cases[] = {
        {Card::notion, [](test::SourcesRig& rig) { rig.notionTokens.setToken(QStringLiteral("secret")); },
         "Connected. No databases or pages picked yet.", "Search and vell tasks from your Notion databases or pages."},
        {Card::trello, [](test::SourcesRig& rig) { rig.trelloTokens.setToken(QStringLiteral("tok")); },
         "Connected. No boards picked yet.", "Search and vell open cards from your Trello boards."},
        // As the wizard's connect step does when it asks for the folder again.
        {Card::reminders, [](test::SourcesRig& rig) { rig.remindersConfig.setIsUserDisabled(rig.user, false); },
         "Connected. Velled reads incomplete reminders from all your lists.",
         "Read incomplete reminders from the lists in a reminders folder."},
        {Card::obsidian,
         [](test::SourcesRig& rig) {
             // The .obsidian folder is what marks a folder as a vault. mkpath creates "Notes"
             // along with it and succeeds again on the second run, when both exist.
             const QString vault = rig.dir.file(QStringLiteral("Notes"));
             QDir().mkpath(vault + QStringLiteral("/.obsidian"));
             rig.vault.setVault(rig.user, vault);
         },
         "Connected to Notes. Reads today's daily note.", "Read - [ ] tasks from a local Obsidian vault."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SourcesModel::cardName(c.card).toStdString());
        test::SourcesRig rig;
        c.connect(rig);
        SourcesSettingsView view(rig.services);
        view.resize(640, 1000);
        view.show();
        // Badge and status line are read as a pair, so a wait ends when both have changed and not
        // at a moment when just one has.
        const auto header = [&] {
            return std::pair{lineOf(view.header(c.card), QStringLiteral("badge")),
                             lineOf(view.header(c.card), QStringLiteral("statusLine"))};
        };
        const std::pair connected{QStringLiteral("Connected"), QString::fromUtf8(c.connectedLine)};
        const std::pair notConnected{QStringLiteral("Not connected"), QString::fromUtf8(c.notConnectedLine)};
        view.header(c.card)->click();
        // Waited for because the reminders card learns its status asynchronously. On a timeout the
        // message shows the status line that was there instead.
        ASSERT_TRUE(test::waitUntil([&] { return header() == connected; })) << header().second.toStdString();

        ASSERT_TRUE(click(view.detail(), QStringLiteral("disconnect")));
        EXPECT_TRUE(test::waitUntil([&] { return header() == notConnected; })) << header().second.toStdString();
        EXPECT_EQ(view.expanded(), c.card);
        test::settingsShot(&view, QStringLiteral("sources-disconnected-") + SourcesModel::cardName(c.card).toLower());

        // Connects through the store, not the pane, so the header has to notice a change that was
        // made elsewhere.
        c.connect(rig);
        EXPECT_TRUE(test::waitUntil([&] { return header() == connected; })) << header().second.toStdString();
        EXPECT_EQ(view.expanded(), c.card);
    }
}

// Covers the Notion pane in both its layouts. Databases and a page are saved before there is a
// token, to show that saved mappings alone do not make it count as connected.
TEST(NotionDetail, ListsRemovesDisconnectsAndRunsTheWizard)
{
    test::SourcesRig rig;
    for (auto [id, name] : {std::pair{"d1", "beta"}, {"d2", "Alpha"}, {"d3", "alpha"}})
        rig.notionDatabases.setConfig(rig.user, rig.database(QString::fromUtf8(id), QString::fromUtf8(name)));
    rig.notionPages.addPage(rig.user, QStringLiteral("p1"), QStringLiteral("Reading list"));
    NotionSourceDetail pane(rig.services);
    pane.resize(600, 600);
    pane.show();
    // No token: the invitation, even with databases still configured.
    ASSERT_TRUE(shown(&pane, QStringLiteral("notionNotConnected")));
    ASSERT_TRUE(pane.primaryButton());
    EXPECT_EQ(pane.primaryButton()->objectName(), QStringLiteral("connectNotion"));

    rig.notionTokens.setToken(QStringLiteral("secret"));
    test::flushDeletes();
    ASSERT_TRUE(shown(&pane, QStringLiteral("notionConnected")));
    // Sorted by name and not by when they were added, as "beta" went in first. The page comes
    // after the databases.
    EXPECT_EQ(rowNames(&pane), QStringList({"Alpha", "alpha", "beta", "Reading list"}));
    // No workspace name was stored with the token, so the text falls back to "your workspace".
    EXPECT_TRUE(lineOf(&pane, QStringLiteral("statusText")).endsWith(QStringLiteral("your workspace")));
    test::settingsShot(&pane, QStringLiteral("notion-connected"));

    // Row controls appear only under the pointer; removing acts at once.
    auto* row = shown<detail_ui::ItemRow>(&pane, QStringLiteral("database-d1"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->removeButton()->isVisibleTo(row));
    hover(row);
    ASSERT_TRUE(row->removeButton()->isVisibleTo(row));
    // Removing changes the store, and the pane rebuilds its rows from it. The row pointer must not
    // be used after the flush below.
    row->removeButton()->click();
    test::flushDeletes();
    EXPECT_FALSE(rig.notionDatabases.config(QStringLiteral("d1")));
    EXPECT_EQ(rowNames(&pane), QStringList({"Alpha", "alpha", "Reading list"}));

    // Editing a database whose mapping went elsewhere does nothing.
    pane.editDatabase(QStringLiteral("d1"));
    EXPECT_FALSE(pane.hasWizard());

    // Disconnect forgets the connection only; the mappings stay.
    ASSERT_TRUE(click(&pane, QStringLiteral("disconnect")));
    EXPECT_FALSE(rig.notionTokens.isConnected());
    EXPECT_TRUE(shown(&pane, QStringLiteral("notionNotConnected")));
    // Three databases were saved and d1 was removed by its row, which leaves 2; the disconnect
    // itself takes none away.
    EXPECT_EQ(rig.notionDatabases.configs().size(), 2);
    EXPECT_EQ(rig.notionPages.configs().size(), 1);

    // This build cannot sign in, so the invitation offers no wizard; the wizard's connect
    // step still says so on its own, naming the way out the settings run has. "← Close"
    // brings the pane back.
    QTest::keyClick(&pane, Qt::Key_Return);
    test::flushDeletes();
    EXPECT_FALSE(pane.hasWizard());
    // Opens the wizard from code, which does not pass through the dimmed button that Return has
    // just been tried on.
    pane.addDatabase();
    test::flushDeletes();
    ASSERT_TRUE(pane.wizardHost());
    EXPECT_EQ(pane.wizardHost()->flow().currentStep(), Step::connectSource);
    // Without a token the add run has the connect step in front of the pick step, hence two in
    // all.
    EXPECT_EQ(pane.wizardHost()->footer()->counterText(), QStringLiteral("1 / 2"));
    const auto* unavailable = shown<TextBlock>(pane.wizardHost(), QStringLiteral("blockText"));
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(unavailable->text(), QStringLiteral("Connecting Notion is not available in this build: it has no sign-in "
                                                  "relay address. Press “← Close” to go back."));
    // An add run from the settings has no step to skip to another source; closing is the way out,
    // as the text above says.
    EXPECT_FALSE(shown(pane.wizardHost(), QStringLiteral("skipSource")));
    test::settingsShot(&pane, QStringLiteral("notion-wizard-connect"));
    ASSERT_TRUE(click(pane.wizardHost(), QStringLiteral("wizardClose")));
    test::flushDeletes();
    EXPECT_FALSE(pane.hasWizard());
    EXPECT_TRUE(shown(&pane, QStringLiteral("notionNotConnected")));
}

// A relay address the program refuses (not https, nor http to this machine) is no relay:
// the pane says so, and why, before the button is pressed, and the button looks as dimmed
// as it is.
TEST(SourceDetail, ABuildWithoutASignInRelaySaysSoBeforeTheConnectButtonIsPressed)
{
    // Goes with a connect button that works; it must be absent when the pane explains why
    // connecting is not available.
    const QString browserNote = QStringLiteral("Opens a browser tab. Come back when you're done — Velled detects it automatically.");
    const struct {
        const char* name;
        bool notion;
        const char* relay;
        bool trelloKey = true;
    } cases[] = {{"Notion", true, ""},
                 {"Notion", true, "https://relay.example.org"},
                 {"Notion", true, "http://127.0.0.1:8123"},
                 {"Notion", true, "http://relay.example.org"},
                 {"Notion", true, "http://192.0.2.1:9"},
                 {"Trello", false, ""},
                 {"Trello", false, "http://[::1]:8123"},
                 {"Trello", false, "http://relay.example.org"},
                 {"Trello", false, "http://127.0.0.1.example.com"},
                 {"Trello", false, "https://relay.example.org", false}};
    // The first ink seen for each state is kept across the cases, so the Notion and Trello buttons
    // must look the same when they are in the same state.
    std::optional<QColor> enabledInk;
    std::optional<QColor> disabledInk;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with the relay \"" + c.relay + "\"" + (c.trelloKey ? "" : " and no Trello key"));
        test::SourcesRig rig;
        // As the program fills it in from its build settings.
        const bool relay = !build::acceptedRelayUrl(QString::fromUtf8(c.relay)).isEmpty();
        // An address that was given but not accepted. It is kept apart from no address at all
        // because the two have different explanations.
        const bool refused = !relay && *c.relay;
        rig.wizard.relayConfigured = relay;
        rig.wizard.relayRefused = refused;
        rig.wizard.trelloKeyConfigured = c.trelloKey;
        // The Notion rows leave trelloKey at its default of true, so for them this comes down to
        // the relay alone.
        const bool available = relay && c.trelloKey;
        std::unique_ptr<SourceDetailPane> pane;
        if (c.notion)
            pane = std::make_unique<NotionSourceDetail>(rig.services);
        else
            pane = std::make_unique<TrelloSourceDetail>(rig.services);
        pane->resize(600, 500);
        pane->show();
        QAbstractButton* button = pane->primaryButton();
        ASSERT_TRUE(button);
        const QStringList texts = test::shownTexts(pane.get());
        // contains() compares whole texts, so one of these similar messages cannot be taken for
        // another that merely starts the same way.
        EXPECT_EQ(texts.contains(browserNote), available);
        const QString noRelay = QStringLiteral("Connecting %1 is not available in this build: it has no sign-in "
                                               "relay address.")
                                    .arg(QString::fromUtf8(c.name));
        const QString refusedRelay = QStringLiteral("Connecting %1 is not available in this build: its sign-in relay "
                                                    "address isn't one Velled signs in through (https, or http to "
                                                    "this machine).")
                                         .arg(QString::fromUtf8(c.name));
        EXPECT_EQ(texts.contains(noRelay), !relay && !refused);
        EXPECT_EQ(texts.contains(refusedRelay), refused);
        // The relay comes first: the missing key is mentioned when the relay is fine. The last
        // row, an https relay without a key, is the case that shows it.
        EXPECT_EQ(texts.contains(QStringLiteral("Trello can't be connected from this build: it has no Trello "
                                                "application key.")),
                  relay && !c.trelloKey);
        EXPECT_EQ(button->isEnabled(), available);
        if (!relay)
            test::settingsShot(pane.get(), QStringLiteral("%1-%2-relay").arg(QString::fromUtf8(c.name).toLower(),
                                                                            refused ? u"refused" : u"no"));

        // The pill's ink beside its label, as painted.
        auto* pill = qobject_cast<InkPillButton*>(button);
        ASSERT_TRUE(pill);
        // A point 6 to the right and 12 down from the corner of the pill, translated to the pane
        // because the picture below is of the whole pane.
        const QPoint inside = pill->mapTo(pane.get(), pill->pillRect().topLeft().toPoint() + QPoint(6, 12));
        const QColor ink = pane->grab().toImage().pixelColor(inside);
        // A reference, so the assignment further down fills the variable outside the loop for the
        // state in question.
        std::optional<QColor>& seen = available ? enabledInk : disabledInk;
        if (seen) {
            EXPECT_EQ(ink.name(), seen->name());
        }
        seen = ink;

        // Pressed as a user does: the mouse, then Return.
        QTest::mouseClick(button, Qt::LeftButton);
        test::flushDeletes();
        EXPECT_EQ(pane->hasWizard(), available);
        if (pane->hasWizard()) {
            EXPECT_EQ(pane->wizardHost()->flow().currentStep(), Step::connectSource);
            // Closed again so that Return starts from the same position as the click. With the
            // wizard left open, the check after Return would be true whatever the key did.
            pane->closeWizard();
            test::flushDeletes();
        }
        // Return reaches the pane, not the button, so this checks that the keyboard cannot start
        // what the dimmed button refuses.
        QTest::keyClick(pane.get(), Qt::Key_Return);
        test::flushDeletes();
        EXPECT_EQ(pane->hasWizard(), available);
    }
    // A disabled button is drawn lighter than the full ink of an enabled one.
    ASSERT_TRUE(enabledInk && disabledInk);
    EXPECT_EQ(enabledInk->name(), Palette::buttonInk().name());
    // Lightness runs from 0 to 255; a margin of 60 demands a difference that can be seen, not one
    // of rounding.
    EXPECT_GT(disabledInk->lightness(), enabledInk->lightness() + 60);
}

// Covers the empty and the filled board list, then a disconnect and a new token, and finally
// closing the wizard by keyboard.
TEST(TrelloDetail, BoardsInOrderDisconnectKeepsThemAndTheHostCloses)
{
    test::SourcesRig rig;
    rig.trelloTokens.setToken(QStringLiteral("tok"));
    TrelloSourceDetail pane(rig.services);
    pane.resize(600, 500);
    pane.show();
    // With a token but no identity yet, the pane falls back to a general wording; the handle takes
    // its place once it is stored.
    EXPECT_EQ(lineOf(&pane, QStringLiteral("statusText")), QStringLiteral("Connected as your Trello account"));
    EXPECT_TRUE(shown(&pane, QStringLiteral("emptyText")));
    // An empty list has its own text and no section header above it.
    EXPECT_FALSE(shown(&pane, QStringLiteral("sectionHeader")));
    rig.trelloTokens.setIdentity(QStringLiteral("lena"), QStringLiteral("u1"));
    for (auto [id, name] : {std::pair{"b1", "beta"}, {"b2", "Alpha"}, {"b3", "alpha"}})
        rig.trelloBoards.upsert(rig.user, rig.board(QString::fromUtf8(id), QString::fromUtf8(name)));
    test::flushDeletes();
    EXPECT_EQ(lineOf(&pane, QStringLiteral("statusText")), QStringLiteral("Connected as @lena"));
    EXPECT_EQ(rowNames(&pane), QStringList({"Alpha", "alpha", "beta"}));
    test::settingsShot(&pane, QStringLiteral("trello-connected"));

    ASSERT_TRUE(click(&pane, QStringLiteral("disconnect")));
    EXPECT_FALSE(rig.trelloTokens.isConnected());
    // The handle goes with the token, so a later connection cannot show the previous account's
    // name.
    EXPECT_FALSE(rig.defaults.contains(TrelloTokenStore::handleKey));
    EXPECT_EQ(rig.trelloBoards.configs().size(), 3);
    EXPECT_TRUE(shown(&pane, QStringLiteral("trelloNotConnected")));
    rig.trelloTokens.setToken(QStringLiteral("tok2"));
    test::flushDeletes();
    EXPECT_EQ(rowNames(&pane), QStringList({"Alpha", "alpha", "beta"}));

    // The add wizard opens on the pick step while connected; the left arrow closes it,
    // also while a button of the wizard has the focus.
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    // The first pass sends the arrow to the host itself. The second sends it to the focused close
    // button, so the key must still reach the host from there.
    for (bool focusedButton : {false, true}) {
        QTest::keyClick(&pane, Qt::Key_Return);
        test::flushDeletes();
        ASSERT_TRUE(pane.wizardHost());
        EXPECT_EQ(pane.wizardHost()->flow().currentStep(), Step::pickDatabase);
        QWidget* target = pane.wizardHost();
        if (focusedButton) {
            // Waits for the button to become usable and may give null, hence the assertion before
            // it is given the focus.
            target = test::waitUsable<QAbstractButton>(pane.wizardHost(), QStringLiteral("wizardClose"));
            ASSERT_TRUE(target);
            target->setFocus(Qt::TabFocusReason);
        }
        QTest::keyClick(target, Qt::Key_Left);
        test::flushDeletes();
        EXPECT_FALSE(pane.hasWizard()) << focusedButton;
        EXPECT_TRUE(shown(&pane, QStringLiteral("trelloConnected")));
    }
}

// Three hosts with a counter each: a run that ends, a host hidden before its run ends, and a step
// that has no view in the settings.
TEST(SourceWizardHost, StepsOutsideTheSettingsWizardCloseIt)
{
    test::SourcesRig rig;
    int closes = 0;
    auto flow = makeTrelloAddFlow(rig.services.flows);
    // The host takes ownership of the flow, so the raw pointer is what lets the test go on driving
    // it. It is valid while the host lives.
    OnboardingFlow* raw = flow.get();
    auto host = std::make_unique<SourceWizardHost>(std::move(flow), [&] { ++closes; }, rig.wizard, rig.services.steps);
    host->show();
    EXPECT_EQ(closes, 0);
    // The flow ends after its last source: the host's close action runs once.
    raw->advanceToNextSource();
    EXPECT_EQ(closes, 1);
    // Advancing past the end a second time must not run the close action again; the owner would
    // otherwise be told twice about one wizard.
    raw->advanceToNextSource();
    EXPECT_EQ(closes, 1);

    // Once the host has left the screen, the flow can no longer close it.
    int second = 0;
    auto other = makeTrelloAddFlow(rig.services.flows);
    OnboardingFlow* otherRaw = other.get();
    auto hidden = std::make_unique<SourceWizardHost>(std::move(other), [&] { ++second; }, rig.wizard, rig.services.steps);
    hidden->show();
    // Hidden before the flow ends: the host still exists and still owns the flow, but the close
    // action must stay silent.
    hidden->hide();
    otherRaw->advanceToNextSource();
    EXPECT_EQ(second, 0);

    // A step no settings wizard shows closes the host rather than showing nothing.
    int third = 0;
    // Put together by hand, because the builders used above make flows whose steps the settings
    // can show.
    auto odd = std::make_unique<OnboardingFlow>();
    odd->setMode(OnboardingAddSource{OnboardingSourceKind::obsidian()});
    odd->setPendingSources({OnboardingSourceKind::obsidian()});
    odd->obsidianConnected = [] { return true; }; // only the reading-mode step is left
    auto closing = std::make_unique<SourceWizardHost>(std::move(odd), [&] { ++third; }, rig.wizard, rig.services.steps);
    closing->show();
    // Events are run before the count is read, so a close that was queued while the host was being
    // shown is included.
    QCoreApplication::processEvents();
    EXPECT_EQ(third, 1);
}

// Follows one pane from its first status answer through layout, disconnect and the setup wizard.
// The spies count questions and answers separately, so a status asked twice for one change would
// be noticed.
TEST(RemindersDetail, GrantedListsTimeWindowAndDisconnect)
{
    test::SourcesRig rig;
    rig.vdir.list(QStringLiteral("work"), QStringLiteral("Work"));
    // Stored now so that the check after the disconnect can tell whether the time window was kept.
    rig.remindersConfig.setTimeMode(rig.user, VdirRemindersConfig::TimeMode::dueToday);
    RemindersSourceDetail pane(rig.services);
    pane.resize(600, 700);
    // Until the first answer: the allow content.
    EXPECT_TRUE(shown(&pane, QStringLiteral("remindersAllow")));
    // Both spies are attached before show(), which triggers the first question.
    QSignalSpy refreshed(&pane, &RemindersSourceDetail::statusRefreshed);
    QSignalSpy asked(&pane, &RemindersSourceDetail::statusAsked);
    pane.show();
    ASSERT_TRUE(test::waitFor(refreshed));
    // One showing leads to one question. The later expectations of 2 and 3 are running totals that
    // start from here.
    EXPECT_EQ(asked.count(), 1);
    test::flushDeletes();
    ASSERT_TRUE(shown(&pane, QStringLiteral("remindersGranted")));
    EXPECT_EQ(pane.primaryButton()->objectName(), QStringLiteral("editLists"));
    rig.remindersConfig.setEnabledListIds(rig.user, {QStringLiteral("work")});
    test::flushDeletes();
    auto* edit = shown<InkPillButton>(&pane, QStringLiteral("editLists"));
    ASSERT_TRUE(edit);
    // The button follows the stored selection without a new status question: one enabled list, so
    // the singular text.
    EXPECT_EQ(edit->text(), QStringLiteral("1 list selected · Edit"));
    // The time window is as wide as offered up to 460 and its rows show their whole text.
    // (In Settings the pane scrolls with the Sources section; here it is as tall as the
    // narrow layout needs.)
    for (const int width : {600, 380}) {
        pane.resize(width, 760);
        QApplication::processEvents();
        const QList<QWidget*> rows = test::allShown(&pane, QStringLiteral("choiceRow"));
        ASSERT_EQ(rows.size(), 3);
        // 72 is what the sides take up. At 600 wide, 528 is on offer and the limit of 460 holds;
        // at 380 the rows get 308.
        EXPECT_EQ(rows.first()->width(), std::min(460, width - 72)) << width;
        EXPECT_EQ(test::clippedTexts(&pane), QStringList()) << width;
    }
    test::settingsShot(&pane, QStringLiteral("reminders-granted"));

    // Disconnect: no lists, switched off, the time window kept, the files untouched; the
    // status asked once (the source switched off says so too).
    const QStringList before = QDir(rig.vdir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ASSERT_TRUE(click(&pane, QStringLiteral("disconnect")));
    // The 2 is the total since the spy was attached: the answer after show() and the one after the
    // disconnect.
    ASSERT_TRUE(test::waitFor(refreshed, 2));
    EXPECT_EQ(asked.count(), 2);
    test::flushDeletes();
    EXPECT_TRUE(rig.remindersConfig.enabledListIds().isEmpty());
    EXPECT_TRUE(rig.remindersConfig.isUserDisabled());
    EXPECT_EQ(rig.remindersConfig.timeMode(), VdirRemindersConfig::TimeMode::dueToday);
    EXPECT_TRUE(shown(&pane, QStringLiteral("remindersAllow")));
    EXPECT_EQ(QDir(rig.vdir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);

    // Return starts the setup wizard on its connect step; closing it asks again, once.
    QTest::keyClick(&pane, Qt::Key_Return);
    test::flushDeletes();
    ASSERT_TRUE(pane.wizardHost());
    EXPECT_EQ(pane.wizardHost()->flow().currentStep(), Step::connectSource);
    EXPECT_TRUE(pane.wizardHost()->footer()->counterText().startsWith(QStringLiteral("1 / ")));
    // Closing the wizard may have followed a change to the folder or to access, so the pane asks
    // for the status once more, the third time in all.
    pane.wizardHost()->close();
    ASSERT_TRUE(test::waitFor(refreshed, 3));
    EXPECT_EQ(asked.count(), 3);
}

// Points the source at a folder that does not exist and expects the layout that asks for
// permission.
TEST(RemindersDetail, UnreadableFolderNeedsPermission)
{
    test::SourcesRig rig;
    rig.remindersConfig.setFolder(rig.user, rig.dir.file(QStringLiteral("gone")));
    // The configuration and the store are set separately because changing the one does not move
    // the other here; a later test connects them by a signal.
    rig.remindersStore.setFolder(rig.dir.file(QStringLiteral("gone")));
    RemindersSourceDetail pane(rig.services);
    QSignalSpy refreshed(&pane, &RemindersSourceDetail::statusRefreshed);
    pane.show();
    ASSERT_TRUE(test::waitFor(refreshed));
    test::flushDeletes();
    ASSERT_TRUE(shown(&pane, QStringLiteral("remindersNeeded")));
    EXPECT_FALSE(shown(&pane, QStringLiteral("disconnect")));
    QTest::keyClick(&pane, Qt::Key_Return);
    // The main action in this state is to show the folder to the user. The rig records the path it
    // was asked to reveal.
    EXPECT_EQ(rig.revealed, QStringList{rig.dir.file(QStringLiteral("gone"))});
}

// "Choose another folder…" in the pane, while the folder is read and while it cannot
// be: a readable folder replaces it (its lists start as all lists), the others are told;
// a cancelled dialog or a folder that cannot be read changes nothing.
TEST(RemindersDetail, AnotherFolderIsChosenWhetherTheFolderIsReadOrNot)
{
    test::SourcesRig rig;
    rig.vdir.list(QStringLiteral("home"), QStringLiteral("Home"));
    test::VdirFixture other;
    other.list(QStringLiteral("errands"), QStringLiteral("Errands"));
    // What the folder dialog will return. An empty optional stands for Cancel. The lambda holds it
    // by reference, so each step sets it just before clicking.
    std::optional<QString> answer;
    FolderRemindersAccess access(rig.remindersConfig, [&](QWidget*) { return answer; });
    // The wizard settings keep a plain pointer, so the access object must outlive the panes, which
    // are created inside the loop.
    rig.wizard.remindersAccess = &access;
    int told = 0;
    rig.wizard.remindersAuthChanged = [&] { ++told; };
    // Lets the store follow the configured folder. Without this connection the store would go on
    // reading the old folder after a new one was chosen.
    QObject::connect(&rig.remindersConfig, &VdirRemindersConfig::folderChanged, &rig.remindersConfig,
                     [&] { rig.remindersStore.setFolder(rig.remindersConfig.folder()); });
    struct Case {
        const char* name;
        QString folder; // set before
        const char* content;
    };
    const Case cases[] = {
        {"read", rig.vdir.path(), "remindersGranted"},
        {"cannot be read", rig.dir.file(QStringLiteral("gone")), "remindersNeeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one rig, and the previous case ended with the other folder chosen, all
        // lists on and one notice counted. The counter, the folder and the lists are therefore set
        // again.
        told = 0;
        rig.remindersConfig.setFolder(rig.user, c.folder);
        // A selection that makes sense in the old folder alone, so that both keeping it and
        // clearing it can be seen.
        rig.remindersConfig.setEnabledListIds(rig.user, {QStringLiteral("home")});
        RemindersSourceDetail pane(rig.services);
        pane.resize(600, 760);
        QSignalSpy refreshed(&pane, &RemindersSourceDetail::statusRefreshed);
        QSignalSpy asked(&pane, &RemindersSourceDetail::statusAsked);
        pane.show();
        ASSERT_TRUE(test::waitFor(refreshed));
        test::flushDeletes();
        ASSERT_TRUE(shown(&pane, QString::fromUtf8(c.content)));
        pane.resize(600, pane.sizeHint().height());
        test::settingsShot(&pane, QStringLiteral("reminders-another-folder-%1").arg(QString::fromUtf8(c.content)));

        // Cancelled; a folder that is not there.
        for (const std::optional<QString>& nothing : {std::optional<QString>(), std::optional(other.path() + QStringLiteral("/x"))}) {
            answer = nothing;
            // Answers pile up in the spy, so the wait is for one more than there were before the
            // click, whatever the earlier rounds added.
            const qsizetype answered = refreshed.count();
            ASSERT_TRUE(click(&pane, QStringLiteral("anotherFolder")));
            ASSERT_TRUE(test::waitFor(refreshed, int(answered) + 1));
            // A second configuration object on the same settings reads what was stored, not what
            // the pane's own object holds in memory.
            EXPECT_EQ(VdirRemindersConfig(rig.settings).folder(), c.folder);
            EXPECT_EQ(rig.remindersConfig.enabledListIds(), QSet<QString>{QStringLiteral("home")});
            // The others are not told when nothing changed, even though the pane did refresh its
            // own status.
            EXPECT_EQ(told, 0);
        }
        answer = other.path();
        const qsizetype answered = refreshed.count();
        const qsizetype askedBefore = asked.count();
        ASSERT_TRUE(click(&pane, QStringLiteral("anotherFolder")));
        ASSERT_TRUE(test::waitFor(refreshed, int(answered) + 1));
        // Once, though the folder changed too.
        EXPECT_EQ(asked.count(), askedBefore + 1);
        test::flushDeletes();
        EXPECT_EQ(VdirRemindersConfig(rig.settings).folder(), other.path());
        // "home" is a list of the old folder. The selection is emptied, which stands for all
        // lists, and the button text below says so.
        EXPECT_EQ(VdirRemindersConfig(rig.settings).enabledListIds(), QSet<QString>{});
        EXPECT_EQ(told, 1);
        EXPECT_EQ(pane.status(), SourceAuthorizationStatus::authorized);
        ASSERT_TRUE(shown(&pane, QStringLiteral("remindersGranted")));
        EXPECT_EQ(shown<InkPillButton>(&pane, QStringLiteral("editLists"))->text(), QStringLiteral("All reminder lists · Edit"));
    }
}

// Runs through choosing a vault, disconnecting from it, and finding that a remembered vault has
// gone.
TEST(ObsidianDetail, ChooseDisconnectAndMissingVault)
{
    test::SourcesRig rig;
    const QString vaultFolder = rig.dir.file(QStringLiteral("Notes"));
    QDir().mkpath(vaultFolder + QStringLiteral("/.obsidian"));
    // Its bytes are compared after the disconnect, to show that the notes themselves are left
    // alone.
    rig.dir.write(QStringLiteral("Notes/today.md"), "- [ ] water plants\n");
    // Stands in for the search for vaults on this machine, so the sheet offers exactly one row
    // whatever is installed.
    rig.wizard.knownVaults = [&] {
        return QList<ObsidianVaultDiscovery::KnownVault>{
            {QStringLiteral("v1"), QStringLiteral("Notes"), QUrl::fromLocalFile(vaultFolder), {}, true, false, true}};
    };
    rig.obsidianMode.setMode(rig.user, ObsidianModeConfig::Mode::recencyCrawl);
    {
        // This pane lives in an inner block, so it is gone before the vault store in the services
        // is replaced further down.
        ObsidianSourceDetail pane(rig.services);
        pane.resize(600, 700);
        pane.show();
        ASSERT_TRUE(shown(&pane, QStringLiteral("obsidianEmpty")));
        QTest::keyClick(&pane, Qt::Key_Return);
        // Return on the empty pane opens the vault sheet, and the rig keeps a pointer to it for
        // the test to click in.
        ASSERT_TRUE(rig.sheet);
        ASSERT_TRUE(click(rig.sheet, QStringLiteral("vaultRow")));
        test::flushDeletes();
        EXPECT_EQ(rig.vault.vaultPath(), vaultFolder);
        ASSERT_TRUE(shown(&pane, QStringLiteral("obsidianConnected")));
        // "Connected to " and the vault's name in medium weight, as one line.
        auto* lead = shown<TextLine>(&pane, QStringLiteral("statusText"));
        auto* name = shown<TextLine>(&pane, QStringLiteral("vaultName"));
        ASSERT_TRUE(lead && name);
        EXPECT_EQ(lead->text(), QStringLiteral("Connected to "));
        EXPECT_EQ(name->text(), QStringLiteral("Notes"));
        // The painted run is examined, not the widget's font, so the weights and the width are
        // those that reach the screen.
        const test::PaintedText leadRun = test::PaintedTexts(lead).run(QStringLiteral("Connected to "));
        const test::PaintedText nameRun = test::PaintedTexts(name).run(QStringLiteral("Notes"));
        EXPECT_EQ(leadRun.font.weight(), QFont::Normal);
        EXPECT_EQ(nameRun.font.weight(), QFont::Medium);
        EXPECT_EQ(leadRun.font.pointSizeF(), nameRun.font.pointSizeF());
        // The name must start where the painted words end. One pixel of tolerance allows for
        // widths that are not whole numbers.
        EXPECT_NEAR(name->mapTo(&pane, QPoint()).x(), lead->mapTo(&pane, QPoint()).x() + leadRun.width, 1.0)
            << "the name follows the words";
        EXPECT_EQ(name->mapTo(&pane, QPoint()).y(), lead->mapTo(&pane, QPoint()).y());
        // Disconnect with its caption 10 below it.
        QWidget* disconnect = shown(&pane, QStringLiteral("disconnect"));
        QWidget* caption = shown(&pane, QStringLiteral("disconnectCaption"));
        ASSERT_TRUE(disconnect && caption);
        // The distance from the bottom edge of the button to the top of the caption, both in the
        // pane's coordinates.
        EXPECT_EQ(caption->mapTo(&pane, QPoint()).y() - disconnect->mapTo(&pane, QPoint(0, disconnect->height())).y(), 10);
        test::settingsShot(&pane, QStringLiteral("obsidian-connected"));

        // Disconnect forgets the vault, keeps the reading mode, touches no note.
        ASSERT_TRUE(click(&pane, QStringLiteral("disconnect")));
        test::flushDeletes();
        EXPECT_FALSE(rig.vault.isConnected());
        EXPECT_TRUE(shown(&pane, QStringLiteral("obsidianEmpty")));
        EXPECT_EQ(rig.obsidianMode.mode(), ObsidianModeConfig::Mode::recencyCrawl);
        EXPECT_EQ(rig.dir.read(QStringLiteral("Notes/today.md")), QByteArray("- [ ] water plants\n"));
    }

    // A remembered vault whose folder went away.
    rig.vault.setVault(rig.user, vaultFolder);
    QDir(vaultFolder).removeRecursively();
    // A new store on the same settings looks at the vault afresh, as at a program start. It is
    // declared before the pane that uses it and so outlives it.
    ObsidianVaultStore reloaded(rig.settings);
    rig.services.flows.vault = &reloaded;
    ObsidianSourceDetail pane(rig.services);
    pane.show();
    ASSERT_TRUE(shown(&pane, QStringLiteral("obsidianMissing")));
    auto* text = shown<TextBlock>(&pane, QStringLiteral("missingText"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("Velled remembered \"Notes\" but")));
    // The missing vault can be forgotten from this layout too, which leads back to the invitation
    // to choose one.
    ASSERT_TRUE(click(&pane, QStringLiteral("disconnect")));
    test::flushDeletes();
    EXPECT_TRUE(shown(&pane, QStringLiteral("obsidianEmpty")));
}

// Each kind of item shows its own symbol before its name, about as big as the name's
// letters and half as strong; the panes' buttons lead with their symbols in their
// labels' colour, set apart from texts that say no more than their action.
TEST(SourceDetailPanes, RowsAndButtonsShowTheirSymbols)
{
    test::SourcesRig rig;
    rig.notionTokens.setToken(QStringLiteral("secret"));
    rig.notionDatabases.setConfig(rig.user, rig.database(QStringLiteral("d1"), QStringLiteral("Tasks")));
    rig.notionPages.addPage(rig.user, QStringLiteral("p1"), QStringLiteral("Reading list"));
    rig.trelloTokens.setToken(QStringLiteral("tok"));
    rig.trelloBoards.upsert(rig.user, rig.board(QStringLiteral("b1"), QStringLiteral("Roadmap")));
    const QString vaultFolder = rig.dir.file(QStringLiteral("Notes"));
    QDir().mkpath(vaultFolder + QStringLiteral("/.obsidian"));
    rig.vault.setVault(rig.user, vaultFolder);
    rig.obsidianMode.setMode(rig.user, ObsidianModeConfig::Mode::folderMode);
    rig.obsidianMode.setSelectedFolders(rig.user, {QStringLiteral("Projects")});
    NotionSourceDetail notion(rig.services);
    TrelloSourceDetail trello(rig.services);
    ObsidianSourceDetail obsidian(rig.services);
    RemindersSourceDetail reminders(rig.services);
    QSignalSpy refreshed(&reminders, &RemindersSourceDetail::statusRefreshed);
    // The panes are of four different classes, so the list's element type has to be spelled out as
    // their common base.
    for (QWidget* pane : std::initializer_list<QWidget*>{&notion, &trello, &obsidian, &reminders}) {
        pane->resize(600, 800);
        pane->show();
    }
    ASSERT_TRUE(test::waitFor(refreshed));
    test::flushDeletes();
    // Lets the layouts finish; the pictures below are measured pixel by pixel.
    QApplication::processEvents();

    QList<QImage> symbols;
    for (auto [pane, name] : {std::pair<QWidget*, const char*>{&notion, "database-d1"}, {&notion, "page-p1"}, {&trello, "board-b1"}}) {
        SCOPED_TRACE(name);
        auto* row = shown<detail_ui::ItemRow>(pane, QString::fromUtf8(name));
        ASSERT_TRUE(row);
        const QImage image = row->grab().toImage();
        // A pixel near the left edge at mid-height, where the row has nothing but its background.
        // Ink is whatever differs from this colour.
        const QColor fill = image.pixelColor(2, image.height() / 2);
        const TextLine* title = shown<TextLine>(row, QStringLiteral("itemName"));
        ASSERT_TRUE(title);
        // x() is relative to the title's parent, so it fits the row's picture as long as the title
        // sits directly in the row.
        const int titleLeft = title->x();
        // Looks at a band 15 pixels high around the middle of the row, from its left edge up to
        // the name, so neither the name nor the row's upper and lower edges count as ink.
        const QList<std::pair<int, int>> runs =
            test::inkColumns(image, QRect(0, image.height() / 2 - 7, titleLeft, 15), fill, 12);
        ASSERT_EQ(runs.size(), 1) << "one symbol before the name";
        // The ends of a run are both inked columns, hence the + 1: a run from 12 to 22 is 11 wide.
        const int width = runs[0].second - runs[0].first + 1;
        EXPECT_GE(width, 8);
        EXPECT_LE(width, 14);
        EXPECT_GE(runs[0].first, 9) << "inside the row's inset";
        EXPECT_GE(titleLeft - runs[0].second - 1, 8) << "a clear gap before the name";
        // The primary colour at half strength beside the name's full.
        const int symbolInk = test::strongestInk(image, QRect(runs[0].first, 0, width, image.height()), fill);
        const int titleInk = test::strongestInk(image, QRect(titleLeft, 0, title->width(), image.height()), fill);
        // Half strength with some room for smoothing at the edges: with a title at 200, the symbol
        // must lie between 60 and 140.
        EXPECT_GT(symbolInk, titleInk * 3 / 10);
        EXPECT_LT(symbolInk, titleInk * 7 / 10);
        // Cropped to the symbol's own columns, so that where it stands in the row does not affect
        // the comparison with the others.
        const QImage symbol = image.copy(runs[0].first, 0, width, image.height());
        EXPECT_FALSE(symbols.contains(symbol)) << "shows another kind's symbol";
        symbols << symbol;
    }
    test::settingsShot(&notion, QStringLiteral("notion-rows"));
    test::settingsShot(&trello, QStringLiteral("trello-rows"));

    // The pills draw white on their ink; "Add page" is a bordered button, dark on light.
    const struct {
        QWidget* pane;
        const char* name;
        QString text;
        const char* symbol;
        // The largest width allowed for the symbol. The list symbol may be 14 wide, the others 12.
        int widest;
    } buttons[] = {
        {&reminders, "editLists", QStringLiteral("All reminder lists · Edit"), "list.bullet", 14},
        {&notion, "addDatabase", QStringLiteral("Add database"), "plus", 12},
        {&notion, "addPage", QStringLiteral("Add page"), "plus", 12},
        {&trello, "addBoard", QStringLiteral("Add board"), "plus", 12},
        {&obsidian, "changeVault", QStringLiteral("Change vault…"), "folder", 12},
    };
    // Keyed by the symbol's name, so that each new pill can be compared with the pictures of the
    // earlier ones.
    QMap<QString, QImage> pillSymbols;
    for (const auto& c : buttons) {
        SCOPED_TRACE(c.name);
        auto* button = shown<QAbstractButton>(c.pane, QString::fromUtf8(c.name));
        ASSERT_TRUE(button);
        // A button still at an interim size would put symbol and text in the wrong place, so the
        // picture waits for the final one.
        ASSERT_TRUE(test::waitUntil([&] { return button->size() == button->sizeHint(); }));
        EXPECT_EQ(button->text(), c.text);
        const QImage image = button->grab().toImage();
        auto* pill = qobject_cast<InkPillButton*>(button);
        // Leaves out the ends, 8 pixels on a pill and 6 on a bordered button, so that the outline
        // is not taken for the first run of ink.
        const QRect face = pill ? pill->pillRect().toRect().adjusted(8, 0, -8, 0) : image.rect().adjusted(6, 0, -6, 0);
        // Two pixels left of that area, still inside the button: on a pill this is 6 in from its
        // edge, on the dark ink and clear of the symbol.
        const QColor ground = image.pixelColor(face.left() - 2, image.height() / 2);
        const QList<std::pair<int, int>> runs =
            test::inkColumns(image, QRect(face.left(), image.height() / 2 - 7, face.width(), 15), ground, 60);
        // The first run is the symbol and the second the start of the text; with fewer than two,
        // there is no gap to measure.
        ASSERT_GE(runs.size(), 2);
        const int width = runs[0].second - runs[0].first + 1;
        EXPECT_GE(width, 8) << "a symbol about as big as the text";
        EXPECT_LE(width, c.widest);
        EXPECT_GE(runs[1].first - runs[0].second - 1, 4) << "a clear gap before the text";
        EXPECT_LE(runs[1].first - runs[0].second - 1, 9);
        // As strong as the label's text.
        EXPECT_GT(test::strongestInk(image, QRect(runs[0].first, 0, width, image.height()), ground), 120);
        // The bordered "Add page" stops here. Its plus is dark on light, so it could not match the
        // white plus of the pills pixel for pixel.
        if (!pill)
            continue;
        // Pills with the same symbol show the same picture; others another.
        const QImage symbol = image.copy(runs[0].first, 0, width, image.height());
        // Works in both directions: "Add board" must show the same plus as "Add database", and the
        // folder must differ from both the plus and the list symbol.
        for (auto [other, picture] : pillSymbols.asKeyValueRange())
            EXPECT_EQ(picture == symbol, other == QString::fromUtf8(c.symbol)) << "beside " << other.toStdString();
        EXPECT_FALSE(symbols.contains(symbol));
        // Inserted after the comparison, so a pill is not compared with itself. A second plus
        // replaces the first, which it has just been shown to equal.
        pillSymbols.insert(QString::fromUtf8(c.symbol), symbol);
    }
    test::settingsShot(&reminders, QStringLiteral("reminders-granted-symbol"));
    test::settingsShot(&notion, QStringLiteral("notion-buttons"));
    test::settingsShot(&trello, QStringLiteral("trello-buttons"));
    test::settingsShot(&obsidian, QStringLiteral("obsidian-buttons"));
}
