#pragma once

#include "core/TaskSource.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloClient.h"

#include <QPointer>

namespace velled {

class SchemaDriftStore;
class TrelloTokenStore;

// Tasks from the configured Trello boards: the open cards of each board's next and
// working lists (every open list when none is chosen), optionally only the connected
// member's own, matching the typed text. Asks Trello afresh on every call; both
// requests of every board run at once.
class TrelloSource final : public TaskSource {
public:
    static inline const QString sourceId = QStringLiteral("trello");

    TrelloSource(TrelloTokenStore& tokens, const TrelloBoardSources& boards, SchemaDriftStore& drift,
                 TrelloEndpoint endpoint);

    QCoro::Task<SourceAuthorizationStatus> authorizationStatus() override;
    // Never throws: a board that fails contributes less or nothing.
    QCoro::Task<QList<TaskCandidate>> candidates(QString matching) override;

    // One board's candidates from its fetched lists and cards, in card order.
    static QList<TaskCandidate> boardCandidates(const TrelloBoardSources::BoardConfig& board,
                                                const QList<TrelloClient::ListSummary>& lists,
                                                const QList<TrelloClient::Card>& cards,
                                                const std::optional<QString>& memberId, const QString& query);

private:
    QCoro::Task<QList<TaskCandidate>> board(TrelloClient client, TrelloBoardSources::BoardConfig config,
                                            std::optional<QString> memberId, QString query);
    void recordMissing(const TrelloBoardSources::BoardConfig& board);

    QPointer<TrelloTokenStore> m_tokens;
    const TrelloBoardSources& m_boards;
    QPointer<SchemaDriftStore> m_drift;
    TrelloEndpoint m_endpoint;
};

} // namespace velled
