// The tour, the Settings window and the setup views as a user meets them: every step a new
// user walks (with the vault picker's screens), every Settings section, and every source
// pane in each of its states, with the wizard a pane runs and the reading-mode picker.
#include "app/ReadableSurfaces.h"

#include "app/StatusMenuModel.h"
#include "onboarding/ConnectSourceStep.h"
#include "onboarding/DayLineStep.h"
#include "onboarding/FirstTaskStep.h"
#include "onboarding/MappingSteps.h"
#include "onboarding/WholeTour.h"
#include "settings/ObsidianSourceDetail.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/SourcesSettingsView.h"
#include "settings/SourcesWorld.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "setup/TextBlock.h"
#include "sources/obsidian/VaultFixture.h"
#include "support/AppShell.h"
#include "support/TempDir.h"
#include "support/TourDriver.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QDialog>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velled::test {

namespace {

using tour_walk::Kind;
using TourStepKind = OnboardingFlow::Step;
using Card = SourcesModel::Card;

// Texts in colours their Parts fix: deep amber on light amber, white on the green badge.
const QString kLooksRight = QStringLiteral("looks right");
// Both badge texts are passed as faint, and a faint text is matched whole: "Open" covers a text
// that reads exactly so and no longer one that holds the word. Under a light desktop no ratio is
// asked of them; under a dark one they must keep about 0.9 of what they read in light.
const QString kOpenBadge = QStringLiteral("Open");

// --- the tour --------------------------------------------------------------------------

// The tour's window once `walk` has brought it where it shows what is read; a walk that
// opens a window of its own (the vault picker) hands that one back in `window`.
using TourWalk = std::function<void(WholeTour& t, QWidget*& window)>;

// Takes faint before dimmed, while ReadableSurface is filled with dimmed before faint. Both are
// string lists, so a swap still compiles and quietly holds the texts to the wrong rule.
ReadableSurface tourSurface(const QString& name, const QStringList& mustRead, TourWalk walk, bool drawnLight = true,
                            const QStringList& faint = {}, const QStringList& dimmed = {})
{
    // The walk is captured by value because the surface is only described here; it runs later,
    // once for each show(), and each run starts from a fresh tour.
    return {QStringLiteral("Tour ") + name,
            [walk] {
                // Shared, since the ShownSurface carries the tour along with its window: the
                // window belongs to the tour and has to outlive the reading.
                auto tour = std::make_shared<WholeTour>();
                // The tour's own window is what is read unless the walk points this at another
                // one.
                QWidget* window = tour->window.get();
                walk(*tour, window);
                // An ASSERT in a walk leaves only that walk, so its failure has to be looked for
                // here. The empty surface has a null window, which reads as an empty Reading, and
                // expectReadable then fails on its null pixels instead of measuring a half-walked
                // tour.
                if (testing::Test::HasFatalFailure() || !window)
                    return ShownSurface{};
                flushDeletes();
                return ShownSurface{tour, window};
            },
            drawnLight, mustRead, dimmed, faint};
}

// Enough databases for the pick step to offer its search field.
QStringList manyDatabases()
{
    // Six names. The tour's pick step adds only the last five, as its world already holds the
    // database it ticks; the Settings wizard adds all six.
    return {QStringLiteral("Sprint"), QStringLiteral("Home"), QStringLiteral("Garden"),
            QStringLiteral("Books"),  QStringLiteral("Trips"), QStringLiteral("Errands")};
}

// On to the source's pick step with `item` ticked.
void pickIn(WholeTour& t, Kind kind, const QString& item)
{
    // The item is an id and not the name on the row: the board read as "Launch" is ticked as "b1".
    // The source must be connected before the tour moves on, and the step is checked before the
    // tick so that a walk gone astray fails here and not on a missing row.
    tour_walk::toConnect(t, kind);
    ASSERT_TRUE(t.connected());
    ASSERT_TRUE(t.next());
    ASSERT_EQ(t.flow().currentStep(), TourStepKind::pickDatabase);
    ASSERT_TRUE(t.tick(item));
}

// The reminders connect step answered with the fixture's folder.
void remindersConnected(WholeTour& t)
{
    // Arriving at this step leaves it unconnected, which is what "reminders not connected" reads;
    // the press is what connects it. The sources whose tokens the world already holds need no such
    // press.
    tour_walk::toConnect(t, Kind::reminders);
    ASSERT_TRUE(t.press(QStringLiteral("connect")));
    ASSERT_TRUE(t.connected());
}

// The vault picker the Obsidian connect step opens, its window handed back.
void vaultPicker(WholeTour& t, QWidget*& window)
{
    // What the sheet is to list has to be set in knownVaults before this call, since the press
    // opens it. Without that it reads "No vaults registered", which one surface relies on.
    tour_walk::toConnect(t, Kind::obsidian);
    ASSERT_TRUE(t.press(QStringLiteral("connect")));
    ASSERT_TRUE(t.vaultSheet());
    window = t.vaultSheet()->window();
}

// Two registered vaults: one open, one whose folder is gone.
QList<ObsidianVaultDiscovery::KnownVault> twoVaults(const QString& there, const QString& gone)
{
    // The two differ in their flags as well as in their paths, so one reading holds both looks of
    // a row. Callers pass a path for "Archive" that nothing here creates.
    return {{QStringLiteral("v1"), QStringLiteral("Notes"), QUrl::fromLocalFile(there), {}, true, false, true},
            {QStringLiteral("v2"), QStringLiteral("Archive"), QUrl::fromLocalFile(gone), {}, false, true, false}};
}

// A folder the vault picker browses to, holding the given vaults one level down (none: it is
// no vault at all): in the home folder, so the sheet shows it as "~/<screen>" whatever the
// temporary folder's name.
QString browsedFolder(const QString& screen, const QStringList& vaults)
{
    // The folder's name ends up in a text: "oneFolderDeeper" with "Inner" is shown as
    // "~/oneFolderDeeper/Inner", which the surface lists word for word as dimmed. A folder named
    // at random would never match that entry.
    const QString folder = QDir::homePath() + QLatin1Char('/') + screen;
    // A folder that is there already is kept, so a surface built again under another desktop finds
    // the same one. Vaults add up under one screen name, though: each name must be used with the
    // same list of vaults throughout, or a screen meant for one vault would find several.
    QDir().mkpath(folder);
    // A .obsidian folder is what marks a folder as a vault. With "severalVaults" and the vaults
    // Home and Work this makes ~/severalVaults/Home/.obsidian and ~/severalVaults/Work/.obsidian,
    // and the browsed folder itself has none.
    for (const QString& vault : vaults)
        QDir().mkpath(folder + QLatin1Char('/') + vault + QStringLiteral("/.obsidian"));
    return folder;
}

// The screen's name serves twice: as the name of the folder browsed to and as the object name of
// the screen the sheet must show for it. The vaults given have to lead to that very screen, none
// to "notAVault", one to "oneFolderDeeper", two to "severalVaults".
void browsedVaultPicker(WholeTour& t, QWidget*& window, const QStringList& vaults, const QString& screen)
{
    const QString folder = browsedFolder(screen, vaults);
    // Answers in place of the folder dialog, which would wait for a user. The path is captured by
    // value because the callback outlives this function.
    t.world.services.chooseVaultFolder = [folder](QWidget*) { return std::optional<QString>(folder); };
    t.knownVaults = twoVaults(t.vaultInTour.path(), t.data.file(QStringLiteral("gone")));
    vaultPicker(t, window);
    // A failed ASSERT in vaultPicker returns only from there, and the sheet used next may then be
    // null.
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(click(t.vaultSheet(), QStringLiteral("browse")));
    ASSERT_TRUE(shown(t.vaultSheet(), screen));
}

// Past the day-line step, on the first-task step.
void onTheFirstTask(WholeTour& t)
{
    // The first step on leads from the welcome to the founder note, the second to the tool picker.
    // Choosing no tool but "on its own" skips the connect steps and goes straight to the day-line.
    ASSERT_TRUE(t.next());
    ASSERT_TRUE(t.next());
    ASSERT_TRUE(t.press(QStringLiteral("onItsOwn")));
    // Wrapped so that an ASSERT failing inside passDayLine ends this walk too, not just that call.
    ASSERT_NO_FATAL_FAILURE(t.passDayLine());
    ASSERT_EQ(t.flow().currentStep(), TourStepKind::firstVell);
    // Read once the sources have answered, the same under either desktop.
    ASSERT_TRUE(t.settle([&] {
        // The step is looked up anew at each poll rather than kept. Another kind of step gives
        // null here, which counts as not ready yet.
        auto* step = dynamic_cast<FirstVellStep*>(t.step());
        return step && !step->model().isLoading();
    }));
}

// Each entry walks from the start on its own, so the entries can be reordered or dropped freely. A
// mustRead text need only be part of a text that was read, upper and lower case counting, while
// faint and dimmed entries must equal the whole text.
QList<ReadableSurface> tourSurfaces()
{
    return {
        tourSurface(QStringLiteral("welcome"), {QStringLiteral("Always just")}, [](WholeTour&, QWidget*&) {}),
        tourSurface(QStringLiteral("founder note"), {QStringLiteral("I hope it helps you too.")},
                    [](WholeTour& t, QWidget*&) { ASSERT_TRUE(t.next()); }),
        tourSurface(QStringLiteral("tool picker"), {QStringLiteral("Where are you keeping"), QStringLiteral("on its own")},
                    [](WholeTour& t, QWidget*&) {
                        // The first step leads to the founder note, the second to the tool picker.
                        // Two tools are then chosen, so the picker is read with a choice made and
                        // not as it first opens.
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.press(QStringLiteral("tool-notion")));
                        ASSERT_TRUE(t.press(QStringLiteral("tool-obsidian")));
                    },
                    true, {QStringLiteral("→")}),
        tourSurface(QStringLiteral("Notion mode"), {QStringLiteral("How is your Notion organised?")},
                    [](WholeTour& t, QWidget*&) {
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.press(QStringLiteral("tool-notion")));
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.press(QStringLiteral("mode-database")));
                    }),
        tourSurface(QStringLiteral("Notion not connected"), {QStringLiteral("Connect Notion.")},
                    [](WholeTour& t, QWidget*&) {
                        // Cleared before the walk, as the world starts with a token: with it the
                        // connect step comes up connected, which is what the next surface reads.
                        t.world.notionTokens.clear();
                        tour_walk::toConnect(t, Kind::databases);
                    }),
        tourSurface(QStringLiteral("Notion connected"), {QStringLiteral("Connect Notion.")},
                    [](WholeTour& t, QWidget*&) {
                        tour_walk::toConnect(t, Kind::databases);
                        ASSERT_TRUE(t.connected());
                    }),
        tourSurface(QStringLiteral("Notion databases picked"), {QStringLiteral("Sprint"), QStringLiteral("Search")},
                    [](WholeTour& t, QWidget*&) {
                        // The first name, "Sprint", is left out because the tour's world has that
                        // database already; it is still one of the texts that must be read. The
                        // others are added before the walk so that the pick step finds all six
                        // when it loads.
                        for (const QString& name : manyDatabases().mid(1))
                            t.world.notionServer.addDatabase(name);
                        pickIn(t, Kind::databases, t.databaseId);
                    },
                    true, {kLooksRight}),
        tourSurface(QStringLiteral("mark doing"), {QStringLiteral("In progress")},
                    [](WholeTour& t, QWidget*&) {
                        // "In progress" is both faint and a text that must be read: it is excused
                        // from the fixed bars, but the surface fails if the column is missing
                        // altogether.
                        pickIn(t, Kind::databases, t.databaseId);
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.columnsShown());
                    },
                    true, {QStringLiteral("In progress")}),
        tourSurface(QStringLiteral("mark done"), {QStringLiteral("Done")},
                    [](WholeTour& t, QWidget*&) {
                        pickIn(t, Kind::databases, t.databaseId);
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.columnsShown());
                        // No column is ticked in between: the tour moves on from the doing step
                        // with what it suggests. The columns are waited for again because the done
                        // step shows its own.
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.columnsShown());
                    },
                    true, {QStringLiteral("Done")}),
        tourSurface(QStringLiteral("Notion pages picked"), {QStringLiteral("Chores")},
                    [](WholeTour& t, QWidget*&) {
                        // The pages have to exist on the server before the walk reaches the pick
                        // step; the first one returned is the one ticked.
                        const QStringList pages = tour_walk::addPages(t.world.notionServer);
                        pickIn(t, Kind::pages, pages.first());
                    },
                    true, {kLooksRight}),
        tourSurface(QStringLiteral("Trello not connected"), {QStringLiteral("Connect Trello.")},
                    [](WholeTour& t, QWidget*&) {
                        // As with Notion, the token goes before the walk: the world starts signed
                        // in to Trello, and the boards surface below counts on that.
                        t.world.trelloTokens.clear();
                        tour_walk::toConnect(t, Kind::boards);
                    }),
        tourSurface(QStringLiteral("Trello boards picked"), {QStringLiteral("Launch")},
                    [](WholeTour& t, QWidget*&) { pickIn(t, Kind::boards, QStringLiteral("b1")); }),
        tourSurface(QStringLiteral("reminders not connected"), {QStringLiteral("Allow Reminders access.")},
                    [](WholeTour& t, QWidget*&) { tour_walk::toConnect(t, Kind::reminders); }),
        tourSurface(QStringLiteral("reminders connected"), {QStringLiteral("Allow Reminders access.")},
                    [](WholeTour& t, QWidget*&) { remindersConnected(t); }),
        tourSurface(QStringLiteral("reminder lists picked"), {QStringLiteral("Work")},
                    [](WholeTour& t, QWidget*&) {
                        // The list is ticked by its id, "work", while the surface must read its
                        // name, "Work"; the check tells the two apart by their case.
                        remindersConnected(t);
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.tick(QStringLiteral("work")));
                    }),
        tourSurface(QStringLiteral("time window"),
                    {QStringLiteral("Which reminders should Velled show?"), QStringLiteral("Also include reminders")},
                    [](WholeTour& t, QWidget*&) {
                        remindersConnected(t);
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.tick(QStringLiteral("work")));
                        ASSERT_TRUE(t.next());
                        ASSERT_EQ(t.flow().currentStep(), TourStepKind::pickTimeWindow);
                        // "Due today": the undated switch and its texts at full strength.
                        ASSERT_TRUE(t.settle(
                            [&] { return allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow")).size() == 3; }));
                        // The second of the three rows is "Due today". The wait before it makes
                        // sure all three are there, since at() must not be asked for a row beyond
                        // the end.
                        allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow")).at(1)->click();
                        flushDeletes();
                    }),
        tourSurface(QStringLiteral("Obsidian not connected"), {QStringLiteral("Pick your Obsidian vault.")},
                    [](WholeTour& t, QWidget*&) { tour_walk::toConnect(t, Kind::obsidian); }),
        tourSurface(QStringLiteral("vault picker"),
                    {QStringLiteral("Choose your Obsidian vault"), QStringLiteral("Notes")},
                    [](WholeTour& t, QWidget*& window) {
                        t.knownVaults = twoVaults(t.vaultInTour.path(), t.data.file(QStringLiteral("gone")));
                        vaultPicker(t, window);
                    },
                    false, {kOpenBadge}),
        tourSurface(QStringLiteral("vault picker, no vaults registered"), {QStringLiteral("No vaults registered")},
                    vaultPicker, false),
        tourSurface(QStringLiteral("vault picker, not a vault"), {QStringLiteral("That doesn't look like a vault")},
                    [](WholeTour& t, QWidget*& window) { browsedVaultPicker(t, window, {}, QStringLiteral("notAVault")); },
                    false),
        tourSurface(QStringLiteral("vault picker, one folder deeper"), {QStringLiteral("The vault is one folder deeper")},
                    [](WholeTour& t, QWidget*& window) {
                        // A single vault below the browsed folder makes the sheet offer that one.
                        // Its path is listed as dimmed, so it is held to 3:1 instead of 4.5:1 and
                        // must stay weaker than the strongest main text on the same ground.
                        browsedVaultPicker(t, window, {QStringLiteral("Inner")}, QStringLiteral("oneFolderDeeper"));
                    },
                    false, {}, {QStringLiteral("~/oneFolderDeeper/Inner")}),
        tourSurface(QStringLiteral("vault picker, several vaults"), {QStringLiteral("Multiple vaults found")},
                    [](WholeTour& t, QWidget*& window) {
                        // Two vaults below the folder are the fewest that leave the sheet unable
                        // to offer just one.
                        browsedVaultPicker(t, window, {QStringLiteral("Home"), QStringLiteral("Work")},
                                           QStringLiteral("severalVaults"));
                    },
                    false),
        tourSurface(QStringLiteral("Obsidian reading mode, specific folders"),
                    {QStringLiteral("Specific folders only"), QStringLiteral("PICK FOLDERS"), QStringLiteral("Projects")},
                    [](WholeTour& t, QWidget*&) {
                        t.knownVaults = twoVaults(t.vaultInTour.path(), t.data.file(QStringLiteral("gone")));
                        // Made before the folder is picked, so that the answer given below names a
                        // folder that exists inside the vault.
                        QDir().mkpath(t.vaultInTour.file(QStringLiteral("Projects")));
                        // Capturing the tour by reference holds here because the callback is
                        // stored in the tour's own world and goes with it.
                        t.world.services.chooseFolderInVault = [&t](QWidget*, const QString&) {
                            return std::optional<QString>(t.vaultInTour.file(QStringLiteral("Projects")));
                        };
                        // The picker's window goes into a variable of its own. Handing over the
                        // walk's window would leave it on the picker, while the surface to read is
                        // the tour's step behind it.
                        QWidget* sheet = nullptr;
                        vaultPicker(t, sheet);
                        if (testing::Test::HasFatalFailure())
                            return;
                        ASSERT_TRUE(click(t.vaultSheet(), QStringLiteral("vaultRow")));
                        ASSERT_TRUE(t.connected());
                        ASSERT_TRUE(t.next());
                        ASSERT_EQ(t.flow().currentStep(), TourStepKind::obsidianMode);
                        ASSERT_TRUE(t.settle(
                            [&] { return allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow")).size() == 3; }));
                        // The third row is "Specific folders only", and choosing it brings up the
                        // folder list that the next press adds to.
                        allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow")).at(2)->click();
                        flushDeletes();
                        // The press gets the Projects folder from the callback above, and its name
                        // then has to show among the picked folders.
                        ASSERT_TRUE(t.press(QStringLiteral("addFolder")));
                    }),
        tourSurface(QStringLiteral("day-line"), {QStringLiteral("A day, velled"), QStringLiteral("Always-visible day-line")},
                    [](WholeTour& t, QWidget*&) {
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.next());
                        ASSERT_TRUE(t.press(QStringLiteral("onItsOwn")));
                        ASSERT_EQ(t.flow().currentStep(), TourStepKind::dayLine);
                        // The card with "notNow" comes only after a delay on the world's clock.
                        // Moving that clock on by the whole delay spares the test the wait; what
                        // is left is for the button to become usable.
                        t.world.clock.advance(DayLineStep::reserveCardDelay);
                        ASSERT_TRUE(waitUsable(t.step(), QStringLiteral("notNow")));
                    },
                    true, {QStringLiteral("A TYPICAL DAY"), QStringLiteral("Look up — Velled is alive now.")}),
        tourSurface(QStringLiteral("first task"), {QStringLiteral("OR TYPE ONE"), QStringLiteral("e.g. write the proposal")},
                    [](WholeTour& t, QWidget*&) { onTheFirstTask(t); }),
        tourSurface(QStringLiteral("first task with candidates"), {QStringLiteral("Call Ann")},
                    [](WholeTour& t, QWidget*&) {
                        // Folder and list are set before the walk, so the first-task step finds
                        // them when it loads its candidates. The surface above leaves both out and
                        // reads the step without them.
                        t.world.reminders.setFolder(t.world.user, t.vdir.path());
                        t.world.reminders.setEnabledListIds(t.world.user, {QStringLiteral("work")});
                        onTheFirstTask(t);
                        ASSERT_TRUE(waitUsable(t.step(), QStringLiteral("candidateRow")));
                    },
                    true, {QStringLiteral("R")}),
        tourSurface(QStringLiteral("finale"), {QStringLiteral("Get back to work")},
                    [](WholeTour& t, QWidget*&) {
                        // onTheFirstTask fails by ASSERT, which does not end this lambda, hence
                        // the check before anything is typed into a step that may not be there.
                        onTheFirstTask(t);
                        if (testing::Test::HasFatalFailure())
                            return;
                        ASSERT_TRUE(typeInto(t.step(), QStringLiteral("taskField"), QStringLiteral("Draft the brief")));
                        t.pressReturn();
                        ASSERT_EQ(t.flow().currentStep(), TourStepKind::finale);
                    }),
    };
}

// --- the Settings window ---------------------------------------------------------------

// A section of the launched program's Settings window, tall enough to show all of it.
ReadableSurface sectionSurface(SettingsSection section, const QStringList& mustRead, const QStringList& faint = {})
{
    // The window follows the desktop, so drawnLight is false and the secondary colour is held to
    // the 4.5:1 bar in every section.
    return {QStringLiteral("Settings ") + settingsSectionTitle(section),
            [section] {
                // The whole program is kept alive beside its window, which belongs to it.
                auto shell = std::make_shared<AppShell>();
                shell->app().perform(StatusAction::openSettings);
                SettingsWindowController* settings = shell->app().settingsWindow();
                QWidget* window = settings ? settings->window() : nullptr;
                if (!window) {
                    // ADD_FAILURE and a return, because ASSERT returns nothing and will not
                    // compile in a function that has a value to return.
                    ADD_FAILURE() << "no settings window";
                    return ShownSurface{};
                }
                // The width is the window's own, so lines wrap as a user sees them; only the
                // height is stretched, to keep the lower part of a long section from being cut
                // off.
                window->resize(SettingsWindowController::kContentSize.width(), 1600);
                shell->app().settingsNavigation()->setSelection(section);
                flushDeletes();
                return ShownSurface{shell, window};
            },
            false, mustRead, {}, faint};
}

// The Sources section over the stores of a world the test sets up: its cards, one opened.
struct SourcesShown {
    // The order of the members matters: they are destroyed from the last to the first. The view
    // goes before the stores and services it was built over, and the reloaded store before the
    // world whose settings it was made from.
    SourcesWorld sources;
    VaultFixture vault;
    TempDir folders;
    // Filled only by vaultGone. It owns the store that the services then point to by a plain
    // pointer, so it has to live as long as the view does.
    std::unique_ptr<ObsidianVaultStore> reloaded;
    std::unique_ptr<SourcesSettingsView> view;
};

using SourcesSetUp = std::function<void(SourcesShown& s)>;
// What the user does in the open card before it is read; `window` may be narrowed to a part.
using SourcesAct = std::function<void(SourcesShown& s, QWidget*& window)>;

// The content is the object name of the part the opened card must show, and reaching it proves the
// set-up took hold. As in tourSurface, faint comes before dimmed here and after it in the surface.
ReadableSurface sourcesSurface(const QString& name, const QStringList& mustRead, Card card,
                               SourcesSetUp setUp, const QString& content, SourcesAct act = {}, bool drawnLight = false,
                               const QStringList& faint = {}, const QStringList& dimmed = {})
{
    // Everything is captured by value, since the arguments are gone by the time the surface is
    // shown.
    return {QStringLiteral("Settings Sources ") + name,
            [=] {
                auto s = std::make_shared<SourcesShown>();
                // Some cards need no set-up and pass none; calling an empty std::function would
                // throw.
                if (setUp)
                    setUp(*s);
                if (testing::Test::HasFatalFailure())
                    return ShownSurface{};
                // Built only after the set-up, so the view starts from the stores as the set-up
                // left them. vaultGone depends on this: it swaps a store in the services that are
                // handed over here.
                s->view = std::make_unique<SourcesSettingsView>(s->sources.services);
                s->view->resize(620, 1400);
                // The reminders card's header shows the first answer about the folder.
                QSignalSpy answered(&s->view->model(), &SourcesModel::remindersStatusRefreshed);
                s->view->show();
                // The spy is connected before the view is shown, so an answer that comes at once
                // is not missed. Without the wait the header might be read before the answer under
                // one desktop and after it under the other, and the ratios compared would be of
                // different texts.
                if (!waitUntil([&] { return !answered.isEmpty(); })) {
                    ADD_FAILURE() << "the reminders folder was never asked about";
                    return ShownSurface{};
                }
                QWidget* window = s->view.get();
                // Opens the card; its content is then waited for by name rather than taken to be
                // there at once.
                s->view->toggle(card);
                if (!waitUntil([&] { return shown(s->view.get(), content) != nullptr; })) {
                    ADD_FAILURE() << "the card does not show " << content.toStdString();
                    return ShownSurface{};
                }
                // The act gets the window by reference and may narrow it to the wizard, a dialog
                // or a single row; left alone, the whole section is read.
                if (act)
                    act(*s, window);
                if (testing::Test::HasFatalFailure() || !window)
                    return ShownSurface{};
                flushDeletes();
                return ShownSurface{s, window};
            },
            drawnLight, mustRead, dimmed, faint};
}

// The world starts signed in to both services, so being signed out takes a step of its own;
// "Trello connected" needs no set-up at all.
void notionSignedOut(SourcesShown& s) { s.sources.world.notionTokens.clear(); }
void trelloSignedOut(SourcesShown& s) { s.sources.world.trelloTokens.clear(); }

void notionWithADatabase(SourcesShown& s)
{
    // The id is the one the server gave for the new database, so the configured source and the
    // server's database are the same one. No status is mapped, which is why the pane says "No
    // statuses mapped yet".
    NotionTodoSources::SourceConfig config;
    config.databaseId = s.sources.world.notionServer.addDatabase(QStringLiteral("Sprint"));
    config.databaseName = QStringLiteral("Sprint");
    config.statusPropertyName = QStringLiteral("Status");
    s.sources.world.notionConfigs.setConfig(s.sources.world.user, config);
}

void remindersFolder(SourcesShown& s)
{
    // The list is written to the folder first, then the folder is set and the list enabled by the
    // same id, "work". The due-today mode is what puts the "Due today" text on the pane.
    s.sources.vdir.list(QStringLiteral("work"), QStringLiteral("Work"));
    s.sources.world.reminders.setFolder(s.sources.world.user, s.sources.vdir.path());
    s.sources.world.reminders.setEnabledListIds(s.sources.world.user, {QStringLiteral("work")});
    s.sources.world.reminders.setTimeMode(s.sources.world.user, VdirRemindersConfig::TimeMode::dueToday);
}

// Switched off (as Disconnect leaves it): the pane invites to allow access.
void remindersOff(SourcesShown& s)
{
    s.sources.world.reminders.setIsUserDisabled(s.sources.world.user, true);
}

void remindersFolderGone(SourcesShown& s)
{
    // The path is given to the settings and to the store alike, so the two agree on a folder that
    // is not there.
    const QString gone = s.folders.file(QStringLiteral("gone"));
    s.sources.world.reminders.setFolder(s.sources.world.user, gone);
    s.sources.remindersStore.setFolder(gone);
}

void vaultWithFolders(SourcesShown& s, const QStringList& folders)
{
    // An empty list is a case of its own: folder mode with nothing picked, where the pane must
    // read "Pick one or more folders".
    s.sources.world.vault.setVault(s.sources.world.user, s.vault.path());
    s.sources.world.mode.setMode(s.sources.world.user, ObsidianModeConfig::Mode::folderMode);
    s.sources.world.mode.setSelectedFolders(s.sources.world.user, folders);
}

void vaultGone(SourcesShown& s)
{
    // The order makes the case: the vault is set while its folder still exists, the folder is then
    // removed, and a second store made from the same settings meets the loss as a restarted
    // program would. The services must point to that store before the view is built.
    s.sources.world.vault.setVault(s.sources.world.user, s.vault.path());
    QDir(s.vault.path()).removeRecursively();
    s.reloaded = std::make_unique<ObsidianVaultStore>(s.sources.world.settings);
    s.sources.services.flows.vault = s.reloaded.get();
}

// The wizard the open pane runs after a click on `button`, alone: it draws light.
SourcesAct wizardAfter(const QString& button, const QString& shows)
{
    return [button, shows](SourcesShown& s, QWidget*& window) {
        // An item row's edit button shows only under the pointer; a click needs no pointer.
        auto* press = s.view->findChild<QAbstractButton*>(button);
        ASSERT_TRUE(press);
        press->click();
        flushDeletes();
        // The detail may be null when no card is open. The host is looked up only after the click,
        // which is what starts the wizard.
        SourceWizardHost* host = s.view->detail() ? s.view->detail()->wizardHost() : nullptr;
        ASSERT_TRUE(host);
        ASSERT_TRUE(waitUntil([&] { return shown(host, shows) != nullptr; }));
        // From here on only the wizard is read. Its surfaces are marked as drawn light, and the
        // pane around it, which follows the desktop, must not be held to the rules of light paper.
        window = host;
    };
}

// The reminders wizard of the pane, walked to its last step: the folder chosen, a list
// ticked, the time window kept.
void remindersWizardToItsEnd(SourcesShown& s, QWidget*& window)
{
    // The list has to be in the folder before the wizard gets to its pick step, where it is
    // ticked.
    s.sources.vdir.list(QStringLiteral("work"), QStringLiteral("Work"));
    wizardAfter(QStringLiteral("allowReminders"), QStringLiteral("connectSourceStep"))(s, window);
    // If the wizard did not open, the window is still the whole section and the cast gives null,
    // so the ASSERT below also catches a failure inside the call above.
    auto* host = qobject_cast<SourceWizardHost*>(window);
    ASSERT_TRUE(host);
    // Waits until the step's main button is enabled, presses Return, then waits for the step
    // expected next. It returns a bool, so it can only use EXPECT inside; the ASSERT around each
    // call is what stops the walk.
    const auto onTo = [host](TourStepKind step) {
        EXPECT_TRUE(waitUntil([host] {
            WizardStep* shown = host->currentStepView();
            return shown && shown->primaryButton() && shown->primaryButton()->isEnabled();
        }));
        host->pressReturn();
        flushDeletes();
        return waitUntil([host, step] { return host->flow().currentStep() == step; });
    };
    ASSERT_TRUE(click(host, QStringLiteral("connect")));
    ASSERT_TRUE(waitUntil([host] { return shown(host, QStringLiteral("successMessage")) != nullptr; }));
    ASSERT_TRUE(onTo(TourStepKind::pickDatabase));
    // The row is found by its item id and not by its place, so other lists in the folder would not
    // change which one is ticked.
    ASSERT_TRUE(clickWhere(host, QStringLiteral("pickRow"),
                           [](QAbstractButton* row) { return row->property("itemId").toString() == QLatin1String("work"); }));
    // Nothing is chosen on the time window step: it is left with the choice it opens with.
    ASSERT_TRUE(onTo(TourStepKind::pickTimeWindow));
    ASSERT_TRUE(onTo(TourStepKind::sourceComplete));
    // Read once the reminders are counted, the same under either desktop.
    ASSERT_TRUE(waitUntil([host] {
        // The success text counts as ready only once it starts this way; before that the step
        // shows something else, and the reading would depend on timing.
        auto* message = shown<TextBlock>(host, QStringLiteral("message"));
        return message && message->text().startsWith(QStringLiteral("Velled is connected"));
    }));
}

// The vault picker the Obsidian pane opens on `button`, on the screen `screen`.
SourcesAct vaultPickerAfter(const QString& button, const QStringList& browsedVaults, const QString& screen)
{
    return [=](SourcesShown& s, QWidget*& window) {
        OnboardingServices& wizard = s.sources.world.services;
        // The callbacks are stored in the world that the captured object owns, so the reference
        // lasts as long as they do. They are set before the click, since the click is what opens
        // the picker.
        wizard.knownVaults = [&s] { return twoVaults(s.vault.path(), s.folders.file(QStringLiteral("gone"))); };
        const QString browsed = browsedFolder(screen, browsedVaults);
        wizard.chooseVaultFolder = [browsed](QWidget*) { return std::optional<QString>(browsed); };
        ASSERT_TRUE(click(s.view.get(), button));
        auto* dialog = s.view->findChild<QDialog*>(QStringLiteral("vaultPickerDialog"));
        ASSERT_TRUE(dialog);
        ObsidianVaultPickerSheet* sheet = ObsidianVaultPickerSheet::sheetIn(dialog);
        ASSERT_TRUE(sheet);
        // "vaultList" is the screen the sheet opens on, so nothing is browsed for it; the other
        // screens come up only after a folder has been chosen.
        if (screen != QLatin1String("vaultList")) {
            ASSERT_TRUE(click(sheet, QStringLiteral("browse")));
        }
        ASSERT_TRUE(waitUntil([&] { return shown(sheet, screen) != nullptr; }));
        // The dialog is read and not the section behind it, so the texts of the Obsidian pane do
        // not count towards this surface.
        window = dialog;
    };
}

// A mode row of the reading-mode picker in the Obsidian pane: drawn light in any Settings.
SourcesAct modeRow(int index)
{
    // Row 0 is "Today's daily note only" and row 2 "Specific folders only", the one selected in
    // folder mode. The count is checked first because at() must not go beyond the end. Only the
    // row is read, as it alone is drawn light while the pane around it follows the desktop.
    return [index](SourcesShown& s, QWidget*& window) {
        const QList<QAbstractButton*> rows = allShown<QAbstractButton>(s.view.get(), QStringLiteral("choiceRow"));
        ASSERT_EQ(rows.size(), 3);
        window = rows.at(index);
    };
}

QList<ReadableSurface> settingsSurfaces()
{
    // Shared by the surfaces that need a vault in folder mode with something picked, the mode rows
    // among them: it is what makes the third row the selected one.
    const auto folders = [](SourcesShown& s) { vaultWithFolders(s, {QStringLiteral("Projects"), QString()}); };
    return {
        sectionSurface(SettingsSection::sources, {QStringLiteral("Notion"), QStringLiteral("Obsidian")}),
        sectionSurface(SettingsSection::rhythm, {}),
        sectionSurface(SettingsSection::schedule, {},
                       {QStringLiteral("Mo"), QStringLiteral("Tu"), QStringLiteral("We"), QStringLiteral("Th"),
                        QStringLiteral("Fr")}),
        // The chosen scheme's summary, the primary colour at 0.55 on the chosen row's fill,
        // is dimmed as the others are.
        sectionSurface(SettingsSection::general, {QStringLiteral("Default — 8 muted earth tones")}),
        sectionSurface(SettingsSection::about, {}),
        sourcesSurface(QStringLiteral("Notion not connected"), {QStringLiteral("Notion")}, Card::notion, notionSignedOut,
                       QStringLiteral("notionNotConnected")),
        sourcesSurface(QStringLiteral("Notion connected"), {QStringLiteral("Sprint")}, Card::notion, notionWithADatabase,
                       QStringLiteral("notionConnected"), {}, false, {QStringLiteral("No statuses mapped yet")}),
        sourcesSurface(QStringLiteral("Notion wizard picking databases"), {QStringLiteral("Sprint"), QStringLiteral("Search")},
                       Card::notion,
                       [](SourcesShown& s) {
                           // This world has no "Sprint" of its own, so all six names are added,
                           // where the tour adds five.
                           for (const QString& name : manyDatabases())
                               s.sources.world.notionServer.addDatabase(name);
                       },
                       QStringLiteral("notionConnected"), wizardAfter(QStringLiteral("addDatabase"), QStringLiteral("pickRow")),
                       true, {kLooksRight}),
        sourcesSurface(QStringLiteral("Notion wizard mapping a database"), {QStringLiteral("In progress")}, Card::notion,
                       notionWithADatabase, QStringLiteral("notionConnected"),
                       wizardAfter(QStringLiteral("editItem"), QStringLiteral("columnRow")), true),
        sourcesSurface(QStringLiteral("Trello not connected"), {QStringLiteral("Trello")}, Card::trello, trelloSignedOut,
                       QStringLiteral("trelloNotConnected")),
        sourcesSurface(QStringLiteral("Trello wizard picking boards"), {QStringLiteral("Launch")}, Card::trello,
                       [](SourcesShown& s) { s.sources.world.trelloServer.addBoard(QStringLiteral("b1"), QStringLiteral("Launch")); },
                       QStringLiteral("trelloConnected"), wizardAfter(QStringLiteral("addBoard"), QStringLiteral("pickRow")),
                       true),
        sourcesSurface(QStringLiteral("Trello connected"), {}, Card::trello, {}, QStringLiteral("trelloConnected")),
        sourcesSurface(QStringLiteral("reminders not connected"),
                       {QStringLiteral("Allow Reminders access."), QStringLiteral("Velled reads your reminder lists")},
                       Card::reminders, remindersOff, QStringLiteral("remindersAllow")),
        sourcesSurface(QStringLiteral("reminders connected"), {QStringLiteral("Due today"), QStringLiteral("Also include")},
                       Card::reminders, remindersFolder, QStringLiteral("remindersGranted")),
        sourcesSurface(QStringLiteral("reminders folder unreadable"), {}, Card::reminders, remindersFolderGone,
                       QStringLiteral("remindersNeeded")),
        sourcesSurface(QStringLiteral("reminders wizard"), {QStringLiteral("Allow Reminders access.")}, Card::reminders,
                       remindersOff,
                       QStringLiteral("remindersAllow"),
                       wizardAfter(QStringLiteral("allowReminders"), QStringLiteral("connectSourceStep")), true),
        sourcesSurface(QStringLiteral("reminders wizard done"), {QStringLiteral("all set")}, Card::reminders, remindersOff,
                       QStringLiteral("remindersAllow"), remindersWizardToItsEnd, true),
        sourcesSurface(QStringLiteral("Obsidian not connected"),
                       {QStringLiteral("Connect your vault."), QStringLiteral("Pick the folder")}, Card::obsidian, {},
                       QStringLiteral("obsidianEmpty")),
        sourcesSurface(QStringLiteral("Obsidian vault not found"), {QStringLiteral("Vault not found")}, Card::obsidian,
                       vaultGone, QStringLiteral("obsidianMissing")),
        sourcesSurface(QStringLiteral("Obsidian specific folders"),
                       {QStringLiteral("PICK FOLDERS"), QStringLiteral("Projects"), QStringLiteral("(vault root)")},
                       Card::obsidian, folders, QStringLiteral("obsidianConnected")),
        sourcesSurface(QStringLiteral("Obsidian specific folders, none picked"),
                       {QStringLiteral("PICK FOLDERS"), QStringLiteral("Pick one or more folders")}, Card::obsidian,
                       [](SourcesShown& s) { vaultWithFolders(s, {}); }, QStringLiteral("obsidianConnected")),
        sourcesSurface(QStringLiteral("Obsidian mode row"), {QStringLiteral("Today's daily note only")}, Card::obsidian,
                       folders, QStringLiteral("obsidianConnected"), modeRow(0), true),
        sourcesSurface(QStringLiteral("Obsidian selected mode row"), {QStringLiteral("Specific folders only")},
                       Card::obsidian, folders, QStringLiteral("obsidianConnected"), modeRow(2), true),
        sourcesSurface(QStringLiteral("vault picker"),
                       {QStringLiteral("Choose your Obsidian vault"), QStringLiteral("Notes")},
                       Card::obsidian, folders, QStringLiteral("obsidianConnected"),
                       vaultPickerAfter(QStringLiteral("changeVault"), {}, QStringLiteral("vaultList")), false, {kOpenBadge}),
        sourcesSurface(QStringLiteral("vault picker, not a vault"), {QStringLiteral("That doesn't look like a vault")},
                       Card::obsidian, {}, QStringLiteral("obsidianEmpty"),
                       vaultPickerAfter(QStringLiteral("chooseVault"), {}, QStringLiteral("notAVault"))),
        sourcesSurface(QStringLiteral("vault picker, one folder deeper"), {QStringLiteral("The vault is one folder deeper")},
                       Card::obsidian, {}, QStringLiteral("obsidianEmpty"),
                       vaultPickerAfter(QStringLiteral("chooseVault"), {QStringLiteral("Inner")},
                                        QStringLiteral("oneFolderDeeper")),
                       false, {}, {QStringLiteral("~/oneFolderDeeper/Inner")}),
        sourcesSurface(QStringLiteral("vault picker, several vaults"), {QStringLiteral("Multiple vaults found")},
                       Card::obsidian, {}, QStringLiteral("obsidianEmpty"),
                       vaultPickerAfter(QStringLiteral("chooseVault"), {QStringLiteral("Home"), QStringLiteral("Work")},
                                        QStringLiteral("severalVaults"))),
    };
}

} // namespace

QList<ReadableSurface> setupSurfaces()
{
    // Nothing is built here: each entry is only a description until its show() runs, which
    // readUnder does once the desktop is in force. The prefixes "Tour" and "Settings" keep names
    // apart that occur in both lists, such as "vault picker", even when plainCellName has stripped
    // the spaces and commas.
    return tourSurfaces() + settingsSurfaces();
}

} // namespace velled::test
