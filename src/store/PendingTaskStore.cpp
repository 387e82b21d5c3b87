/*
 * Loads and saves the pending tasks as one JSON file. When load meets a file it cannot use, it
 * moves it aside; if that fails too, m_blocked makes save refuse until the move succeeds or the
 * file is gone. load has to run before save, since only load looks at the old content. Failures go
 * to the health monitor through the event loop.
 */
#include "store/PendingTaskStore.h"

#include "files/FileIO.h"
#include "platform/Clock.h"

#include <QFileInfo>

namespace velled {

PendingTaskStore::PendingTaskStore(const QString& dataDir, Clock& clock, PersistenceHealthMonitor* health,
                                   FileWriter writer)
    : m_path(dataDir + QStringLiteral("/pending.json"))
    , m_clock(clock)
    , m_health(health)
    , m_write(writer ? std::move(writer) : storefiles::defaultWriter())
{
}

QList<VelledItem> PendingTaskStore::load()
{
    const auto read = files::readAll(m_path);
    if (read.status == files::ReadStatus::Missing)
        return {};
    // A file that exists but could not be read takes the same path below as one whose bytes do not
    // decode.
    if (read.status == files::ReadStatus::Ok) {
        if (auto items = storefiles::decodeItems(read.data, m_clock.now()))
            return *items;
    }
    m_blocked = !clearUnreadable();
    return {};
}

bool PendingTaskStore::clearUnreadable()
{
    auto aside = storefiles::setAside(m_path, m_clock.now());
    if (!aside) {
        storefiles::reportLater(m_health, storefiles::pendingTasksLabel, aside.error());
        return false;
    }
    storefiles::reportLater(m_health, storefiles::pendingTasksLabel,
                            QStringLiteral("unreadable file kept as %1").arg(QFileInfo(*aside).fileName()));
    return true;
}

bool PendingTaskStore::save(const QList<VelledItem>& items)
{
    if (m_blocked) {
        // Each blocked save tries the move again, so saving resumes without a restart.
        if (!QFileInfo::exists(m_path) || clearUnreadable())
            m_blocked = false;
        else
            return false;
    }
    auto written = m_write(m_path, storefiles::encodeItems(items));
    if (!written) {
        storefiles::reportLater(m_health, storefiles::pendingTasksLabel, written.error());
        return false;
    }
    return true;
}

} // namespace velled
