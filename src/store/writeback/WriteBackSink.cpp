/*
 * Hands the outcome of background writes to the store, the feedback and the destinations, and
 * launches those writes as detached coroutines. A WriteBackResults call first tests the guarded
 * pointer it needs, so a target destroyed while a write was suspended turns the call into a no-op,
 * or into nullopt for the running Folvin. startWrite wraps the write in guarded, which has to
 * catch everything because nobody awaits the outer handle.
 */
#include "store/writeback/WriteBackSink.h"

#include "core/WriteFeedbackStore.h"
#include "files/Log.h"
#include "store/DestinationStore.h"

#include <exception>

namespace velled {

WriteBackResults::WriteBackResults(WriteBackSink* store, WriteFeedbackStore* feedback,
                                   DestinationStore* destinations)
    : m_store(store)
    , m_feedback(feedback)
    , m_destinations(destinations)
{
}

std::optional<Folvin> WriteBackResults::current() const
{
    return m_store ? m_store->current() : std::nullopt;
}

void WriteBackResults::attachSourceRef(const SourceReference& ref, const QUuid& folvinId) const
{
    if (m_store)
        m_store->attachSourceRef(ref, folvinId);
}

void WriteBackResults::setSubtaskExternalId(const QString& externalId, const QUuid& subtaskId) const
{
    if (m_store)
        m_store->setSubtaskExternalId(externalId, subtaskId);
}

void WriteBackResults::remember(const TaskDestination& destination) const
{
    if (m_destinations)
        m_destinations->remember(destination);
}

void WriteBackResults::saveFollowUpLocally(const QString& title, const QUuid& originFolvinId,
                                           const QString& notice) const
{
    // The notice says the follow-up was kept; without the store it was not.
    if (!m_store)
        return;
    m_store->keepFollowUpLocally(title, originFolvinId);
    post(notice);
}

void WriteBackResults::post(const QString& notice) const
{
    if (m_feedback)
        m_feedback->post(notice);
}

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> write, const QLoggingCategory* category)
{
    try {
        // A QCoro task starts eagerly, so the write has already run to its first suspension by
        // now; an exception it threw there is kept in the task and surfaces at this await. The
        // category is held by pointer and must outlive the write.
        co_await std::move(write);
    } catch (const std::exception& e) {
        log::error(*category, QStringLiteral("write-back failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log::error(*category, QStringLiteral("write-back failed: unknown error"));
    }
}

} // namespace

void startWrite(const QLoggingCategory& category, QCoro::Task<void> write)
{
    // Dropping the handle detaches the coroutine: its frame goes when it finishes.
    [[maybe_unused]] auto detached = guarded(std::move(write), &category);
}

} // namespace velled
