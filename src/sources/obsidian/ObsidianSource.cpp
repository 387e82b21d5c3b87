/*
 * Finds the tasks a vault offers, by the configured mode: from the daily note, from a crawl of the
 * whole vault, or from a crawl of the picked folders. File reading runs on the source's own thread
 * pool while the coroutine waits, and each continuation checks that the source still exists before
 * it touches a member. Both crawls share one cache entry, whose key names the kind of crawl, the
 * window and the vault. The search text is applied after the cache, so different searches can use
 * the same scan; the daily note is read anew each time.
 */
#include "sources/obsidian/ObsidianSource.h"

#include "core/WriteFeedbackStore.h"
#include "files/Log.h"
#include "platform/Clock.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultPaths.h"
#include "sources/obsidian/ObsidianVaultScanner.h"
#include "sources/obsidian/ObsidianVaultStore.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace velled {

namespace {

// String equality up to canonical equivalence.
QString canonical(const QString& s) { return s.normalized(QString::NormalizationForm_C); }

} // namespace

ObsidianSource::ObsidianSource(ObsidianVaultStore& vault, ObsidianModeConfig& mode, WriteFeedbackStore& feedback,
                               Clock& clock, QObject* parent)
    : QObject(parent)
    , TaskSource(sourceId, QStringLiteral("Obsidian"))
    , m_vault(vault)
    , m_mode(mode)
    , m_driftCheck(vault.settings().writer(QStringLiteral("the daily note's place check")))
    , m_feedback(feedback)
    , m_clock(clock)
    , m_pool(std::make_unique<QThreadPool>())
{
    // A scan of the vault that was replaced must never answer for the new one.
    connect(&m_vault, &ObsidianVaultStore::vaultReplaced, this, [this] { m_cache.reset(); });
}

// The pool waits for running scans; their coroutines then find the source gone.
ObsidianSource::~ObsidianSource() = default;

QCoro::Task<SourceAuthorizationStatus> ObsidianSource::authorizationStatus()
{
    co_return m_vault.isConnected() ? SourceAuthorizationStatus::authorized : SourceAuthorizationStatus::notConfigured;
}

QString ObsidianSource::relativePath(const QString& notePath, const QString& vaultPath)
{
    return ObsidianVaultPaths::relativePath(notePath, vaultPath);
}

QList<TaskCandidate> ObsidianSource::filterCandidates(const QList<TaskCandidate>& candidates, const QString& matching)
{
    // The search text is trimmed and lowered once for all titles; a blank one returns the list
    // unfiltered.
    const QString needle = matching.trimmed().toLower();
    if (needle.isEmpty())
        return candidates;
    QList<TaskCandidate> result;
    for (const TaskCandidate& candidate : candidates) {
        if (lowerContains(candidate.title, needle))
            result.append(candidate);
    }
    return result;
}

QString ObsidianSource::recencyKey(const QString& vaultPath)
{
    // cleanPath makes "/v" and "/v/" the same key.
    return QStringLiteral("recency:%1|vault:%2").arg(windowDays).arg(QDir::cleanPath(vaultPath));
}

QString ObsidianSource::foldersKey(const QStringList& folders, const QString& vaultPath)
{
    // Sorting normalized names makes the key independent of picking order and of composed or
    // decomposed accents: "b", "a" and "a", "b" both give "a|b".
    QStringList sorted;
    for (const QString& folder : folders)
        sorted.append(canonical(folder));
    std::sort(sorted.begin(), sorted.end());
    return QStringLiteral("folders:%1:%2|vault:%3").arg(windowDays).arg(sorted.join(u'|'), QDir::cleanPath(vaultPath));
}

std::optional<QList<TaskCandidate>> ObsidianSource::cached(const QString& key, const QDateTime& now) const
{
    if (!m_cache || canonical(m_cache->cacheKey) != canonical(key))
        return std::nullopt;
    // Age is in milliseconds. An entry exactly cacheSeconds old has expired, and a negative age,
    // after the clock was set back, counts as a miss too.
    const qint64 age = m_cache->fetchedAt.msecsTo(now);
    if (age < 0 || age >= cacheSeconds * 1000)
        return std::nullopt;
    return m_cache->candidates;
}

QStringList ObsidianSource::folderRoots(const QStringList& folders, const QString& vaultPath)
{
    QStringList roots;
    for (const QString& folder : folders) {
        // A picked folder always lies below the vault; anything else is not read.
        const auto clean = ObsidianVaultPaths::cleanRelativeFolder(folder);
        if (!clean)
            continue;
        // The empty folder stands for the vault root itself. Folders that are not existing
        // directories are left out, so the result can be shorter than the selection or empty.
        const QString root = clean->isEmpty() ? vaultPath : vaultPath + QLatin1Char('/') + *clean;
        if (QFileInfo(root).isDir())
            roots.append(root);
    }
    return roots;
}

