#include "sources/trello/TrelloWriteQueue.h"

#include <QObject>

#include <QCoroSignal>

namespace velled {

// Open until the operation behind it has finished.
class TrelloWriteQueue::Gate : public QObject {
    Q_OBJECT
public:
    bool open = false;
    void release()
    {
        open = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

TrelloWriteQueue::TrelloWriteQueue() = default;
TrelloWriteQueue::~TrelloWriteQueue() = default;

namespace {

QCoro::Task<void> runChained(std::shared_ptr<TrelloWriteQueue::Gate> previous,
                             std::shared_ptr<TrelloWriteQueue::Gate> gate, TrelloWriteQueue::Operation operation)
{
    if (previous && !previous->open)
        co_await qCoro(previous.get(), &TrelloWriteQueue::Gate::opened);
    try {
        auto run = operation();
        co_await std::move(run);
    } catch (...) {
        // An operation reports its own failures; the next one starts all the same.
    }
    gate->release();
}

} // namespace

QCoro::Task<void> TrelloWriteQueue::enqueue(QString key, Operation operation)
{
    std::shared_ptr<Gate> previous = m_tails.value(key);
    auto gate = std::make_shared<Gate>();
    m_tails.insert(key, gate);
    // Started now, so it runs on even if nobody awaits this call to its end.
    auto chained = runChained(std::move(previous), gate, std::move(operation));
    if (!gate->open)
        co_await qCoro(gate.get(), &Gate::opened);
}

} // namespace velled

#include "TrelloWriteQueue.moc"
