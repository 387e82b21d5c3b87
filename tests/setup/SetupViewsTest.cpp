/*
 * Shows the setup sheets and pickers as real widgets, works their buttons and rows, and checks
 * what was picked, saved or painted. Folders makes real vault folders on disk; Sheet and
 * ModePicker build a view over them whose services answer from the fixture's own fields, so a test
 * sets the answer first and clicks afterwards. A click can replace part of a view, which is why
 * tests flush deferred deletes and look children up by name again. The checks of painted marks let
 * events or layouts finish, grab the widget into an image, and judge the pixels mostly against the
 * ground beside them.
 */
#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "picker/PickerWidgets.h"
#include "setup/ObsidianModePicker.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "setup/RemindersTimeWindowPicker.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "ui/SwitchButton.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "support/FakeClock.h"
#include "support/InkMarks.h"
#include "support/PaintedTexts.h"
#include "support/SetUpWriter.h"
#include "support/TempDir.h"
#include "support/TextContrast.h"
#include "support/TextChecks.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace velled {
namespace {

using ObsidianVaultDiscovery::KnownVault;
using test::click;
using test::shown;

// Runs from another folder until it goes out of scope.
class WorkingFolder {
public:
    // The working folder belongs to the whole process, so the previous one is read before the
    // change and put back by the destructor; otherwise later tests would run from here.
    explicit WorkingFolder(const QString& path)
        : m_previous(QDir::currentPath())
    {
        // Not fatal, because a fatal assertion returns from its function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QDir::setCurrent(path)) << path.toStdString();
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    // Not copyable: a copy would put the old folder back when it went, while the first object
    // still counts on the new one.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_previous;
};

// Gives an empty text when no such block is shown, so a missing block fails the comparison instead
// of crashing. A missing block and an empty one therefore look the same here.
QString textOf(const QWidget* root, const QString& name)
{
    const TextBlock* t = shown<TextBlock>(root, name);
    return t ? t->text() : QString();
}

// Real folders: a vault, a folder with one vault inside, one with two, one with none.
struct Folders {
    test::TempDir dir;
    QString vault, oneDeeper, several, none;
    Folders()
    {
        vault = makeVault(QStringLiteral("Vault"));
        oneDeeper = dir.file(QStringLiteral("Cloud"));
        makeVault(QStringLiteral("Cloud/Work"));
        several = dir.file(QStringLiteral("Both"));
        // Zeta is made before Alpha, so a listing that shows Alpha first has been sorted and does
        // not just repeat the order of creation.
        makeVault(QStringLiteral("Both/Zeta"));
        makeVault(QStringLiteral("Both/Alpha"));
        none = dir.file(QStringLiteral("Plain"));
        // A hidden vault is never offered.
        makeVault(QStringLiteral("Plain/.hidden"));
    }
    // What makes a folder a vault here is the .obsidian folder inside it. mkpath also creates the
    // parents, so "Cloud/Work" leaves Cloud as an ordinary folder with a vault one level down.
    QString makeVault(const QString& relative)
    {
        QDir().mkpath(dir.file(relative + QStringLiteral("/.obsidian")));
        return dir.file(relative);
    }
};

// A sheet together with a record of everything it reports. The callbacks capture this object's
// address, so a Sheet must stay where it was built.
struct Sheet {
    Folders folders;
    QStringList picked;
    int cancelled = 0;
    int registryReads = 0;
    // Answers for the folder panel, used up from the front. A nullopt entry stands for a cancelled
    // panel, and so does an empty queue.
    QList<std::optional<QString>> panelAnswers;
    // Declared last so that it is destroyed first, while the fields its callbacks write to are
    // still there.
    std::unique_ptr<ObsidianVaultPickerSheet> sheet;

