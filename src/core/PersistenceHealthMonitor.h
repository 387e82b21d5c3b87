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

    // Who says how often the user hears of a label's failures: the monitor (the first
    // failure of the label), or the caller, which reports each kind of failure once.
    enum class Notice { firstOfLabel, eachReport };

    // Counts and logs the failure; the first failure of a label (or each report, when the
    // caller tells each kind once itself) also posts a notice.
    void report(const QString& label, const QString& errorDescription, Notice notice = Notice::firstOfLabel);

signals:
    void failureCountsChanged();

private:
    WriteFeedbackStore& m_feedback;
    QMap<QString, qint64> m_failureCounts;
};

} // namespace velled
