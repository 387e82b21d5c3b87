#pragma once

#include "core/TaskSource.h"
#include "sources/SourceSettings.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class QThreadPool;

namespace velled {

class Clock;
class ObsidianModeConfig;
class ObsidianVaultStore;
class WriteFeedbackStore;

// Tasks from the vault's Markdown notes: the open, top-level "- [ ]" lines of today's
// daily note, of the notes changed in the last 20 days, or of those inside the picked
// folders. The two scanning modes share one 60-second cache of their last walk.
class ObsidianSource final : public QObject, public TaskSource {
    Q_OBJECT

public:
    static inline const QString sourceId = QStringLiteral("obsidian");
    static constexpr int windowDays = 20;
    static constexpr qint64 windowSeconds = qint64(windowDays) * 86400;
    static constexpr qint64 cacheSeconds = 60;

    static inline const QString foldersMissingNotice =
        QStringLiteral("Obsidian: none of your picked folders exist in the vault. Re-pick in Sources.");
    static inline const QString driftNotice =
        QStringLiteral("Obsidian: daily-notes config changed — Velled is reading from the new path now.");

    ObsidianSource(ObsidianVaultStore& vault, ObsidianModeConfig& mode, WriteFeedbackStore& feedback, Clock& clock,
                   QObject* parent = nullptr);
    ~ObsidianSource() override;

    QCoro::Task<SourceAuthorizationStatus> authorizationStatus() override;
    QCoro::Task<QList<TaskCandidate>> candidates(QString matching) override;

    // The note's path below the vault, or its whole path when it lies outside.
    static QString relativePath(const QString& notePath, const QString& vaultPath);
    static QList<TaskCandidate> filterCandidates(const QList<TaskCandidate>& candidates, const QString& matching);

    // The key of a scan: the mode, the window, the picked folders and the vault.
    static QString recencyKey(const QString& vaultPath);
    static QString foldersKey(const QStringList& folders, const QString& vaultPath);

private:
    struct ScanCacheEntry {
        QDateTime fetchedAt;
        QString cacheKey;
        QList<TaskCandidate> candidates;
    };

    QCoro::Task<QList<TaskCandidate>> readDailyNote(QString vaultPath, QString matching);
    QCoro::Task<QList<TaskCandidate>> scan(QStringList roots, QString vaultPath, QString key, QString matching);
    static QStringList folderRoots(const QStringList& folders, const QString& vaultPath);
    std::optional<QList<TaskCandidate>> cached(const QString& key, const QDateTime& now) const;
    void checkConfigDrift(const QString& folder, const QString& format);
    void logSkippedLarge(const QStringList& paths);

    ObsidianVaultStore& m_vault;
    ObsidianModeConfig& m_mode;
    // Where the daily note was last seen is this check's own write.
    SourceRun m_driftCheck;
    WriteFeedbackStore& m_feedback;
    Clock& m_clock;
    std::unique_ptr<QThreadPool> m_pool;
    std::optional<ScanCacheEntry> m_cache;
    bool m_driftNoticeShown = false;
    QSet<QString> m_loggedLarge;
};

} // namespace velled
