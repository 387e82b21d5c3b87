// The settings window opened from the tray while the tour holds a source: what the user
// changes there is theirs and stays when the tour puts the source back, however the change
// was made (a click, a folder dialog, a vault sheet, a wizard run in the settings window)
// and however the tour leaves the source; what the tour saved for the source still goes
// back, and no other source is touched. The launched program, real clicks in both windows,
// the real dialogs answered from inside their own loops.
#include "app/AppDelegate.h"
#include "app/AppNotionSource.h"

#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "files/LocalSecretStore.h"
#include "onboarding/MappingSteps.h"
#include "onboarding/OnboardingStore.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/SourceTransactions.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/SourceWizardHost.h"
#include "settings/SourcesSettingsView.h"
#include "setup/ObsidianModePicker.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "setup/RemindersTimeWindowPicker.h"
#include "setup/TextBlock.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/obsidian/VaultFixture.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloTokenStore.h"
#include "support/AppShell.h"
#include "support/AwaitTask.h"
#include "support/FakeNotionServer.h"
#include "support/ParamNames.h"
#include "support/SetUpWriter.h"
#include "support/VdirFixture.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"
#include "ui/Animations.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velled;

namespace {

using Step = OnboardingFlow::Step;
using Card = SourcesSettingsView::Card;
using Source = OnboardingSourceKind;
using Values = QHash<QString, QVariant>;
using TimeMode = VdirRemindersConfig::TimeMode;
using ReadingMode = ObsidianModeConfig::Mode;

const QString trelloToken = QStringLiteral("trello-token-before-launch");

// What the user had set up before this launch, for every source: a reminders folder with
// the lists Home (read) and Work; a vault read in its folder Areas; a Notion workspace whose
// Roadmap database and Manual page are read; two Trello boards. Beside them what the user
// picks in one window or the other: a second reminders folder, a second vault, more
// databases and pages.
struct BeforeLaunch {
    BeforeLaunch()
    {
        Animations::setEnabled(false);
        lists.list(QStringLiteral("home"), QStringLiteral("Home"));
        lists.list(QStringLiteral("work"), QStringLiteral("Work"));
        otherLists.list(QStringLiteral("errands"), QStringLiteral("Errands"));
        for (const char* folder : {"Areas", "Projects"})
            QDir().mkpath(vault.file(QString::fromUtf8(folder)));
        roadmap = notion.addDatabase(QStringLiteral("Roadmap"));
        sprint = notion.addDatabase(QStringLiteral("Sprint"));
        backlog = notion.addDatabase(QStringLiteral("Backlog"));
        chores = notion.addDatabase(QStringLiteral("Chores"));
        manual = notion.addPage(QStringLiteral("Manual"));
        readingList = notion.addPage(QStringLiteral("Reading list"));
        ideas = notion.addPage(QStringLiteral("Ideas"));
        // The launched program reaches the local server instead of Notion's.
        qputenv("VELLED_NOTION_API_URL", notion.apiBase().toString().toUtf8());
        // A Trello sign-in of an earlier launch, kept where the program keeps it when no
        // keyring answers.
        const auto written = test::awaitTask(LocalSecretStore(nullptr).write(trelloToken, TrelloTokenStore::secretKey));
        EXPECT_TRUE(written.has_value());
    }

    void setUp(MemoryDefaults& defaults) const
    {
        SourceSettings settings(defaults);
        const SourceRun user = test::setUp(settings);
        VdirRemindersConfig reminders(settings);
        reminders.setFolder(user, lists.path());
        reminders.setEnabledListIds(user, {QStringLiteral("home")});

        ObsidianVaultStore(settings).setVault(user, vault.path());
        ObsidianModeConfig mode(settings);
        mode.setMode(user, ReadingMode::folderMode);
        mode.setSelectedFolders(user, {QStringLiteral("Areas")});

        NotionTodoSources::SourceConfig mapped;
        mapped.databaseId = roadmap;
        mapped.databaseName = QStringLiteral("Roadmap");
        mapped.statusPropertyName = QStringLiteral("Status");
        mapped.titlePropertyName = QStringLiteral("Name");
        mapped.ownerPropertyName = QStringLiteral("Owner");
        mapped.nextStatuses = {QStringLiteral("In progress"), QStringLiteral("Not started")};
        mapped.workingStatus = QStringLiteral("In progress");
        mapped.doneStatus = QStringLiteral("Done");
        NotionTodoSources(settings).setConfig(user, mapped);
        NotionPagesSources(settings).addPage(user, manual, QStringLiteral("Manual"));

        defaults.setValue(TrelloTokenStore::handleKey, QStringLiteral("ann"));
        TrelloBoardSources boards(settings);
        for (const auto& [id, name] : {std::pair{"b1", "Launch"}, std::pair{"b2", "Garden"}}) {
            TrelloBoardSources::BoardConfig board;
            board.boardId = QString::fromUtf8(id);
            board.boardName = QString::fromUtf8(name);
            board.workingListId = QStringLiteral("doing");
            board.doneListId = QStringLiteral("done");
            board.nextListIds = {QStringLiteral("todo")};
            boards.addBoard(user, board.boardId, board.boardName);
            boards.upsert(user, board);
        }
    }

    test::VdirFixture lists;
    test::VdirFixture otherLists;
    test::VaultFixture vault;
    test::VaultFixture otherVault;
    test::FakeNotionServer notion;
    QString roadmap, sprint, backlog, chores;
    QString manual, readingList, ideas;
};

// Answers the next folder dialog as the user would, from inside the dialog's own loop: once
// one shows (parentless or on one of the program's windows), the folder is typed into its
// name field and its accept button clicked. A dialog it cannot answer within the wait limit
// is cancelled, so that the click that opened it returns and the test fails instead of
// hanging.
class FolderAnswer final : public QObject {
public:
    explicit FolderAnswer(QString folder) : m_folder(std::move(folder))
    {
        connect(&m_look, &QTimer::timeout, this, &FolderAnswer::look);
        m_look.start(10);
        m_since.start();
    }
    // The title of the dialog answered; empty while none was.
    const QString& answered() const { return m_title; }

private:
    static QFileDialog* shownDialog()
    {
        if (auto* modal = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); modal && modal->isVisible())
            return modal;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    void look()
    {
        if (m_since.elapsed() > test::kWaitLimitMs) {
            m_look.stop();
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
            return;
        }
        QFileDialog* dialog = shownDialog();
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
        QPushButton* accept = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (!name || !accept)
            return;
        if (name->text() != m_folder)
            name->setText(m_folder);
        if (!accept->isVisible() || !accept->isEnabled())
            return;
        m_look.stop();
        m_title = dialog->windowTitle();
        QTest::mouseClick(accept, Qt::LeftButton);
    }

