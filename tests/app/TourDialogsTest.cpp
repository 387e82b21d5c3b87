// The welcome tour's window going, or the program quitting, while a folder dialog or the
// window permission box opened from the tour is open: on the launched program under its
// own event loop, the real dialogs driven from inside theirs, the settings in a file. The
// dialog closes as cancelled before the window goes, nothing it would have answered is
// saved, the source in progress goes back, and the tour counts as completed only when its
// window went.
#include "app/LaunchedTour.h"

#include "onboarding/DayLineStep.h"
#include "platform/DialogLoops.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/obsidian/VaultFixture.h"
#include "support/VdirFixture.h"

#include <QMessageBox>

#include <optional>

using namespace velled;

namespace {

using namespace launched;
using tour_walk::Kind;
using tour_walk::toConnect;

// What is open in the tour when it ends: nothing (the reading-mode step, the folder mode
// picked), the vault folder dialog of the vault picker's "Browse", the reading mode's
// "Add folder…" dialog, the reminders folder dialog of "Connect Reminders", or the box
// the day-line step's "Enable" shows where the window manager gives no window control.
enum class Open { nothing, vaultFolder, folderInVault, remindersFolder, permissionBox };

struct Case {
    Open open;
    Exit exit;
};

std::string caseName(const Case& c)
{
    static const char* opens[] = {"NothingOpen", "VaultFolderDialog", "FolderInVaultDialog", "RemindersFolderDialog",
                                  "PermissionBox"};
    return std::string(opens[int(c.open)]) + exitName(c.exit);
}

void PrintTo(const Case& c, std::ostream* os) { *os << caseName(c); }

// What the user has: a vault and a reminders folder, neither set up yet.
struct Disk {
    test::TempDir config;
    QString settingsFile = config.file(QStringLiteral("Velled.conf"));
    test::VaultFixture vault;
    test::VdirFixture reminders;

