#pragma once

#include "store/writeback/WriteBackSink.h"

#include <QPointer>

namespace velled {

class FolvinStore;
class WriteBackDispatch;

// The focus session store behind the write-back channel. It is a child of the store, so
// a write that outlives the store finds no sink and hands nothing back.
class FolvinStoreSink final : public WriteBackSink {
public:
    explicit FolvinStoreSink(FolvinStore& store);

    std::optional<Folvin> current() const override;
    void start(const QString& name) override;
    void switchTo(const QString& name) override;
    void attachSourceRef(const SourceReference& ref, const QUuid& folvinId) override;
    void setSubtaskExternalId(const QString& externalId, const QUuid& subtaskId) override;
    void keepFollowUpLocally(const QString& title, const QUuid& originFolvinId) override;
    void addPendingTasks(const QStringList& titles, const QUuid& originFolvinId) override;

private:
    QPointer<FolvinStore> m_store;
};

// Hands the store's start, done, subtask and attach hooks to the dispatch.
void connectWriteBack(FolvinStore& store, WriteBackDispatch& dispatch);

} // namespace velled
