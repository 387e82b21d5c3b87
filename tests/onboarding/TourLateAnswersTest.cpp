// What a source's run asked for and what answers after the user left it belong to that
// run: a pick list loaded late, a folder or vault dialog answered after the window went,
// a sign-in coming back from the browser. Once the source was put back or the tour ended,
// the answer is dropped: the settings file stays as it was before the tour, nothing of the
// answer shows later, and connecting again lists what the new account, folder or vault
// holds. Through the real tour window, against the fake Notion and Trello servers, vdir
// folders and vaults.
#include "onboarding/TourWalk.h"
#include "platform/DialogLoops.h"
#include "platform/NativeWindowLoss.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "support/ParamNames.h"

#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <QUrlQuery>

#include <QCoroFuture>

#include <gtest/gtest.h>

namespace velled {
namespace {

using namespace tour_walk;

// What the run asked for when the user left.
enum class Request {
    databaseList,
    pageList,
    boardList,
    reminderLists,
    remindersFolder,
    vaultFolder,
    readingFolder,
    notionSignIn,
    trelloSignIn,
};
enum class Exit { skipSource, footerSkip, windowClosed, windowDestroyed, tourFinished };

Kind kindOf(Request request)
{
    switch (request) {
    case Request::databaseList:
    case Request::notionSignIn: return Kind::databases;
    case Request::pageList: return Kind::pages;
    case Request::boardList:
    case Request::trelloSignIn: return Kind::boards;
    case Request::reminderLists:
    case Request::remindersFolder: return Kind::reminders;
    case Request::vaultFolder:
    case Request::readingFolder: return Kind::obsidian;
    }
    return Kind::databases;
}

bool isList(Request request)
{
    return request == Request::databaseList || request == Request::pageList || request == Request::boardList ||
           request == Request::reminderLists;
}

bool isSignIn(Request request) { return request == Request::notionSignIn || request == Request::trelloSignIn; }

bool isDialog(Request request)
{
    return request == Request::remindersFolder || request == Request::vaultFolder || request == Request::readingFolder;
}

// Holds the answer of the first request made through it until it is opened: the request
// goes out at once, its answer waits. Later requests answer at once.
struct HeldAnswer {
    QPromise<void> gate;
    bool open = false;
    int asked = 0;
    int answered = 0;
    void release()
    {
        if (!std::exchange(open, true))
            gate.finish();
    }
};

template <typename T>
QCoro::Task<QList<T>> heldLoad(std::function<QCoro::Task<QList<T>>()> inner, HeldAnswer* held)
{
    const bool first = ++held->asked == 1;
    QCoro::Task<QList<T>> request = inner();
    QList<T> items = co_await std::move(request);
    if (first && !held->open) {
        QFuture<void> opened = held->gate.future();
        co_await opened;
    }
    if (first)
        ++held->answered;
    co_return items;
}

template <typename T>
void holdFirstAnswer(PickLoader<T>& loader, HeldAnswer* held)
{
    std::function<QCoro::Task<QList<T>>()> inner = loader.load;
    loader.load = [inner, held] { return heldLoad<T>(inner, held); };
}

// Sign-ins that go through the fake relay: what the browser was sent to, and the callback
// it comes back with.
struct SignIns {
    explicit SignIns(Tour& t)
        : notionFlow({t.world.notionTokens, t.world.defaults, t.world.clock, relay, opener()})
        , trelloFlow({t.world.trelloTokens, t.world.secrets, t.world.clock, t.world.trelloServer.endpoint(), relay, opener()})
        , notion(t.world.notionTokens, notionFlow)
        , trello(t.world.trelloTokens, trelloFlow)
    {
        t.world.notionTokens.clear();
        t.world.trelloTokens.clear();
        t.world.services.notionSignIn = &notion;
        t.world.services.trelloSignIn = &trello;
    }
    std::function<bool(const QUrl&)> opener()
    {
        return [this](const QUrl& url) {
            opened << url;
            return true;
        };
    }
    // The browser returns with the last attempt's state and a token the fake server takes.
    QUrl callback(Request request, Tour& t) const
    {
        const QString state = QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("state"), state);
        if (request == Request::notionSignIn) {
            query.addQueryItem(QStringLiteral("access_token"), t.world.notionServer.token);
            query.addQueryItem(QStringLiteral("workspace_name"), QStringLiteral("Elsewhere"));
        } else {
            query.addQueryItem(QStringLiteral("access_token"), test::FakeTrelloServer::token);
        }
        QUrl url(request == Request::notionSignIn ? QStringLiteral("velled://oauth/notion")
                                                  : QStringLiteral("velled://oauth/trello"));
        url.setQuery(query);
        return url;
    }
    void answer(Request request, Tour& t)
    {
        const QUrl url = callback(request, t);
        if (request == Request::notionSignIn)
            test::awaitTask(notionFlow.handleCallback(url));
        else
            test::awaitTask(trelloFlow.handleCallback(url));
        test::flushDeletes();
    }
    bool connected(Request request, Tour& t) const
    {
        return request == Request::notionSignIn ? t.world.notionTokens.isConnected() : t.world.trelloTokens.isConnected();
    }
    std::optional<QString> error(Request request) const
    {
        return request == Request::notionSignIn ? notionFlow.lastError() : trelloFlow.lastError();
    }

