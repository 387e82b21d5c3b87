/*
 * Runs the wizard step that connects one source: Notion, Trello, a reminders folder or an Obsidian
 * vault. What is connected, failed or missing is read from the sign-in services, the vault store
 * and a cached reminders status; block() reduces that to one ConnectBlock and build() draws the
 * page for it. A click on the connect button goes to startConnect(), which begins a browser
 * sign-in under a timeout, a reminders request or the vault picker. Results come back through
 * signals or at the end of a coroutine and reach refresh(), which ends a wait and rebuilds the
 * page. Work that outlasts the click is tied to the flow's run of that source, so a late answer is
 * dropped.
 */
#include "onboarding/ConnectSourceStep.h"


#include "files/Log.h"
#include "onboarding/SourceTransactions.h"
#include "picker/PickerWidgets.h"
#include "platform/BuildSettings.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>

#include <exception>

namespace velled {

// The order of the tests is the priority, since several inputs can be true at once. With hasError,
// awaitingConnect and browserSource all set the result is failed, not waiting; with isConnected
// set as well it is connected.
ConnectBlock connectBlock(const ConnectBlockInputs& in)
{
    if (in.isConnected)
        return ConnectBlock::connected;
    // Ranks above errors and timeouts because those blocks offer "Try again", which startConnect()
    // ignores for an unavailable source.
    if (in.unavailable)
        return ConnectBlock::unavailable;
    if (in.hasError)
        return ConnectBlock::failed;
    if (in.didTimeout)
        return ConnectBlock::timedOut;
    // Waiting means a browser handoff, so the flag counts only for a source that signs in through
    // the browser.
    if (in.awaitingConnect && in.browserSource)
        return ConnectBlock::waiting;
    // Also the block shown while a reminders request runs, with its button disabled.
    return ConnectBlock::ready;
}

namespace {

// The way on a run has when the source cannot connect: only the tour offers "Skip this
// source"; a settings run closes from its footer.
QString wayOnWithoutConnecting(bool firstLaunch)
{
    return firstLaunch ? QStringLiteral("Skip this source to go on.") : QStringLiteral("Press “← Close” to go back.");
}

// The fixed wording of one source. kTexts is indexed with int(kind()), so its entries must stay in
// the order of the Kind values: a new or moved Kind needs the same change there.
struct SourceTexts {
    const char* title;
    const char* subtitle;
    const char* name;
    // Drawn on the connect button beside its label; empty for reminders.
    const char* glyph;
    // The italic line under the connect button, shown in the ready block.
    const char* note;
    BrandLogo logo;
};

constexpr const char* kBrowserNote =
    "Opens a browser tab. Come back when you're done — Velled detects it automatically.";

// The reminders store is a folder of lists here, not a system permission.
const SourceTexts kTexts[] = {
    {"Connect Notion.", "Velled needs access to the databases or pages to display your tasks.", "Notion", "↗",
     kBrowserNote, BrandLogo::notion},
    {"Connect Trello.", "Velled needs access to your Trello boards to display your tasks.", "Trello", "↗", kBrowserNote,
     BrandLogo::trello},
    {"Allow Reminders access.", "Velled reads your reminder lists to display your tasks.", "Reminders", "",
     "Choose the folder that holds your reminder lists (one folder per list, as CalDAV sync tools keep them).",
     BrandLogo::reminders},
    {"Pick your Obsidian vault.", "Velled reads `- [ ]` tasks from today's daily note in your vault.", "Obsidian", "↗",
     "Velled stays local. Your notes never leave your computer.", BrandLogo::obsidian},
};


// The shared look of the step's centred paragraphs. The width limit is what makes long texts wrap;
// callers still add the widget with AlignHCenter, because the alignment set here only centres
// lines inside the block.
TextBlock* centred(const QString& s, const QFont& font, const QColor& color, double maxWidth, QWidget* parent)
{
    auto* t = wizard::text(s, font, color, parent);
    t->setAlignment(Qt::AlignHCenter);
    t->setMaxWidth(maxWidth);
    t->setLineSpacing(2);
    return t;
}

} // namespace

// Words what to do about a Notion or Trello source that is not connected. If this build can sign
// in, the user is sent to connect it; otherwise the text says so and names the way on without
// connecting. Both variants depend on firstLaunch, as skipping exists only in the tour.
QString notConnectedWayOn(const OnboardingServices& services, bool trello, bool firstLaunch)
{
    if (trello ? services.canSignInToTrello() : services.canSignInToNotion())
        return firstLaunch ? QStringLiteral("Go back to connect it, or skip this source to go on.")
                           : QStringLiteral("Press “← Close” and connect it first.");
    return QStringLiteral("Connecting %1 is not available in this build. %2")
        .arg(trello ? QStringLiteral("Trello") : QStringLiteral("Notion"), wayOnWithoutConnecting(firstLaunch));
}

// Gives nothing when a relay is configured, so callers can go on to other reasons. Otherwise the
// sentence tells a refused relay address, with its reason, from an absent one: for "Trello"
// without any address it reads "Connecting Trello is not available in this build: it has no
// sign-in relay address."
std::optional<QString> noRelayText(const OnboardingServices& services, const QString& sourceName)
{
    if (services.relayConfigured)
        return std::nullopt;
    const QString why = services.relayRefused
                            ? QStringLiteral("its sign-in relay address %1").arg(build::refusedRelayReason())
                            : QStringLiteral("it has no sign-in relay address");
    return QStringLiteral("Connecting %1 is not available in this build: %2.").arg(sourceName, why);
}

// The last-seen connection and error are recorded before the first page is built, so the first
// refresh() compares against the state the step opened with and does not take an old error for a
// new one. The reminders check comes last because it may finish later and then calls refresh()
// itself.
ConnectSourceStep::ConnectSourceStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent)
    : WizardStep(flow, parent), m_services(services)
{
    setObjectName(QStringLiteral("connectSourceStep"));
    // Fires once per wait; setAwaiting() starts it afresh for the next one.
    m_browserTimeout.setSingleShot(true);
    m_browserTimeout.setInterval(kBrowserTimeoutMs);
    connect(&m_browserTimeout, &QTimer::timeout, this, &ConnectSourceStep::browserTimedOut);
    // Both sign-ins are watched whatever the current source is, since kind() is read anew on each
    // refresh and may change while the step lives. Either may be null.
    for (BrowserSignIn* s : {m_services.notionSignIn, m_services.trelloSignIn}) {
        if (s)
            connect(s, &BrowserSignIn::changed, this, &ConnectSourceStep::refresh);
    }
    if (m_services.vault) {
        connect(m_services.vault, &ObsidianVaultStore::vaultURLChanged, this, &ConnectSourceStep::refresh);
        connect(m_services.vault, &ObsidianVaultStore::vaultNameChanged, this, &ConnectSourceStep::refresh);
    }
    m_lastConnected = isConnected();
    m_lastError = connectError();
    rebuild();
    checkRemindersOnAppear();
}

