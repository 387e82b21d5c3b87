/*
 * Drives the onboarding window with key presses and clicks on widgets found by name, then checks
 * the step reached, the texts shown and what the stores hold. A test builds a Wizard, fills in the
 * services it needs and then calls open(), because the window is made there from those services.
 * Some tests walk from the first step; others select tools in the flow, rebuild the pending
 * sources and jump to a step by index, in that order. ScriptedSignIn and LaterRemindersAccess hold
 * back an outside answer until the test releases it, so the states in between can be checked.
 */
#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "files/LocalSecretStore.h"
#include "onboarding/ConnectSourceStep.h"
#include "onboarding/FolderRemindersAccess.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/PickDatabaseStep.h"
#include "onboarding/TourSourceLinks.h"
#include "platform/BuildSettings.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloTokenStore.h"
#include "support/FakeClock.h"
#include "support/PickListChecks.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"
#include "ui/Animations.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <QCoroFuture>

#include <gtest/gtest.h>

#include <stdexcept>

namespace velled {
namespace {

using Step = OnboardingFlow::Step;
using test::click;
using test::shown;

// Gives an empty string when no text block of that name is shown, so a missing block fails the
// comparison with an expected text instead of crashing the test.
QString textOf(const QWidget* root, const QString& name)
{
    const TextBlock* t = shown<TextBlock>(root, name);
    return t ? t->text() : QString();
}

// A sign-in whose outcome the test decides, as the connect flows report theirs.
class ScriptedSignIn final : public BrowserSignIn {
public:
    bool isConnected() const override { return connected; }
    std::optional<QString> accountName() const override { return account; }
    std::optional<QString> lastError() const override { return error; }
    // Drops the error of the previous attempt before signalling, so a listener that reads
    // lastError() from changed() sees a fresh start. The attempt number is the running count: 1
    // for the first start, 2 for the retry.
    quint64 start() override
    {
        ++starts;
        error.reset();
        Q_EMIT changed();
        return quint64(starts);
    }
    // Records the number and nothing more: the state stays as it was and no signal goes out, so a
    // later finish() still reports its outcome.
    void withdraw(quint64 attempt) override { withdrawn << attempt; }
    // Both fields are set before the signal, since listeners read the outcome back through the
    // accessors. With no text given, an earlier error is cleared; the account is left as the test
    // set it.
    void finish(bool ok, std::optional<QString> text = {})
    {
        connected = ok;
        error = std::move(text);
        Q_EMIT changed();
    }
    bool connected = false;
    std::optional<QString> account;
    std::optional<QString> error;
    // Serves as both the count the tests check and the source of attempt numbers.
    int starts = 0;
    QList<quint64> withdrawn;
};

// The reminders folder, answered a moment after it is asked for (as a desktop portal
// would): the answer waits until the test opens the gate.
class LaterRemindersAccess final : public RemindersPermission {
public:
    explicit LaterRemindersAccess(RemindersPermission& inner) : m_inner(inner) {}
    // Nothing reaches the inner permission until the gate opens, so a test can change the wizard
    // while the request is still out.
    QCoro::Task<bool> requestAccess(QWidget* parent, SourceRun run) override
    {
        co_await m_gate.future();
        QCoro::Task<bool> request = m_inner.requestAccess(parent, run);
        const bool granted = co_await std::move(request);
        // Counted once the inner request has run to its end, but before the caller resumes. A test
        // that waits for this count still has to let the caller's own continuation run.
        ++answered;
        co_return granted;
    }
    // Not held by the gate: a status query is answered even while a request waits.
    QCoro::Task<Status> authorizationStatus() override { return m_inner.authorizationStatus(); }
    QCoro::Task<bool> chooseAnotherFolder(QWidget* parent, SourceRun run) override
    {
        co_await m_gate.future();
        QCoro::Task<bool> choose = m_inner.chooseAnotherFolder(parent, run);
        co_return co_await std::move(choose);
    }
    // Finishing the promise is final: it releases the requests already waiting, and later ones
    // pass straight through.
    void openGate() { m_gate.finish(); }
    int answered = 0;

private:
    // Held by reference, so the wrapped permission has to outlive this object; the test declares
    // it first.
    RemindersPermission& m_inner;
    QPromise<void> m_gate;
};

// A placeholder for the steps a later part of the tour builds.
class PlaceholderStep final : public WizardStep {
public:
    using WizardStep::WizardStep;

protected:
    QWidget* build() override { return new QWidget(this); }
};

// The wizard window over real stores in a temporary folder.
struct Wizard {
    // The order of these members matters: settings is built on defaults, feedback on clock, and
    // the stores on settings, so each stands below what it needs. The window comes after them and
    // is therefore destroyed before the stores that services points to.
    test::TempDir dir;
    MemoryDefaults defaults;
    SourceSettings settings{defaults};
    test::FakeClock clock;
    WriteFeedbackStore feedback{clock};
    ObsidianVaultStore vault{settings};
    ObsidianModeConfig mode{settings};
    VdirRemindersConfig reminders{settings};
    NotionPagesSources pages{settings};
    // Holds plain pointers to the members above. Tests add sign-ins, loaders and callbacks here
    // before open().
    OnboardingServices services;
    // Number of times the window ran its finish action; the tests expect exactly one per tour.
    int finished = 0;
    // Every value the window reports through its second callback, in order, so that a repeated
    // report would show up as an extra entry.
    QList<bool> chrome;
    std::unique_ptr<OnboardingWindowController> window;
    int shots = 0;
    QString shotPrefix;

