/*
 * Counts failed saves by label, logs each one and decides which of them reach the user as a
 * notice.
 */
#include "core/PersistenceHealthMonitor.h"

#include "core/WriteFeedbackStore.h"
#include "files/Log.h"

namespace velled {

PersistenceHealthMonitor::PersistenceHealthMonitor(WriteFeedbackStore& feedback, QObject* parent)
    : QObject(parent), m_feedback(feedback)
{
}

void PersistenceHealthMonitor::report(const QString& label, const QString& errorDescription, Notice notice)
{
    // Read before the insert, so 0 marks a label's first failure; with firstOfLabel, a second one
    // is counted and logged but not posted.
    const qint64 previous = m_failureCounts.value(label, 0);
    m_failureCounts.insert(label, previous + 1);
    emit failureCountsChanged();
    log::error(logLifecycle(), QStringLiteral("persistence failure in %1: %2").arg(label, errorDescription));
    if (previous == 0 || notice == Notice::eachReport)
        m_feedback.post(QStringLiteral("Storage hiccup — Velled couldn't save ") + label);
}

} // namespace velled