    QString m_folder;
    QString m_title;
    QTimer m_look;
    QElapsedTimer m_since;
};

// The program launched for the first time (the tour's window up), over what the user had
// set up before, signed in to Notion.
struct Program : BeforeLaunch, test::AppShell {
    Program()
        : test::AppShell(/*onboarded=*/false, [this](MemoryDefaults& defaults) { setUp(defaults); })
    {
        qunsetenv("VELLED_NOTION_API_URL");
        if (AppNotion* notionSource = delegate->notion()) {
            notionSource->tokens->setToken(notion.token);
            notionSource->tokens->setWorkspaceName(QStringLiteral("Acme"));
        }
    }

    // --- the tour's window ---
    OnboardingWindowController* tour() const { return delegate->onboardingWindow(); }
    OnboardingFlow& flow() const { return tour()->view()->flow(); }
    WizardStep* step() const { return tour()->view()->currentStepView(); }
    QWidget* footer() const { return tour()->view()->footer(); }

    // --- clicks ---
    // The very control, once it is there and enabled.
    QAbstractButton* ready(QWidget* root, const QString& name)
    {
        QAbstractButton* button = nullptr;
        const QPointer<QWidget> guard(root);
        test::waitUntil([&] {
            test::flushDeletes();
            button = guard ? test::shown<QAbstractButton>(guard, name) : nullptr;
            return button && button->isEnabled();
        });
        return button;
    }
    // The row of one item among the shown rows of that name, once it is there and enabled.
    QAbstractButton* readyRow(QWidget* root, const QString& name, const char* property, const QString& value)
    {
        QAbstractButton* found = nullptr;
        const QPointer<QWidget> guard(root);
        test::waitUntil([&] {
            test::flushDeletes();
            found = nullptr;
            if (guard)
                for (QAbstractButton* row : test::allShown<QAbstractButton>(guard, name))
                    if (row->isEnabled() && row->property(property).toString() == value)
                        found = row;
            return found != nullptr;
        });
        return found;
    }
    // The nth of the choice rows under `root`, once they are all there.
    QAbstractButton* choice(QWidget* root, qsizetype index)
    {
        QList<QAbstractButton*> rows;
        const QPointer<QWidget> guard(root);
        test::waitUntil([&] {
            test::flushDeletes();
            rows = guard ? test::allShown<QAbstractButton>(guard, QStringLiteral("choiceRow")) : QList<QAbstractButton*>{};
            return rows.size() == 3;
        });
        return rows.size() == 3 ? rows.at(index) : nullptr;
    }
    // A user's click, as the window system delivers it, once the button stands where its
    // layout puts it.
    bool click(QAbstractButton* button)
    {
        if (!button)
            return false;
        test::settleLayouts();
        if (!button->isVisible() || !button->isEnabled() || button->width() <= 0)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        test::flushDeletes();
        return true;
    }
    bool tap(QWidget* root, const QString& name) { return click(ready(root, name)); }
    // The main button of a step, in the tour or in a settings wizard.
    bool next(WizardStep* step)
    {
        const QPointer<WizardStep> guard(step);
        return test::waitUntil([&] {
                   test::flushDeletes();
                   return guard && guard->primaryButton() && guard->primaryButton()->isEnabled();
               }) &&
               click(guard->primaryButton());
    }
    bool next() { return next(step()); }
    // The mapping step has its columns and takes its Continue.
    bool mappingReady(OnboardingFlow& run, std::function<WizardStep*()> shown)
    {
        return test::waitUntil([&] {
            test::flushDeletes();
            auto* doing = qobject_cast<MarkDoingStep*>(shown());
            return run.markDoingState().loadedForKey.has_value() && doing && doing->canContinue();
        });
    }
    // The pointer comes onto an item row of a settings pane, which shows its buttons then
    // (again, should the pane have drawn the row anew meanwhile).
    detail_ui::ItemRow* pointAt(QWidget* pane, const QString& name)
    {
        detail_ui::ItemRow* row = nullptr;
        const bool hovered = test::waitUntil([&] {
            test::flushDeletes();
            row = test::shown<detail_ui::ItemRow>(pane, name);
            if (row && !row->isHovered()) {
                test::settleLayouts();
                // Scrolled to first, where the pane's scroll area hides it.
                for (QWidget* around = row->parentWidget(); around; around = around->parentWidget())
                    if (auto* area = qobject_cast<QScrollArea*>(around))
                        area->ensureWidgetVisible(row);
                test::settleLayouts();
                // Within the settings window itself (the tour's window may stand under the
                // same spot of the screen), from its corner onto the row.
                QWidget* window = row->window();
                QTest::mouseMove(window->windowHandle(), QPoint(1, 1));
                QTest::mouseMove(window->windowHandle(), row->mapTo(window, row->rect().center()));
            }
            return row && row->isHovered();
        });
        if (!hovered)
            ADD_FAILURE() << name.toStdString() << (row ? " never hovered" : " not shown");
        return hovered ? row : nullptr;
    }

    // --- the tour, from its welcome page ---
    // Begin, the founder's note, the tools, and the Notion kind when Notion is one: the
    // first source's connect step.
    void chooseTools(const QStringList& tools, const QString& notionMode = {})
    {
        ASSERT_TRUE(tour());
        ASSERT_TRUE(next()); // Begin
        ASSERT_TRUE(next()); // the founder's note
        for (const QString& tool : tools)
            ASSERT_TRUE(tap(step(), tool));
        ASSERT_TRUE(next());
        if (!notionMode.isEmpty()) {
            ASSERT_TRUE(tap(step(), notionMode));
            ASSERT_TRUE(next());
        }
        ASSERT_EQ(flow().currentStep(), Step::connectSource);
    }

