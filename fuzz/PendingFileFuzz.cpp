// Fuzzes the reader of pending.json and the store that reads and writes it. What it
// writes reads back, to the same text when written again; a file it cannot read is set
// aside whole before the next save, never written over.
#include "StoreFuzz.h"

#include "store/PendingTaskStore.h"

#include <QFile>

using namespace velled;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::StoreWorld world;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now = world.clock.now();

    const auto decoded = fuzz::checkCodec(
        bytes, [&](const QByteArray& b) { return storefiles::decodeItems(b, now); }, storefiles::encodeItems);

    const QString folder = world.freshFolder();
    PendingTaskStore store(folder, world.clock, &world.health, world.writer);
    {
        QFile f(store.path());
        check(f.open(QIODevice::WriteOnly), "pending file opens");
        f.write(bytes);
    }
    QList<VelledItem> items = store.load();
    world.settle();
    check(items.size() == (decoded ? decoded->size() : 0), "load reads what the codec reads");

    VelledItem next;
    next.id = QUuid::fromString(QStringLiteral("{6a1d3c64-1c0b-4b8b-9c43-0e5c8a7d2f11}"));
    next.title = QStringLiteral("Next");
    next.type = VelledItem::ItemType::pendingTask;
    next.createdAt = now;
    items.append(next);
    check(store.save(items), "a save succeeds");
    world.settle();
    const QList<VelledItem> after = store.load();
    check(after.size() == items.size() && after.last().id == next.id, "the saved list reads back");

    fuzz::checkSetAside(folder, QStringLiteral("pending.json.unreadable-*"), decoded.has_value(), bytes);
    return 0;
}
