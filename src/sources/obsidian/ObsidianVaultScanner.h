#pragma once

#include "core/TaskCandidate.h"
#include "sources/obsidian/ObsidianDailyNote.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QThreadPool;

namespace velled {

// The blocking readers of the vault source: the walk over recently changed notes and
// the read of today's daily note. They run on a worker thread, never on the GUI thread.
namespace ObsidianVaultScanner {

// Notes larger than this are never read.
inline constexpr qint64 kMaxNoteBytes = 4 * 1024 * 1024;

inline const QString kTodaysNoteOrigin = QStringLiteral("Today's note");
inline const QString kRecentNotesOrigin = QStringLiteral("Recent notes");

struct ScanResult {
    QList<TaskCandidate> candidates;
    // Notes passed over for their size, to be logged once each.
    QStringList skippedLarge;
};

// Every open task (status space, not indented) of the ".md" notes below the roots, walked
// depth first in name order, hidden files and folders left out, folders behind symlinks
// not entered. Notes changed before the cutoff, conflict copies, notes that are not
// UTF-8 and notes over kMaxNoteBytes are skipped. Notes are read in parallel on the pool
// (the global one when null); the order of the result does not depend on it.
ScanResult crawl(const QStringList& roots, const QString& vaultPath, const std::optional<QDateTime>& cutoff,
                 const QDateTime& now, QThreadPool* pool = nullptr);

struct DailyNoteResult {
    ObsidianDailyNote::Config config;
    QList<TaskCandidate> candidates;
    bool conflictCopy = false;
    std::optional<QString> skippedLarge;
};

// The open tasks of today's note, each with the nearest heading above it.
DailyNoteResult readDailyNote(const QString& vaultPath, const QDateTime& now);

} // namespace ObsidianVaultScanner
} // namespace velled