ConnectSourceStep::~ConnectSourceStep() = default;

// Derived from the flow on each call rather than stored, so it follows a change of source. With no
// current source, or one of a kind not listed here, it falls back to notion, so callers always
// have a valid index into kTexts.
ConnectSourceStep::Kind ConnectSourceStep::kind() const
{
    const std::optional<OnboardingFlow::SourceKind> source = flow().currentSource();
    if (!source)
        return Kind::notion;
    switch (source->kind) {
    case OnboardingFlow::SourceKind::Kind::trello: return Kind::trello;
    case OnboardingFlow::SourceKind::Kind::reminders: return Kind::reminders;
    case OnboardingFlow::SourceKind::Kind::obsidian: return Kind::obsidian;
    default: return Kind::notion;
    }
}

// Null for reminders and Obsidian, which have no browser sign-in, and also when the service was
// not supplied; callers that read state must check it.
BrowserSignIn* ConnectSourceStep::signIn() const
{
    switch (kind()) {
    case Kind::notion: return m_services.notionSignIn;
    case Kind::trello: return m_services.trelloSignIn;
    default: return nullptr;
    }
}

// Reminders answer from a cached flag because their real status can only be had by awaiting it;
// checkRemindersOnAppear() and requestReminders() keep that flag up to date.
bool ConnectSourceStep::isConnected() const
{
    switch (kind()) {
    case Kind::reminders: return m_remindersAuthorized;
    case Kind::obsidian: return m_services.vault && m_services.vault->isConnected();
    default: return signIn() && signIn()->isConnected();
    }
}

// Only browser sources report an error here. Reminders and Obsidian give nothing, so they do not
// reach the failed block.
std::optional<QString> ConnectSourceStep::connectError() const
{
    BrowserSignIn* s = signIn();
    return s ? s->lastError() : std::nullopt;
}

