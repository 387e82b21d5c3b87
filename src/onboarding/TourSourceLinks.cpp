/*
 * Connects the wizard's generic sign-in and pick steps to Notion and Trello. The sign-in classes
 * read the account from a token store and errors from a connect flow, and merge the change signals
 * of both into one. The loaders pair a check for a connected account with a coroutine that fetches
 * the items and converts them to the rows a pick step shows. They hold their sources through
 * QPointer, so a loader may outlive them.
 */
#include "onboarding/TourSourceLinks.h"

#include "sources/notion/NotionApi.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloTokenStore.h"

#include <QPointer>

namespace velled {

NotionSignIn::NotionSignIn(NotionTokenStore& tokens, NotionConnectFlow& flow, QObject* parent)
    : BrowserSignIn(parent), m_tokens(tokens), m_flow(flow)
{
    // Both signals are needed: the name can change apart from the token, and accountName() reads
    // it live. The sign-in object keeps plain references, so the store and the flow must outlive
    // it.
    for (auto signal : {&NotionTokenStore::tokenChanged, &NotionTokenStore::workspaceNameChanged})
        connect(&m_tokens, signal, this, &BrowserSignIn::changed);
    connect(&m_flow, &NotionConnectFlow::lastErrorChanged, this, &BrowserSignIn::changed);
}

bool NotionSignIn::isConnected() const { return m_tokens.isConnected(); }
std::optional<QString> NotionSignIn::accountName() const { return m_tokens.workspaceName(); }
std::optional<QString> NotionSignIn::lastError() const { return m_flow.lastError(); }
// The number returned here identifies the attempt and is what withdraw() takes to call it off.
quint64 NotionSignIn::start() { return m_flow.start(); }
void NotionSignIn::withdraw(quint64 attempt) { m_flow.withdraw(attempt); }

TrelloSignIn::TrelloSignIn(TrelloTokenStore& tokens, TrelloConnectFlow& flow, QObject* parent)
    : BrowserSignIn(parent), m_tokens(tokens), m_flow(flow)
{
    // The handle plays the part the workspace name has for Notion: it is the account name on
    // display.
    for (auto signal : {&TrelloTokenStore::tokenChanged, &TrelloTokenStore::handleChanged})
        connect(&m_tokens, signal, this, &BrowserSignIn::changed);
    connect(&m_flow, &TrelloConnectFlow::lastErrorChanged, this, &BrowserSignIn::changed);
}

bool TrelloSignIn::isConnected() const { return m_tokens.isConnected(); }
std::optional<QString> TrelloSignIn::accountName() const { return m_tokens.handle(); }
std::optional<QString> TrelloSignIn::lastError() const { return m_flow.lastError(); }
quint64 TrelloSignIn::start() { return m_flow.start(); }
void TrelloSignIn::withdraw(quint64 attempt) { m_flow.withdraw(attempt); }

namespace {

// Coroutines of their own, not capturing lambdas: what they use lives in their frame.
QCoro::Task<QList<NotionDatabaseItem>> tourLoadNotionDatabases(QPointer<NotionApi> api)
{
    QList<NotionDatabaseItem> items;
    // The client belongs to the coroutine's frame and so lives until the request is answered. The
    // api pointer is not used after the wait.
    const std::unique_ptr<NotionClient> client = api ? api->client() : nullptr;
    if (!client)
        co_return items;
    QCoro::Task<QList<NotionDatabaseSummary>> request = client->listDatabases();
    // Nothing is caught here, so a failed request reaches whoever awaits this task as an
    // exception, distinct from an empty list.
    const QList<NotionDatabaseSummary> databases = co_await std::move(request);
    for (const NotionDatabaseSummary& database : databases)
        items << NotionDatabaseItem{database.id, database.displayTitle(), database.lastEditedTime};
    co_return items;
}

QCoro::Task<QList<NotionPageItem>> tourLoadNotionPages(QPointer<NotionApi> api)
{
    QList<NotionPageItem> items;
    const std::unique_ptr<NotionClient> client = api ? api->client() : nullptr;
    if (!client)
        co_return items;
    QCoro::Task<QList<NotionPage>> request = client->searchPages(QString(), 20);
    const QList<NotionPage> pages = co_await std::move(request);
    // A page without a title is kept with an empty one, not left out.
    for (const NotionPage& page : pages)
        items << NotionPageItem{page.id, page.titleText().value_or(QString()), page.lastEditedTime};
    co_return items;
}

QCoro::Task<QList<TrelloBoardItem>> tourLoadTrelloBoards(QPointer<TrelloTokenStore> tokens, TrelloEndpoint endpoint)
{
    QList<TrelloBoardItem> items;
    // Checked again although the loader has its own check, since the account may be disconnected
    // between the two. The result is then an empty list, not an error.
    if (!tokens || !tokens->isConnected())
        co_return items;
    // The token is read when a load starts, not when the loader is made, so a load after a new
    // sign-in uses the new token.
    const TrelloClient client(tokens->token().value_or(QString()), endpoint, tokens.data());
    QCoro::Task<QList<TrelloClient::Board>> request = client.boards();
    const QList<TrelloClient::Board> boards = co_await std::move(request);
    // Closed boards are passed on with their flag; no filtering happens at this point.
    for (const TrelloClient::Board& board : boards)
        items << TrelloBoardItem{board.id, board.name, board.url, board.closed};
    co_return items;
}

} // namespace

PickLoader<NotionDatabaseItem> notionDatabaseLoader(NotionApi* api)
{
    QPointer<NotionApi> guard(api);
    // Each lambda holds its own copy of the guard, and the coroutine receives another by value, so
    // a load under way does not depend on the loader staying alive.
    return {[guard] { return guard && guard->tokens().isConnected(); }, [guard] { return tourLoadNotionDatabases(guard); }};
}

PickLoader<NotionPageItem> notionPageLoader(NotionApi* api)
{
    QPointer<NotionApi> guard(api);
    return {[guard] { return guard && guard->tokens().isConnected(); }, [guard] { return tourLoadNotionPages(guard); }};
}

PickLoader<TrelloBoardItem> trelloBoardLoader(TrelloTokenStore* tokens, TrelloEndpoint endpoint)
{
    QPointer<TrelloTokenStore> guard(tokens);
    // The endpoint is copied into the loader and stays the same for each load, while the
    // connection is looked up anew.
    return {[guard] { return guard && guard->isConnected(); },
            [guard, endpoint] { return tourLoadTrelloBoards(guard, endpoint); }};
}

} // namespace velled