    // An empty prefix turns the pictures off. With withTail set, six steps of the tour are
    // registered with placeholders, so that a test can move through them without their real
    // content.
    explicit Wizard(QString prefix = {}, bool withTail = false) : shotPrefix(std::move(prefix))
    {
        // The pictures show each step at rest.
        Animations::setEnabled(false);
        // These addresses, and the this captured below, point into the Wizard itself, so it has to
        // stay where it was built.
        services.settings = &settings;
        services.vault = &vault;
        services.obsidianMode = &mode;
        services.reminders = &reminders;
        services.notionPages = &pages;
        services.feedback = &feedback;
        // Reads the fake clock at each call, so a time set by a test after construction still
        // counts.
        services.now = [this] { return clock.now(); };
        auto registry = makeTourRegistry();
        if (withTail) {
            for (Step s : {Step::markDoing, Step::markDone, Step::pickTimeWindow, Step::dayLine, Step::firstVell,
                           Step::finale})
                registry->add(s, [](StepContext& c) { return new PlaceholderStep(c.flow); });
        }
        registryHolder = registry;
    }
    // Has to come after the services are filled in and before flow(), step() or any key press, as
    // window is null until then.
    void open()
    {
        window = std::make_unique<OnboardingWindowController>([this] { ++finished; },
                                                              [this](bool v) { chrome << v; }, services, registryHolder);
        window->show();
        // Keys reach the window the user works in.
        window->activateWindow();
        // Key presses are sent to the window, so the test waits for it to become active first. A
        // window that never does is reported here, and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        test::flushDeletes();
    }
    OnboardingFlow& flow() { return window->view()->flow(); }
    // Looked up afresh at each call, because moving to another step replaces the widget; a pointer
    // kept from before the move may be dangling.
    WizardStep* step() { return window->view()->currentStepView(); }
    Step current() { return flow().currentStep(); }
    // The flush after the key lets callers look up widgets of the new state at once.
    void pressReturn()
    {
        QTest::keyClick(window.get(), Qt::Key_Return);
        test::flushDeletes();
    }
    // Searches under the current step. Buttons of the footer are reached with click() on footer()
    // instead.
    bool tap(const QString& name) { return click(step(), name); }
    // Every step's picture, kept beside the test program (not in the sources).
    void shot(const QString& name) { shotOf(window.get(), name); }
    // Takes any widget, so a sheet that opens in its own dialog can be pictured too. Without a
    // prefix it returns before the folder is made or the number goes up.
    void shotOf(QWidget* widget, const QString& name)
    {
        if (shotPrefix.isEmpty())
            return;
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/onboarding-screenshots");
        QDir().mkpath(folder);
        // Lets pending layout and paint events run, so that the picture shows the state the test
        // has just reached.
        QCoreApplication::processEvents();
        // The number is padded to two digits so that the files sort in the order they were taken:
        // the first picture of the "skipped" run is skipped-01-welcome.png.
        widget->grab().save(
            QStringLiteral("%1/%2-%3-%4.png").arg(folder, shotPrefix).arg(++shots, 2, 10, QLatin1Char('0')).arg(name));
    }

