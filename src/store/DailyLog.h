#pragma once

#include "core/Folvin.h"
#include "store/StoreFiles.h"

#include <QList>
#include <QString>
#include <QTimeZone>

namespace velled {

class Clock;
class PersistenceHealthMonitor;

// One file per calendar day in the "sessions" folder ("2026-03-14.json"), holding the
// Folvins finished that day in the order they finished. Days are named in the time zone
// that held when the log was made, so a zone change mid-run does not split a day.
class DailyLog {
public:
    DailyLog(const QString& dataDir, Clock& clock, PersistenceHealthMonitor* health,
             FileWriter writer = {}, QTimeZone zone = QTimeZone::systemTimeZone());

    const QString& folder() const { return m_folder; }
    const QTimeZone& timeZone() const { return m_zone; }
    // "yyyy-MM-dd" of the moment's calendar day.
    QString dayString(const QDateTime& moment) const;
    QString fileFor(const QDateTime& moment) const;

    // The day's Folvins; empty when the file is missing or cannot be read or decoded.
    QList<Folvin> load(const QDateTime& moment) const;
    // Writes the whole list as the day's file. On failure the file keeps its old content
    // and the failure is reported as "today's session log".
    bool save(const QList<Folvin>& folvins, const QDateTime& moment);
    bool append(const Folvin& folvin, const QDateTime& moment);
    // Appends, in order, the Folvins whose id the day's file does not hold yet, so a
    // retried append never logs a session twice. A file that exists but does not decode
    // is moved aside first, never written over.
    bool appendMissing(const QList<Folvin>& folvins, const QDateTime& moment);

private:
    QString m_folder;
    Clock& m_clock;
    PersistenceHealthMonitor* m_health;
    FileWriter m_write;
    QTimeZone m_zone;
};

} // namespace velled
