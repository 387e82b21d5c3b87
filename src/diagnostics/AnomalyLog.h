#pragma once

#include "diagnostics/AnomalyEvent.h"

#include <QList>
#include <QObject>
#include <QThreadPool>

namespace velled {

class Clock;

// Where every anomaly goes: the newest 200 of this run in memory (for the settings'
// health line), one line in the program's log, and one JSON line appended to
// "anomalies.log.jsonl" in the log folder, which the report reads back. The file is
// rotated into "anomalies.log.0.jsonl" once it is larger than 1 MiB. Failures on disk
// lose that one line and nothing else.
class AnomalyLog : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kRecentCap = 200;
    static constexpr qint64 kRotateAboveBytes = 1'048'576;

    // `folder` is created when missing (a failure is ignored).
    AnomalyLog(Clock& clock, const QString& folder, QObject* parent = nullptr);
    // Waits for the lines still being written.
    ~AnomalyLog() override;

    // Any thread: dates the event (now, unless a date is given) and hands it to the
    // main thread, always on a later turn of its event loop.
    void report(AnomalyEvent::Kind kind, const QString& message, const QMap<QString, QString>& metadata = {},
                const std::optional<QDateTime>& date = std::nullopt);

    // Main thread: keeps the event in `recent`, logs it and queues its file line.
    void record(const AnomalyEvent& event);

    // Oldest first, newest last; at most kRecentCap.
    const QList<AnomalyEvent>& recent() const { return m_recent; }

    QString filePath() const { return m_filePath; }
    // The current file's name with its last extension replaced by "0.jsonl".
    static QString rotatedPath(const QString& filePath);

    // The events of the last `limit` lines of the current file, newest first; lines
    // that do not decode are skipped (and still count against the limit).
    QList<AnomalyEvent> readFromFile(int limit) const { return readFromFile(m_filePath, limit); }
    static QList<AnomalyEvent> readFromFile(const QString& filePath, int limit);

    // The file queue's step: rotates a file larger than 1 MiB, then appends the line.
    static void appendLine(const AnomalyEvent& event, const QString& filePath);

    // Blocks until every queued line is on disk.
    void waitForFile();

Q_SIGNALS:
    void recentChanged();

private:
    Clock& m_clock;
    QString m_filePath;
    QList<AnomalyEvent> m_recent;
    // One thread at most: lines are written in the order they were recorded.
    QThreadPool m_fileQueue;
};

} // namespace velled
