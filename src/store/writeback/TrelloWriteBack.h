#pragma once

#include "sources/trello/TrelloClient.h"
#include "store/writeback/SourceWriters.h"
#include "store/writeback/WriteBackSink.h"

#include <QPointer>
#include <QString>

namespace velled {

class TrelloBoardSources;
class TrelloTokenStore;
class TrelloWriteQueue;

// Writes the session's results to Trello: the card moves to its board's working list at
// start, is marked complete and moved to the done list at done, gets the done-note in
// its description; subtasks become check items of the card's "Velled" checklist; typed
// tasks and follow-ups become cards. Each write makes its own client with the token
// read when it starts; the description append and the check-item add run through the
// write queue so two of them never interleave on one card.
class TrelloWriteBack final : public TrelloWriter {
public:
    static inline const QString checklistName = QStringLiteral("Velled");
    static inline const QString doneFailed = QStringLiteral("Trello: couldn't mark card as done — check Sources");
    static inline const QString noteFailed = QStringLiteral("Trello: your done-note didn't post — check Sources");
    static inline const QString taskFailed = QStringLiteral("Trello offline — task running locally only");
    static inline const QString followUpFailed = QStringLiteral("Trello offline — follow-up saved locally");

    // Not owned; each must outlive the writes started here.
    TrelloWriteBack(TrelloTokenStore& tokens, const TrelloBoardSources& boards, TrelloWriteQueue& queue,
                    TrelloEndpoint endpoint, WriteBackResults results);

    bool isConnected() const override;
    std::optional<QString> connectedMemberId() const override;
    QCoro::Task<void> markCardWorking(SourceReference ref) override;
    QCoro::Task<void> markCardDone(QString cardId, std::optional<QString> doneListId) override;
    QCoro::Task<void> appendDoneNote(QString cardId, QString header, QString body) override;
    QCoro::Task<void> createCard(QString title, QString listId, QStringList memberIds, QString boardId,
                                 QUuid folvinId, TaskDestination destination) override;
    QCoro::Task<void> createFollowUpCard(QString title, QString listId, QStringList memberIds, Folvin origin) override;
    QCoro::Task<void> subtaskAdded(Folvin running, VelledItem subtask) override;
    QCoro::Task<void> subtaskToggled(Folvin running, VelledItem subtask) override;
    QCoro::Task<void> subtaskRemoved(Folvin running, VelledItem subtask) override;

    // The check items of a card's checklists that are still open, as subgoals: trimmed
    // name and "checklist id|item id". Empty on any failure.
    static QCoro::Task<QList<std::pair<QString, QString>>> openCheckItems(TrelloClient client, QString cardId);

private:
    std::optional<TrelloClient> client() const;
    // The card the running Folvin works on, when it is a Trello card.
    static std::optional<QString> cardOf(const Folvin& running);
    // The check item a subtask of the running card task is mirrored to.
    struct MirroredItem {
        TrelloClient client;
        QString cardId;
        QString checklistId;
        QString itemId;
    };
    std::optional<MirroredItem> mirroredItem(const Folvin& running, const VelledItem& subtask) const;

    QPointer<TrelloTokenStore> m_tokens;
    const TrelloBoardSources& m_boards;
    TrelloWriteQueue& m_queue;
    TrelloEndpoint m_endpoint;
    WriteBackResults m_results;
};

} // namespace velled
