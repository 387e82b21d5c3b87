// What the store-file targets share: a fixed clock, a scratch data folder and a writer
// that skips the disk flushes, so a round is cheap.
#pragma once

#include "core/PersistenceHealthMonitor.h"
#include "core/WriteFeedbackStore.h"
#include "platform/Clock.h"
#include "platform/FileIO.h"
#include "store/StoreFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace velled::fuzz {

inline void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

class FixedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC); }
    qint64 monotonicMs() const override { return 1'000'000; }

protected:
    void schedule(std::chrono::milliseconds, const std::shared_ptr<TimeoutState>&) override {}
};

struct StoreWorld {
    StoreWorld()
    {
        static int argc = 1;
        static char name[] = "velled_store_fuzz";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

    // An empty data folder for this round.
    QString freshFolder()
    {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        return dir.path();
    }

    // Runs the queued failure reports.
    void settle() { QCoreApplication::processEvents(); }

    FileWriter writer = [](const QString& path, const QByteArray& bytes) {
        return files::writeAtomically(path, bytes, {.tempName = files::TempName::Hidden, .durable = false});
    };
    FixedClock clock;
    WriteFeedbackStore feedback{clock};
    PersistenceHealthMonitor health{feedback};
    QTemporaryDir dir;
};

} // namespace velled::fuzz
