#pragma once

#include "core/Folvin.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class QLoggingCategory;

namespace velled {

class DestinationStore;
class WriteFeedbackStore;
struct TaskDestination;

// The focus session store as the write-backs see it. Background writes hold it through
// a QPointer and hand nothing back once it is gone.
class WriteBackSink : public QObject {
public:
    using QObject::QObject;

    virtual std::optional<Folvin> current() const = 0;
    // A typed task, started with no source reference.
    virtual void start(const QString& name) = 0;
    virtual void switchTo(const QString& name) = 0;
    // Fastens a reference a creation returned to the Folvin that asked for it, if that
    // Folvin still runs (otherwise the reference is an orphan and dropped).
    virtual void attachSourceRef(const SourceReference& ref, const QUuid& folvinId) = 0;
    virtual void setSubtaskExternalId(const QString& externalId, const QUuid& subtaskId) = 0;
    // A follow-up that could not be created in its source becomes a pending task, unless
    // a pending task with exactly this title exists.
    virtual void keepFollowUpLocally(const QString& title, const QUuid& originFolvinId) = 0;
    // Follow-ups sent to "local": one pending task per title, repeats included.
    virtual void addPendingTasks(const QStringList& titles, const QUuid& originFolvinId) = 0;
};

// What a background write hands back, copied into the write when it starts. The store
// is reached only while it lives; notices and the remembered destination always happen.
class WriteBackResults {
public:
    WriteBackResults() = default;
    WriteBackResults(WriteBackSink* store, WriteFeedbackStore* feedback, DestinationStore* destinations);

    // Null once the store is gone.
    WriteBackSink* store() const { return m_store.data(); }
    std::optional<Folvin> current() const;

    void attachSourceRef(const SourceReference& ref, const QUuid& folvinId) const;
    void setSubtaskExternalId(const QString& externalId, const QUuid& subtaskId) const;
    void remember(const TaskDestination& destination) const;
    // Keeps the follow-up as a pending task and posts the notice; nothing once the store
    // is gone.
    void saveFollowUpLocally(const QString& title, const QUuid& originFolvinId, const QString& notice) const;
    void post(const QString& notice) const;

private:
    QPointer<WriteBackSink> m_store;
    QPointer<WriteFeedbackStore> m_feedback;
    QPointer<DestinationStore> m_destinations;
};

// Lets a write run on its own: never awaited, retried or cancelled. A write that throws
// instead of handling its failure is logged in its source's category.
void startWrite(const QLoggingCategory& category, QCoro::Task<void> write);

} // namespace velled
