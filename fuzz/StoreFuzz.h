// What the store-file targets share: a fixed clock, a scratch data folder and a writer
// that skips the disk flushes, so a round is cheap.
#pragma once

#include "FuzzCheck.h"

#include "core/PersistenceHealthMonitor.h"
#include "core/WriteFeedbackStore.h"
#include "files/FileIO.h"
#include "platform/Clock.h"
#include "store/StoreFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>


namespace velled::fuzz {

class FixedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC); }
    qint64 monotonicMs() const override { return 1'000'000; }

protected:
    void schedule(std::chrono::milliseconds, const std::shared_ptr<TimeoutState>&) override {}
};

// The codec's promise: what it writes reads back, to the same text when written again.
template <typename Decode, typename Encode>
auto checkCodec(const QByteArray& bytes, Decode decode, Encode encode)
{
    const auto decoded = decode(bytes);
    if (decoded) {
        const QByteArray written = encode(*decoded);
        const auto back = decode(written);
        check(back.has_value(), "what is written reads back");
        check(back->size() == decoded->size(), "every record reads back");
        check(encode(*back) == written, "written again, the same text");
    }
    return decoded;
}

// A file the store could not read is set aside whole, as it was; a readable one stays.
inline void checkSetAside(const QString& folder, const QString& pattern, bool readable, const QByteArray& bytes)
{
    const QStringList aside = QDir(folder).entryList({pattern});
    check(aside.size() == (readable ? 0 : 1), "only a file that cannot be read is set aside");
    if (!readable) {
        QFile kept(folder + QLatin1Char('/') + aside.first());
        check(kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes, "the file set aside is kept as it was");
    }
}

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