// True when the source has nothing to connect with in this build, as opposed to an attempt that
// failed. startConnect() does nothing while this holds.
bool ConnectSourceStep::unavailable() const
{
    switch (kind()) {
    case Kind::reminders: return !m_services.remindersAccess;
    case Kind::obsidian: return !m_services.vault;
    case Kind::trello: return !m_services.canSignInToTrello();
    case Kind::notion: return !m_services.canSignInToNotion();
    }
    // Reached only for a value outside the enum, since the switch handles each Kind.
    return false;
}

// Picks the most specific reason first: no sign-in relay, then no Trello key, then a general
// sentence. Each ends with the way on, so a Trello source without a relay in the tour gets the
// relay sentence followed by "Skip this source to go on."
QString ConnectSourceStep::unavailableText() const
{
    const QString name = QString::fromUtf8(kTexts[int(kind())].name);
    const QString way = wayOnWithoutConnecting(flow().isFirstLaunch());
    if (kind() == Kind::notion || kind() == Kind::trello)
        if (const std::optional<QString> noRelay = noRelayText(m_services, name))
            return QStringLiteral("%1 %2").arg(*noRelay, way);
    if (kind() == Kind::trello && !m_services.trelloKeyConfigured)
        return QStringLiteral("%1 %2").arg(TrelloConnectFlow::noKeyText, way);
    return QStringLiteral("This build of Velled can't connect %1 yet. %2").arg(name, way);
}

// Names the connected account or vault when the service knows it. A missing name and an empty one
// are treated alike and give the general sentence, so the text never ends in a bare "Connected
// to".
QString ConnectSourceStep::successMessage() const
{
    switch (kind()) {
    case Kind::notion: {
        const std::optional<QString> name = signIn() ? signIn()->accountName() : std::nullopt;
        return name && !name->isEmpty() ? QStringLiteral("Connected to %1").arg(*name)
                                        : QStringLiteral("Connected to your workspace");
    }
    case Kind::trello: {
        const std::optional<QString> handle = signIn() ? signIn()->accountName() : std::nullopt;
        return handle && !handle->isEmpty() ? QStringLiteral("Connected as @%1").arg(*handle)
                                            : QStringLiteral("Connected to Trello");
    }
    case Kind::reminders:
        return QStringLiteral("Reminders folder connected");
    case Kind::obsidian: {
        const std::optional<QString> name = m_services.vault ? m_services.vault->vaultName() : std::nullopt;
        return name && !name->isEmpty() ? QStringLiteral("Connected to %1").arg(*name)
                                        : QStringLiteral("Vault connected");
    }
    }
    return {};
}

// Computed from the current state at each call and not stored, so the page cannot show a block
// older than its last rebuild. The two timing flags belong to the step; the rest is asked from the
// services.
ConnectBlock ConnectSourceStep::block() const
{
    return connectBlock({
        .isConnected = isConnected(),
        .unavailable = unavailable(),
        .hasError = connectError().has_value(),
        .didTimeout = m_didTimeout,
        .awaitingConnect = m_awaitingConnect,
        .browserSource = kind() == Kind::notion || kind() == Kind::trello,
    });
}

void ConnectSourceStep::flowChanged() { refresh(); }

// Common end of the signals and coroutines. It compares the present state with the last one seen,
// ends the wait on a change that settles it, then rebuilds the page in any case.
void ConnectSourceStep::refresh()
{
    // The two change handlers: a connection or a failure ends the wait.
    const bool connected = isConnected();
    const std::optional<QString> error = connectError();
    // Only the change to connected counts; losing a connection leaves the wait and the timeout
    // flag as they are.
    if (connected != m_lastConnected && connected) {
        setAwaiting(false);
        m_didTimeout = false;
    }
    // An error left over from the previous attempt equals m_lastError and so does not end a new
    // wait; an error that has changed does, while one that was merely cleared does not.
    if (error != m_lastError && error) {
        setAwaiting(false);
        m_didTimeout = false;
    }
    // Stored after both comparisons; done earlier, no change would ever be seen.
    m_lastConnected = connected;
    m_lastError = error;
    rebuild();
}

// Keeps the flag and the timer in step. Starting a timer that already runs restarts it, so a new
// attempt gets the full interval.
void ConnectSourceStep::setAwaiting(bool awaiting)
{
    m_awaitingConnect = awaiting;
    if (awaiting)
        m_browserTimeout.start();
    else
        m_browserTimeout.stop();
}

