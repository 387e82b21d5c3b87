// Fuzzes the settings file's ledger with scripts of acts: clicks and hand edits of plain
// keys and of the items of a key of items, saves handed to a writer that lands, finds the
// lock held or cannot write the change into the file as it stands, answers that arrive
// late, quits and kills with restarts. Its own rule judges: once the way is free, the last
// act on each key (on each item of a key of items) is what the file holds and what the
// program shows; every change of what the program shows is told to those who follow the
// key; and a quit that leaves changes unsaved names each of them.
#include "FuzzCheck.h"

#include "support/LedgerWorld.h"

#include <QCoreApplication>

#include <cstdint>

using namespace velled;
using velled::fuzz::check;

namespace {

const QString kA = QStringLiteral("Velled.A");
const QString kB = QStringLiteral("Velled.B");
const QString kL = QStringLiteral("Velled.L");
const QStringList kPlain{kA, kB};
const QStringList kItems{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")};

// The last act on each key and item, as the script made them.
struct LastActs {
    QHash<QString, std::optional<QString>> plain;
    QHash<QString, std::optional<int>> items;
};

std::optional<int> itemIn(const QVariant& value, const QString& item)
{
    const QJsonObject object = QJsonDocument::fromJson(value.toString().toUtf8()).object();
    return object.contains(item) ? std::optional(object.value(item).toInt()) : std::nullopt;
}

std::optional<QString> plainIn(const std::optional<QVariant>& value)
{
    return value ? std::optional(value->toString()) : std::nullopt;
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    int next(int below) { return m_at < m_size ? m_data[m_at++] % below : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "velled_settings_ledger_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size > 400)
        return 0;

    test::LedgerWorld world({{kA, QStringLiteral("a0")}, {kL, QStringLiteral("{\"P1\":0}")}}, {{kL, ItemsForm::members}});
    LastActs last;
    last.plain.insert(kA, QStringLiteral("a0"));
    last.plain.insert(kB, std::nullopt);
    last.items.insert(QStringLiteral("P1"), 0);
    last.items.insert(QStringLiteral("P2"), std::nullopt);
    last.items.insert(QStringLiteral("P3"), std::nullopt);

    // While a save of the program's is on its way (handed to the writer, its answer not in),
    // a hand edit that sets a key (an item) to the value the save writes, or, once the
    // writer wrote, back to what the save was made over, leaves the program a file it cannot
    // tell from the save's own write or from one the save has not reached yet (the same
    // bytes, and no moment to order them by). Such an edit is not made.
    const auto cannotBeTold = [&](const QString& key, const std::optional<QString>& item,
                                  const std::optional<QVariant>& value) {
        const std::optional<SettingsLedger::Save>& onItsWay = world.save ? world.save : world.written;
        if (!onItsWay || !onItsWay->changes.contains(key))
            return false;
        const SettingsLedger::Change& change = onItsWay->changes.value(key);
        const auto same = [&](const SettingsLedger::Text& text) {
            if (!item)
                return text == (value ? SettingsLedger::Text(ini::valueText(*value)) : std::nullopt);
            const std::optional<QVariant> held = text ? ini::valueFromText(*text) : std::nullopt;
            return (held ? itemIn(*held, *item) : std::nullopt) == (value ? std::optional(value->toInt()) : std::nullopt);
        };
        const SettingsLedger::Text writes = change.value ? SettingsLedger::Text(ini::valueText(*change.value)) : std::nullopt;
        return same(writes) || (world.written && same(change.base));
    };

    Reader script(data, size);
    while (script.more()) {
        // What the program shows, to see that each change of it is told.
        QHash<QString, std::optional<QString>> shown;
        for (const QString& key : {kA, kB, kL})
            shown.insert(key, plainIn(world.ledger->value(key)));
        world.changed.clear();
        bool restarted = false;

        switch (script.next(12)) {
        case 0: { // a click on a plain key: a value, or the key removed
            const QString key = kPlain.at(script.next(2));
            const int value = script.next(4);
            const std::optional<QVariant> set = value == 3 ? std::nullopt : std::optional<QVariant>(QStringLiteral("v%1").arg(value));
            world.click(key, set);
            last.plain.insert(key, plainIn(set));
            break;
        }
        case 1: { // a click on an item: set to a value or taken, where that changes what is shown
            const QString item = kItems.at(script.next(3));
            const int value = script.next(4);
            const std::optional<int> wanted = value == 3 ? std::nullopt : std::optional(value);
            const std::optional<QVariant> showing = world.ledger->value(kL);
            if ((showing ? itemIn(*showing, item) : std::nullopt) == wanted)
                break;
            world.click(kL, world.itemsShownWith(kL, item, wanted ? std::optional<QJsonValue>(*wanted) : std::nullopt));
            last.items.insert(item, wanted);
            break;
        }
        case 2: { // a hand edit of a plain key, seen by the file's watcher
            const QString key = kPlain.at(script.next(2));
            const int value = script.next(4);
            const std::optional<QString> set = value == 3 ? std::nullopt : std::optional(QStringLiteral("h%1").arg(value));
            const std::optional<QString> was = world.disk.contains(key) ? std::optional(world.disk.value(key).toString()) : std::nullopt;
            if (was == set)
                break;
            if (cannotBeTold(key, std::nullopt, set ? std::optional<QVariant>(*set) : std::nullopt))
                break;
            if (set)
                world.disk.insert(key, *set);
            else
                world.disk.remove(key);
            last.plain.insert(key, set);
            world.read();
            break;
        }
        case 3: { // a hand edit of an item, seen by the watcher
            const QString item = kItems.at(script.next(3));
            const int value = script.next(4);
            const std::optional<int> set = value == 3 ? std::nullopt : std::optional(10 + value);
            if (itemIn(world.disk.value(kL), item) == set)
                break;
            if (cannotBeTold(kL, item, set ? std::optional<QVariant>(*set) : std::nullopt))
                break;
            world.editItemByHand(kL, item, set ? std::optional<QJsonValue>(*set) : std::nullopt);
            last.items.insert(item, set);
            world.read();
            break;
        }
        case 4: world.handOver(); break;
        case 5: world.writerRuns(test::LedgerWorld::Writer::lands); break;
        case 6: world.writerRuns(test::LedgerWorld::Writer::lockHeld); break;
        case 7: world.writerRuns(test::LedgerWorld::Writer::refuses); break;
        case 8:
        case 9: world.answerArrives(); break;
        case 10: // killed once everything is on disk or kept for the next start
            if (world.save || world.answer || !world.ledger->allSettled())
                break;
            world.kill();
            world.startUp();
            restarted = true;
            break;
        case 11: { // quits: a last save, the lock free or held, then starts again
            if (world.answer)
                world.answerArrives();
            if (world.save)
                world.writerRuns(test::LedgerWorld::Writer::lockHeld), world.answerArrives();
            if (world.handOver(true)) {
                world.writerRuns(script.next(2) ? test::LedgerWorld::Writer::lands : test::LedgerWorld::Writer::lockHeld);
                world.answerArrives();
            }
            const QStringList waiting = world.ledger->pending().keys();
            world.logged.clear();
            world.ledger->quit();
            world.take();
            for (const QString& key : waiting)
                check(!world.logged.isEmpty() && world.logged.last().contains(key), "a quit names every change it leaves unsaved");
            world.kill();
            world.startUp();
            restarted = true;
            break;
        }
        }
        if (!restarted)
            for (const QString& key : {kA, kB, kL})
                if (plainIn(world.ledger->value(key)) != shown.value(key))
                    check(world.changed.contains(key), "a change of what the program shows is told");
    }

    check(world.settle(), "the ledger settles once the way is free");
    for (const QString& key : kPlain) {
        const std::optional<QString> onDisk = world.disk.contains(key) ? std::optional(world.disk.value(key).toString()) : std::nullopt;
        if (onDisk != last.plain.value(key))
            std::fprintf(stderr, "%s: file %s, last act %s\n", qPrintable(key), qPrintable(onDisk.value_or(QStringLiteral("-"))),
                         qPrintable(last.plain.value(key).value_or(QStringLiteral("-"))));
        check(onDisk == last.plain.value(key), "the file holds the last act on each key");
        check(plainIn(world.ledger->value(key)) == onDisk, "the program shows what the file holds");
    }
    for (const QString& item : kItems) {
        const std::optional<int> onDisk = itemIn(world.disk.value(kL), item);
        if (onDisk != last.items.value(item))
            std::fprintf(stderr, "%s: file %d, last act %d\n", qPrintable(item), onDisk.value_or(-1),
                         last.items.value(item).value_or(-1));
        check(onDisk == last.items.value(item), "the file holds the last act on each item");
    }
    check(plainIn(world.ledger->value(kL)) == plainIn(world.disk.value(kL)), "the program shows the items the file holds");
    return 0;
}
