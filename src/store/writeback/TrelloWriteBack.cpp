/*
 * Carries a session's outcomes to Trello as coroutines that check their preconditions, send
 * requests and turn an exception into a log line. Where the user has to know, the outcome also
 * goes through a copy of m_results, as a notice or a follow-up saved locally. Ids flow back the
 * same way: createCard attaches the new card to its Folvin, and subtaskAdded stores the check
 * item's id on the subtask, which subtaskToggled and subtaskRemoved need to find their target.
 */
#include "store/writeback/TrelloWriteBack.h"

#include "core/SourceError.h"
#include "core/SourceReferenceForms.h"
#include "files/Log.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloTokenStore.h"
#include "sources/trello/TrelloWriteQueue.h"

#include <exception>

namespace velled {

// Every write reads what it needs of this object before its first co_await and only
// its own copies after it.

namespace {

void logFailed(const QString& what, const std::exception_ptr& error)
{
    log::error(logTrello(), what + QStringLiteral(" failed: ") + describeException(error));
}

} // namespace

TrelloWriteBack::TrelloWriteBack(TrelloTokenStore& tokens, const TrelloBoardSources& boards, TrelloWriteQueue& queue,
                                 TrelloEndpoint endpoint, WriteBackResults results)
    : m_tokens(&tokens)
    , m_boards(boards)
    , m_queue(queue)
    , m_endpoint(std::move(endpoint))
    , m_results(std::move(results))
{
}

bool TrelloWriteBack::isConnected() const { return m_tokens && m_tokens->token().has_value(); }

std::optional<QString> TrelloWriteBack::connectedMemberId() const
{
    return m_tokens ? m_tokens->userId() : std::nullopt;
}

// Gives nullopt when the store is gone or holds no token; callers then return without a request or
// a notice.
std::optional<TrelloClient> TrelloWriteBack::client() const
{
    if (!m_tokens || !m_tokens->token())
        return std::nullopt;
    return TrelloClient(*m_tokens->token(), m_endpoint, m_tokens.data());
}

std::optional<QString> TrelloWriteBack::cardOf(const Folvin& running)
{
    if (!running.sourceRef || running.sourceRef->sourceId != sourceids::trello)
        return std::nullopt;
    return running.sourceRef->externalId;
}

// The board configuration is found through parentExternalId and names the working list, so a
// reference without a board leaves the card where it is. Having no working list is no error:
// nothing is moved, logged or posted.
QCoro::Task<void> TrelloWriteBack::markCardWorking(SourceReference ref)
{
    if (ref.sourceId != sourceids::trello || !ref.parentExternalId)
        co_return;
    const auto board = m_boards.config(*ref.parentExternalId);
    if (!board)
        co_return;
    const auto trello = client();
    if (!trello || !board->workingListId || board->workingListId->isEmpty())
        co_return;
    const QString listId = *board->workingListId;
    std::exception_ptr error;
    try {
        auto move = trello->moveCard(ref.externalId, listId);
        co_await std::move(move);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        logFailed(QStringLiteral("card move (working)"), error);
    else
        log::info(logTrello(), QStringLiteral("card moved (working) → list %1").arg(log::priv(listId)));
}

// One notice covers either failure or both, and the log tells them apart. Nothing is rolled back:
// a card marked complete stays so when its move fails.
QCoro::Task<void> TrelloWriteBack::markCardDone(QString cardId, std::optional<QString> doneListId)
{
    const WriteBackResults back = m_results;
    const auto trello = client();
    if (!trello)
        co_return;
    // Both requests run at once; the notice waits for both.
    const auto complete = [](TrelloClient c, QString card) -> QCoro::Task<bool> {
        // The failure becomes a return value instead of an exception; otherwise awaiting the first
        // task could throw past the second one and the notice.
        try {
            auto mark = c.setDueComplete(card, true);
            co_await std::move(mark);
        } catch (...) {
            logFailed(QStringLiteral("card mark-complete"), std::current_exception());
            co_return true;
        }
        log::info(logTrello(), QStringLiteral("card marked complete %1").arg(log::priv(card)));
        co_return false;
    };
    // Having no done list counts as success: with doneListId unset and the mark going through,
    // failedA and failedB are both false and no notice appears.
    const auto move = [](TrelloClient c, QString card, std::optional<QString> list) -> QCoro::Task<bool> {
        if (!list || list->isEmpty())
            co_return false;
        try {
            auto moving = c.moveCard(card, *list);
            co_await std::move(moving);
        } catch (...) {
            logFailed(QStringLiteral("card move (done)"), std::current_exception());
            co_return true;
        }
        log::info(logTrello(), QStringLiteral("card moved (done) → list %1").arg(log::priv(*list)));
        co_return false;
    };
    // A QCoro task starts running when it is called, so the second request is under way before the
    // first is awaited. The lambdas capture nothing and take their arguments by value, which keeps
    // these in the coroutine frames across suspensions.
    auto a = complete(*trello, cardId);
    auto b = move(*trello, cardId, doneListId);
    const bool failedA = co_await std::move(a);
    const bool failedB = co_await std::move(b);
    if (failedA || failedB)
        back.post(doneFailed);
}

QCoro::Task<void> TrelloWriteBack::appendDoneNote(QString cardId, QString header, QString body)
{
    const WriteBackResults back = m_results;
    const auto trello = client();
    if (!trello)
        co_return;
    const TrelloClient c = *trello;
    // The captures are copies that live in the closure and not in the coroutine frame, so the
    // closure has to exist until its coroutine has finished. None of them refers to this object.
    auto queued = m_queue.enqueue(cardId, [c, cardId, header, body, back]() -> QCoro::Task<void> {
        try {
            auto append = c.appendToDescription(cardId, header, body);
            co_await std::move(append);
        } catch (...) {
            logFailed(QStringLiteral("done-note description-append"), std::current_exception());
            back.post(noteFailed);
            co_return;
        }
        log::info(logTrello(), QStringLiteral("done-note appended to description on card %1").arg(log::priv(cardId)));
    });
    co_await std::move(queued);
}

// Called after the Folvin has started locally, so a failed request costs just the link to Trello:
// the task goes on without a source reference.
QCoro::Task<void> TrelloWriteBack::createCard(QString title, QString listId, QStringList memberIds, QString boardId,
                                              QUuid folvinId, TaskDestination destination)
{
    const WriteBackResults back = m_results;
    const auto trello = client();
    if (!trello)
        co_return;
    TrelloClient::Card card;
    std::exception_ptr error;
    try {
        auto create = trello->createCard(listId, title, memberIds);
        card = co_await std::move(create);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        back.post(taskFailed);
        logFailed(QStringLiteral("card create"), error);
        co_return;
    }
    // The short link is what later writes use as the card id. Without one there is nothing to
    // attach, and the destination is not remembered either.
    if (card.shortLink.isEmpty())
        co_return;
    back.attachSourceRef(SourceReference{sourceids::trello, card.shortLink, boardId}, folvinId);
    back.remember(destination);
    log::info(logTrello(),
              QStringLiteral("card created → %1 on list %2").arg(log::priv(card.shortLink), log::priv(listId)));
}

// Unlike createCard, this attaches nothing and drops the returned card, because a follow-up is not
// the running task. A failed request saves the title locally under the id of origin. The caller
// checks the connection first, since without a client nothing is saved.
QCoro::Task<void> TrelloWriteBack::createFollowUpCard(QString title, QString listId, QStringList memberIds,
                                                      Folvin origin)
{
    const WriteBackResults back = m_results;
    const auto trello = client();
    if (!trello)
        co_return;
    std::exception_ptr error;
    try {
        auto create = trello->createCard(listId, title, memberIds);
        co_await std::move(create);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        back.saveFollowUpLocally(title, origin.id, followUpFailed);
        logFailed(QStringLiteral("follow-up card create"), error);
        co_return;
    }
    log::info(logTrello(), QStringLiteral("follow-up card created on list %1").arg(log::priv(listId)));
}

QCoro::Task<void> TrelloWriteBack::subtaskAdded(Folvin running, VelledItem subtask)
{
    const WriteBackResults back = m_results;
    const auto card = cardOf(running);
    const auto trello = client();
    if (!card || !trello)
        co_return;
    const TrelloClient c = *trello;
    const QString cardId = *card;
    const QString title = subtask.title;
    const QUuid subtaskId = subtask.id;
    // Finding the checklist and creating it are separate requests. If two adds for a fresh card
    // interleaved, both could find no checklist and create one each, so the whole sequence is a
    // single queue job.
    auto queued = m_queue.enqueue(cardId, [c, cardId, title, subtaskId, back]() -> QCoro::Task<void> {
        QString externalId;
        try {
            auto read = c.checklists(cardId);
            const QList<TrelloClient::Checklist> lists = co_await std::move(read);
            std::optional<TrelloClient::Checklist> ours;
            // Matches the exact name and takes the first hit; after a rename on Trello the next
            // add creates a new checklist.
            for (const auto& list : lists) {
                if (list.name == checklistName) {
                    ours = list;
                    break;
                }
            }
            if (!ours) {
                auto create = c.createChecklist(cardId, checklistName);
                ours = co_await std::move(create);
            }
            auto add = c.addCheckItem(ours->id, title);
            const TrelloClient::CheckItem item = co_await std::move(add);
            // Deleting takes the checklist and the item, a toggle takes the card and the item, so
            // both ids are kept. Checklist c1 and item i7 give "c1|i7", which mirroredItem splits
            // again.
            externalId = ours->id + u'|' + item.id;
        } catch (...) {
            logFailed(QStringLiteral("checkItem add"), std::current_exception());
            co_return;
        }
        back.setSubtaskExternalId(externalId, subtaskId);
        log::info(logTrello(), QStringLiteral("checkItem added → %1").arg(log::priv(externalId)));
    });
    co_await std::move(queued);
}

// The gate for toggles and removals: the Folvin must be on a Trello card, a token must exist and
// the subtask must carry a pair id. The result holds its own client, so callers need nothing more
// from this object.
std::optional<TrelloWriteBack::MirroredItem> TrelloWriteBack::mirroredItem(const Folvin& running,
                                                                          const VelledItem& subtask) const
{
    const auto card = cardOf(running);
    const auto trello = client();
    if (!card || !trello || !subtask.externalId)
        return std::nullopt;
    const auto ids = splitPairId(*subtask.externalId);
    if (!ids)
        return std::nullopt;
    return MirroredItem{*trello, *card, ids->first, ids->second};
}

QCoro::Task<void> TrelloWriteBack::subtaskToggled(Folvin running, VelledItem subtask)
{
    const auto target = mirroredItem(running, subtask);
    if (!target)
        co_return;
    const bool done = subtask.done;
    try {
        auto set = target->client.setCheckItemState(target->cardId, target->itemId, done);
        co_await std::move(set);
    } catch (...) {
        logFailed(QStringLiteral("checkItem toggle"), std::current_exception());
        co_return;
    }
    log::info(logTrello(),
              QStringLiteral("checkItem state → %1").arg(done ? QStringLiteral("complete") : QStringLiteral("incomplete")));
}

QCoro::Task<void> TrelloWriteBack::subtaskRemoved(Folvin running, VelledItem subtask)
{
    const auto target = mirroredItem(running, subtask);
    if (!target)
        co_return;
    try {
        auto remove = target->client.deleteCheckItem(target->checklistId, target->itemId);
        co_await std::move(remove);
    } catch (...) {
        logFailed(QStringLiteral("checkItem delete"), std::current_exception());
        co_return;
    }
    log::info(logTrello(), QStringLiteral("checkItem deleted"));
}

QCoro::Task<QList<std::pair<QString, QString>>> TrelloWriteBack::openCheckItems(TrelloClient client, QString cardId)
{
    QList<std::pair<QString, QString>> out;
    if (cardId.isEmpty())
        co_return out;
    QList<TrelloClient::Checklist> lists;
    try {
        auto read = client.checklists(cardId);
        lists = co_await std::move(read);
    } catch (...) {
        co_return out;
    }
    for (const auto& list : lists) {
        for (const auto& item : list.checkItems) {
            // Any state other than "complete" counts as open. An open item "  Buy milk " with id
            // i7 in checklist c1 becomes the pair ("Buy milk", "c1|i7"), with the id in the form
            // that mirroredItem reads.
            if (item.state == QStringLiteral("complete"))
                continue;
            const QString name = item.name.trimmed();
            if (name.isEmpty())
                continue;
            out.append({name, list.id + u'|' + item.id});
        }
    }
    co_return out;
}

} // namespace velled