    // --- the settings window, opened from the tray ---
    SettingsWindowController* settings() const { return delegate->settingsWindow(); }
    // The card of the source opened by a click on its header: its detail pane.
    SourceDetailPane* openCard(Card card)
    {
        delegate->perform(StatusAction::openSettings);
        if (!settings() || !settings()->window())
            return nullptr;
        delegate->settingsNavigation()->setSelection(SettingsSection::sources);
        SourcesSettingsView* sources = nullptr;
        test::waitUntil([&] {
            test::flushDeletes();
            sources = settings()->window() ? qobject_cast<SourcesSettingsView*>(settings()->view()->pane()) : nullptr;
            return sources && sources->isVisible();
        });
        if (!sources || !click(sources->header(card)))
            return nullptr;
        SourceDetailPane* pane = nullptr;
        test::waitUntil([&] {
            test::flushDeletes();
            pane = sources->detail();
            return pane && pane->isVisible();
        });
        return pane;
    }

    // --- the settings as they are stored ---
    Values all() const
    {
        Values values;
        for (const QString& key : defaults.keys())
            values.insert(key, defaults.value(key));
        return values;
    }
    VdirRemindersConfig reminders() { return VdirRemindersConfig(*delegate->sourceSettings()); }
    ObsidianModeConfig reading() { return ObsidianModeConfig(*delegate->sourceSettings()); }
    std::optional<QString> vaultPath() const { return defaults.stringValue(ObsidianVaultStore::vaultPathKey); }
    NotionTodoSources::Configs databases() { return NotionTodoSources(*delegate->sourceSettings()).configs(); }
    NotionPagesSources::Configs pages() { return NotionPagesSources(*delegate->sourceSettings()).configs(); }
    TrelloBoardSources::Configs boards() { return TrelloBoardSources(*delegate->sourceSettings()).configs(); }
};

// The program's settings file keeps no types: the same setting may read back as text.
bool same(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a == b || a.toString() == b.toString();
}

QStringList changedKeys(const Values& from, const Values& to)
{
    QStringList keys = from.keys() + to.keys();
    keys.removeDuplicates();
    QStringList changed;
    for (const QString& key : std::as_const(keys))
        if (!same(from.value(key), to.value(key)))
            changed << key;
    changed.sort();
    return changed;
}

// The items (databases, pages, boards) a key holds, one JSON member each.
QJsonObject itemsOf(const QVariant& value)
{
    const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    return QJsonDocument::fromJson(bytes).object();
}

QStringList itemKeys() { return {NotionTodoSources::storageKey, NotionPagesSources::storageKey, TrelloBoardSources::storageKey}; }

// The accounts' own settings: a sign-in may write them whatever the user is doing.
QStringList signInKeys()
{
    return {NotionTokenStore::workspaceIdKey, NotionTokenStore::workspaceNameKey, NotionTokenStore::ownerUserIdKey,
            TrelloTokenStore::handleKey, TrelloTokenStore::userIdKey};
}

// The settings at each point of one cell.
struct Stages {
    Values launched; // as the tour found them
    Values toured;   // the tour saved its own for the source
    Values opened;   // the settings window open on the source's card
    Values edited;   // the settings window's change saved
    Values left;     // the tour left the source
};

// Every setting of the source is the settings window's where it changed it, and as it was
// before the tour everywhere else: a key of items counts item by item.
void expectOnlyTheSettingsChangeKept(Source source, const Stages& s)
{
    for (const QString& key : SourceTransactions::keysOf(source)) {
        SCOPED_TRACE(key.toStdString());
        if (itemKeys().contains(key)) {
            const QJsonObject launched = itemsOf(s.launched.value(key)), opened = itemsOf(s.opened.value(key)),
                              edited = itemsOf(s.edited.value(key)), left = itemsOf(s.left.value(key));
            QStringList ids = launched.keys() + opened.keys() + edited.keys() + left.keys();
            ids.removeDuplicates();
            for (const QString& id : std::as_const(ids)) {
                const bool changedInSettings = opened.value(id) != edited.value(id);
                EXPECT_EQ(left.value(id), changedInSettings ? edited.value(id) : launched.value(id))
                    << id.toStdString() << (changedInSettings ? " as the settings window saved it" : " as before the tour");
            }
        } else if (!same(s.opened.value(key), s.edited.value(key))) {
            EXPECT_TRUE(same(s.left.value(key), s.edited.value(key))) << "as the settings window saved it";
        } else {
            EXPECT_TRUE(same(s.left.value(key), s.launched.value(key))) << "as before the tour";
        }
    }
}

// Only the source's settings (or an account's) changed between two stages, and the tour's
// end record where the tour ended.
void expectOnlyTheSourceChanged(Source source, const Values& from, const Values& to, const QStringList& alsoAllowed = {})
{
    const QStringList allowed = SourceTransactions::keysOf(source) + signInKeys() + alsoAllowed;
    for (const QString& key : changedKeys(from, to))
        EXPECT_TRUE(allowed.contains(key)) << key.toStdString() << " changed";
}

// How the tour leaves the source it holds.
enum class Leave { skipThisSource, footerSkip, windowClosed };

const char* nameOf(Leave leave)
{
    switch (leave) {
    case Leave::skipThisSource: return "\"Skip this source\"";
    case Leave::footerSkip: return "the footer's Skip";
    case Leave::windowClosed: return "the tour window closed";
    }
    return "";
}

constexpr Leave allWaysOfLeaving[] = {Leave::skipThisSource, Leave::footerSkip, Leave::windowClosed};

// The step shown offers the way of leaving.
bool offers(Program& p, Leave leave)
{
    if (leave == Leave::footerSkip)
        return p.flow().canSkipCurrentStep();
    switch (p.flow().currentStep()) {
    case Step::connectSource:
    case Step::pickDatabase:
    case Step::markDoing:
    case Step::markDone: return true;
    default: return false;
    }
}

// The user leaves the source: "Skip this source" or the footer's Skip, on the step shown or,
// where that step has none, on the nearest one back; or the window manager closes the
// tour's window (which asks it to close, as its close button does).
void leave(Program& p, Leave how, Source source)
{
    if (how == Leave::windowClosed) {
        p.tour()->close();
        ASSERT_TRUE(test::waitUntil([&] { return p.tour() == nullptr; })) << "the tour ended and its window went";
        return;
    }
    while (!offers(p, how)) {
        const Step before = p.flow().currentStep();
        ASSERT_TRUE(p.tap(p.footer(), QStringLiteral("back")));
        ASSERT_NE(p.flow().currentStep(), before);
    }
    ASSERT_TRUE(p.tap(how == Leave::skipThisSource ? static_cast<QWidget*>(p.step()) : p.footer(),
                      how == Leave::skipThisSource ? QStringLiteral("skipSource") : QStringLiteral("skip")));
    ASSERT_FALSE(p.flow().sourceSettings()->holds(source)) << "the tour let go of the source";
}

// What the tour's end records: the tour done, and the day it opens.
QStringList tourEndKeys()
{
    return {OnboardingStore::completedKey, DayStartStore::dayStateKey, DayStartStore::stateDateKey,
            DayStartStore::lastShownDateKey};
}

// One change of the settings window, made while the tour holds the source.
struct Row {
    const char* change;
    Card card;
    // The tour reaches the source and saves something of its own for it.
    std::function<void(Program&)> tour;
    // The change in the settings window, done once it is stored.
    std::function<void(Program&, SourceDetailPane&)> edit;
    // In the source's own terms, after the tour left it: the change is there, the tour's own
    // save is not.
    std::function<void(Program&)> expect;
};

// Each row against each way of leaving, each in a program launched afresh.
void runTable(Source source, const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        for (Leave how : allWaysOfLeaving) {
            SCOPED_TRACE(std::string(row.change) + ", then " + nameOf(how));
            Program p;
            Stages s;
            s.launched = p.all();
            row.tour(p);
            if (testing::Test::HasFatalFailure())
                return;
            ASSERT_TRUE(p.flow().sourceSettings()->holds(source));
            s.toured = p.all();
            expectOnlyTheSourceChanged(source, s.launched, s.toured);

            SourceDetailPane* pane = p.openCard(row.card);
            ASSERT_TRUE(pane);
            s.opened = p.all();
            row.edit(p, *pane);
            if (testing::Test::HasFatalFailure())
                return;
            s.edited = p.all();
            ASSERT_FALSE(changedKeys(s.opened, s.edited).isEmpty()) << "the settings window saved its change";
            expectOnlyTheSourceChanged(source, s.opened, s.edited);

            leave(p, how, source);
            if (testing::Test::HasFatalFailure())
                return;
            s.left = p.all();
            expectOnlyTheSettingsChangeKept(source, s);
            expectOnlyTheSourceChanged(source, s.edited, s.left,
                                       how == Leave::windowClosed ? tourEndKeys() : QStringList{});
            row.expect(p);
        }
    }
}