// Turns waiting into timedOut by swapping the two flags. The checks are repeated here so that a
// wait settled in the meantime is not reported as timed out. The sign-in is not withdrawn, so a
// connection that arrives later still shows through refresh().
void ConnectSourceStep::browserTimedOut()
{
    if (m_awaitingConnect && !isConnected() && !connectError()) {
        m_didTimeout = true;
        // Set directly, without setAwaiting(), because the single-shot timer has already stopped.
        m_awaitingConnect = false;
    }
    rebuild();
}

// Entry point of the connect button and of "Try again". Browser sources return at once and wait
// for a signal, reminders run a coroutine, and Obsidian opens a dialog.
void ConnectSourceStep::startConnect()
{
    if (unavailable())
        return;
    switch (kind()) {
    case Kind::notion:
    case Kind::trello: {
        BrowserSignIn* browser = signIn();
        // The number identifies this start, so ending the run withdraws this attempt and not a
        // later one. Zero registers no withdrawal.
        const quint64 attempt = browser->start();
        // A sign-in still waiting when the user leaves the source (or the tour ends) is
        // given up: an answer after that connects nothing.
        if (const std::optional<OnboardingFlow::SourceKind> source = flow().currentSource(); source && attempt)
            flow().runOf(*source).whenEnded(browser, [browser, attempt] { browser->withdraw(attempt); });
        setAwaiting(true);
        m_didTimeout = false;
        rebuild();
        break;
    }
    case Kind::reminders:
        // One request at a time: the same flag guards chooseAnotherRemindersFolder() and disables
        // both buttons, and each way out of requestReminders() clears it if the step still exists.
        if (m_isRequestingReminders)
            return;
        m_isRequestingReminders = true;
        // Rebuilt before the request so the buttons are already disabled when the coroutine starts
        // to run.
        rebuild();
        requestReminders(RemindersAsk::access);
        break;
    case Kind::obsidian:
        openVaultPicker();
        break;
    }
}

// Same request as connecting, but it asks for a new folder even when one is set. The guards are
// repeated because it does not pass through startConnect().
void ConnectSourceStep::chooseAnotherRemindersFolder()
{
    if (kind() != Kind::reminders || unavailable() || m_isRequestingReminders)
        return;
    m_isRequestingReminders = true;
    rebuild();
    requestReminders(RemindersAsk::anotherFolder);
}

// Needs a folder already set; with none, the connect button is the way to choose the first.
bool ConnectSourceStep::offersAnotherRemindersFolder() const
{
    return kind() == Kind::reminders && !unavailable() && m_services.reminders &&
           !m_services.reminders->folder().isEmpty();
}

// Serves both the failed and the timedOut block.
void ConnectSourceStep::retry()
{
    m_didTimeout = false;
    startConnect();
}

// Clears both flags so the block falls back to what the services report, normally ready. It ends
// the wait on screen only; withdrawing the attempt stays tied to the end of the run.
void ConnectSourceStep::cancelWaiting()
{
    setAwaiting(false);
    m_didTimeout = false;
    rebuild();
}

