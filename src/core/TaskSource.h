#pragma once

#include "core/SourceError.h"
#include "core/TaskCandidate.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <expected>

namespace velled {

enum class SourceAuthorizationStatus { notConfigured, notDetermined, denied, authorized, restricted };

QString toString(SourceAuthorizationStatus status);

// The candidate list, or exactly one error.
using CandidateResult = std::expected<QList<TaskCandidate>, SourceError>;

// What every place that tasks come from offers. Write-back is not part of it.
class TaskSource {
public:
    TaskSource(QString id, QString displayName);
    virtual ~TaskSource();
    TaskSource(const TaskSource&) = delete;
    TaskSource& operator=(const TaskSource&) = delete;

    const QString& id() const { return m_id; }
    const QString& displayName() const { return m_displayName; }

    // Never fails.
    virtual QCoro::Task<SourceAuthorizationStatus> authorizationStatus() = 0;
    // The source's open tasks matching the text (possibly empty), in the source's own
    // order. Throws the source's errors.
    virtual QCoro::Task<QList<TaskCandidate>> candidates(QString matching) = 0;

    // candidates() that never throws: the error comes back classified.
    QCoro::Task<CandidateResult> fetchCandidates(QString matching);

private:
    QString m_id;
    QString m_displayName;
};

} // namespace velled