QCoro::Task<QList<TaskCandidate>> ObsidianSource::candidates(QString matching)
{
    const QString vaultPath = m_vault.vaultPath();
    if (vaultPath.isEmpty())
        co_return QList<TaskCandidate>();
    const ObsidianModeConfig::Mode mode = m_mode.mode();
    // Tasks are made before they are awaited: GCC 12 destroys temporaries of a co_await
    // expression twice.
    if (mode == ObsidianModeConfig::Mode::dailyNote) {
        auto daily = readDailyNote(vaultPath, matching);
        co_return co_await std::move(daily);
    }
    if (mode == ObsidianModeConfig::Mode::recencyCrawl) {
        auto recent = scan(QStringList(vaultPath), vaultPath, recencyKey(vaultPath), matching);
        co_return co_await std::move(recent);
    }

    const QStringList folders = m_mode.selectedFolders();
    // Nothing picked gives an empty list without a notice; the notice below is for picked folders
    // of which none can be read.
    if (folders.isEmpty())
        co_return QList<TaskCandidate>();
    const QString key = foldersKey(folders, vaultPath);
    // Asked before folderRoots, so a hit needs no look at the disk. Folders removed since the scan
    // go unnoticed until the entry expires.
    if (const auto hit = cached(key, m_clock.now()))
        co_return filterCandidates(*hit, matching);
    const QStringList roots = folderRoots(folders, vaultPath);
    if (roots.isEmpty()) {
        m_feedback.post(foldersMissingNotice);
        co_return QList<TaskCandidate>();
    }
    auto picked = scan(roots, vaultPath, key, matching);
    co_return co_await std::move(picked);
}

// The parameters are taken by value because the coroutine suspends: its frame needs its own copies
// when the caller's strings are gone.
QCoro::Task<QList<TaskCandidate>> ObsidianSource::scan(QStringList roots, QString vaultPath, QString key,
                                                       QString matching)
{
    // One start time serves the cutoff, the crawl and the cache entry. Age thus counts from before
    // the crawl, so a long scan does not make its results look fresher than they are.
    const QDateTime startedAt = m_clock.now();
    if (const auto hit = cached(key, startedAt))
        co_return filterCandidates(*hit, matching);

    const QDateTime cutoff = startedAt.addSecs(-windowSeconds);
    QThreadPool* pool = m_pool.get();
    QPointer<ObsidianSource> self(this);
    // The worker gets copies and the plain pool pointer, so it does not reach into the source from
    // another thread.
    auto walk = QtConcurrent::run(
        pool, [=] { return ObsidianVaultScanner::crawl(roots, vaultPath, cutoff, startedAt, pool); });
    const ObsidianVaultScanner::ScanResult result = co_await walk;
    // With the source gone the result is still filtered, which needs no member, but it is neither
    // logged nor cached.
    if (!self)
        co_return filterCandidates(result.candidates, matching);
    logSkippedLarge(result.skippedLarge);
    // Only a scan of the vault still connected is kept.
    if (QDir::cleanPath(m_vault.vaultPath()) == QDir::cleanPath(vaultPath))
        m_cache = ScanCacheEntry{startedAt, key, result.candidates};
    co_return filterCandidates(result.candidates, matching);
}

QCoro::Task<QList<TaskCandidate>> ObsidianSource::readDailyNote(QString vaultPath, QString matching)
{
    const QDateTime now = m_clock.now();
    QPointer<ObsidianSource> self(this);
    auto read = QtConcurrent::run(m_pool.get(), [=] { return ObsidianVaultScanner::readDailyNote(vaultPath, now); });
    const ObsidianVaultScanner::DailyNoteResult result = co_await read;
    if (!self)
        co_return {};
    // Comes before the conflict copy is handled, so the folder and format in use are compared and
    // passed on even when no task is returned.
    checkConfigDrift(result.config.folder, result.config.format);
    if (result.conflictCopy) {
        log::notice(logObsidian(), QStringLiteral("skipped sync-conflict file at today's path"));
        co_return {};
    }
    if (result.skippedLarge)
        logSkippedLarge(QStringList(*result.skippedLarge));
    co_return filterCandidates(result.candidates, matching);
}

void ObsidianSource::checkConfigDrift(const QString& folder, const QString& format)
{
    const auto lastFolder = m_vault.lastSeenFolder();
    const auto lastFormat = m_vault.lastSeenFormat();
    // Both values must have been seen before: a first reading has nothing to compare with and only
    // records. Comparing the canonical forms keeps a mere difference in Unicode composition from
    // counting as drift.
    if (lastFolder && lastFormat
        && (canonical(*lastFolder) != canonical(folder) || canonical(*lastFormat) != canonical(format))
        && !m_driftNoticeShown) {
        // Once this is set, a further change is still recorded below but posts no second notice.
        m_driftNoticeShown = true;
        m_feedback.post(driftNotice);
        log::notice(logObsidian(), QStringLiteral("config drift: folder %1→%2, format %3→%4")
                                       .arg(log::priv(*lastFolder), log::priv(folder), log::priv(*lastFormat),
                                            log::priv(format)));
    }
    // Reached on every check, with or without drift, so the next comparison is meant to start from
    // the latest values.
    m_vault.setLastSeen(m_driftCheck, folder, format);
}

void ObsidianSource::logSkippedLarge(const QStringList& paths)
{
    for (const QString& path : paths) {
        // Repeated scans meet the same large notes again; remembering the paths keeps each one to
        // a single log entry.
        if (m_loggedLarge.contains(path))
            continue;
        m_loggedLarge.insert(path);
        log::notice(logObsidian(), QStringLiteral("skipped note over 4 MiB: %1").arg(log::priv(path)));
    }
}

} // namespace velled
