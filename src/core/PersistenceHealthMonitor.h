#pragma once

#include <QMap>
#include <QObject>
#include <QString>

namespace velled {

class WriteFeedbackStore;

// Counts failed saves per kind of data for the running process and tells the user once
// per kind. The label completes "couldn't save " ("your pending tasks").
class PersistenceHealthMonitor final : public QObject {
    Q_OBJECT

public:
    explicit PersistenceHealthMonitor(WriteFeedbackStore& feedback, QObject* parent = nullptr);

    const QMap<QString, qint64>& failureCounts() const { return m_failureCounts; }

    // Counts and logs the failure; the first failure of a label also posts a notice.
    void report(const QString& label, const QString& errorDescription);

signals:
    void failureCountsChanged();

private:
    WriteFeedbackStore& m_feedback;
    QMap<QString, qint64> m_failureCounts;
};

} // namespace velled