    // Filled in by the constructor and handed to the window in open(), so the registry stays alive
    // in between.
    std::shared_ptr<StepRegistry> registryHolder;
};

// Ticks all four tools and connects none, which leads through the longest row of connect steps and
// still has to reach the finale.
TEST(Wizard, FirstLaunchWithEverySourceSkipped)
{
    Wizard w(QStringLiteral("skipped"));
    w.open();
    ASSERT_EQ(w.current(), Step::welcome);
    // Opening on the welcome step reports the chrome once, as off.
    EXPECT_EQ(w.chrome, QList<bool>{false});
    EXPECT_FALSE(shown(w.window->view()->footer(), QStringLiteral("back")));
    w.shot(QStringLiteral("welcome"));
    w.pressReturn();
    ASSERT_EQ(w.current(), Step::founderNote);
    w.shot(QStringLiteral("founder-note"));
    w.pressReturn();
    ASSERT_EQ(w.current(), Step::toolPicker);

    // Nothing ticked: Continue is dimmed and Return does nothing.
    w.pressReturn();
    EXPECT_EQ(w.current(), Step::toolPicker);
    for (const char* tool : {"tool-notion", "tool-trello", "tool-reminders", "tool-obsidian"})
        ASSERT_TRUE(w.tap(QString::fromUtf8(tool)));
    w.shot(QStringLiteral("tool-picker"));
    w.pressReturn();
    ASSERT_EQ(w.current(), Step::notionMode);
    // As with the tools, Return must not move on while no mode has been chosen.
    w.pressReturn();
    EXPECT_EQ(w.current(), Step::notionMode);
    ASSERT_TRUE(w.tap(QStringLiteral("mode-both")));
    w.shot(QStringLiteral("notion-mode"));
    w.pressReturn();

    // Five sources, each skipped from its connect step; Notion cannot connect in a build
    // without a relay address and says so.
    QStringList titles;
    // Four tools make five sources because the mode "both" gives Notion two of them, one after the
    // other: 2 + 1 + 1 + 1.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(w.current(), Step::connectSource) << i;
        titles << textOf(w.step(), QStringLiteral("title"));
        if (i == 0) {
            // The cast holds because the current step was asserted just above. No relay has been
            // set in the services, which is what makes the block unavailable.
            EXPECT_EQ(static_cast<ConnectSourceStep*>(w.step())->block(), ConnectBlock::unavailable);
            EXPECT_TRUE(textOf(w.step(), QStringLiteral("blockText")).contains(QStringLiteral("not available in this build")));
        }
        w.shot(QStringLiteral("connect-%1").arg(i));
        ASSERT_TRUE(w.tap(QStringLiteral("skipSource")));
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Connect Notion."), QStringLiteral("Connect Notion."),
                                   QStringLiteral("Connect Trello."), QStringLiteral("Allow Reminders access."),
                                   QStringLiteral("Pick your Obsidian vault.")}));
    // After the sources comes the day-line: "Not now" settles it, "Skip" leads to the
    // finale, whose button finishes and closes the window.
    ASSERT_EQ(w.current(), Step::dayLine);
    // The footer offers Skip here only after the step has been settled, so it must be hidden
    // before "Not now" is pressed.
    EXPECT_FALSE(shown(w.window->view()->footer(), QStringLiteral("skip")));
    ASSERT_TRUE(w.tap(QStringLiteral("notNow")));
    ASSERT_TRUE(click(w.window->view()->footer(), QStringLiteral("skip")));
    ASSERT_EQ(w.current(), Step::finale);
    w.pressReturn();
    // Closing the window runs the finish action as well, so a count of exactly one shows that
    // finishing and then closing does not run it twice.
    EXPECT_EQ(w.finished, 1);
    EXPECT_FALSE(w.window->isVisible());
}

// Connects a single source all the way, from the vault picker to the reading mode, with a vault
// folder made for the test.
TEST(Wizard, FirstLaunchWithAFixtureVault)
{
    Wizard w(QStringLiteral("vault"));
    const QString vaultFolder = w.dir.file(QStringLiteral("Notes"));
    // The .obsidian subfolder is what Obsidian keeps in a vault, so the temporary folder looks
    // like a real one.
    QDir().mkpath(vaultFolder + QStringLiteral("/.obsidian"));
    // Puts one known vault in the list, so the picker offers the test's folder and not whatever is
    // installed on the machine.
    w.services.knownVaults = [&] {
        return QList<ObsidianVaultDiscovery::KnownVault>{
            {QStringLiteral("v1"), QStringLiteral("Notes"), QUrl::fromLocalFile(vaultFolder), {}, true, false, true}};
    };
    w.open();
    w.pressReturn();
    w.pressReturn();
    ASSERT_TRUE(w.tap(QStringLiteral("tool-obsidian")));
    w.pressReturn();
    ASSERT_EQ(w.current(), Step::connectSource);
    EXPECT_FALSE(shown(w.step(), QStringLiteral("primary"))); // no Continue before connecting
    w.pressReturn(); // the connect button opens the vault picker
    auto* connect = static_cast<ConnectSourceStep*>(w.step());
    // Asserted before use, since the dialog exists only once the connect button has opened it.
    ASSERT_TRUE(connect->vaultPickerDialog());
    auto* sheet = connect->vaultPickerDialog()->findChild<ObsidianVaultPickerSheet*>();
    ASSERT_TRUE(sheet);
    w.shotOf(sheet, QStringLiteral("vault-sheet"));
    ASSERT_TRUE(click(sheet, QStringLiteral("vaultRow")));
    test::flushDeletes();
    EXPECT_EQ(w.vault.vaultPath(), vaultFolder);
    // Accepts either outcome of closing, a dialog that is gone or one that is merely hidden; the
    // null check comes first so that a deleted dialog is not touched.
    EXPECT_FALSE(connect->vaultPickerDialog() && connect->vaultPickerDialog()->isVisible());
    EXPECT_EQ(textOf(w.step(), QStringLiteral("successMessage")), QStringLiteral("Connected to Notes"));
    w.shot(QStringLiteral("connected"));
    w.pressReturn();
    ASSERT_EQ(w.current(), Step::obsidianMode);
    // The footer counts this step instead of offering Skip.
    EXPECT_TRUE(shown(w.window->view()->footer(), QStringLiteral("counter")));
    auto rows = test::allShown<QAbstractButton>(w.step(), QStringLiteral("choiceRow"));
    ASSERT_EQ(rows.size(), 3);
    rows.at(1)->click();
    test::flushDeletes();
    // The choice is already stored when the row is clicked, before Return moves on.
    EXPECT_EQ(w.defaults.stringValue(ObsidianModeConfig::modeKey), QStringLiteral("recency-crawl"));
    w.shot(QStringLiteral("reading-mode"));
    w.pressReturn();
    EXPECT_EQ(w.current(), Step::dayLine);
}