// --- Reminders ---

// The tour ticks the list Work (Home was read before), then takes "Due today" on the
// time-window step, where it stays.
void toursReminders(Program& p)
{
    p.chooseTools({QStringLiteral("tool-reminders")});
    ASSERT_TRUE(p.next()); // connected already: on to the lists
    ASSERT_EQ(p.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(p.click(p.readyRow(p.step(), QStringLiteral("pickRow"), "itemId", QStringLiteral("work"))));
    ASSERT_TRUE(p.next());
    ASSERT_EQ(p.flow().currentStep(), Step::pickTimeWindow);
    ASSERT_TRUE(p.click(p.choice(p.step(), 1)));
    // The lists are items: the one ticked joins the one set up before.
    ASSERT_EQ(p.reminders().enabledListIds(), (QSet<QString>{QStringLiteral("home"), QStringLiteral("work")}));
    ASSERT_EQ(p.reminders().timeMode(), TimeMode::dueToday);
}

// The reminders card shows the folder as readable.
bool granted(Program& p, SourceDetailPane& pane)
{
    return test::waitUntil([&] {
        test::flushDeletes();
        return test::shown(&pane, QStringLiteral("remindersGranted")) != nullptr;
    });
}

// The settings wizard's connect step, passed as the user passes it: its main button until
// the next step shows (asking for access first, where the step has not seen it yet).
void passConnectStep(Program& p, SourceWizardHost& host)
{
    ASSERT_TRUE(test::waitUntil([&] {
        test::flushDeletes();
        if (host.flow().currentStep() != Step::connectSource)
            return true;
        WizardStep* step = host.currentStepView();
        QAbstractButton* main = step ? step->primaryButton() : nullptr;
        if (main && main->isEnabled() && main->isVisible())
            p.click(main);
        return host.flow().currentStep() != Step::connectSource;
    }));
}

SourceWizardHost* wizardOf(SourceDetailPane& pane)
{
    test::waitUntil([&] {
        test::flushDeletes();
        return pane.wizardHost() && pane.wizardHost()->currentStepView();
    });
    return pane.wizardHost();
}

bool wizardClosed(SourceDetailPane& pane)
{
    return test::waitUntil([&] {
        test::flushDeletes();
        return !pane.hasWizard();
    });
}

TEST(TourSettingsEdits, RemindersChangedInTheSettingsWindowStayWhenTheTourPutsThemBack)
{
    const auto tourSaveGone = [](Program& p) {
        EXPECT_EQ(p.reminders().timeMode(), TimeMode::all) << "the tour's time window goes back";
    };
    const std::vector<Row> rows = {
        {"\"Choose another folder…\" in its folder dialog", Card::reminders, toursReminders,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(granted(p, pane));
             FolderAnswer answer(p.otherLists.path());
             ASSERT_TRUE(p.tap(&pane, QStringLiteral("anotherFolder")));
             ASSERT_TRUE(test::waitUntil([&] { return p.reminders().folder() == p.otherLists.path(); }));
             EXPECT_EQ(answer.answered(), QStringLiteral("Choose your reminders folder"));
         },
         [&](Program& p) {
             EXPECT_EQ(p.reminders().folder(), p.otherLists.path());
             EXPECT_EQ(p.reminders().enabledListIds(), QSet<QString>{}) << "the new folder's lists, all of them";
             tourSaveGone(p);
         }},
        {"a time window picked", Card::reminders, toursReminders,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(granted(p, pane));
             auto* picker = test::waitUsable<RemindersTimeWindowPicker>(&pane, QStringLiteral("remindersTimeWindowPicker"));
             ASSERT_TRUE(picker);
             ASSERT_TRUE(p.click(p.choice(picker, 2)));
             ASSERT_TRUE(test::waitUntil([&] { return p.reminders().timeMode() == TimeMode::dueTodayOrOverdue; }));
         },
         [](Program& p) {
             EXPECT_EQ(p.reminders().timeMode(), TimeMode::dueTodayOrOverdue) << "the user's, from the settings window";
             EXPECT_EQ(p.reminders().enabledListIds(), QSet<QString>{QStringLiteral("home")}) << "the tour's list goes back";
             EXPECT_EQ(p.reminders().folder(), p.lists.path());
         }},
        {"\"Disconnect\"", Card::reminders, toursReminders,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(granted(p, pane));
             ASSERT_TRUE(p.tap(&pane, QStringLiteral("disconnect")));
             ASSERT_TRUE(test::waitUntil([&] { return p.reminders().isUserDisabled(); }));
         },
         [&](Program& p) {
             EXPECT_TRUE(p.reminders().isUserDisabled());
             EXPECT_EQ(p.reminders().enabledListIds(), QSet<QString>{});
             tourSaveGone(p);
         }},
        {"\"Edit lists\": another folder on its connect step", Card::reminders, toursReminders,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(granted(p, pane));
             ASSERT_TRUE(p.tap(&pane, QStringLiteral("editLists")));
             SourceWizardHost* host = wizardOf(pane);
             ASSERT_TRUE(host);
             ASSERT_EQ(host->flow().currentStep(), Step::connectSource);
             FolderAnswer answer(p.otherLists.path());
             ASSERT_TRUE(p.tap(host->currentStepView(), QStringLiteral("anotherFolder")));
             ASSERT_TRUE(test::waitUntil([&] { return p.reminders().folder() == p.otherLists.path(); }));
             EXPECT_EQ(answer.answered(), QStringLiteral("Choose your reminders folder"));
         },
         [&](Program& p) {
             EXPECT_EQ(p.reminders().folder(), p.otherLists.path());
             tourSaveGone(p);
         }},
        {"\"Edit lists\": a list unticked on its pick step", Card::reminders, toursReminders,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(granted(p, pane));
             ASSERT_TRUE(p.tap(&pane, QStringLiteral("editLists")));
             SourceWizardHost* host = wizardOf(pane);
             ASSERT_TRUE(host);
             passConnectStep(p, *host);
             ASSERT_EQ(host->flow().currentStep(), Step::pickDatabase);
             // The lists stored now (Home, and the tour's Work) come ticked.
             ASSERT_TRUE(p.click(p.readyRow(host->currentStepView(), QStringLiteral("pickRow"), "itemId", QStringLiteral("work"))));
             for (Step shown : {Step::pickDatabase, Step::pickTimeWindow, Step::sourceComplete}) {
                 ASSERT_EQ(host->flow().currentStep(), shown);
                 ASSERT_TRUE(p.next(host->currentStepView()));
             }
             ASSERT_TRUE(wizardClosed(pane));
             ASSERT_EQ(p.reminders().enabledListIds(), QSet<QString>{QStringLiteral("home")}) << "Work unticked";
         },
         [&](Program& p) {
             EXPECT_EQ(p.reminders().enabledListIds(), QSet<QString>{QStringLiteral("home")});
             EXPECT_EQ(p.reminders().folder(), p.lists.path());
             tourSaveGone(p);
         }},
    };
    runTable(Source::reminders(), rows);
}