    QString relay = QStringLiteral("http://127.0.0.1:9");
    QList<QUrl> opened;
    NotionConnectFlow notionFlow;
    TrelloConnectFlow trelloFlow;
    NotionSignIn notion;
    TrelloSignIn trello;
};

// The way out, as the user takes it. Inside a dialog's wait the window is blocked, so the
// buttons are pressed as the program would act on them, without a pointer.
void leave(Tour& t, Exit exit, bool inDialog)
{
    const auto press = [&](QWidget* root, const QString& name) {
        QAbstractButton* button = test::usable<QAbstractButton>(root, name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
    };
    switch (exit) {
    case Exit::skipSource:
        press(t.step(), QStringLiteral("skipSource"));
        ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
        break;
    case Exit::footerSkip:
        press(t.window->view()->footer(), QStringLiteral("skip"));
        ASSERT_EQ(t.flow().currentStep(), Step::finale);
        break;
    case Exit::windowClosed:
        // The window manager's close: the tour ends on the next turn.
        t.window->close();
        ASSERT_TRUE(test::waitUntil([&] { return t.onboarding.isCompleted(); }));
        break;
    case Exit::windowDestroyed: {
        auto* loss = t.window->findChild<NativeWindowLoss*>();
        ASSERT_TRUE(loss);
        Q_EMIT loss->lost();
        ASSERT_TRUE(t.onboarding.isCompleted());
        break;
    }
    case Exit::tourFinished:
        // The footer's Skip, then "Get back to work" on the finale.
        press(t.window->view()->footer(), QStringLiteral("skip"));
        ASSERT_EQ(t.flow().currentStep(), Step::finale);
        ASSERT_TRUE(t.step()->primaryButton());
        t.step()->primaryButton()->click();
        ASSERT_TRUE(t.onboarding.isCompleted());
        break;
    }
    if (!inDialog)
        test::flushDeletes();
}

// A folder dialog the test answers: the user leaves while it is open, then it answers.
// It turns a loop of its own, as the program's folder dialogs do, so the window's end
// frees nothing under it; it stands outside the window (as a desktop's own chooser may),
// so it is still there to answer. What it runs and answers lives here, not in the
// dialog's own copy of the chooser, which may go with the window meanwhile.
struct FolderDialog {
    std::function<void()> whileOpen;
    QString answer;
    bool opened = false;
    std::optional<QString> run()
    {
        opened = true;
        dialog_loops::Modal<QDialog> dialog(new QDialog);
        QTimer::singleShot(0, dialog.get(), [this, d = dialog.get()] {
            whileOpen();
            d->accept();
        });
        EXPECT_TRUE(dialog.accepted()) << "the dialog went before it answered";
        return answer;
    }
};

struct Cell {
    std::string name;
    Request request;
    Exit exit;
    Before before;
    friend void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }
};

class TourLateAnswer : public testing::TestWithParam<Cell> {};

TEST_P(TourLateAnswer, IsDroppedAndConnectingAgainShowsWhatIsThereNow)
{
    const Cell& c = GetParam();
    const Kind kind = kindOf(c.request);
    Tour t;
    std::unique_ptr<SignIns> signIns = isSignIn(c.request) ? std::make_unique<SignIns>(t) : nullptr;
    arrange(t, kind, c.before);
    HeldAnswer held;
    switch (c.request) {
    case Request::databaseList: holdFirstAnswer(t.world.services.notionDatabases, &held); break;
    case Request::pageList: holdFirstAnswer(t.world.services.notionPageList, &held); break;
    case Request::boardList: holdFirstAnswer(t.world.services.trelloBoards, &held); break;
    case Request::reminderLists: holdFirstAnswer(t.world.services.reminderLists, &held); break;
    default: break;
    }
    const QHash<Kind, std::string> before = allFileLines(t.world);
    const QString vaultBefore = t.world.vault.vaultPath();
    const QStringList foldersBefore = t.world.mode.selectedFolders();
    // The dialogs leave the source while they are open, then answer.
    FolderDialog dialog;
    dialog.whileOpen = [&] { leave(t, c.exit, /*inDialog=*/true); };
    if (c.request == Request::vaultFolder) {
        dialog.answer = t.otherVault.path();
        t.world.services.chooseVaultFolder = [d = &dialog](QWidget*) { return d->run(); };
    }
    if (c.request == Request::readingFolder) {
        t.world.services.chooseFolderInVault = [d = &dialog](QWidget*, const QString& vault) {
            d->answer = vault + QStringLiteral("/Area");
            QDir().mkpath(d->answer);
            return d->run();
        };
    }
    t.world.defaults.written.clear();
    toConnect(t, kind);

    // Asked, and left while the answer is still out.
    switch (c.request) {
    case Request::databaseList:
    case Request::pageList:
    case Request::boardList:
    case Request::reminderLists: {
        t.walk(kind).walkTo(Step::connectSource);
        ASSERT_TRUE(t.next());
        ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
        ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("loading")) != nullptr; }));
        ASSERT_EQ(held.asked, 1);
        leave(t, c.exit, false);
        held.release();
        ASSERT_TRUE(test::waitUntil([&] { return held.answered == 1; }));
        break;
    }
    case Request::remindersFolder:
        t.remindersFolderAnswer = t.otherFolder.path();
        t.whileFolderDialogOpen = [d = &dialog] { d->run(); };
        ASSERT_TRUE(t.press(c.before == Before::nothing ? QStringLiteral("connect") : QStringLiteral("anotherFolder")));
        break;
    case Request::vaultFolder: {
        ASSERT_TRUE(t.press(QStringLiteral("connect")));
        auto* connect = static_cast<ConnectSourceStep*>(t.step());
        ASSERT_TRUE(connect->vaultPickerDialog());
        QPointer<ObsidianVaultPickerSheet> sheet = connect->vaultPickerDialog()->findChild<ObsidianVaultPickerSheet*>();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(t.ready(sheet, QStringLiteral("browse")));
        test::shown<QAbstractButton>(sheet, QStringLiteral("browse"))->click();
        break;
    }
    case Request::readingFolder: {
        t.walk(kind).walkTo(Step::connectSource);
        ASSERT_TRUE(t.next());
        ASSERT_EQ(t.flow().currentStep(), Step::obsidianMode);
        ASSERT_TRUE(t.settle([&] { return test::allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow")).size() == 3; }));
        test::allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow")).at(2)->click(); // specific folders
        test::flushDeletes();
        ASSERT_TRUE(t.press(QStringLiteral("addFolder")));
        break;
    }
    case Request::notionSignIn:
    case Request::trelloSignIn:
        ASSERT_TRUE(t.press(QStringLiteral("connect")));
        ASSERT_EQ(signIns->opened.size(), 1);
        leave(t, c.exit, false);
        signIns->answer(c.request, t);
        break;
    }
    test::flushDeletes();
    if (isDialog(c.request)) {
        ASSERT_TRUE(dialog.opened);
    }

    // Nothing of the answer is kept: the settings file as before the tour, only the
    // source's own keys written meanwhile.
    const QHash<Kind, std::string> after = allFileLines(t.world);
    for (Kind each : {Kind::databases, Kind::pages, Kind::boards, Kind::reminders, Kind::obsidian})
        EXPECT_EQ(after.value(each), before.value(each)) << kindName(each);
    EXPECT_EQ(strayWrites(t.world.defaults.written, kind), QStringList{});
    EXPECT_EQ(t.world.vault.vaultPath(), vaultBefore);
    EXPECT_EQ(t.world.mode.selectedFolders(), foldersBefore);
    // Nor held: the lists of the tour that asked, going on or ended, the sign-in and its
    // message. A tour's lists are its own, and the next tour asks anew: an ended tour's
    // window, which goes only once no dialog loop runs (here, when the next tour opens),
    // is the one place a late answer could land.
    EXPECT_TRUE(t.flow().notionDatabases().isEmpty());
    EXPECT_TRUE(t.flow().notionPages().isEmpty());
    EXPECT_TRUE(t.flow().trelloBoards().isEmpty());
    EXPECT_TRUE(t.flow().remindersLists().isEmpty());
    EXPECT_FALSE(t.flow().isLoadingList(sourceOf(kind)));
    if (signIns) {
        EXPECT_FALSE(signIns->connected(c.request, t));
        EXPECT_EQ(signIns->error(c.request), std::nullopt);
    }

    // Connected again: in this tour where it goes on to the next source, else in the next
    // tour (the finale has no way back).
    if (c.exit == Exit::skipSource) {
        ASSERT_TRUE(t.backTo(Step::connectSource, sourceOf(kind)));
    } else {
        t.onboarding.reset();
        t.openWindow();
        toConnect(t, kind);
    }
    if (signIns) {
        // Signed in this time, to what the account holds now.
        ASSERT_TRUE(t.press(QStringLiteral("connect")));
        t.freshItem = c.request == Request::notionSignIn ? t.world.notionServer.addDatabase(QStringLiteral("Errands"))
                                                         : QStringLiteral("b9");
        if (c.request == Request::trelloSignIn)
            t.world.trelloServer.addBoard(t.freshItem, QStringLiteral("Errands"));
        signIns->answer(c.request, t);
        ASSERT_TRUE(signIns->connected(c.request, t));
        pickListsWhatIsThereNow(t, kind, t.freshItem);
        return;
    }
    connectAgain(t, kind, c.before);
    if (isList(c.request)) {
        EXPECT_GE(held.asked, 2) << "the list is asked for again";
    }
}

std::string cellName(Request request, Exit exit, Before before)
{
    static const char* requests[] = {"DatabaseList", "PageList",     "BoardList",    "ReminderLists", "RemindersFolder",
                                     "VaultFolder",  "ReadingFolder", "NotionSignIn", "TrelloSignIn"};
    static const char* exits[] = {"SkipThisSource", "FooterSkip", "WindowClosed", "WindowDestroyed", "TourFinished"};
    static const char* befores[] = {"", "SetUpBefore", "SwitchedOffBefore"};
    return std::string(requests[int(request)]) + befores[int(before)] + "AnsweredAfter" + exits[int(exit)];
}

// The table: each request or dialog of a source, each way out while it is out, and what
// the source held before the tour (a sign-in starts from no account).
QList<Cell> cells()
{
    QList<Cell> out;
    for (Request request : {Request::databaseList, Request::pageList, Request::boardList, Request::reminderLists,
                            Request::remindersFolder, Request::vaultFolder, Request::readingFolder, Request::notionSignIn,
                            Request::trelloSignIn}) {
        for (Before before : {Before::nothing, Before::setUp}) {
            // A vault set up before the tour is connected: the connect step offers no picker.
            if ((isSignIn(request) || request == Request::vaultFolder) && before != Before::nothing)
                continue;
            for (Exit exit : {Exit::skipSource, Exit::footerSkip, Exit::windowClosed, Exit::windowDestroyed, Exit::tourFinished}) {
                // The reading mode has neither Skip: the tour ends there only with its window.
                if (request == Request::readingFolder && exit != Exit::windowClosed && exit != Exit::windowDestroyed)
                    continue;
                out << Cell{cellName(request, exit, before), request, exit, before};
            }
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(TourLateAnswers, TourLateAnswer, testing::ValuesIn(cells()), test::CaseName{});

// Notion's databases load slowly; "Skip this source" while "Loading…" shows; the answer
// lands. The user signs in to another account and goes back to the pick step: it lists
// that account's databases, asked for anew, none of the first account's.
TEST(TourLateAnswers, AListAnsweredAfterItsSourceWasSkippedIsNotShownForAnotherAccount)
{
    Tour t;
    SignIns signIns(t);
    HeldAnswer held;
    holdFirstAnswer(t.world.services.notionDatabases, &held);
    test::FakeNotionServer& server = t.world.notionServer;
    QStringList first{t.databaseId};
    for (const char* title : {"Home", "Garden", "Reading"})
        first << server.addDatabase(QString::fromUtf8(title));
    toConnect(t, Kind::databases);
    ASSERT_TRUE(t.press(QStringLiteral("connect")));
    signIns.answer(Request::notionSignIn, t);
    ASSERT_TRUE(t.next());
    ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("loading")) != nullptr; }));
    ASSERT_TRUE(t.press(QStringLiteral("skipSource")));
    held.release();
    ASSERT_TRUE(test::waitUntil([&] { return held.answered == 1; }));
    EXPECT_TRUE(t.flow().notionDatabases().isEmpty());

    // Another account: the workspace now holds other databases.
    for (const QString& id : std::as_const(first))
        server.removeDatabase(id);
    const QString other = server.addDatabase(QStringLiteral("Errands"));
    t.world.notionTokens.clear();
    ASSERT_TRUE(t.backTo(Step::connectSource, Source::notionDatabase()));
    ASSERT_TRUE(t.press(QStringLiteral("connect")));
    signIns.answer(Request::notionSignIn, t);
    ASSERT_TRUE(t.next());
    ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(t.settle([&] { return !t.shownIds(QStringLiteral("pickRow"), "itemId").isEmpty(); }));
    EXPECT_EQ(t.shownIds(QStringLiteral("pickRow"), "itemId"), QStringList{other});
    EXPECT_EQ(held.asked, 2);
}

} // namespace
} // namespace velled