// Covers the parts around the steps: the footer, the arrow key and the chrome reports. Most steps
// after the sources are placeholders, so their content plays no part.
TEST(Wizard, FooterBackSkipCounterAndChromeWithTheWholeTour)
{
    Wizard w({}, true);
    w.open();
    FooterStrip* footer = w.window->view()->footer();
    // The total follows the steps of the tour: it is 6 with no tool chosen and has grown to 8
    // below, once Trello is selected.
    EXPECT_EQ(textOf(footer, QStringLiteral("counter")), QStringLiteral("1 / 6"));
    w.pressReturn();
    EXPECT_TRUE(shown(footer, QStringLiteral("back")));
    QTest::keyClick(w.window.get(), Qt::Key_Left);
    test::flushDeletes();
    EXPECT_EQ(w.current(), Step::welcome);
    QTest::keyClick(w.window.get(), Qt::Key_Left); // no Back on the first step
    EXPECT_EQ(w.current(), Step::welcome);
    // A button with the focus leaves the arrow to "← Back".
    w.pressReturn();
    QAbstractButton* primary = w.step()->primaryButton();
    ASSERT_TRUE(primary);
    // Qt buttons can take the arrow keys to move the focus among themselves, so the key is sent to
    // the focused button to check that it still means Back.
    primary->setFocus(Qt::TabFocusReason);
    QTest::keyClick(primary, Qt::Key_Left);
    test::flushDeletes();
    EXPECT_EQ(w.current(), Step::welcome);

    w.flow().setSelectedTools({OnboardingFlow::ToolKind::trello});
    // Has to follow the selection and precede the jump, because the steps for the sources come
    // from the tools chosen at this point.
    w.flow().rebuildPendingSources();
    // Index 3 is the first connect step: welcome is 0, the founder note 1 and the tool picker 2.
    // Choosing Notion would put its mode step here and move the connect step to 4.
    w.flow().setCurrentStepIndex(3);
    test::flushDeletes();
    ASSERT_EQ(w.current(), Step::connectSource);
    EXPECT_TRUE(shown(footer, QStringLiteral("skip")));
    ASSERT_TRUE(click(footer, QStringLiteral("skip")));
    EXPECT_EQ(w.current(), Step::finale);
    EXPECT_FALSE(shown(footer, QStringLiteral("back")));
    EXPECT_EQ(textOf(footer, QStringLiteral("counter")), QStringLiteral("8 / 8"));
    // Entering the chrome steps reports once; going back to a source step reports again.
    w.flow().setCurrentStepIndex(5);
    w.flow().setCurrentStepIndex(6);
    w.flow().setCurrentStepIndex(3);
    // Only a change of the value is reported: steps 5 and 6 share a single true, and going back to
    // step 3 adds the last false.
    EXPECT_EQ(w.chrome, (QList<bool>{false, true, false}));
    // Closing the window ends the tour through its finish action.
    w.window->close();
    // Waits, as the finish action may run some time after close() has returned.
    EXPECT_TRUE(test::waitUntil([&] { return w.finished == 1; }));
    EXPECT_FALSE(w.window->isVisible());
}

// Takes one connect step through all its states, ready, waiting, failed, timed out and connected,
// with ScriptedSignIn deciding when each outcome arrives.
TEST(Wizard, BrowserSignInWaitsFailsRetriesAndConnects)
{
    Wizard w(QStringLiteral("sign-in"));
    ScriptedSignIn notion;
    // Markup in an account name must appear as typed, which the success message below confirms.
    notion.account = QStringLiteral("<b>Acme</b>");
    w.services.notionSignIn = &notion;
    w.services.relayConfigured = true;
    w.open();
    w.flow().setSelectedTools({OnboardingFlow::ToolKind::notion});
    w.flow().setNotionMode(OnboardingFlow::NotionMode::page);
    w.flow().rebuildPendingSources();
    w.flow().setCurrentStepIndex(4);
    test::flushDeletes();
    // Kept for the rest of the test: the same widget shows every state, and is left only by the
    // last Return.
    auto* step = static_cast<ConnectSourceStep*>(w.step());
    ASSERT_EQ(step->block(), ConnectBlock::ready);
    w.pressReturn();
    EXPECT_EQ(notion.starts, 1);
    EXPECT_EQ(step->block(), ConnectBlock::waiting);
    w.shot(QStringLiteral("waiting"));
    w.pressReturn(); // nothing to press while waiting
    EXPECT_EQ(notion.starts, 1);

    // The opening words take 38 characters, so the whole text has 338. The block is expected to
    // show the first 200 of them, tags included as plain text: the 38 and then 162 times x.
    const QString longError = QStringLiteral("Notion declined: <i>access_denied</i> ") + QString(300, QLatin1Char('x'));
    notion.finish(false, longError);
    test::flushDeletes();
    EXPECT_EQ(step->block(), ConnectBlock::failed);
    EXPECT_FALSE(step->awaitingConnect());
    EXPECT_EQ(textOf(step, QStringLiteral("blockText")), longError.left(200));
    const auto markOf = [&] {
        const SymbolIcon* mark = test::shown<SymbolIcon>(step, QStringLiteral("blockMark"));
        // With no mark shown, this gives a dot with an invalid size, a pair that none of the
        // expectations use, so a missing mark fails the test.
        return mark ? std::pair(mark->symbol(), mark->sizeHint()) : std::pair(SymbolIcon::Symbol::dot, QSize());
    };
    EXPECT_EQ(markOf(), std::pair(SymbolIcon::Symbol::warningTriangle, QSize(16, 16)));
    w.shot(QStringLiteral("failed"));

    w.pressReturn(); // Try again
    EXPECT_EQ(notion.starts, 2);
    EXPECT_EQ(step->block(), ConnectBlock::waiting);
    // Called directly, so the test need not sit through the real waiting time.
    step->browserTimedOut();
    test::flushDeletes();
    EXPECT_EQ(step->block(), ConnectBlock::timedOut);
    EXPECT_EQ(markOf(), std::pair(SymbolIcon::Symbol::questionmarkCircle, QSize(18, 18)));
    w.shot(QStringLiteral("timed-out"));
    // A late token from the earlier sign-in still connects.
    notion.finish(true);
    test::flushDeletes();
    EXPECT_EQ(step->block(), ConnectBlock::connected);
    // finish() leaves the account alone, so the name is the one set at the start.
    EXPECT_EQ(textOf(step, QStringLiteral("successMessage")), QStringLiteral("Connected to <b>Acme</b>"));
    w.pressReturn();
    EXPECT_EQ(w.current(), Step::pickDatabase);
}

