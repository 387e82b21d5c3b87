/*
 * Gathers task candidates from the configured boards. candidates() reads the token, member id and
 * board settings once, then starts board() for each configured board; that one asks for lists and
 * cards side by side, and boardCandidates() filters and shapes the cards without any request. A
 * failed request stays inside board(), so the other boards still deliver, and a 404 is also noted
 * in the drift store.
 */
#include "sources/trello/TrelloSource.h"

#include "core/SchemaDriftStore.h"
#include "sources/trello/TrelloTokenStore.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

namespace velled {

TrelloSource::TrelloSource(TrelloTokenStore& tokens, const TrelloBoardSources& boards, SchemaDriftStore& drift,
                           TrelloEndpoint endpoint)
    : TaskSource(sourceId, QStringLiteral("Trello"))
    , m_tokens(&tokens)
    , m_boards(boards)
    , m_drift(&drift)
    , m_endpoint(std::move(endpoint))
{
}

QCoro::Task<SourceAuthorizationStatus> TrelloSource::authorizationStatus()
{
    co_return m_tokens && m_tokens->isConnected() ? SourceAuthorizationStatus::authorized
                                                   : SourceAuthorizationStatus::notConfigured;
}

QList<TaskCandidate> TrelloSource::boardCandidates(const TrelloBoardSources::BoardConfig& board,
                                                   const QList<TrelloClient::ListSummary>& lists,
                                                   const QList<TrelloClient::Card>& cards,
                                                   const std::optional<QString>& memberId, const QString& query)
{
    QHash<QString, QString> listNames;
    for (const auto& list : lists) {
        // A repeated id keeps its first name.
        if (!listNames.contains(list.id))
            listNames.insert(list.id, list.name);
    }
    QSet<QString> allowed(board.nextListIds.cbegin(), board.nextListIds.cend());
    // With next lists A and B and working list C, cards of A, B and C pass. An empty set means no
    // list was chosen, and then cards of every list pass.
    if (board.workingListId && !board.workingListId->isEmpty())
        allowed.insert(*board.workingListId);
    // The owner filter works only while the member id is known; until the identity is fetched,
    // cards are let through whoever their members are.
    const bool mineOnly = board.ownerOnly && memberId && !memberId->isEmpty();

    QList<TaskCandidate> out;
    out.reserve(cards.size());
    for (const TrelloClient::Card& card : cards) {
        if (!allowed.isEmpty() && !allowed.contains(card.idList))
            continue;
        // A card whose answer had no idMembers counts as having no members and is left out.
        if (mineOnly && !card.idMembers.value_or(QStringList()).contains(*memberId))
            continue;
        const QString title = card.name.trimmed();
        if (title.isEmpty())
            continue;
        if (!query.isEmpty() && !lowerContains(title, query))
            continue;
        TaskCandidate candidate;
        candidate.externalId = card.shortLink;
        candidate.sourceId = sourceId;
        candidate.title = title;
        // "Other" stands in when the list's name is unknown, as after a failed lists request whose
        // board still delivered cards.
        candidate.section = listNames.value(card.idList, QStringLiteral("Other"));
        candidate.originName = board.boardName;
        candidate.sectionRank = board.workingListId && card.idList == *board.workingListId ? 0 : 1;
        candidate.parentExternalId = board.boardId;
        out.append(std::move(candidate));
    }
    return out;
}

void TrelloSource::recordMissing(const TrelloBoardSources::BoardConfig& board)
{
    if (!m_drift)
        return;
    m_drift->record({QStringLiteral("trello:") + board.boardId, sourceId, board.boardId, board.boardName,
                     SchemaDriftStore::MissingItem{}});
}

QCoro::Task<QList<TaskCandidate>> TrelloSource::board(TrelloClient client, TrelloBoardSources::BoardConfig config,
                                                      std::optional<QString> memberId, QString query)
{
    // Both requests start before either is awaited.
    auto listsTask = client.lists(config.boardId);
    auto cardsTask = client.cards(config.boardId);
    bool missing = false;
    // Either request may report 404, and the shared flag turns one or both into a single record.
    const auto notFound = [&missing](const TrelloError& e) {
        if (e.kind() == TrelloError::Kind::http && e.status() == 404)
            missing = true;
    };
    QList<TrelloClient::ListSummary> lists;
    QList<TrelloClient::Card> cards;
    // A failure leaves its list empty and goes no further, so the second co_await is still
    // reached. Without lists the cards are still offered; without cards the board yields nothing.
    try {
        lists = co_await std::move(listsTask);
    } catch (const TrelloError& e) {
        notFound(e);
    } catch (...) {
    }
    try {
        cards = co_await std::move(cardsTask);
    } catch (const TrelloError& e) {
        notFound(e);
    } catch (...) {
    }
    if (missing)
        recordMissing(config);
    co_return boardCandidates(config, lists, cards, memberId, query);
}

QCoro::Task<QList<TaskCandidate>> TrelloSource::candidates(QString matching)
{
    if (!m_tokens || !m_tokens->token())
        co_return {};
    // Copied before the first co_await, so that all boards use the same token even if the store
    // changes meanwhile.
    const QString token = *m_tokens->token();
    const std::optional<QString> memberId = m_tokens->userId();
    const TrelloBoardSources::Configs configs = m_boards.configs();
    if (configs.isEmpty())
        co_return {};
    const QString query = matching.trimmed().toLower();
    const TrelloClient client(token, m_endpoint, m_tokens.data());

    // Every board at once; each block joins the result as its board finishes.
    auto result = std::make_shared<QList<TaskCandidate>>();
    const auto collect = [](QCoro::Task<QList<TaskCandidate>> board,
                            std::shared_ptr<QList<TaskCandidate>> into) -> QCoro::Task<void> {
        // Blocks are appended whole but in the order the boards finish: if the second board
        // answers first, its cards come first.
        const QList<TaskCandidate> block = co_await std::move(board);
        into->append(block);
    };
    std::vector<QCoro::Task<void>> running;
    for (const auto& config : configs)
        running.push_back(collect(board(client, config, memberId, query), result));
    // The tasks are already running, so awaiting them in turn takes about as long as the slowest
    // board, not the sum.
    for (auto& task : running)
        co_await std::move(task);
    co_return *result;
}

} // namespace velled
