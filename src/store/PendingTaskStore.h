#pragma once

#include "core/VelledItem.h"
#include "store/StoreFiles.h"

#include <QList>
#include <QString>

namespace velled {

class Clock;
class PersistenceHealthMonitor;

// The pending tasks in "pending.json", rewritten whole on every change.
class PendingTaskStore {
public:
    PendingTaskStore(const QString& dataDir, Clock& clock, PersistenceHealthMonitor* health, FileWriter writer = {});

    const QString& path() const { return m_path; }

    // The stored list; empty when the file is missing. A file that exists but does not
    // decode is moved aside (and reported once), so the next save cannot write over it.
    QList<VelledItem> load();
    // On failure the file keeps its old content and "your pending tasks" is reported.
    bool save(const QList<VelledItem>& items);

private:
    bool clearUnreadable();

    QString m_path;
    Clock& m_clock;
    PersistenceHealthMonitor* m_health;
    FileWriter m_write;
    // The unreadable file could not be moved aside; nothing may be written over it.
    bool m_blocked = false;
};

} // namespace velled