// Whether this build can sign in shows before any click: a relay address the program
// refuses (not https, nor http to this machine) is no relay, said as such, and Trello
// also needs the build's application key. Where it can, Return opens the relay's start page.
TEST(Wizard, ABuildSaysBeforeAnyClickWhetherItCanSignIn)
{
    // The place marker takes the name of the source, so one wording serves both Notion and Trello.
    const QString noRelay = QStringLiteral("Connecting %1 is not available in this build: it has no sign-in relay "
                                           "address. Skip this source to go on.");
    const QString refused = QStringLiteral("Connecting %1 is not available in this build: its sign-in relay address "
                                           "isn't one Velled signs in through (https, or http to this machine). Skip "
                                           "this source to go on.");
    const QString noKey = QStringLiteral("Trello can't be connected from this build: it has no Trello application "
                                         "key. Skip this source to go on.");
    struct Case {
        const char* source;
        const char* relay;
        // Matters to the Trello cases only; those for Notion leave it true.
        bool trelloKey;
        QString unavailable; // the block's text; empty where the build can sign in
    };
    // The refused addresses fail for different reasons. Plain http to another host is not
    // accepted, and 127.0.0.1.example.com is another host even though it begins like the local
    // address, so comparing prefixes would not do. For ftp the host is local but the scheme is
    // wrong.
    const Case cases[] = {
        {"Notion", "http://127.0.0.1:8123", true, {}},
        {"Notion", "https://relay.example.org", true, {}},
        {"Notion", "", true, noRelay.arg(u"Notion")},
        {"Notion", "http://relay.example.org", true, refused.arg(u"Notion")},
        {"Notion", "http://127.0.0.1.example.com:8123", true, refused.arg(u"Notion")},
        {"Trello", "http://[::1]:8123", true, {}},
        {"Trello", "http://localhost:8123", true, {}},
        {"Trello", "", true, noRelay.arg(u"Trello")},
        {"Trello", "http://192.0.2.1:9", true, refused.arg(u"Trello")},
        {"Trello", "ftp://127.0.0.1", true, refused.arg(u"Trello")},
        {"Trello", "https://relay.example.org", false, noKey},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as all cases share the same checks.
        SCOPED_TRACE(std::string(c.source) + " with " + c.relay + (c.trelloKey ? "" : " and no Trello key"));
        const bool trello = QString::fromUtf8(c.source) == u"Trello";
        const QString relay = QString::fromUtf8(c.relay);
        Wizard w;
        test::TempDir secretsDir;
        LocalSecretStore secrets(nullptr, secretsDir.path());
        NotionTokenStore notionTokens(w.defaults, secrets);
        TrelloTokenStore trelloTokens(secrets, w.defaults, w.feedback);
        QList<QUrl> opened;
        // Stands in for the browser: it notes the address and reports success, so no page is
        // opened.
        const auto open = [&opened](const QUrl& url) {
            opened << url;
            return true;
        };
        NotionConnectFlow notionFlow({notionTokens, w.defaults, w.clock, relay, open});
        const TrelloEndpoint endpoint{QUrl(QStringLiteral("https://api.trello.com/1")),
                                      c.trelloKey ? QStringLiteral("app-key") : QString()};
        TrelloConnectFlow trelloFlow({trelloTokens, secrets, w.clock, endpoint, relay, open});
        NotionSignIn notionSignIn(notionTokens, notionFlow);
        TrelloSignIn trelloSignIn(trelloTokens, trelloFlow);
        w.services.notionSignIn = &notionSignIn;
        w.services.trelloSignIn = &trelloSignIn;
        // As the program fills them in from its build settings.
        w.services.relayConfigured = !build::acceptedRelayUrl(relay).isEmpty();
        w.services.relayRefused = !w.services.relayConfigured && !relay.trimmed().isEmpty();
        w.services.trelloKeyConfigured = !endpoint.applicationKey.isEmpty();
        w.open();
        w.flow().setSelectedTools({trello ? OnboardingFlow::ToolKind::trello : OnboardingFlow::ToolKind::notion});
        w.flow().setNotionMode(OnboardingFlow::NotionMode::database);
        w.flow().rebuildPendingSources();
        // Notion has its mode step at index 3, which puts its connect step at 4; Trello has no
        // such step.
        w.flow().setCurrentStepIndex(trello ? 3 : 4);
        test::flushDeletes();
        ASSERT_EQ(w.current(), Step::connectSource);
        auto* step = static_cast<ConnectSourceStep*>(w.step());
        if (!c.unavailable.isEmpty()) {
            EXPECT_EQ(step->block(), ConnectBlock::unavailable);
            EXPECT_EQ(textOf(step, QStringLiteral("blockText")), c.unavailable);
            EXPECT_FALSE(shown(step, QStringLiteral("connect")));
            // The key must do nothing here: no page is opened and the block stays as it is.
            w.pressReturn();
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(step->block(), ConnectBlock::unavailable);
        } else {
            EXPECT_EQ(step->block(), ConnectBlock::ready);
            w.pressReturn();
            // Asserted, not just expected, because first() needs an entry. It also shows that one
            // key press opens one page.
            ASSERT_EQ(opened.size(), 1);
            // The query is removed before comparing, so only the relay address and the path for
            // the source are checked.
            EXPECT_EQ(opened.first().toString(QUrl::RemoveQuery),
                      relay + (trello ? QStringLiteral("/oauth/trello/start") : QStringLiteral("/oauth/notion/start")));
            EXPECT_EQ(step->block(), ConnectBlock::waiting);
        }
        // The window goes before the sign-ins it shows.
        w.window.reset();
    }
}