// The tour chooses another reminders folder on its connect step; "Choose another folder…" in
// the settings window then chooses that folder again, in its real folder dialog. The
// save counts as the settings window's too: however the tour leaves the source, the folder
// stays, and the open pane says so without being shown again.
TEST(TourSettingsEdits, TheFolderTheTourChoseChosenAgainInTheSettingsWindowStays)
{
    for (Leave how : allWaysOfLeaving) {
        SCOPED_TRACE(nameOf(how));
        Program p;
        p.chooseTools({QStringLiteral("tool-reminders")});
        {
            FolderAnswer answer(p.otherLists.path());
            ASSERT_TRUE(p.tap(p.step(), QStringLiteral("anotherFolder")));
            ASSERT_TRUE(test::waitUntil([&] { return p.reminders().folder() == p.otherLists.path(); }));
        }
        ASSERT_TRUE(p.next());
        ASSERT_EQ(p.flow().currentStep(), Step::pickDatabase);

        SourceDetailPane* pane = p.openCard(Card::reminders);
        ASSERT_TRUE(pane);
        ASSERT_TRUE(granted(p, *pane));
        const Values opened = p.all();
        {
            FolderAnswer answer(p.otherLists.path());
            ASSERT_TRUE(p.tap(pane, QStringLiteral("anotherFolder")));
            ASSERT_TRUE(test::waitUntil([&] { return !answer.answered().isEmpty(); }));
        }
        EXPECT_EQ(changedKeys(opened, p.all()), QStringList{}) << "the same folder: nothing to change";

        leave(p, how, Source::reminders());
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_EQ(p.reminders().folder(), p.otherLists.path()) << "chosen in the settings window too";
        EXPECT_FALSE(p.reminders().isUserDisabled());
        EXPECT_TRUE(granted(p, *pane)) << "the pane says connected, as it is";
    }
}

// --- Obsidian ---

// The tour passes the connect step of the vault connected before and, on the reading step,
// where it stays, takes "Recent notes".
void toursObsidianRecentNotes(Program& p)
{
    p.chooseTools({QStringLiteral("tool-obsidian")});
    ASSERT_TRUE(p.next()); // connected already
    ASSERT_EQ(p.flow().currentStep(), Step::obsidianMode);
    ASSERT_TRUE(p.click(p.choice(p.step(), 1)));
    ASSERT_EQ(p.reading().mode(), ReadingMode::recencyCrawl);
}

// As above, but on the reading step the tour adds the folder Projects (its real folder dialog).
void toursObsidianAddingAFolder(Program& p)
{
    p.chooseTools({QStringLiteral("tool-obsidian")});
    ASSERT_TRUE(p.next());
    ASSERT_EQ(p.flow().currentStep(), Step::obsidianMode);
    FolderAnswer answer(p.vault.file(QStringLiteral("Projects")));
    ASSERT_TRUE(p.tap(p.step(), QStringLiteral("addFolder")));
    ASSERT_TRUE(test::waitUntil([&] { return p.reading().selectedFolders().contains(QStringLiteral("Projects")); }));
    EXPECT_EQ(answer.answered(), QStringLiteral("Pick a folder inside your vault"));
}

bool connectedVault(SourceDetailPane& pane)
{
    return test::waitUntil([&] {
        test::flushDeletes();
        return test::shown(&pane, QStringLiteral("obsidianConnected")) != nullptr;
    });
}