// Asks for the folder, drops the answer if the run is over, clears old lists if the folder
// changed, then reads the real status and tells the settings window and the other listeners. After
// the first co_await the step may be gone, so its members are reached only through self.
QCoro::Task<void> ConnectSourceStep::requestReminders(RemindersAsk ask)
{
    // Not bound to the step: it finishes and tells the others even when the step is gone,
    // so it holds its own copies of what it calls at the end.
    QPointer<ConnectSourceStep> self(this);
    QPointer<OnboardingFlow> flow(&this->flow());
    // A plain pointer used again after the await, so the service must outlive the request.
    RemindersPermission* access = m_services.remindersAccess;
    const std::function<void()> raiseSettingsWindow = m_services.raiseSettingsWindow;
    const std::function<void()> remindersAuthChanged = m_services.remindersAuthChanged;
    // The answer is the run's that asked: once the user left the source (or the tour
    // ended), what it would save is dropped and nothing of it shows.
    const SourceRun run = this->flow().runOf(OnboardingFlow::SourceKind::reminders());
    // Kept aside instead of being handled in the catch blocks, so that the run check comes first
    // and a failure of an ended run is neither logged nor shown.
    std::optional<QString> failure;
    // Set only by a folder change that returned normally; after an exception it stays false and
    // the lists are kept.
    bool changed = false;
    try {
        if (ask == RemindersAsk::anotherFolder) {
            QCoro::Task<bool> choose = access->chooseAnotherFolder(window(), run);
            changed = co_await std::move(choose);
        } else {
            // The answer is not used, because the authorization status read further down decides
            // what the step shows.
            QCoro::Task<bool> request = access->requestAccess(window(), run);
            co_await std::move(request);
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // Only the busy flag is reset, so that the buttons work again; the status is not read and
    // nobody is notified.
    if (!run.isCurrent()) {
        if (self) {
            self->m_isRequestingReminders = false;
            self->rebuild();
        }
        co_return;
    }
    if (flow && changed) {
        // The lists loaded and ticked were the old folder's.
        flow->setRemindersLists({});
        flow->setSelectedRemindersListIds({});
        flow->forgetShownTicks(OnboardingFlow::SourceKind::reminders());
    }
    // The text goes to the log. On screen the step returns to its previous block, since
    // connectError() has nothing for reminders.
    if (failure) {
        log::error(logReminders(), QStringLiteral("auth request failed: %1").arg(*failure));
        if (self) {
            self->m_isRequestingReminders = false;
            self->rebuild();
        }
        co_return;
    }
    QCoro::Task<RemindersPermission::Status> statusTask = access->authorizationStatus();
    const RemindersPermission::Status status = co_await std::move(statusTask);
    // self is tested again because the step may have been destroyed during this second await.
    if (self)
        self->m_remindersAuthorized = status == RemindersPermission::Status::authorized;
    // Called before the step's own window is raised, so that the step's window is the last one
    // brought up.
    if (raiseSettingsWindow)
        raiseSettingsWindow();
    if (self && self->window()) {
        self->window()->raise();
        self->window()->activateWindow();
    }
    // Called whether or not the status came out as authorized.
    if (remindersAuthChanged)
        remindersAuthChanged();
    // The flag is cleared before refresh(), which rebuilds the buttons from it; the other order
    // would leave them disabled.
    if (self) {
        self->m_isRequestingReminders = false;
        self->refresh();
    }
}

// Finds out whether reminders were already authorized before the step opened, so the connected
// block can appear without a click. For other sources it returns before any await.
QCoro::Task<void> ConnectSourceStep::checkRemindersOnAppear()
{
    if (kind() != Kind::reminders || !m_services.remindersAccess)
        co_return;
    QPointer<ConnectSourceStep> self(this);
    QCoro::Task<RemindersPermission::Status> statusTask = m_services.remindersAccess->authorizationStatus();
    const RemindersPermission::Status status = co_await std::move(statusTask);
    // The step can be closed while the status is being read.
    if (!self)
        co_return;
    self->m_remindersAuthorized = status == RemindersPermission::Status::authorized;
    self->refresh();
}

// Opens the picker without blocking. A second call while m_pickerDialog is set raises that dialog
// instead of opening another.
void ConnectSourceStep::openVaultPicker()
{
    if (m_pickerDialog) {
        m_pickerDialog->raise();
        return;
    }
    ObsidianVaultPickerSheet::Services sheetServices;
    // Passed on only when supplied; otherwise the sheet keeps its own default.
    if (m_services.knownVaults)
        sheetServices.knownVaults = m_services.knownVaults;
    sheetServices.chooseFolder = m_services.chooseVaultFolder;
    // The vault picked is the run's that opened the picker, and only while that run lasts.
    const SourceRun run = flow().runOf(OnboardingFlow::SourceKind::obsidian());
    // Held weakly because the dialog's callback may run after the store is gone. The callback need
    // not touch the page: a changed vault comes back through the store's signals to refresh().
    QPointer<ObsidianVaultStore> vault(m_services.vault);
    QDialog* dialog = ObsidianVaultPickerSheet::inDialog(
        this,
        [run, vault](const QString& folder) {
            if (vault)
                vault->setVault(run, folder);
        },
        std::move(sheetServices));
    m_pickerDialog = dialog;
    // open() returns at once, so the code after it must not expect a chosen folder.
    dialog->open();
}

// Builds the middle of the page for the current block(). The widget is made new on each rebuild,
// and it registers a primary button only in blocks that offer connecting or trying again.
QWidget* ConnectSourceStep::statusBlock(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    const SourceTexts& texts = kTexts[int(kind())];
    // Common layout of the unavailable, failed and timedOut blocks: a mark beside a heading, then
    // a text. tryAgain is false for unavailable, where a new attempt could not start.
    const auto warning = [&](SymbolIcon::Symbol mark, double markSize, const QColor& markColor, const QString& heading,
                             const QString& body, bool tryAgain) {
        column->setSpacing(12);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        auto* symbol = new SymbolIcon(mark, QSizeF(markSize, markSize), Tone::of(markColor), box);
        symbol->setObjectName(QStringLiteral("blockMark"));
        row->addWidget(symbol);
        auto* h = wizard::text(heading, Fonts::system(14, Fonts::Weight::Medium), wizard::ink(), box);
        h->setObjectName(QStringLiteral("blockHeading"));
        row->addWidget(h);
        row->addStretch(1);
        column->addLayout(row);
        auto* message = centred(body, Fonts::system(12), wizard::secondaryText(), 340, box);
        message->setObjectName(QStringLiteral("blockText"));
        column->addWidget(message, 0, Qt::AlignHCenter);
        if (tryAgain) {
            auto* again = wizard::mainButton(QStringLiteral("Try again"), {}, box);
            again->setObjectName(QStringLiteral("tryAgain"));
            connect(again, &QAbstractButton::clicked, this, &ConnectSourceStep::retry);
            setPrimary(again);
            column->addWidget(again, 0, Qt::AlignHCenter);
        }
    };

    // The reminders folder can be changed once one is set, connected or not.
    const auto addAnotherFolder = [&] {
        // Checked inside, so the connected and ready blocks can call this for any source.
        if (!offersAnotherRemindersFolder())
            return;
        auto* another = wizard::quietButton(QStringLiteral("Choose another folder…"), 12, box);
        another->setObjectName(QStringLiteral("anotherFolder"));
        another->setEnabled(!m_isRequestingReminders);
        connect(another, &QAbstractButton::clicked, this, &ConnectSourceStep::chooseAnotherRemindersFolder);
        column->addWidget(another, 0, Qt::AlignHCenter);
    };

    switch (block()) {
    case ConnectBlock::connected: {
        auto* card = new Surface(box);
        card->setObjectName(QStringLiteral("connectedCard"));
        card->setFill(Tone::of(Palette::successGreen(), 0.1));
        card->setRadius(9);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 8, 14, 8);
        row->setSpacing(8);
        row->addWidget(new SymbolIcon(SymbolIcon::Symbol::dot, QSizeF(9, 9), Tone::of(Palette::successGreen()), card));
        auto* line = wizard::text(successMessage(), Fonts::system(13.5), QColor::fromRgbF(0.082f, 0.502f, 0.243f), card);
        line->setObjectName(QStringLiteral("successMessage"));
        row->addWidget(line);
        column->addWidget(card, 0, Qt::AlignHCenter);
        // A connected reminders folder can still be exchanged; for other sources this adds
        // nothing.
        addAnotherFolder();
        break;
    }
    case ConnectBlock::unavailable:
        warning(SymbolIcon::Symbol::warningTriangle, 16, Palette::withOpacity(QColor(255, 149, 0), 0.85),
                QStringLiteral("Connecting isn't available"), unavailableText(), false);
        break;
    case ConnectBlock::failed: {
        // At most 200 characters of a failure text reach the screen.
        QString error = connectError().value_or(QString());
        // A text of 250 characters is cut to its first 200, without an ellipsis.
        if (error.size() > 200)
            error = error.left(200);
        warning(SymbolIcon::Symbol::warningTriangle, 16, Palette::withOpacity(QColor(255, 149, 0), 0.85),
                QStringLiteral("Connection didn't go through"), error, true);
        break;
    }
    case ConnectBlock::timedOut:
        warning(SymbolIcon::Symbol::questionmarkCircle, 18, Palette::amberDeep(), QStringLiteral("Still waiting?"),
                QStringLiteral("Looks like the browser handoff didn't complete. You can try again — Velled will pick it "
                               "up automatically."),
                true);
        break;
    case ConnectBlock::waiting: {
        column->setSpacing(12);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addStretch(1);
        auto* spinner = new QProgressBar(box);
        // An empty range makes QProgressBar show a busy indicator instead of a percentage.
        spinner->setRange(0, 0);
        spinner->setFixedSize(16, 16);
        spinner->setTextVisible(false);
        row->addWidget(spinner);
        auto* h = wizard::text(QStringLiteral("Waiting for browser handoff…"), Fonts::system(13.5), wizard::ink2(), box);
        h->setObjectName(QStringLiteral("blockHeading"));
        row->addWidget(h);
        row->addStretch(1);
        column->addLayout(row);
        column->addWidget(centred(QStringLiteral("Finish the connection in your browser — Velled detects it "
                                                 "automatically when you come back."),
                                  Fonts::system(11.5), wizard::tertiaryText(), 320, box),
                          0, Qt::AlignHCenter);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), box);
        cancel->setObjectName(QStringLiteral("cancelWaiting"));
        // Keeps Enter from pressing Cancel when the step sits inside a QDialog.
        cancel->setAutoDefault(false);
        cancel->setFont(Fonts::system(11.5));
        connect(cancel, &QPushButton::clicked, this, &ConnectSourceStep::cancelWaiting);
        column->addWidget(cancel, 0, Qt::AlignHCenter);
        break;
    }
    case ConnectBlock::ready: {
        column->setSpacing(10);
        auto* connectButton = new InkPillButton(QStringLiteral("Connect %1").arg(QString::fromUtf8(texts.name)),
                                                QString::fromUtf8(texts.glyph), box);
        connectButton->setObjectName(QStringLiteral("connect"));
        connectButton->setGlyphFont(Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced), 0.65);
        connectButton->setDisabledOpacity(0.5);
        connectButton->setEnabled(!m_isRequestingReminders);
        connect(connectButton, &QAbstractButton::clicked, this, &ConnectSourceStep::startConnect);
        setPrimary(connectButton);
        column->addWidget(connectButton, 0, Qt::AlignHCenter);
        QFont italic = Fonts::system(11.5);
        italic.setItalic(true);
        column->addWidget(centred(QString::fromUtf8(texts.note), italic, wizard::tertiaryText(), 320, box), 0,
                          Qt::AlignHCenter);
        addAnotherFolder();
        break;
    }
    }
    return box;
}