// A tick rebuilds the pick list: it stays where the user scrolled to, and the row ticked
// or un-ticked at the bottom of a long list stays in sight, for every kind of item.
TEST(Wizard, ThePickListKeepsItsPlaceWhenARowIsTicked)
{
    using Tool = OnboardingFlow::ToolKind;
    using Mode = OnboardingFlow::NotionMode;
    struct Case {
        const char* items;
        Tool tool;
        // Has a meaning for Notion only, where it decides between databases and pages; the other
        // tools carry it as a filler.
        Mode mode;
        const char* summary; // with the one row ticked
    };
    const Case cases[] = {
        {"reminder lists", Tool::reminders, Mode::database, "1 list"},
        {"Notion databases", Tool::notion, Mode::database, "1 selected"},
        {"Notion pages", Tool::notion, Mode::page, "1 selected"},
        {"Trello boards", Tool::trello, Mode::database, "1 selected"},
    };
    // Twelve items of every kind; the step lists those of the source it stands on.
    QList<ReminderListItem> lists;
    QList<NotionDatabaseItem> databases;
    QList<NotionPageItem> pages;
    QList<TrelloBoardItem> boards;
    for (int i = 1; i <= 12; ++i) {
        // Padded to two digits, "01" to "12", so that the order by text and by number agree and
        // "11" is the last row but one either way.
        const QString id = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        lists << ReminderListItem{id, QStringLiteral("List %1").arg(id), false};
        databases << NotionDatabaseItem{id, QStringLiteral("Database %1").arg(id), std::nullopt};
        pages << NotionPageItem{id, QStringLiteral("Page %1").arg(id), std::nullopt};
        boards << TrelloBoardItem{id, QStringLiteral("Board %1").arg(id), {}, false};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        Wizard w;
        w.open();
        w.flow().setSelectedTools({c.tool});
        w.flow().setNotionMode(c.mode);
        w.flow().rebuildPendingSources();
        // All four lists are put into the flow directly, with no loader involved, so the step has
        // its items as soon as it is built.
        w.flow().setRemindersLists(lists);
        w.flow().setNotionDatabases(databases);
        w.flow().setNotionPages(pages);
        w.flow().setTrelloBoards(boards);
        // Looked up, because the position differs between the cases: the mode step moves it one
        // further for Notion.
        w.flow().setCurrentStepIndex(w.flow().steps().indexOf(Step::pickDatabase));
        test::flushDeletes();
        ASSERT_EQ(w.current(), Step::pickDatabase);
        // Finds the scroll area again at each call, as a pointer taken before a tick could belong
        // to the list that was rebuilt.
        const auto scroll = [&] { return shown<QScrollArea>(w.step(), QStringLiteral("pickScroll")); };
        // The rows must be there and the layout done before scrolling. A maximum above 0 means
        // that the list is longer than its view; without that there would be no place to lose.
        ASSERT_TRUE(test::waitUntil([&] {
            return scroll() && scroll()->verticalScrollBar()->maximum() > 0 &&
                   test::allShown(w.step(), QStringLiteral("pickRow")).size() == 12;
        }));
        // To the bottom, where "11" is the row above the last.
        scroll()->verticalScrollBar()->setValue(scroll()->verticalScrollBar()->maximum());
        const auto step = [&]() -> QWidget* { return w.step(); };
        // Ticks the row first and un-ticks it below, so the summary in between counts exactly one
        // item.
        EXPECT_TRUE(test::tickKeepsThePlace(step, scroll, QStringLiteral("11"), true));
        EXPECT_EQ(textOf(w.step(), QStringLiteral("summary")), QString::fromUtf8(c.summary));
        EXPECT_TRUE(test::tickKeepsThePlace(step, scroll, QStringLiteral("11"), false));
    }
}