ObsidianModePicker* readingCard(SourceDetailPane& pane)
{
    return test::waitUsable<ObsidianModePicker>(&pane, QStringLiteral("obsidianModePicker"));
}

// "Specific folders only" on the card (the tour had taken another mode).
void folderModeInSettings(Program& p, SourceDetailPane& pane)
{
    ASSERT_TRUE(connectedVault(pane));
    ObsidianModePicker* picker = readingCard(pane);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(p.click(p.choice(picker, 2)));
    ASSERT_TRUE(test::waitUntil([&] { return p.reading().mode() == ReadingMode::folderMode; }));
}

TEST(TourSettingsEdits, ObsidianChangedInTheSettingsWindowStaysWhenTheTourPutsItBack)
{
    const auto tourModeGone = [](Program& p) {
        EXPECT_NE(p.reading().mode(), ReadingMode::recencyCrawl) << "the tour's reading mode goes back";
    };
    const std::vector<Row> rows = {
        {"\"Change vault…\", browsing in its vault sheet", Card::obsidian, toursObsidianRecentNotes,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(connectedVault(pane));
             ASSERT_TRUE(p.tap(&pane, QStringLiteral("changeVault")));
             ObsidianVaultPickerSheet* sheet = nullptr;
             ASSERT_TRUE(test::waitUntil([&] {
                 for (QWidget* window : QApplication::topLevelWidgets())
                     if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
                         sheet = ObsidianVaultPickerSheet::sheetIn(dialog);
                 return sheet != nullptr;
             }));
             FolderAnswer answer(p.otherVault.path());
             ASSERT_TRUE(p.tap(sheet, QStringLiteral("browse")));
             ASSERT_TRUE(test::waitUntil([&] { return p.vaultPath() == p.otherVault.path(); }));
             EXPECT_EQ(answer.answered(), QStringLiteral("Choose your Obsidian vault"));
         },
         [&](Program& p) {
             EXPECT_EQ(p.vaultPath(), p.otherVault.path());
             EXPECT_EQ(p.reading().mode(), ReadingMode::folderMode);
             tourModeGone(p);
         }},
        {"\"Add folder…\" in its folder dialog", Card::obsidian, toursObsidianRecentNotes,
         [](Program& p, SourceDetailPane& pane) {
             folderModeInSettings(p, pane);
             if (testing::Test::HasFatalFailure())
                 return;
             FolderAnswer answer(p.vault.file(QStringLiteral("Projects")));
             ASSERT_TRUE(p.tap(readingCard(pane), QStringLiteral("addFolder")));
             ASSERT_TRUE(test::waitUntil([&] { return p.reading().selectedFolders().contains(QStringLiteral("Projects")); }));
             EXPECT_EQ(answer.answered(), QStringLiteral("Pick a folder inside your vault"));
         },
         [&](Program& p) {
             EXPECT_EQ(p.reading().selectedFolders(), (QStringList{QStringLiteral("Areas"), QStringLiteral("Projects")}));
             EXPECT_EQ(p.reading().mode(), ReadingMode::folderMode);
             EXPECT_EQ(p.vaultPath(), p.vault.path());
         }},
        {"a folder removed", Card::obsidian, toursObsidianRecentNotes,
         [](Program& p, SourceDetailPane& pane) {
             folderModeInSettings(p, pane);
             if (testing::Test::HasFatalFailure())
                 return;
             QAbstractButton* remove = nullptr;
             ASSERT_TRUE(test::waitUntil([&] {
                 test::flushDeletes();
                 for (QWidget* row : test::allShown(&pane, QStringLiteral("folderRow"))) {
                     auto* name = row->findChild<TextBlock*>(QStringLiteral("folderName"));
                     if (name && name->text() == QStringLiteral("Areas"))
                         remove = row->findChild<QAbstractButton*>(QStringLiteral("removeFolder"));
                 }
                 return remove != nullptr;
             }));
             ASSERT_TRUE(p.click(remove));
             ASSERT_TRUE(test::waitUntil([&] { return p.reading().selectedFolders().isEmpty(); }));
         },
         [&](Program& p) {
             EXPECT_EQ(p.reading().selectedFolders(), QStringList{});
             EXPECT_EQ(p.reading().mode(), ReadingMode::folderMode);
         }},
        {"a reading mode picked", Card::obsidian, toursObsidianAddingAFolder,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(connectedVault(pane));
             ObsidianModePicker* picker = readingCard(pane);
             ASSERT_TRUE(picker);
             ASSERT_TRUE(p.click(p.choice(picker, 0)));
             ASSERT_TRUE(test::waitUntil([&] { return p.reading().mode() == ReadingMode::dailyNote; }));
         },
         [](Program& p) {
             EXPECT_EQ(p.reading().mode(), ReadingMode::dailyNote);
             EXPECT_EQ(p.reading().selectedFolders(), QStringList{QStringLiteral("Areas")}) << "the tour's folder goes back";
         }},
        {"\"Disconnect\"", Card::obsidian, toursObsidianRecentNotes,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(connectedVault(pane));
             ASSERT_TRUE(p.tap(&pane, QStringLiteral("disconnect")));
             ASSERT_TRUE(test::waitUntil([&] { return !p.vaultPath(); }));
         },
         [&](Program& p) {
             EXPECT_EQ(p.vaultPath(), std::nullopt);
             EXPECT_EQ(p.reading().mode(), ReadingMode::folderMode);
             tourModeGone(p);
         }},
    };
    runTable(Source::obsidian(), rows);
}

// --- Notion ---

// The tour ticks Sprint and Backlog and maps the first of them (saving it); it stays on the
// second one's first mapping step.
void toursNotionDatabases(Program& p)
{
    p.chooseTools({QStringLiteral("tool-notion")}, QStringLiteral("mode-database"));
    ASSERT_TRUE(p.next()); // signed in already
    ASSERT_EQ(p.flow().currentStep(), Step::pickDatabase);
    for (const QString& id : {p.sprint, p.backlog})
        ASSERT_TRUE(p.click(p.readyRow(p.step(), QStringLiteral("pickRow"), "itemId", id)));
    ASSERT_TRUE(p.next());
    for (Step shown : {Step::markDoing, Step::markDone}) {
        ASSERT_EQ(p.flow().currentStep(), shown);
        if (shown == Step::markDoing) {
            ASSERT_TRUE(p.mappingReady(p.flow(), [&] { return p.step(); }));
        }
        ASSERT_TRUE(p.next());
    }
    ASSERT_EQ(p.flow().currentStep(), Step::markDoing);
    ASSERT_TRUE(p.databases().contains(p.sprint) != p.databases().contains(p.backlog)) << "the tour saved the first it mapped";
}

