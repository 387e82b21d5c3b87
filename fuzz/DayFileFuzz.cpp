// Fuzzes the reader of a day file and the day log that reads and writes it. What it
// writes reads back, to the same text when written again; a file it cannot read is set
// aside whole before a session is appended, never written over.
#include "StoreFuzz.h"

#include "store/DailyLog.h"

#include <QFile>
#include <QTimeZone>

using namespace velled;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::StoreWorld world;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now = world.clock.now();

    const auto decoded = fuzz::checkCodec(
        bytes, [&](const QByteArray& b) { return storefiles::decodeFolvins(b, now); }, storefiles::encodeFolvins);

    // The day log on a folder whose day file holds the bytes.
    const QString folder = world.freshFolder();
    DailyLog log(folder, world.clock, &world.health, world.writer, QTimeZone::utc());
    {
        QFile f(log.fileFor(now));
        check(f.open(QIODevice::WriteOnly), "day file opens");
        f.write(bytes);
    }
    const QList<Folvin> before = log.load(now);
    check(before.size() == (decoded ? decoded->size() : 0), "load reads what the codec reads");

    Folvin finished;
    finished.id = QUuid::fromString(QStringLiteral("{6a1d3c64-1c0b-4b8b-9c43-0e5c8a7d2f10}"));
    finished.name = QStringLiteral("Fresh");
    finished.startedAt = now.addSecs(-600);
    finished.endedAt = now;
    check(log.append(finished, now), "an append succeeds");
    world.settle();
    const QList<Folvin> after = log.load(now);
    bool hasFresh = false;
    for (const Folvin& f : after)
        hasFresh = hasFresh || f.id == finished.id;
    check(hasFresh, "the appended session reads back");
    const bool alreadyThere = decoded && std::any_of(decoded->begin(), decoded->end(),
                                                     [&](const Folvin& f) { return f.id == finished.id; });
    check(after.size() == before.size() + (alreadyThere ? 0 : 1), "the earlier sessions stay");

    fuzz::checkSetAside(log.folder(), QStringLiteral("*.unreadable-*"), decoded.has_value(), bytes);
    return 0;
}