// Follows the reminders source from the folder being chosen to the ticked lists being written to
// the defaults.
TEST(Wizard, RemindersFolderConnectsAndTheTickedListsAreSaved)
{
    Wizard w(QStringLiteral("reminders"));
    const QString lists = w.dir.file(QStringLiteral("reminders"));
    for (const char* list : {"errands", "work", "home"})
        QDir().mkpath(lists + QLatin1Char('/') + QString::fromUtf8(list));
    // The chooser answers at once with the test's folder, so no file dialog appears.
    FolderRemindersAccess access(w.reminders, [&](QWidget*) { return std::optional<QString>(lists); });
    w.services.remindersAccess = &access;
    int authChanged = 0;
    w.services.remindersAuthChanged = [&] { ++authChanged; };
    VdirRemindersConfig* config = &w.reminders;
    // The folder is read when the loader runs, not here, since it is chosen only later, at the
    // connect step.
    w.services.reminderLists.load = [config]() -> QCoro::Task<QList<ReminderListItem>> {
        co_return vdirReminderLists(config->folder());
    };
    w.open();
    w.flow().setSelectedTools({OnboardingFlow::ToolKind::reminders});
    w.flow().rebuildPendingSources();
    w.flow().setCurrentStepIndex(3);
    test::flushDeletes();
    ASSERT_TRUE(w.tap(QStringLiteral("connect")));
    ASSERT_TRUE(test::waitUntil([&] { return authChanged == 1; }));
    test::flushDeletes();
    EXPECT_EQ(textOf(w.step(), QStringLiteral("successMessage")), QStringLiteral("Reminders folder connected"));
    w.shot(QStringLiteral("connected"));
    w.pressReturn();
    ASSERT_EQ(w.current(), Step::pickDatabase);
    ASSERT_TRUE(test::waitUntil([&] { return w.flow().remindersLists().size() == 3; }));
    test::flushDeletes();
    // With nothing ticked the summary speaks of all lists; the first tick narrows it to that one.
    EXPECT_EQ(textOf(w.step(), QStringLiteral("summary")), QStringLiteral("all lists"));
    auto rows = test::allShown<QAbstractButton>(w.step(), QStringLiteral("pickRow"));
    ASSERT_EQ(rows.size(), 3);
    // The rows come sorted by name, errands, home, work, and not in the order the folders were
    // made, so the third one is "work".
    rows.at(2)->click();
    test::flushDeletes();
    EXPECT_EQ(textOf(w.step(), QStringLiteral("summary")), QStringLiteral("1 list"));
    w.shot(QStringLiteral("pick-lists"));
    w.pressReturn();
    EXPECT_EQ(w.reminders.enabledListIds(), QSet<QString>{QStringLiteral("work")});
    // Checks the stored form too: the ids are kept as the bytes of a JSON array.
    EXPECT_EQ(w.defaults.value(VdirRemindersConfig::enabledListIdsKey).toByteArray(), QByteArray("[\"work\"]"));
}

// An answer can arrive after the user has moved on. The step that asked is gone by then, and the
// late answer must have no effect.
TEST(Wizard, ARemindersRequestAnsweredAfterItsSourceWasLeftSavesAndShowsNothing)
{
    Wizard w;
    const QString lists = w.dir.file(QStringLiteral("reminders"));
    QDir().mkpath(lists + QStringLiteral("/work"));
    FolderRemindersAccess folder(w.reminders, [&](QWidget*) { return std::optional<QString>(lists); });
    LaterRemindersAccess access(folder);
    w.services.remindersAccess = &access;
    int authChanged = 0;
    int raised = 0;
    w.services.remindersAuthChanged = [&] { ++authChanged; };
    w.services.raiseSettingsWindow = [&] { ++raised; };
    w.open();
    w.pressReturn();
    w.pressReturn();
    ASSERT_TRUE(w.tap(QStringLiteral("tool-reminders")));
    // A second source is needed so that skipping the first leads to another connect step.
    ASSERT_TRUE(w.tap(QStringLiteral("tool-obsidian")));
    w.pressReturn();
    ASSERT_EQ(w.current(), Step::connectSource);
    ASSERT_EQ(w.flow().currentSource(), OnboardingFlow::SourceKind::reminders());

    // Asked, then the source skipped while the answer is still out.
    ASSERT_TRUE(w.tap(QStringLiteral("connect")));
    // QPointer becomes null when the widget is deleted, which shows when the step that asked is
    // really gone.
    QPointer<WizardStep> asked = w.step();
    ASSERT_TRUE(w.tap(QStringLiteral("skipSource")));
    ASSERT_EQ(w.flow().currentSource(), OnboardingFlow::SourceKind::obsidian());
    // The gate opens only after the deletion, so the answer is certain to find its step gone.
    ASSERT_TRUE(test::waitUntil([&] { return asked.isNull(); }));

    access.openGate();
    // Without this wait the checks below could pass simply because the request had not finished
    // yet.
    ASSERT_TRUE(test::waitUntil([&] { return access.answered == 1; }));
    test::flushDeletes();
    // The source was skipped: the folder its answer chose is not saved, and nothing is told.
    EXPECT_EQ(w.reminders.folder(), QString());
    // A second config over the same settings reads what was stored, so a folder that was saved but
    // not reflected in the first object would be caught.
    EXPECT_EQ(VdirRemindersConfig(w.settings).folder(), QString());
    EXPECT_EQ(authChanged, 0);
    EXPECT_EQ(raised, 0);
}

