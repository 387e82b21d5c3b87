#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace velled {

// Puts the Trello writes of one card in a row: an operation enqueued under a key starts
// once the one enqueued before it under that key has finished, in the order they were
// enqueued; different keys run independently. Used for the read-then-write operations
// (the description append, the check-item add). GUI thread only.
class TrelloWriteQueue {
public:
    // Handles its own failures; whatever it throws anyway is dropped.
    using Operation = std::function<QCoro::Task<void>()>;

    TrelloWriteQueue();
    ~TrelloWriteQueue();

    // Returns once `operation` has finished. The operation runs to its end even when
    // the caller stops waiting.
    QCoro::Task<void> enqueue(QString key, Operation operation);

    // Keys ever used; each holds only its last operation.
    qsizetype keyCount() const { return m_tails.size(); }

    class Gate;

private:
    QHash<QString, std::shared_ptr<Gate>> m_tails;
};

} // namespace velled