// Lays out a whole page from the present state: logo, title, subtitle and status block centred
// between two stretches, with the footer at the bottom.
QWidget* ConnectSourceStep::build()
{
    // Drops the previous page's primary button first. The waiting and unavailable blocks set none,
    // so the old one would otherwise stay registered.
    setPrimary(nullptr);
    const SourceTexts& texts = kTexts[int(kind())];
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(40, 0, 40, 0);
    content->setSpacing(22);
    content->addWidget(wizard::logoChipPair(texts.logo, page), 0, Qt::AlignHCenter);
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    auto* title = wizard::text(QString::fromUtf8(texts.title), Fonts::system(26, Fonts::Weight::Medium), wizard::ink(), page);
    title->setObjectName(QStringLiteral("title"));
    title->setLetterSpacing(-0.45);
    header->addWidget(title, 0, Qt::AlignHCenter);
    auto* subtitle = centred(QString(), Fonts::system(15), wizard::secondaryText(), 380, page);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    // Set separately from centred() because the Obsidian subtitle contains a code span in
    // backticks.
    subtitle->setTextWithCode(QString::fromUtf8(texts.subtitle));
    header->addWidget(subtitle, 0, Qt::AlignHCenter);
    content->addLayout(header);
    content->addWidget(statusBlock(page));
    column->addLayout(content);
    column->addStretch(1);

    auto* footer = wizard::footerRow();
    // Skipping exists only in the tour, matching the wording of wayOnWithoutConnecting().
    if (flow().isFirstLaunch()) {
        auto* skip = wizard::quietButton(QStringLiteral("Skip this source"), 12.5, page);
        skip->setObjectName(QStringLiteral("skipSource"));
        connect(skip, &QAbstractButton::clicked, this, [this] { flow().skipSource(); });
        footer->addWidget(skip);
    }
    footer->addStretch(1);
    // "Continue" appears only once connected. The connected block sets no primary button of its
    // own, so this one does not displace another.
    if (isConnected()) {
        auto* next = wizard::mainButton(QStringLiteral("Continue"), QStringLiteral("→"), page);
        connect(next, &QAbstractButton::clicked, this, [this] { flow().advance(); });
        setPrimary(next);
        footer->addWidget(next);
    }
    column->addLayout(footer);
    return page;
}

} // namespace velled