// The tour ticks the page Reading list and saves it with the step's Continue, then comes
// back to the pick step with "← Back".
void toursNotionPages(Program& p)
{
    p.chooseTools({QStringLiteral("tool-notion")}, QStringLiteral("mode-page"));
    ASSERT_TRUE(p.next());
    ASSERT_EQ(p.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(p.click(p.readyRow(p.step(), QStringLiteral("pickRow"), "itemId", p.readingList)));
    ASSERT_TRUE(p.next());
    ASSERT_TRUE(p.pages().contains(p.readingList)) << "the tour saved Reading list";
    ASSERT_TRUE(p.tap(p.footer(), QStringLiteral("back")));
    ASSERT_EQ(p.flow().currentStep(), Step::pickDatabase);
    ASSERT_EQ(p.flow().currentSource(), Source::notionPage());
}

bool signedIn(SourceDetailPane& pane)
{
    return test::waitUntil([&] {
        test::flushDeletes();
        return test::shown(&pane, QStringLiteral("notionConnected")) != nullptr;
    });
}

// The × of an item (a database, page or board) in the settings window, clicked with the
// pointer on its row; done once the item is gone from the stored settings.
void removeWithItsCross(Program& p, SourceDetailPane& pane, const QString& row, const std::function<bool()>& gone)
{
    detail_ui::ItemRow* item = p.pointAt(&pane, row);
    ASSERT_TRUE(item);
    ASSERT_TRUE(p.click(item->removeButton()));
    ASSERT_TRUE(test::waitUntil(gone));
}

// In a settings wizard on its pick step: the item's row ticked, then Continue.
void pickInWizard(Program& p, SourceWizardHost& host, const QString& id)
{
    ASSERT_EQ(host.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(p.click(p.readyRow(host.currentStepView(), QStringLiteral("pickRow"), "itemId", id)));
    ASSERT_TRUE(p.next(host.currentStepView()));
}

// In a settings wizard on the first mapping step: once the columns are there, `change`,
// then Continue on both mapping steps, which ends the wizard.
void mapInWizard(Program& p, SourceDetailPane& pane, SourceWizardHost& host, const std::function<void()>& change = {})
{
    ASSERT_EQ(host.flow().currentStep(), Step::markDoing);
    ASSERT_TRUE(p.mappingReady(host.flow(), [&] { return host.currentStepView(); }));
    if (change)
        change();
    ASSERT_TRUE(p.next(host.currentStepView()));
    ASSERT_EQ(host.flow().currentStep(), Step::markDone);
    ASSERT_TRUE(p.next(host.currentStepView()));
    ASSERT_TRUE(wizardClosed(pane));
}

TEST(TourSettingsEdits, NotionChangedInTheSettingsWindowStaysWhenTheTourPutsItBack)
{
    const auto tourDatabaseGone = [](Program& p) {
        EXPECT_FALSE(p.databases().contains(p.sprint) || p.databases().contains(p.backlog)) << "the tour's database goes";
    };
    const auto tourPageGone = [](Program& p) { EXPECT_FALSE(p.pages().contains(p.readingList)) << "the tour's page goes"; };
    const std::vector<Row> databases = {
        {"\"Add database\": picked and mapped in its wizard", Card::notion, toursNotionDatabases,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(signedIn(pane));
             ASSERT_TRUE(p.tap(&pane, QStringLiteral("addDatabase")));
             SourceWizardHost* host = wizardOf(pane);
             ASSERT_TRUE(host);
             pickInWizard(p, *host, p.chores);
             if (testing::Test::HasFatalFailure())
                 return;
             mapInWizard(p, pane, *host);
             ASSERT_TRUE(p.databases().contains(p.chores));
         },
         [&](Program& p) {
             EXPECT_EQ(p.databases().value(p.chores).databaseName, QStringLiteral("Chores"));
             EXPECT_TRUE(p.databases().contains(p.roadmap));
             tourDatabaseGone(p);
         }},
        {"a database's ×", Card::notion, toursNotionDatabases,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(signedIn(pane));
             removeWithItsCross(p, pane, QStringLiteral("database-") + p.roadmap, [&] { return !p.databases().contains(p.roadmap); });
         },
         [&](Program& p) {
             EXPECT_FALSE(p.databases().contains(p.roadmap)) << "removed in the settings window";
             tourDatabaseGone(p);
         }},
        {"a database's mapping edited", Card::notion, toursNotionDatabases,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(signedIn(pane));
             detail_ui::ItemRow* row = p.pointAt(&pane, QStringLiteral("database-") + p.roadmap);
             ASSERT_TRUE(row);
             ASSERT_TRUE(p.click(row->editButton()));
             SourceWizardHost* host = wizardOf(pane);
             ASSERT_TRUE(host);
             mapInWizard(p, pane, *host, [&] {
                 ASSERT_TRUE(p.click(p.readyRow(host->currentStepView(), QStringLiteral("columnRow"), "columnId",
                                                QStringLiteral("Not started"))));
             });
             if (testing::Test::HasFatalFailure())
                 return;
             ASSERT_FALSE(p.databases().value(p.roadmap).nextStatuses.contains(QStringLiteral("Not started")));
         },
         [&](Program& p) {
             const NotionTodoSources::SourceConfig roadmap = p.databases().value(p.roadmap);
             EXPECT_EQ(roadmap.nextStatuses, QStringList{QStringLiteral("In progress")}) << "as edited in the settings window";
             EXPECT_EQ(roadmap.doneStatus, QStringLiteral("Done"));
             tourDatabaseGone(p);
         }},
    };
    const std::vector<Row> pages = {
        {"\"Add page\": picked in its wizard", Card::notion, toursNotionPages,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(signedIn(pane));
             ASSERT_TRUE(p.tap(&pane, QStringLiteral("addPage")));
             SourceWizardHost* host = wizardOf(pane);
             ASSERT_TRUE(host);
             pickInWizard(p, *host, p.ideas);
             ASSERT_TRUE(wizardClosed(pane));
             ASSERT_TRUE(p.pages().contains(p.ideas));
         },
         [&](Program& p) {
             EXPECT_EQ(p.pages().value(p.ideas).pageTitle, QStringLiteral("Ideas"));
             EXPECT_TRUE(p.pages().contains(p.manual));
             tourPageGone(p);
         }},
        {"a page's ×", Card::notion, toursNotionPages,
         [](Program& p, SourceDetailPane& pane) {
             ASSERT_TRUE(signedIn(pane));
             removeWithItsCross(p, pane, QStringLiteral("page-") + p.manual, [&] { return !p.pages().contains(p.manual); });
         },
         [&](Program& p) {
             EXPECT_FALSE(p.pages().contains(p.manual)) << "removed in the settings window";
             tourPageGone(p);
         }},
    };
    {
        SCOPED_TRACE("Notion databases");
        runTable(Source::notionDatabase(), databases);
    }
    SCOPED_TRACE("Notion pages");
    runTable(Source::notionPage(), pages);
}