    Disk()
    {
        reminders.list(QStringLiteral("home"), QStringLiteral("Home"));
        morningScreenAnswered(settingsFile);
    }
};

// The vault connected through the picker's "Browse" and its folder dialog, then on to the
// reading-mode step with "Specific folders only" picked (saved at once).
void toFolderMode(Program& app, const Disk& disk)
{
    toConnect(app, Kind::obsidian);
    ASSERT_TRUE(test::click(app.step(), QStringLiteral("connect")));
    QWidget* sheet = app.vaultSheet();
    ASSERT_TRUE(sheet);
    const auto chosen = choose(disk.vault.path());
    ASSERT_TRUE(test::click(sheet, QStringLiteral("browse")));
    ASSERT_TRUE(chosen->acted() && !chosen->closedByTest());
    ASSERT_EQ(app.delegate->vault()->vaultPath(), disk.vault.path());
    app.pressReturn(); // Continue
    ASSERT_EQ(app.flow().currentStep(), Step::obsidianMode);
    const QList<QAbstractButton*> modes = test::allShown<QAbstractButton>(app.step(), QStringLiteral("choiceRow"));
    ASSERT_EQ(modes.size(), 3);
    modes.at(2)->click();
    test::flushDeletes();
    ASSERT_TRUE(test::waitUsable(app.step(), QStringLiteral("addFolder")));
}

// No source: on to the day-line step, where the reserve card offers "Enable".
void toReserveCard(Program& app)
{
    ASSERT_TRUE(app.next()); // Begin
    ASSERT_TRUE(app.next()); // the founder's note
    ASSERT_TRUE(app.press(QStringLiteral("onItsOwn")));
    ASSERT_EQ(app.flow().currentStep(), Step::dayLine);
    app.clock.advance(DayLineStep::reserveCardDelay);
    ASSERT_TRUE(test::waitUsable(app.step(), QStringLiteral("enable")));
}

class TourDialogs : public testing::TestWithParam<Case> {};

TEST_P(TourDialogs, CloseAsCancelledBeforeTheWindowGoesAndNothingIsKept)
{
    const Case c = GetParam();
    Disk disk;
    const std::string before = sourceLines(disk.settingsFile);
    // How many dialog loops still ran when the dialog went, and when the window went.
    std::optional<int> loopsWhenTheDialogWent;
    std::optional<int> loopsWhenTheWindowWent;
    // Whether the window still stood when the dialog closed (or went).
    std::optional<bool> windowStoodWhenTheDialogClosed;
    QPointer<OnboardingWindowController> window;
    QObject watching;
    {
        Program app(disk.settingsFile);
        window = app.window();
        ASSERT_TRUE(window);
        QObject::connect(window, &QObject::destroyed, &watching,
                         [&] { loopsWhenTheWindowWent = dialog_loops::running(); });

        const auto drive = [&] {
            if (c.open == Open::remindersFolder)
                toConnect(app, Kind::reminders);
            else if (c.open == Open::vaultFolder)
                toConnect(app, Kind::obsidian);
            else if (c.open == Open::permissionBox)
                toReserveCard(app);
            else
                toFolderMode(app, disk);
            if (testing::Test::HasFatalFailure())
                return;
            if (c.open == Open::nothing) {
                end(app, c.exit);
                return;
            }
            // A folder dialog is pointed at a folder it could answer with, then the tour
            // ends inside the dialog's loop.
            const auto whileItShows = [&](QDialog* dialog) {
                const auto closed = [&] {
                    if (!windowStoodWhenTheDialogClosed)
                        windowStoodWhenTheDialogClosed = !window.isNull();
                };
                QObject::connect(dialog, &QDialog::finished, &watching, closed);
                QObject::connect(dialog, &QObject::destroyed, &watching, [&, closed] {
                    closed();
                    loopsWhenTheDialogWent = dialog_loops::running();
                });
                end(app, c.exit);
            };
            std::optional<test::InsideDialog<QFileDialog>> inFolderDialog;
            std::optional<test::InsideDialog<QMessageBox>> inBox;
            if (c.open == Open::permissionBox)
                inBox.emplace(whileItShows);
            else
                inFolderDialog.emplace([&](QFileDialog* dialog) {
                    pointAt(dialog, c.open == Open::remindersFolder ? disk.reminders.path() : disk.vault.path());
                    whileItShows(dialog);
                });
            switch (c.open) {
            case Open::vaultFolder:
                ASSERT_TRUE(test::click(app.step(), QStringLiteral("connect")));
                ASSERT_TRUE(app.vaultSheet());
                ASSERT_TRUE(test::click(app.vaultSheet(), QStringLiteral("browse")));
                break;
            case Open::folderInVault:
                ASSERT_TRUE(test::click(app.step(), QStringLiteral("addFolder")));
                break;
            case Open::remindersFolder:
                ASSERT_TRUE(test::click(app.step(), QStringLiteral("connect")));
                break;
            case Open::permissionBox:
                ASSERT_TRUE(test::click(app.step(), QStringLiteral("enable")));
                break;
            case Open::nothing:
                break;
            }
            EXPECT_TRUE(inBox ? inBox->acted() : inFolderDialog->acted()) << "the dialog never showed";
            EXPECT_FALSE(inBox ? inBox->closedByTest() : inFolderDialog->closedByTest()) << "the dialog stayed open";
            EXPECT_TRUE(test::waitUntil([&] { return loopsWhenTheDialogWent.has_value(); })) << "the dialog stayed";
        };
        // Driven from inside the program's own loop, as a user would.
        ASSERT_TRUE(underItsLoop(drive)) << "the test did not end";

        EXPECT_EQ(app.exits, endsTheTour(c.exit) ? QList<int>{} : QList<int>{0}) << "quit through exitApp";
        if (endsTheTour(c.exit)) {
            // The window is let go while the program runs on.
            EXPECT_TRUE(test::waitUntil([&] { return window.isNull(); }));
        }
    }
    if (c.open != Open::nothing) {
        EXPECT_EQ(windowStoodWhenTheDialogClosed, std::optional(true));
        EXPECT_EQ(loopsWhenTheDialogWent, std::optional(0)) << "the dialog went while its loop ran";
    }
    EXPECT_EQ(loopsWhenTheWindowWent, std::optional(0)) << "the window went while a dialog loop ran";
    // After the program stopped: the settings file as before the tour; the tour completed
    // only when its window went.
    EXPECT_EQ(sourceLines(disk.settingsFile), before);
    EXPECT_EQ(IniDefaults(disk.settingsFile).boolValue(OnboardingStore::completedKey).value_or(false),
              endsTheTour(c.exit));
    // The next start shows the tour again exactly when it was not completed.
    Program next(disk.settingsFile);
    EXPECT_EQ(next.window() != nullptr, !endsTheTour(c.exit));
}

QList<Case> cases()
{
    QList<Case> out;
    for (Open open : {Open::nothing, Open::vaultFolder, Open::folderInVault, Open::remindersFolder, Open::permissionBox})
        for (Exit exit : {Exit::windowDestroyed, Exit::windowClosed, Exit::sessionEnd, Exit::sigterm, Exit::quitFromMenu})
            out << Case{open, exit};
    return out;
}

INSTANTIATE_TEST_SUITE_P(EachDialogAndWayOut, TourDialogs, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return caseName(info.param); });

} // namespace