    explicit Sheet(bool withVaults = true)
    {
        ObsidianVaultPickerSheet::Services services;
        services.knownVaults = [this, withVaults] {
            // Counted so that a test can tell a return to the list from a second reading of the
            // registry.
            ++registryReads;
            if (!withVaults)
                return QList<KnownVault>{};
            // The first entry is a folder that exists, with all its flags set; the second points
            // at a folder that was never made and has them all cleared.
            return QList<KnownVault>{
                {QStringLiteral("a"), QStringLiteral("Vault"), QUrl::fromLocalFile(folders.vault), {}, true, true, true},
                {QStringLiteral("b"), QStringLiteral("Gone"), QUrl::fromLocalFile(folders.dir.file(QStringLiteral("Gone"))),
                 {}, false, false, false},
            };
        };
        services.chooseFolder = [this](QWidget*) { return panelAnswers.isEmpty() ? std::nullopt : panelAnswers.takeFirst(); };
        sheet = std::make_unique<ObsidianVaultPickerSheet>([this](const QString& f) { picked << f; },
                                                           [this] { ++cancelled; }, services);
        sheet->show();
        // Lets pending deletions happen, so that a search by name does not find widgets on their
        // way out.
        test::flushDeletes();
    }
    void browse(std::optional<QString> answer)
    {
        // Queued before browsing, because browseForFolder asks for the answer; with nothing queued
        // the panel would count as cancelled.
        panelAnswers << answer;
        sheet->browseForFolder();
        test::flushDeletes();
    }
};

// A registered vault needs no validation: one click reports its path and the sheet stays on the
// picking screen. A vault whose folder is gone still has a row, but a disabled one.
TEST(ObsidianVaultPickerSheet, KnownVaultsPickAtOnceAndMissingOnesCannotBeClicked)
{
    Sheet s;
    const QList<QAbstractButton*> rows = test::allShown<QAbstractButton>(s.sheet.get(), QStringLiteral("vaultRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows.at(1)->isEnabled());
    // Badges in order: Open, then iCloud; Missing on the gone vault.
    QStringList badges;
    for (TagLabel* badge : rows.at(0)->findChildren<TagLabel*>(QStringLiteral("badge")))
        badges << badge->text();
    EXPECT_EQ(badges, (QStringList{QStringLiteral("Open"), QStringLiteral("iCloud")}));
    rows.at(0)->click();
    EXPECT_EQ(s.picked, QStringList{s.folders.vault});
    EXPECT_EQ(s.sheet->screen(), ObsidianVaultPickerSheet::Screen::picking);
    EXPECT_EQ(textOf(s.sheet.get(), QStringLiteral("subtitle")), QStringLiteral("Velled sees these vaults on this computer."));
}

// One sheet goes through the screens in turn, so every step depends on the one before having
// returned to the list.
TEST(ObsidianVaultPickerSheet, ValidationScreensOnRealFolders)
{
    Sheet s;
    // One folder deeper: the suggestion, named in the primary button.
    s.browse(s.folders.oneDeeper);
    ASSERT_TRUE(shown(s.sheet.get(), QStringLiteral("oneFolderDeeper")));
    // The name on the button is the vault found inside the folder, not the folder that was picked.
    EXPECT_EQ(shown<InkPillButton>(s.sheet.get(), QStringLiteral("primary"))->text(), QStringLiteral("Use \"Work\""));
    ASSERT_TRUE(click(s.sheet.get(), QStringLiteral("primary")));
    // What gets picked is the inner vault: Cloud was chosen in the panel, and Cloud/Work is
    // reported.
    EXPECT_EQ(s.picked, QStringList{s.folders.oneDeeper + QStringLiteral("/Work")});

    // Back to the same list, without reading the registry again.
    ASSERT_TRUE(click(s.sheet.get(), QStringLiteral("secondary")));
    EXPECT_TRUE(shown(s.sheet.get(), QStringLiteral("vaultList")));
    EXPECT_EQ(test::allShown<QAbstractButton>(s.sheet.get(), QStringLiteral("vaultRow")).size(), 2);
    // Still the single read made when the sheet opened.
    EXPECT_EQ(s.registryReads, 1);

    // Several vaults, sorted by name; a row picks without a further check.
    s.browse(s.folders.several);
    const QList<QAbstractButton*> rows = test::allShown<QAbstractButton>(s.sheet.get(), QStringLiteral("folderRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.at(0)->property("folder").toString().endsWith(QStringLiteral("/Alpha")));
    // With Alpha first, the row at index 1 is Zeta.
    rows.at(1)->click();
    EXPECT_TRUE(s.picked.last().endsWith(QStringLiteral("/Zeta")));

    // Not a vault (its only vault is hidden); a cancelled panel leaves the screen.
    ASSERT_TRUE(click(s.sheet.get(), QStringLiteral("secondary")));
    // Plain does hold a vault, but in a folder whose name starts with a dot, so the sheet must
    // treat it as having none.
    s.browse(s.folders.none);
    ASSERT_TRUE(shown(s.sheet.get(), QStringLiteral("notAVault")));
    EXPECT_TRUE(textOf(s.sheet.get(), QStringLiteral("message")).contains(QStringLiteral("Plain — doesn't have one.")));
    // Plain text: the back-quotes stand as written.
    EXPECT_TRUE(textOf(s.sheet.get(), QStringLiteral("message")).contains(QStringLiteral("(a hidden `.obsidian` folder)")));
    s.browse(std::nullopt);
    EXPECT_TRUE(shown(s.sheet.get(), QStringLiteral("notAVault")));
    // On this screen the secondary button cancels the sheet. The two earlier presses led back to
    // the list instead, which is why the count is 1 and not 3.
    ASSERT_TRUE(click(s.sheet.get(), QStringLiteral("secondary")));
    EXPECT_EQ(s.cancelled, 1);
}

// The one-folder-deeper screen shows the suggested folder on a chip: a rounded fill of
// the text colour at 5 % around the path, 14 by 6 points beside it.
TEST(ObsidianVaultPickerSheet, TheSuggestedFolderSitsOnARoundedChip)
{
    Sheet s;
    s.browse(s.folders.oneDeeper);
    // Lets the layout finish, so that the geometry read below is final.
    QApplication::processEvents();
    QWidget* chip = shown(s.sheet.get(), QStringLiteral("detailChip"));
    ASSERT_TRUE(chip);
    auto* path = shown<TextBlock>(chip, QStringLiteral("detail"));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->text().endsWith(QStringLiteral("/Work")));
    EXPECT_EQ(path->geometry(), chip->rect().adjusted(14, 6, -14, -6));

    // Widget positions are used as pixel positions in the image, which matches at a device pixel
    // ratio of 1.
    const QImage look = s.sheet->grab().toImage();
    const QRect box(chip->mapTo(s.sheet.get(), QPoint(0, 0)), chip->size());
    // The sheet's own colour, taken 4 pixels left of the chip at half its height.
    const QColor ground = look.pixelColor(box.left() - 4, box.center().y());
    const QColor ink = Palette::ink(Palette::appearanceOf(s.sheet.get()));
    // Mixes one colour channel, 5 % ink over 95 % ground. Black ink on a ground of 200 gives 0 *
    // 0.05 + 200 * 0.95 = 190.
    const auto blend = [&](double a, double b) { return int(std::lround(a * 255 * 0.05 + b * 255 * 0.95)); };
    const QColor fill(blend(ink.redF(), ground.redF()), blend(ink.greenF(), ground.greenF()),
                      blend(ink.blueF(), ground.blueF()));
    // Two steps of 255 in each channel are allowed, for rounding while painting.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    };
    // 4 pixels inside the left edge lies within the 14 kept free beside the path, so no letter can
    // colour this pixel.
    const QColor beside = look.pixelColor(box.left() + 4, box.center().y());
    EXPECT_TRUE(near(beside, fill)) << beside.name().toStdString() << " beside the path, not " << fill.name().toStdString();
    // If the two colours were the same, the check above would pass with no chip painted at all.
    EXPECT_NE(fill.name(), ground.name());
    // A square corner would have the fill's colour here; a rounded one leaves the sheet showing.
    const QColor corner = look.pixelColor(box.topLeft());
    EXPECT_TRUE(near(corner, ground)) << corner.name().toStdString() << ": the corner is rounded off";
}

// The footer's divider shows on a dark desktop as on a light one: its pixels stand out
// from the ground beside it.
TEST(ObsidianVaultPickerSheet, TheFooterDividerShowsInBothAppearances)
{
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        SCOPED_TRACE(appearance == Appearance::Light ? "light" : "dark");
        // Made before the sheet, so that the sheet is built under this appearance, and destroyed
        // after it.
        const test::DesktopLook desktop(appearance);
        Sheet s;
        s.sheet->resize(460, 500);
        test::settleLayouts();
        // Without this check an appearance that did not take effect would go unnoticed, and the
        // same look would be measured twice.
        ASSERT_EQ(Palette::appearanceOf(s.sheet.get()), appearance);
        QWidget* divider = shown(s.sheet.get(), QStringLiteral("footerDivider"));
        ASSERT_TRUE(divider);
        const QImage look = s.sheet->grab().toImage();
        const QRect box(divider->mapTo(s.sheet.get(), QPoint(0, 0)), divider->size());
        ASSERT_GE(box.width(), 400) << "across the sheet";
        const QColor line = look.pixelColor(box.center());
        // Straight below the sampled divider pixel, far enough down to be clear of the line.
        const QColor ground = look.pixelColor(box.center().x(), box.bottom() + 3);
        // Equal colours have a ratio of 1, so 1.1 asks for a faint line that can still be told
        // from its ground.
        EXPECT_GE(test::contrastRatio(line, ground), 1.1)
            << line.name().toStdString() << " on " << ground.name().toStdString();
    }
}

// "Browse for another folder…" starts with a folder mark, set apart from its text.
TEST(ObsidianVaultPickerSheet, TheBrowseButtonShowsAFolderBeforeItsText)
{
    Sheet s;
    QApplication::processEvents();
    auto* browse = shown<InkPillButton>(s.sheet.get(), QStringLiteral("browse"));
    ASSERT_TRUE(browse);
    EXPECT_EQ(browse->text(), QStringLiteral("Browse for another folder…"));
    const QImage look = browse->grab().toImage();
    // Inside the pill, clear of its rounded corners.
    const QRect pill = browse->pillRect().toAlignedRect().adjusted(10, 2, -10, -2);
    // The columns of the pill that hold white ink.
    QList<int> columns;
    // Starts past the image, and the bottom at -1, so the first inked pixel replaces both.
    int markTop = look.height();
    int markBottom = -1;
    // Goes from left to right and leaves a column at its first light pixel, so the list is
    // ascending and holds no column twice.
    for (int x = pill.left(); x <= pill.right(); ++x)
        for (int y = pill.top(); y <= pill.bottom(); ++y)
            if (look.pixelColor(x, y).lightness() > 160) {
                columns << x;
                break;
            }
    ASSERT_FALSE(columns.isEmpty());
    // The first run of columns is the mark; a gap of a few points, then the text.
    int end = 0;
    // Stops at the last column of the first unbroken run. With ink in columns 12 to 22 and again
    // from 28, end is 10, the mark is 11 wide and the gap is 28 - 22 - 1 = 5.
    while (end + 1 < columns.size() && columns.at(end + 1) == columns.at(end) + 1)
        ++end;
    // There must be ink after the mark; otherwise the gap has no far side and the index below
    // would run past the list.
    ASSERT_LT(end + 1, columns.size());
    const int markWidth = columns.at(end) - columns.first() + 1;
    const int gap = columns.at(end + 1) - columns.at(end) - 1;
    // A second pass over the mark's own columns only, so that tall letters in the text do not
    // count towards its height.
    for (int x = columns.first(); x <= columns.at(end); ++x)
        for (int y = pill.top(); y <= pill.bottom(); ++y)
            if (look.pixelColor(x, y).lightness() > 160) {
                markTop = std::min(markTop, y);
                markBottom = std::max(markBottom, y);
            }
    EXPECT_GE(markWidth, 9) << "a mark of about 11 points";
    EXPECT_LE(markWidth, 12);
    EXPECT_GE(markBottom - markTop + 1, 7) << "a folder, not a dot";
    EXPECT_GE(gap, 4) << "set apart from the text";
    EXPECT_LE(gap, 8);
}

// Each vault row leads with a tray in an 18-point box and each row of the sheet ends with
// a chevron: drawn symbols of their sizes, fainter than the names beside them.
TEST(ObsidianVaultPickerSheet, ItsRowsShowATrayBeforeTheNameAndAChevronAtTheEnd)
{
    Sheet s;
    // box is the width of the symbol's widget, side the size the drawing may reach inside it, and
    // opacity its strength relative to the text colour.
    const struct {
        const char* name;
        const char* row;
        SymbolIcon::Symbol symbol;
        int box;
        int side;
        double opacity;
    } marks[] = {
        {"tray", "vaultRow", SymbolIcon::Symbol::trayFull, 18, 14, 0.55},
        {"vault row chevron", "vaultRow", SymbolIcon::Symbol::chevronRight, 10, 10, 0.35},
        {"folder row chevron", "folderRow", SymbolIcon::Symbol::chevronRight, 10, 10, 0.35},
    };
    for (const auto& c : marks) {
        SCOPED_TRACE(c.name);
        // Folder rows exist only after a folder with several vaults was picked. That replaces the
        // registry's list, so the vault row cases have to come first in the table.
        if (QString::fromUtf8(c.row) == QStringLiteral("folderRow") && !shown(s.sheet.get(), QStringLiteral("folderRow")))
            s.browse(s.folders.several);
        QApplication::processEvents();
        const QImage look = s.sheet->grab().toImage();
        // The first row: a registered vault that exists, or the first vault in the folder.
        QAbstractButton* row = shown<QAbstractButton>(s.sheet.get(), QString::fromUtf8(c.row));
        ASSERT_TRUE(row);
        // Looked for by symbol, since a vault row holds both a tray and a chevron.
        SymbolIcon* mark = nullptr;
        for (SymbolIcon* icon : row->findChildren<SymbolIcon*>())
            if (icon->symbol() == c.symbol)
                mark = icon;
        ASSERT_TRUE(mark) << "drawn, not typed";
        EXPECT_EQ(mark->width(), c.box);
        const QPoint at = row->mapTo(s.sheet.get(), QPoint(0, 0));
        // The row's ground, taken near its left edge at half height.
        const QColor ground = look.pixelColor(at + QPoint(4, row->height() / 2));
        const QRect markBox = mark->geometry().translated(at);
        const QRect ink = test::inkBounds(look, markBox, ground, 20);
        // The longer side is measured, because a chevron is narrower than it is tall. In whole
        // numbers the lower limit is 14 * 6 / 10 = 8 for the tray and 10 * 6 / 10 = 6 for a
        // chevron.
        EXPECT_GE(std::max(ink.width(), ink.height()), c.side * 6 / 10) << "about " << c.side << " points";
        EXPECT_LE(std::max(ink.width(), ink.height()), c.side);
        // Its opacity of the text colour, beside the name's full strength (the row's strongest ink).
        const int nameInk = test::strongestInk(look, QRect(at, row->size()).adjusted(2, 2, -2, -2), ground);
        // Dividing by the strongest ink in the row turns the mark's strength into an opacity that
        // does not depend on the actual colours.
        const double ratio = double(test::strongestInk(look, markBox, ground)) / nameInk;
        // The range is wide because thin strokes are softened at their edges: 0.35 to 0.70 for the
        // tray, 0.15 to 0.50 for a chevron.
        EXPECT_GT(ratio, c.opacity - 0.2);
        EXPECT_LT(ratio, c.opacity + 0.15);
    }
    s.sheet->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/vault-picker-rows.png"));
}

TEST(ObsidianVaultPickerSheet, EmptyRegistryStillBrowsesOnReturn)
{
    Sheet s(false);
    EXPECT_EQ(textOf(s.sheet.get(), QStringLiteral("subtitle")),
              QStringLiteral("No vaults registered with Obsidian yet — pick one manually."));
    EXPECT_TRUE(shown(s.sheet.get(), QStringLiteral("emptyList")));
    // Queued by hand instead of through browse(), because here the Return key has to open the
    // panel.
    s.panelAnswers << s.folders.vault;
    QTest::keyClick(s.sheet.get(), Qt::Key_Return);
    // The chosen folder is a vault itself, so it is reported at once, with no further screen to
    // confirm.
    EXPECT_EQ(s.picked, QStringList{s.folders.vault});
}

TEST(ObsidianVaultPickerSheet, ItsListsShowAScrollBarOnlyWhenThereIsSomethingToScroll)
{
    // The registry's list and the list of vaults found inside a picked folder.
    const struct {
        const char* name;
        int vaults;
        bool inFolder;
        bool scrollBar;
    } cases[] = {{"no registered vault", 0, false, false}, {"two registered vaults", 2, false, false},
                 {"twenty registered vaults", 20, false, true}, {"two vaults in the folder", 2, true, false},
                 {"twenty vaults in the folder", 20, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New folders for every case, so that Many holds exactly this case's number of vaults.
        Folders folders;
        QList<KnownVault> known;
        for (int i = 0; i < c.vaults; ++i) {
            const QString path = folders.makeVault(QStringLiteral("Many/Vault %1").arg(i));
            known << KnownVault{QString::number(i), QStringLiteral("Vault %1").arg(i), QUrl::fromLocalFile(path), {},
                                false, false, true};
        }
        ObsidianVaultPickerSheet::Services services;
        // The folder cases leave the registry empty, so the rows they count can only come from the
        // picked folder. The callbacks refer to locals of this round, all of which outlive the
        // sheet.
        services.knownVaults = [&] { return c.inFolder ? QList<KnownVault>{} : known; };
        const QString many = folders.dir.file(QStringLiteral("Many"));
        services.chooseFolder = [&](QWidget*) { return std::optional<QString>(many); };
        ObsidianVaultPickerSheet sheet([](const QString&) {}, [] {}, services);
        sheet.show();
        if (c.inFolder) {
            sheet.browseForFolder();
            test::flushDeletes();
            ASSERT_EQ(test::allShown<QAbstractButton>(&sheet, QStringLiteral("folderRow")).size(), c.vaults);
        } else {
            ASSERT_EQ(test::allShown<QAbstractButton>(&sheet, QStringLiteral("vaultRow")).size(), c.vaults);
        }
        // More than one scroll area may exist in the sheet; the one that counts is the one visible
        // in it.
        QScrollArea* scroll = nullptr;
        for (QScrollArea* area : sheet.findChildren<QScrollArea*>())
            if (area->isVisibleTo(&sheet))
                scroll = area;
        ASSERT_TRUE(scroll);
        // Once laid out (the list spans the sheet), a bar shows exactly when there is a range
        // to scroll, and the rows never scroll sideways.
        QScrollBar* bar = scroll->verticalScrollBar();
        // The width is part of the condition because an area not yet laid out has no meaningful
        // range. The bar's visibility and its range are compared separately, so neither an idle
        // bar nor a hidden one with rows out of reach passes.
        EXPECT_TRUE(test::waitUntil([&] {
            return scroll->width() == sheet.width() && bar->isVisible() == c.scrollBar &&
                   (bar->maximum() > 0) == c.scrollBar && !scroll->horizontalScrollBar()->isVisible();
        })) << "width " << scroll->width() << ", shown " << bar->isVisible() << ", range " << bar->maximum();
        // A picture beside the test program, for a look.
        sheet.grab().save(QCoreApplication::applicationDirPath() +
                          QStringLiteral("/vault-picker-%1-%2.png").arg(c.inFolder ? "folder" : "registry").arg(c.vaults));
    }
}

// A mode picker over a real vault, with its settings in memory. The members are built in the order
// written and later ones refer to earlier ones, so the order must stay: defaults, settings, the
// run that is allowed to write, then the stores.
struct ModePicker {
    Folders folders;
    MemoryDefaults defaults;
    SourceSettings settings{defaults};
    SourceRun user = test::setUp(settings);
    test::FakeClock clock;
    WriteFeedbackStore feedback{clock};
    ObsidianModeConfig config{settings};
    ObsidianVaultStore vault{settings};
    // What the folder panel returns, read at the moment of the click; nullopt stands for a
    // cancelled panel.
    std::optional<QString> answer;
    // Last, so that the picker goes before the stores it refers to.
    std::unique_ptr<ObsidianModePicker> picker;
    ModePicker()
    {
        // The vault is saved before the picker is made, so the picker opens with a vault already
        // known.
        vault.setVault(user, folders.vault);
        picker = std::make_unique<ObsidianModePicker>(
            ObsidianModePicker::Services{config, vault, &feedback, [this](QWidget*, const QString&) { return answer; }, user},
            false);
        picker->show();
    }
    QStringList rowNames()
    {
        QStringList names;
        for (TextBlock* t : test::allShown<TextBlock>(picker.get(), QStringLiteral("folderName")))
            names << t->text();
        return names;
    }
};

// Nothing here is confirmed with a button: every click must reach the settings by itself.
TEST(ObsidianModePicker, ModesAndFoldersAreSavedAsTheyAreChosen)
{
    ModePicker m;
    const QList<QAbstractButton*> rows = test::allShown<QAbstractButton>(m.picker.get(), QStringLiteral("choiceRow"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(shown(m.picker.get(), QStringLiteral("folderEditor")));
    // The third row is folder mode, and only that one brings up the folder editor.
    rows.at(2)->click();
    test::flushDeletes();
    EXPECT_EQ(m.defaults.stringValue(ObsidianModeConfig::modeKey), QStringLiteral("folder-mode"));
    EXPECT_TRUE(shown(m.picker.get(), QStringLiteral("folderHint")));

    const auto add = [&](const QString& folder) {
        // Set before the click, because the button asks for its folder straight away.
        m.answer = folder;
        ASSERT_TRUE(click(m.picker.get(), QStringLiteral("addFolder")));
    };
    QDir().mkpath(m.folders.vault + QStringLiteral("/Projects/Work"));
    // The vault itself is a valid choice, and the folder added twice must appear once.
    add(m.folders.vault);
    add(m.folders.vault + QStringLiteral("/Projects/Work"));
    add(m.folders.vault + QStringLiteral("/Projects/Work"));
    EXPECT_EQ(m.rowNames(), (QStringList{QStringLiteral("(vault root)"), QStringLiteral("Projects/Work")}));
    // The vault root is kept as an empty text; "(vault root)" is only its label in the list.
    EXPECT_EQ(m.config.selectedFolders(), (QStringList{QString(), QStringLiteral("Projects/Work")}));

    // This path begins with the vault's own path as text, yet lies beside it. The pick is refused
    // with a message and the two saved folders stay.
    add(m.folders.dir.file(QStringLiteral("Vault-archive/Notes")));
    EXPECT_EQ(m.feedback.lastError(), QStringLiteral("Picked folder is outside your vault — skipped."));
    EXPECT_EQ(m.config.selectedFolders().size(), 2);

    // The button is looked up again each time, so every round removes a row that is still shown.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(click(m.picker.get(), QStringLiteral("removeFolder")));
    EXPECT_TRUE(shown(m.picker.get(), QStringLiteral("folderHint")));
    // Removing the last folder stores an empty list; the key itself stays.
    EXPECT_EQ(m.defaults.value(ObsidianModeConfig::selectedFoldersKey).toByteArray(), QByteArray("[]"));
}

// Every picked folder's row starts with a folder mark, 8 points before its path.
TEST(ObsidianModePicker, FolderRowsShowAFolderBeforeThePath)
{
    ModePicker m;
    // The picker is already on screen, so its rows appear only if it follows changes made directly
    // in the config.
    m.config.setMode(m.user, ObsidianModeConfig::Mode::folderMode);
    QDir().mkpath(m.folders.vault + QStringLiteral("/Projects/Work"));
    m.config.setSelectedFolders(m.user, {QString(), QStringLiteral("Projects/Work")});
    test::flushDeletes();
    QApplication::processEvents();
    const QList<QWidget*> rows = test::allShown(m.picker.get(), QStringLiteral("folderRow"));
    ASSERT_EQ(rows.size(), 2);
    for (QWidget* row : rows) {
        auto* mark = shown<SymbolIcon>(row, QStringLiteral("folderMark"));
        auto* name = shown<TextBlock>(row, QStringLiteral("folderName"));
        ASSERT_TRUE(mark && name);
        SCOPED_TRACE(name->text().toStdString());
        EXPECT_EQ(mark->symbol(), SymbolIcon::Symbol::folder);
        // QRect's right() is the last pixel inside, so 1 is added to get the edge. A mark at 10
        // that is 14 wide has right() 23, and the path starts at 23 + 1 + 8 = 32.
        EXPECT_EQ(mark->geometry().right() + 1 + 8, name->geometry().left());
        // Drawn, in the row's text colour, dimmed.
        const QImage look = row->grab().toImage();
        // Counts dark pixels, which presumes dark ink on a light ground. More than ten are asked
        // for, enough to tell a drawn mark from an empty box.
        int inked = 0;
        for (int x = mark->x(); x <= mark->geometry().right(); ++x)
            for (int y = mark->y(); y <= mark->geometry().bottom(); ++y)
                inked += look.pixelColor(x, y).lightness() < 160;
        EXPECT_GT(inked, 10);
    }
}

// The editor's buttons show drawn symbols: a ringed minus alone on each row's remove
// button, fainter than the path; a plus 4 points before "Add folder…", both at the same
// opacity of the text colour.
TEST(ObsidianModePicker, ItsButtonsShowTheirSymbols)
{
    ModePicker m;
    m.config.setMode(m.user, ObsidianModeConfig::Mode::folderMode);
    m.config.setSelectedFolders(m.user, {QStringLiteral("Projects")});
    test::flushDeletes();
    // The picker's text wraps, so its height follows from the width; the size hint serves when it
    // reports no such dependence.
    m.picker->resize(520, m.picker->hasHeightForWidth() ? m.picker->heightForWidth(520) : m.picker->sizeHint().height());
    QApplication::processEvents();
    const QImage look = m.picker->grab().toImage();
    m.picker->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/mode-picker-folders.png"));
    // A widget's box in the picker's coordinates, which are also those of the grabbed image.
    const auto boxOf = [&](const QWidget* w) { return QRect(w->mapTo(m.picker.get(), QPoint(0, 0)), w->size()); };
    const QColor text = Palette::primaryLabel(m.picker->palette());
    // The remove button's empty text means that it must hold no text block at all, only the
    // symbol.
    const struct {
        const char* name;
        SymbolIcon::Symbol symbol;
        QString text;
        int side;
        double opacity;
    } buttons[] = {
        {"removeFolder", SymbolIcon::Symbol::minusCircle, QString(), 11, 0.4},
        {"addFolder", SymbolIcon::Symbol::plus, QStringLiteral("Add folder…"), 10, 0.75},
    };
    for (const auto& c : buttons) {
        SCOPED_TRACE(c.name);
        auto* button = shown<QAbstractButton>(m.picker.get(), QString::fromUtf8(c.name));
        ASSERT_TRUE(button);
        auto* mark = button->findChild<SymbolIcon*>();
        ASSERT_TRUE(mark) << "drawn, not typed";
        EXPECT_EQ(mark->symbol(), c.symbol);
        EXPECT_EQ(mark->size(), QSize(c.side, c.side));
        const QRect markBox = boxOf(mark);
        // The second pixel to the right of the symbol, still inside the 4 kept free before the
        // text, so it shows bare ground.
        const QColor ground = look.pixelColor(markBox.right() + 2, markBox.top());
        const QRect ink = test::inkBounds(look, markBox, ground, 20);
        // Both symbols are as wide as they are tall, so the shorter side is tested. 11 * 7 / 10
        // and 10 * 7 / 10 both come to 7 in whole numbers.
        EXPECT_GE(std::min(ink.width(), ink.height()), c.side * 7 / 10) << "about " << c.side << " points";
        // Of the text colour's full strength on that ground.
        const double full = test::inkAt(look, markBox.right() + 2, markBox.top(), text);
        const double ratio = test::strongestInk(look, markBox, ground) / full;
        // Allows 0.2 to 0.5 for the minus and 0.55 to 0.85 for the plus, with more room below
        // because thin strokes are softened.
        EXPECT_GT(ratio, c.opacity - 0.2);
        EXPECT_LT(ratio, c.opacity + 0.1);
        const QList<TextBlock*> texts = button->findChildren<TextBlock*>();
        EXPECT_EQ(texts.isEmpty() ? QString() : texts.first()->text(), c.text);
        if (texts.isEmpty())
            continue;
        EXPECT_EQ(texts.first()->x() - mark->geometry().right() - 1, 4) << "4 apart";
        const double textRatio = test::strongestInk(look, boxOf(texts.first()), ground) / full;
        EXPECT_NEAR(textRatio, c.opacity, 0.1) << "the text at the symbol's opacity";
    }
}

TEST(ObsidianModePicker, TheFolderDialogShowsItsMessageAndTheCurrentPathWhole)
{
    // Velled may have been started from a folder with a long path; the dialog's browser
    // also knows that folder, and it must not change what the dialog shows.
    test::TempDir elsewhere;
    // Two folder names of 120 characters each: long enough to matter, yet each within the usual
    // limit of 255 for one name.
    const QString started = elsewhere.path() + QLatin1Char('/') + QString(120, QLatin1Char('w')) + QLatin1Char('/')
                            + QString(120, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(started));
    // Entered before any dialog is made. Being declared after the temporary folder, it is also
    // left again before that folder goes.
    const WorkingFolder workingFolder(started);

    test::TempDir vaults;
    const QString deepVault = vaults.path() + QLatin1Char('/') + QString(150, QLatin1Char('v')) + QStringLiteral("/Notes");
    // The relative path is made below the vault, which creates the vault's own folders on the way.
    ASSERT_TRUE(QDir(deepVault).mkpath(QStringLiteral("Projects/Work")));
    struct Case {
        const char* name;
        QString vault;
        bool whole;
    };
    const Case cases[] = {
        {"a short path, whole", QDir::rootPath(), true},
        {"a path wider than the dialog, cut in the middle", deepVault, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QFileDialog> dialog(makeFolderInVaultDialog(nullptr, c.vault));
        dialog->show();
        QApplication::processEvents();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Pick a folder inside your vault"));
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("folderMessage"));
        ASSERT_TRUE(message && message->isVisible());
        EXPECT_EQ(message->text(),
                  QStringLiteral("Velled reads `- [ ]` tasks from `.md` files in this folder (recursively)."));
        // The name Qt's own file dialog gives its path box. A native dialog of the platform has no
        // such child, so finding it also shows which kind was made.
        auto* path = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        ASSERT_TRUE(path && path->isVisible());
        // Compared as folders and not as text, so that another spelling of the same path would
        // still match.
        EXPECT_EQ(QDir(path->currentText()), QDir(c.vault));
        EXPECT_LT(message->geometry().bottom(), path->geometry().top()) << "the message stands above the browser";
        EXPECT_EQ(test::clippedTexts(dialog.get()), QStringList());

        // What the box shows of the path: all of it, or its start and its end around an ellipsis.
        const QString current = path->currentText();
        // Joins the pieces of text the box really painted, which may be shorter than the text it
        // holds.
        const QString shown = test::PaintedTexts(path).texts().join(QString());
        if (c.whole) {
            EXPECT_EQ(shown, current);
        } else {
            // The ellipsis splits the painted text in two: in "/tmp/vv…vv/Notes" it stands at 7,
            // so the first 7 characters must begin the path and all from 8 on must end it.
            const qsizetype cut = shown.indexOf(QChar(0x2026));
            // A result of -1 would mean that nothing was cut, and 0 that the start of the path was
            // lost.
            ASSERT_GT(cut, 0) << shown.toStdString();
            EXPECT_TRUE(current.startsWith(shown.first(cut))) << shown.toStdString();
            EXPECT_TRUE(current.endsWith(shown.mid(cut + 1))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QStringLiteral("/Notes"))) << "the vault's own name stays in sight";
        }
    }
}

TEST(RemindersTimeWindowPicker, TheUndatedSwitchIsInertWhileAllIsChosen)
{
    MemoryDefaults defaults;
    SourceSettings settings(defaults);
    VdirRemindersConfig config(settings);
    RemindersTimeWindowPicker picker(config, true, nullptr, test::setUp(settings));
    picker.show();
    SwitchButton* toggle = shown<SwitchButton>(&picker, QStringLiteral("includeUndated"));
    ASSERT_TRUE(toggle) << "a switch, not a check box";
    // Nothing is stored yet, which reads as all incomplete, and in that mode undated items are not
    // filtered.
    EXPECT_FALSE(toggle->isEnabled());
    // The mini switch, smaller than the regular one the panes use.
    EXPECT_EQ(toggle->size(), QSize(26, 15));
    EXPECT_LT(toggle->width(), SwitchButton().sizeHint().width());
    // Kept to compare with the enabled switch further down.
    const QImage inert = toggle->grab().toImage();
    EXPECT_EQ(textOf(&picker, QStringLiteral("undatedNote")), QStringLiteral("No effect while Time window is set to All incomplete."));

    test::allShown<QAbstractButton>(&picker, QStringLiteral("choiceRow")).at(1)->click();
    test::flushDeletes();
    EXPECT_EQ(defaults.stringValue(VdirRemindersConfig::timeModeKey), QStringLiteral("dueToday"));
    // Looked up again, since choosing another window may have replaced the row and left the old
    // pointer dangling.
    toggle = shown<SwitchButton>(&picker, QStringLiteral("includeUndated"));
    ASSERT_TRUE(toggle && toggle->isEnabled());
    EXPECT_EQ(toggle->size(), QSize(26, 15));
    // With no value stored the switch reads as on, so the click below must save false.
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_NE(toggle->grab().toImage(), inert) << "dimmed only while inert";
    toggle->click();
    EXPECT_EQ(defaults.boolValue(VdirRemindersConfig::includeUndatedKey), false);
}

// A tap on the row shown chosen saves nothing and tells nobody, also while the key is absent
// (it reads as "All incomplete"); but the settings are read first: a window set by hand that
// the view has not shown yet makes the tapped row a new choice, which is saved.
TEST(RemindersTimeWindowPicker, TheChosenWindowTappedAgainSavesNothing)
{
    // A missing saved value means that the key must still be absent after the tap.
    const struct {
        const char* name;
        std::optional<QString> byHand; // set behind the view's back
        std::optional<QString> saved;
        // The case set by hand expects two signals: one when the view's settings are read and turn
        // out to be dueToday, and one when the tap saves all.
        int changes;
    } cases[] = {
        {"never chosen", std::nullopt, std::nullopt, 0},
        {"set by hand to another window", QStringLiteral("dueToday"), QStringLiteral("all"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaults defaults;
        SourceSettings settings(defaults);
        VdirRemindersConfig config(settings);
        RemindersTimeWindowPicker picker(config, true, nullptr, test::setUp(settings));
        picker.show();
        // Connected after the picker is shown, so that only changes caused by the tap are counted.
        QSignalSpy changes(&config, &VdirRemindersConfig::timeModeChanged);
        SelectableCard* chosen = test::allShown<SelectableCard>(&picker, QStringLiteral("choiceRow")).at(0);
        ASSERT_TRUE(chosen->isSelected()) << "All incomplete shows chosen";
        // Written straight into the defaults, past the config, so the picker still shows the first
        // row as chosen.
        if (c.byHand)
            defaults.setValue(VdirRemindersConfig::timeModeKey, *c.byHand);
        chosen->click();
        EXPECT_EQ(defaults.stringValue(VdirRemindersConfig::timeModeKey), c.saved);
        EXPECT_EQ(changes.size(), c.changes);
    }
}

// The mode rows stand 8 (compact) or 10 apart; the undated row only 4 or 8 below the last.
TEST(RemindersTimeWindowPicker, TheUndatedRowSitsCloserThanTheModeRows)
{
    // The gap above the undated row is smaller than the one between modes in both sizes, which
    // ties it to the list above.
    const struct {
        bool compact;
        int rowGap;
        int undatedGap;
    } cases[] = {{true, 8, 4}, {false, 10, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compact ? "compact" : "not compact");
        MemoryDefaults defaults;
        SourceSettings settings(defaults);
        VdirRemindersConfig config(settings);
        RemindersTimeWindowPicker picker(config, c.compact, nullptr, test::setUp(settings));
        picker.resize(520, 400);
        picker.show();
        test::settleLayouts();
        // Brings rows with different parents into the picker's coordinates, so that their edges
        // can be compared.
        const auto boxOf = [&](const QWidget* w) { return QRect(w->mapTo(&picker, QPoint(0, 0)), w->size()); };
        const QList<QAbstractButton*> rows = test::allShown<QAbstractButton>(&picker, QStringLiteral("choiceRow"));
        ASSERT_EQ(rows.size(), 3);
        const QWidget* undated = shown(&picker, QStringLiteral("undatedRow"));
        ASSERT_TRUE(undated);
        // bottom() is the last pixel inside a row, hence the extra 1. A row from 0 with height 40
        // has bottom 39, and with the next at 48 the gap is 48 - 39 - 1 = 8.
        for (qsizetype i = 1; i < rows.size(); ++i)
            EXPECT_EQ(boxOf(rows[i]).top() - boxOf(rows[i - 1]).bottom() - 1, c.rowGap);
        EXPECT_EQ(boxOf(undated).top() - boxOf(rows.last()).bottom() - 1, c.undatedGap);
    }
}

TEST(SourceSetupComponents, ACentredBlockKeepsAllItsWrappedLines)
{
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    // The margins leave 600 - 80 = 520, more than the 300 the block may take, so it is the limit
    // that sets the width and not the page.
    column->setContentsMargins(40, 0, 40, 0);
    auto* text = new TextBlock(QStringLiteral("Today plus anything past its date, and everything that was due in the "
                                              "days before, whatever list it sits in."),
                               Fonts::system(12), Qt::black, &page);
    column->addLayout(centredAtMost(text, 300));
    column->addStretch(1);
    page.resize(600, 400);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(text->width(), 300);
    // Half of what is left over on either side: (600 - 300) / 2 = 150.
    EXPECT_EQ(text->x(), (600 - 300) / 2);
    // A layout that gave the block the height of fewer lines than it wraps to would cut off the
    // last ones.
    EXPECT_GE(text->height(), text->heightForWidth(300));
    // Makes sure the check above means something: text that fitted on one line would pass it
    // without any wrapping.
    EXPECT_GT(text->heightForWidth(300), QFontMetricsF(text->textFont()).height()) << "the text wraps at this width";
}

// Sizes are worked out from the button's own font, so the test does not depend on which fonts are
// installed.
TEST(SourceSetupComponents, PillAndChipSizesFollowTheirParts)
{
    InkPillButton pill(QStringLiteral("Continue"));
    const QSizeF label(QFontMetricsF(pill.font()).horizontalAdvance(QStringLiteral("Continue")),
                       QFontMetricsF(pill.font()).height());
    pill.resize(pill.sizeHint());
    // The pill is the label rounded up to whole points plus a fixed 56 across and 24 down, to
    // within 1.
    EXPECT_NEAR(pill.pillRect().width(), std::ceil(label.width()) + 56, 1);
    EXPECT_NEAR(pill.pillRect().height(), std::ceil(label.height()) + 24, 1);
    EXPECT_EQ(pill.currentFill().alphaF(), 1.0);
    // Pressing changes only how opaque the fill is; the tolerance covers the alpha being stored in
    // steps.
    pill.setDown(true);
    EXPECT_NEAR(pill.currentFill().alphaF(), 0.78, 0.01);

    SourceLogoChipPair chips(BrandLogo::obsidian, 54);
    // The height is the chip size passed in.
    EXPECT_EQ(chips.sizeHint(), QSize(176, 54));
}

} // namespace
} // namespace velled