TEST(Wizard, PickStepSearchesBadgesAndShowsAFailedLoad)
{
    Wizard w(QStringLiteral("notion-pick"));
    // The databases below were last edited between 1 and 6 January 2026, so on 10 March none of
    // them counts as recent.
    w.clock.setNow(QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate));
    int loads = 0;
    bool fail = true;
    w.services.notionDatabases.available = [] { return true; };
    // Throwing inside the coroutine does not reach the caller at once: the exception is kept in
    // the task and comes out where it is awaited, and its text is what the step shows.
    w.services.notionDatabases.load = [&]() -> QCoro::Task<QList<NotionDatabaseItem>> {
        // Counted before the failure, so the failed load is part of the total checked at the end.
        ++loads;
        if (fail)
            throw std::runtime_error("Notion is unreachable");
        QList<NotionDatabaseItem> items;
        for (int i = 0; i < 6; ++i)
            items << NotionDatabaseItem{QStringLiteral("d%1").arg(i), QStringLiteral("Tasks %1").arg(i),
                                        QStringLiteral("2026-01-0%1T10:00:00Z").arg(i + 1)};
        co_return items;
    };
    w.open();
    w.flow().setSelectedTools({OnboardingFlow::ToolKind::notion});
    w.flow().setNotionMode(OnboardingFlow::NotionMode::database);
    w.flow().rebuildPendingSources();
    // Index 5 is the pick step: the mode step is at 3 and the connect step at 4.
    w.flow().setCurrentStepIndex(5);
    test::flushDeletes();
    ASSERT_EQ(w.current(), Step::pickDatabase);
    ASSERT_TRUE(test::waitUntil([&] { return shown(w.step(), QStringLiteral("loadError")) != nullptr; }));
    EXPECT_EQ(textOf(w.step(), QStringLiteral("loadError")), QStringLiteral("Notion is unreachable"));
    // A failed load must not look like an account without databases.
    EXPECT_FALSE(shown(w.step(), QStringLiteral("emptyMessage")));
    w.shot(QStringLiteral("load-failed"));
    fail = false;
    ASSERT_TRUE(w.tap(QStringLiteral("tryAgain")));
    ASSERT_TRUE(test::waitUntil([&] { return w.flow().notionDatabases().size() == 6; }));
    test::flushDeletes();
    auto* pick = static_cast<PickDatabaseStep*>(w.step());
    EXPECT_TRUE(pick->showsSearch());
    // None edited this week: the first row is the guess.
    QStringList badges;
    for (TagLabel* b : test::allShown<TagLabel>(pick, QStringLiteral("badge")))
        badges << b->text();
    // One guess and five candidates make up the six rows, so every row carries a badge.
    EXPECT_EQ(badges.first(), QStringLiteral("looks right"));
    EXPECT_EQ(badges.count(QStringLiteral("candidate")), 5);
    // The guess is only a hint: nothing is ticked yet, so Return must not move on.
    EXPECT_FALSE(pick->canContinue());
    w.pressReturn();
    EXPECT_EQ(w.current(), Step::pickDatabase);

    // Written in lower case while the titles begin with a capital, so the search has to ignore
    // case; only "Tasks 4" matches.
    pick->setSearchText(QStringLiteral("tasks 4"));
    test::flushDeletes();
    EXPECT_EQ(test::allShown<QAbstractButton>(pick, QStringLiteral("pickRow")).size(), 1);
    pick->setSearchText(QStringLiteral("zzz"));
    test::flushDeletes();
    EXPECT_EQ(textOf(pick, QStringLiteral("noMatch")), QStringLiteral("No matches for \"zzz\"."));
    // Clearing the search brings the rows back, which the click on the second row below depends
    // on.
    pick->setSearchText({});
    test::flushDeletes();
    test::allShown<QAbstractButton>(pick, QStringLiteral("pickRow")).at(1)->click();
    test::flushDeletes();
    EXPECT_EQ(textOf(pick, QStringLiteral("summary")), QStringLiteral("1 selected"));
    w.shot(QStringLiteral("databases"));
    // One failed load and one retry: neither searching nor ticking may load again.
    EXPECT_EQ(loads, 2);
}

} // namespace
} // namespace velled
