/*
 * Passes write-back calls to the focus session store and wires the store's signals to the
 * dispatch. Events run from the store to the dispatch through connectWriteBack, and results come
 * back through the sink's methods, which do nothing once m_store has become null.
 */
#include "store/writeback/FolvinStoreSink.h"

#include "core/TaskDestination.h"
#include "store/FolvinStore.h"
#include "store/writeback/WriteBackDispatch.h"

namespace velled {

FolvinStoreSink::FolvinStoreSink(FolvinStore& store)
    : WriteBackSink(&store)
    , m_store(&store)
{
}

std::optional<Folvin> FolvinStoreSink::current() const
{
    // An empty result can mean that the store has no current Folvin or that the store is gone; the
    // caller cannot tell which.
    return m_store ? m_store->current() : std::nullopt;
}

void FolvinStoreSink::start(const QString& name)
{
    if (m_store)
        m_store->start(name);
}

void FolvinStoreSink::switchTo(const QString& name)
{
    if (m_store)
        m_store->switchTo(name);
}

void FolvinStoreSink::attachSourceRef(const SourceReference& ref, const QUuid& folvinId)
{
    if (m_store)
        m_store->attachSourceRef(ref, folvinId);
}

void FolvinStoreSink::setSubtaskExternalId(const QString& externalId, const QUuid& subtaskId)
{
    if (m_store)
        m_store->setSubtaskExternalId(externalId, subtaskId);
}

void FolvinStoreSink::keepFollowUpLocally(const QString& title, const QUuid& originFolvinId)
{
    if (m_store)
        m_store->keepFollowUpLocally(title, originFolvinId);
}

void FolvinStoreSink::addPendingTasks(const QStringList& titles, const QUuid& originFolvinId)
{
    if (m_store)
        m_store->addPendingTasks(titles, originFolvinId);
}

void connectWriteBack(FolvinStore& store, WriteBackDispatch& dispatch)
{
    // Call this once per pair: these are plain connections, so a second call would deliver each
    // event twice.
    QObject::connect(&store, &FolvinStore::folvinStarted, &dispatch, &WriteBackDispatch::folvinStarted);
    // The signal carries one FinishedFolvin but the dispatch takes four values, so a lambda
    // unpacks it. dispatch is captured by reference; naming it as the context object ends the
    // connection when it is destroyed.
    QObject::connect(&store, &FolvinStore::folvinFinished, &dispatch, [&dispatch](const FinishedFolvin& finished) {
        dispatch.folvinFinished(finished.folvin, finished.note, finished.followUps, finished.destination);
    });
    QObject::connect(&store, &FolvinStore::subtaskAdded, &dispatch, &WriteBackDispatch::subtaskAdded);
    QObject::connect(&store, &FolvinStore::subtaskToggled, &dispatch, &WriteBackDispatch::subtaskToggled);
    QObject::connect(&store, &FolvinStore::subtaskRemoved, &dispatch, &WriteBackDispatch::subtaskRemoved);
    QObject::connect(&store, &FolvinStore::sourceRefAttached, &dispatch, &WriteBackDispatch::sourceRefAttached);
}

} // namespace velled