// --- Trello ---

// Trello's boards cannot be listed here (its address is the build's), so the tour saves
// nothing of its own: it holds the source from its connect step.
TEST(TourSettingsEdits, ATrelloBoardRemovedInTheSettingsWindowStaysRemovedWhenTheTourPutsTrelloBack)
{
    const std::vector<Row> rows = {
        {"a board's ×", Card::trello,
         [](Program& p) { p.chooseTools({QStringLiteral("tool-trello")}); },
         [](Program& p, SourceDetailPane& pane) {
             removeWithItsCross(p, pane, QStringLiteral("board-b1"), [&] { return !p.boards().contains(QStringLiteral("b1")); });
         },
         [](Program& p) {
             EXPECT_FALSE(p.boards().contains(QStringLiteral("b1"))) << "removed in the settings window";
             EXPECT_TRUE(p.boards().contains(QStringLiteral("b2")));
         }},
    };
    runTable(Source::trello(), rows);
}

// "Add page" in the Settings window while the tour holds Notion's pages: the tour saves
// Reading list with its Continue, the wizard Ideas with its own, the wizard opened before
// the tour's save or after it, and the tour then finished with Notion or leaving it again
// (back onto its pick step, then Skip this source, the footer's Skip or the window closed)
// before the wizard's Continue. Each keeps what it saved itself: Ideas stays, and Reading
// list goes only with the tour leaving the source; the page from before stays.
enum class WizardOpened { beforeTheToursSave, afterTheToursSave };
struct AddPageCell {
    std::string name;
    WizardOpened opened;
    std::optional<Leave> leaving; // none: Notion finished
    friend void PrintTo(const AddPageCell& c, std::ostream* os) { *os << c.name; }
};

class AddPageWhileTheTourHoldsThePages : public testing::TestWithParam<AddPageCell> {};

TEST_P(AddPageWhileTheTourHoldsThePages, KeepsWhatEachSavedItself)
{
    const AddPageCell& c = GetParam();
    Program p;
    const Values launched = p.all();
    p.chooseTools({QStringLiteral("tool-notion")}, QStringLiteral("mode-page"));
    ASSERT_TRUE(p.next()); // signed in already
    ASSERT_EQ(p.flow().currentStep(), Step::pickDatabase);
    SourceDetailPane* pane = p.openCard(Card::notion);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(signedIn(*pane));
    const auto openAddPage = [&] {
        ASSERT_TRUE(p.tap(pane, QStringLiteral("addPage")));
        ASSERT_TRUE(wizardOf(*pane));
        ASSERT_EQ(wizardOf(*pane)->flow().currentStep(), Step::pickDatabase);
    };
    if (c.opened == WizardOpened::beforeTheToursSave)
        openAddPage();
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    // The tour: Reading list ticked and saved with Continue, which finishes Notion.
    ASSERT_TRUE(p.click(p.readyRow(p.step(), QStringLiteral("pickRow"), "itemId", p.readingList)));
    ASSERT_TRUE(p.next());
    ASSERT_TRUE(p.pages().contains(p.readingList)) << "the tour saved Reading list";
    ASSERT_NE(p.flow().currentSource(), Source::notionPage()) << "Notion's pages finished";
    if (c.opened == WizardOpened::afterTheToursSave)
        openAddPage();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    if (c.leaving) {
        ASSERT_TRUE(p.tap(p.footer(), QStringLiteral("back")));
        ASSERT_EQ(p.flow().currentStep(), Step::pickDatabase);
        leave(p, *c.leaving, Source::notionPage());
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        ASSERT_FALSE(p.pages().contains(p.readingList)) << "the tour put its page back";
    }

    // The wizard: Ideas ticked, Continue.
    SourceWizardHost* host = wizardOf(*pane);
    ASSERT_TRUE(host);
    pickInWizard(p, *host, p.ideas);
    ASSERT_TRUE(wizardClosed(*pane));
    EXPECT_EQ(p.pages().value(p.ideas).pageTitle, QStringLiteral("Ideas")) << "the wizard's page";
    EXPECT_EQ(p.pages().contains(p.readingList), !c.leaving) << "the tour's page, kept only with Notion finished";
    EXPECT_TRUE(p.pages().contains(p.manual)) << "the page from before the tour";
    expectOnlyTheSourceChanged(Source::notionPage(), launched, p.all(),
                               c.leaving == Leave::windowClosed ? tourEndKeys() : QStringList{});
}

QList<AddPageCell> addPageCells()
{
    QList<AddPageCell> out;
    for (const WizardOpened opened : {WizardOpened::beforeTheToursSave, WizardOpened::afterTheToursSave}) {
        const std::string when = opened == WizardOpened::beforeTheToursSave ? "OpenedBeforeTheToursSave"
                                                                            : "OpenedAfterTheToursSave";
        out << AddPageCell{when + "NotionFinished", opened, std::nullopt};
        out << AddPageCell{when + "ThenSkipThisSource", opened, Leave::skipThisSource};
        out << AddPageCell{when + "ThenFooterSkip", opened, Leave::footerSkip};
        out << AddPageCell{when + "ThenWindowClosed", opened, Leave::windowClosed};
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(TourSettingsEdits, AddPageWhileTheTourHoldsThePages, testing::ValuesIn(addPageCells()),
                         test::CaseName{});

} // namespace
