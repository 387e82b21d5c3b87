/*
 * Stores finished Folvins as one list per calendar day, reading and rewriting the whole file for
 * each change. Appending merges by id and then goes through save(), which hands the encoded list
 * to the injected writer and reports a failure to the health monitor.
 */
#include "store/DailyLog.h"

#include "files/FileIO.h"
#include "files/Paths.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <QSet>

namespace velled {

DailyLog::DailyLog(const QString& dataDir, Clock& clock, PersistenceHealthMonitor* health, FileWriter writer,
                   QTimeZone zone)
    : m_folder(dataDir + QStringLiteral("/sessions"))
    , m_clock(clock)
    , m_health(health)
    , m_write(writer ? std::move(writer) : storefiles::defaultWriter())
    , m_zone(std::move(zone))
{
    // A failure shows up on the first save.
    paths::ensureDir(m_folder);
}

QString DailyLog::dayString(const QDateTime& moment) const
{
    // Converted before the date is taken: 23:30 UTC on 14 March is filed under 15 March in a zone
    // one hour ahead.
    return moment.toTimeZone(m_zone).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString DailyLog::fileFor(const QDateTime& moment) const
{
    return m_folder + QLatin1Char('/') + dayString(moment) + QStringLiteral(".json");
}

QList<Folvin> DailyLog::load(const QDateTime& moment) const
{
    const auto read = files::readAll(fileFor(moment));
    if (read.status != files::ReadStatus::Ok)
        return {};
    return storefiles::decodeFolvins(read.data, m_clock.now()).value_or(QList<Folvin>{});
}

bool DailyLog::save(const QList<Folvin>& folvins, const QDateTime& moment)
{
    auto written = m_write(fileFor(moment), storefiles::encodeFolvins(folvins));
    if (!written) {
        storefiles::reportLater(m_health, storefiles::sessionLogLabel, written.error());
        return false;
    }
    return true;
}

bool DailyLog::append(const Folvin& folvin, const QDateTime& moment)
{
    return appendMissing({folvin}, moment);
}

bool DailyLog::appendMissing(const QList<Folvin>& folvins, const QDateTime& moment)
{
    const QString path = fileFor(moment);
    QList<Folvin> list;
    const auto read = files::readAll(path);
    // Only a missing file counts as an empty day; one that exists but fails to read is treated
    // like one that fails to decode.
    if (read.status != files::ReadStatus::Missing) {
        auto decoded = read.status == files::ReadStatus::Ok ? storefiles::decodeFolvins(read.data, m_clock.now())
                                                            : std::nullopt;
        if (decoded) {
            list = std::move(*decoded);
        } else {
            auto aside = storefiles::setAside(path, m_clock.now());
            // Without the move, saving would replace the old content, so the caller gets false and
            // has to keep its entries.
            if (!aside) {
                storefiles::reportLater(m_health, storefiles::sessionLogLabel, aside.error());
                return false;
            }
            storefiles::reportLater(m_health, storefiles::sessionLogLabel,
                                    QStringLiteral("unreadable day file kept as %1").arg(QFileInfo(*aside).fileName()));
        }
    }
    QSet<QUuid> present;
    for (const Folvin& f : list)
        present.insert(f.id);
    const qsizetype before = list.size();
    for (const Folvin& f : folvins) {
        if (!present.contains(f.id)) {
            // Remembering each added id also drops repeats within the input: a file with A and an
            // input of A, B, B ends as A, B.
            present.insert(f.id);
            list.append(f);
        }
    }
    // A retry whose entries are all on file succeeds without another write.
    if (list.size() == before && read.status == files::ReadStatus::Ok)
        return true;
    return save(list, moment);
}

} // namespace velled
