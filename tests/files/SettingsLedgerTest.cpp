// The settings file's ledger on its own: no file, no thread, no timer. A small world plays
// the disk (what the file holds), the writer (its read under the lock, its write, a lock
// it cannot take, a file it cannot write into as it stands) and the copy kept for the next
// start, and a script of acts runs through it. What each script must end with is written
// in the table by hand: the last act on each key wins, item by item on keys of items.
#include "files/IniFormat.h"
#include "files/SettingsLedger.h"
#include "support/ParamNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;

namespace {

using Values = SettingsLedger::Values;

const QString kName = QStringLiteral("Velled.conf");

QByteArray bytesOf(const Values& values) { return ini::write(values); }

SettingsLedger::Text textIn(const Values& values, const QString& key)
{
    return values.contains(key) ? SettingsLedger::Text(ini::valueText(values.value(key))) : std::nullopt;
}

// Items are written here as "P1:1,P2:1" (members and their values) or "a,b" (strings), in
// any order; the file holds them as JSON.
QString membersJson(const QString& items)
{
    QJsonObject object;
    for (const QString& item : items.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u':');
        object.insert(parts.at(0), parts.value(1, QStringLiteral("1")).toInt());
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString stringsJson(const QString& items)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(items.split(u',', Qt::SkipEmptyParts)))
                                 .toJson(QJsonDocument::Compact));
}

// What a key of items holds, as "P1:1,P2:1" or "a,b", sorted.
QString itemsText(const QVariant& value, bool members)
{
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
    QStringList items;
    if (members) {
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            items << it.key() + u':' + QString::number(it.value().toInt());
    } else {
        for (const QJsonValue& entry : document.array())
            items << entry.toString();
    }
    items.sort();
    return items.join(u',');
}

const QString kA = QStringLiteral("Velled.A");
const QString kB = QStringLiteral("Velled.B");
const QString kC = QStringLiteral("Velled.C");
// A key of members (pages, boards) and one of strings (reminders lists).
const QString kL = QStringLiteral("Velled.L");
const QString kS = QStringLiteral("Velled.S");

QString keyNamed(QChar letter)
{
    return QStringLiteral("Velled.") + letter;
}

// The world a script runs in.
class World {
public:
    World()
    {
        disk = {{kA, QStringLiteral("old")},
                {kC, QStringLiteral("old")},
                {kL, membersJson(QStringLiteral("P1:1,P2:1"))},
                {kS, stringsJson(QStringLiteral("a"))}};
        startUp();
    }

    // The program starts: it reads the file, then what the last run kept.
    void startUp()
    {
        ledger = std::make_unique<SettingsLedger>(kName);
        ledger->setItemsForm(kL, ItemsForm::members);
        ledger->setItemsForm(kS, ItemsForm::strings);
        read();
        if (copy)
            ledger->keptAtStart(*copy);
        take();
    }

    // As the program reads the file: only bytes it does not know are news.
    void read()
    {
        const QByteArray bytes = bytesOf(disk);
        if (!ledger->knows(bytes))
            ledger->read(bytes, disk);
    }

    // A click: the file is read first, whatever the writer is doing.
    void click(const QString& key, const std::optional<QVariant>& value)
    {
        const std::optional<QVariant> shown = ledger->value(key);
        read();
        ledger->set(key, value, shown);
        take();
    }

    // The items the program shows for a key of items, one of them changed.
    QVariant itemsChanged(const QString& key, QChar how, const QString& item, int value)
    {
        const bool members = key == kL;
        const std::optional<QVariant> shown = ledger->value(key);
        QJsonDocument document = QJsonDocument::fromJson(shown ? shown->toString().toUtf8() : QByteArray());
        return changedItems(document, members, how, item, value);
    }

    static QVariant changedItems(QJsonDocument document, bool members, QChar how, const QString& item, int value)
    {
        if (members) {
            QJsonObject object = document.object();
            if (how == u'-')
                object.remove(item);
            else
                object.insert(item, value);
            return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
        QStringList strings;
        for (const QJsonValue& entry : document.array())
            strings << entry.toString();
        if (how == u'-')
            strings.removeAll(item);
        else if (!strings.contains(item))
            strings << item;
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(strings)).toJson(QJsonDocument::Compact));
    }

    void handOver()
    {
        save = ledger->handOver();
        ASSERT_TRUE(save.has_value()) << "nothing was handed to the writer";
        take();
    }

    enum class Writer { lands, lockHeld, refuses };

    // The writer under the lock: it reads the file as it is now, judges each change, writes.
    void writerRuns(Writer how)
    {
        ASSERT_TRUE(save.has_value()) << "the writer has nothing to do";
        SettingsLedger::SaveResult result;
        result.keptCopy = save->keptCopy;
        result.keptBytes = save->keptBytes;
        if (how == Writer::lockHeld) {
            result.failure = QStringLiteral("lock held");
            result.why = QStringLiteral("another program holds its lock Velled.conf.lock");
            keep(save->changes, result);
        } else {
            Values writes;
            QStringList removals;
            SettingsLedger::Changes standing;
            for (auto it = save->changes.cbegin(); it != save->changes.cend(); ++it) {
                const auto form = save->forms.constFind(it.key());
                const SettingsLedger::Verdict verdict = SettingsLedger::judge(
                    *it, textIn(disk, it.key()), form == save->forms.cend() ? std::nullopt : std::optional(*form));
                result.verdicts.insert(it.key(), verdict);
                if (verdict.kind != SettingsLedger::Verdict::Kind::stands)
                    continue;
                standing.insert(it.key(), *it);
                if (verdict.value)
                    writes.insert(it.key(), *verdict.value);
                else
                    removals << it.key();
            }
            if (how == Writer::refuses && !standing.isEmpty()) {
                result.failure = QStringLiteral("refused");
                result.why = QStringLiteral("a line of it would read otherwise");
                result.refusedOver = SettingsLedger::fingerprint(bytesOf(disk));
                keep(standing, result);
            } else {
                for (auto it = writes.cbegin(); it != writes.cend(); ++it)
                    disk.insert(it.key(), *it);
                for (const QString& key : std::as_const(removals))
                    disk.remove(key);
                copy.reset();
                result.keptCopy = false;
                result.keptBytes.clear();
            }
        }
        pendingResult = result;
        save.reset();
    }

    void keep(const SettingsLedger::Changes& changes, SettingsLedger::SaveResult& result)
    {
        copy = SettingsLedger::keptBytesOf(changes, result.refusedOver, result.refusedOver.isEmpty() ? QString() : result.why);
        result.kept = true;
        result.keptCopy = true;
        result.keptBytes = *copy;
    }

    // The writer's answer reaches the program, which reads the file as it is then.
    void resultArrives()
    {
        ASSERT_TRUE(pendingResult.has_value()) << "no answer from the writer";
        now += 2000;
        ledger->saved(*pendingResult, now);
        pendingResult.reset();
        read();
        take();
    }

    // Saves until nothing waits, the way free.
    void settle()
    {
        for (int round = 0; round < 10; ++round) {
            read();
            take();
            save = ledger->handOver(true);
            if (!save)
                return;
            writerRuns(Writer::lands);
            resultArrives();
        }
        FAIL() << "the ledger never settled";
    }

    void take()
    {
        const SettingsLedger::Decisions decisions = ledger->take();
        for (const SettingsLedger::Said& said : decisions.said) {
            logged << said.log;
            if (!said.report.isEmpty())
                reported << said.report;
        }
    }

    Values disk;
    std::unique_ptr<SettingsLedger> ledger;
    std::optional<SettingsLedger::Save> save;
    std::optional<SettingsLedger::SaveResult> pendingResult;
    // The copy kept for the next start.
    std::optional<QByteArray> copy;
    qint64 now = 0;
    QStringList logged;
    QStringList reported;
};

// One script. Its steps, separated by spaces:
//   A=v  a click sets A to v (A- removes it); L+P3, L-P1, L~P1=7: a click adds, removes or
//        changes one item of L (S+b, S-a for the strings of S)
//   H:…  the same made by hand in the file (seen once the program reads it)
//   R    the program reads the file (the watcher saw it change)
//   s    a save is handed to the writer
//   w    the writer saves (its read under the lock sees every hand edit made so far)
//   F    the writer cannot take the lock: the change is kept for the next start
//   X    the writer reads the file and cannot write the change into it as it stands
//   r    the writer's answer reaches the program
//   k    the program is killed; u: it starts again
//   ?n   nothing is handed to the writer now; ?h: a save is
//   ?u:A the key is not settled (only in memory, or the copy kept still holds an older
//        change of it); ?s:A it is; ?U, ?S: the same of every key
struct Script {
    std::string name;
    QString steps;
    // key=value, or for keys of items key=items ("Velled.L=P1:1,P2:1").
    QStringList ends;
    // How many log lines say a change on disk kept its value over a change not saved yet
    // (-1: not counted).
    int givenUp = -1;
};

void PrintTo(const Script& script, std::ostream* os) { *os << script.name; }

void applyStep(World& world, const QString& step)
{
    if (step == u"s")
        return world.handOver();
    if (step == u"w")
        return world.writerRuns(World::Writer::lands);
    if (step == u"F")
        return world.writerRuns(World::Writer::lockHeld);
    if (step == u"X")
        return world.writerRuns(World::Writer::refuses);
    if (step == u"r")
        return world.resultArrives();
    if (step == u"R") {
        world.read();
        return world.take();
    }
    if (step == u"k") {
        world.ledger.reset();
        world.save.reset();
        world.pendingResult.reset();
        return;
    }
    if (step == u"u")
        return world.startUp();
    if (step == u"?n") {
        EXPECT_FALSE(world.ledger->handOver().has_value()) << "a save was handed over";
        return;
    }
    if (step == u"?h") {
        const auto save = world.ledger->handOver();
        EXPECT_TRUE(save.has_value()) << "no save was handed over";
        // Not sent after all: the ledger forgets it by its answer that nothing was done.
        if (save) {
            world.save = save;
            world.writerRuns(World::Writer::lockHeld);
            world.resultArrives();
        }
        return;
    }
    if (step == u"?S" || step == u"?U") {
        EXPECT_EQ(world.ledger->allSettled(), step == u"?S") << "all settled";
        return;
    }
    if (step.startsWith(u"?u:") || step.startsWith(u"?s:")) {
        const QString key = keyNamed(step.at(3));
        EXPECT_EQ(world.ledger->unsettled(key), step.at(1) == u'u') << "settledness of " << key.toStdString();
        return;
    }
    const bool byHand = step.startsWith(u"H:");
    const QString act = byHand ? step.sliced(2) : step;
    const QString key = keyNamed(act.at(0));
    std::optional<QVariant> value;
    if (key == kL || key == kS) {
        const QChar how = act.at(1);
        const QStringList item = act.sliced(2).split(u'=');
        const int itemValue = item.value(1, QStringLiteral("1")).toInt();
        if (byHand) {
            const QJsonDocument document = QJsonDocument::fromJson(world.disk.value(key).toString().toUtf8());
            world.disk.insert(key, World::changedItems(document, key == kL, how, item.at(0), itemValue));
            return;
        }
        value = world.itemsChanged(key, how, item.at(0), itemValue);
    } else if (act.at(1) == u'=') {
        value = QVariant(act.sliced(2));
    }
    if (!byHand)
        return world.click(key, value);
    if (value)
        world.disk.insert(key, *value);
    else
        world.disk.remove(key);
}

QList<Script> scripts()
{
    const auto a = [](const char* v) { return QStringLiteral("Velled.A=") + QLatin1String(v); };
    return {
        // A click, a later click, a hand edit, a put-back, around one save on the writer.
        {"ClickLands", "A=first s w r", {a("first")}, 0},
        {"HandEditAfterTheClickWins_WriterSeesIt", "A=first s H:A=hand w r", {a("hand")}, 1},
        {"HandEditAfterTheWriteWins", "A=first s w H:A=hand r", {a("hand")}, 0},
        {"ClickAfterAHandEditWins_WriterSeesTheEdit", "A=first s H:A=hand A=second w r", {a("second")}, 1},
        {"ClickAfterAHandEditWins_WriterWroteBefore", "A=first s w H:A=hand A=second r", {a("second")}, 1},
        {"ClickWhileTheSaveWaitsWins", "A=first s A=second w r", {a("second")}, 0},
        {"ClickAfterTheWriteBeforeTheAnswerWins", "A=first s w A=second r", {a("second")}, 0},
        {"ClickBeforeTheWriteSeenOnDiskThenWins", "A=first s A=second w R r", {a("second")}, 0},
        {"HandEditAfterTheSecondClickWins", "A=first s A=second H:A=hand w r", {a("hand")}, 1},
        {"HandEditAfterTheSecondClickWins_AfterTheWrite", "A=first s A=second w H:A=hand r", {a("hand")}, 1},
        {"HandEditSeenWhileTheSaveWaitsWins", "A=first s H:A=hand R w r", {a("hand")}, 1},
        {"PutBackWhileTheSaveWaitsWins", "A=first s A=old w r", {a("old")}, 0},
        {"PutBackAfterTheWriteWins", "A=first s w A=old r", {a("old")}, 0},
        {"PutBackAfterAHandEditWins", "A=first s H:A=hand A=old w r", {a("old")}, 1},
        {"ClickAfterAHandEditWhileTheLockIsHeldWins", "A=first s F r H:A=hand A=second", {a("second")}, 1},
        {"HandEditWhileTheLockIsHeldWins", "A=first s F r H:A=hand R", {a("hand")}, 1},
        {"HandEditOfAnotherKeyKeepsBoth", "A=first s H:C=hand w r", {a("first"), QStringLiteral("Velled.C=hand")}, 0},
        // The copy kept for the next start.
        {"AKeptChangeLandsAtTheNextStart", "A=first s F r k u", {a("first")}, 0},
        {"AHandEditBetweenTwoRunsWins", "A=first s F r k H:A=hand u", {a("hand")}, 1},
        {"APutBackIsUnsettledUntilTheCopyNoLongerHoldsTheChange", "A=first s F r ?s:A ?S A=old ?u:A ?U s F r ?s:A ?S k u",
         {a("old")}, 0},
        {"AChangeMadeWhileASaveIsOnTheWriterIsUnsettled", "A=first s F r B=x ?u:B s F r ?s:B k u",
         {a("first"), QStringLiteral("Velled.B=x")}, 0},
        // A save the file cannot take as it stands waits for the file or the changes to change.
        {"ARefusedSaveWaitsForAnEdit", "A=first s X r ?n H:C=hand R ?h",
         {a("first"), QStringLiteral("Velled.C=hand")}, 0},
        {"ARefusedSaveWaitsForAnotherChange", "A=first s X r ?n B=x ?h", {a("first"), QStringLiteral("Velled.B=x")}, 0},
        {"ARefusedSaveKeptForTheNextStartWaitsThereToo", "A=first s X r k u ?n H:C=hand R ?h",
         {a("first"), QStringLiteral("Velled.C=hand")}, 0},
        // Keys of items: a change that waits and a hand edit of other items both stay; an
        // item both changed keeps the later act.
        {"AnItemAddedWhileTheLockIsHeldAndAnotherByHandBothStay", "L+P3 s F r H:L+P4 R",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1,P4:1")}, 0},
        {"AnItemAddedAndAnotherByHandWhileTheSaveWaitsBothStay", "L+P3 s H:L+P4 w r",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1,P4:1")}, 0},
        {"ItemsRemovedOnBothSides", "L-P1 s H:L-P2 w r", {QStringLiteral("Velled.L=")}, 0},
        {"AnItemRemovedWhileAnotherIsAddedByHand", "L-P1 s F r H:L+P3 R", {QStringLiteral("Velled.L=P2:1,P3:1")}, 0},
        {"AnItemBothChangedKeepsTheHandEditMadeLater", "L~P1=7 s H:L~P1=9 w r", {QStringLiteral("Velled.L=P1:9,P2:1")}, 1},
        {"AnItemBothChangedKeepsTheClickMadeLater", "L+P3 s H:L~P1=9 L~P1=7 w r",
         {QStringLiteral("Velled.L=P1:7,P2:1,P3:1")}, 0},
        {"DifferentItemsChangedOnBothSides", "L~P1=7 s H:L~P2=9 w r", {QStringLiteral("Velled.L=P1:7,P2:9")}, 0},
        {"ItemsAddedBeforeAndAfterTheWriteAndByHand", "L+P3 s L+P4 H:L+P5 w r",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1,P4:1,P5:1")}, 0},
        {"AnItemAddedAfterTheWriteAndAnotherByHand", "L+P3 s w H:L+P5 L+P4 r",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1,P4:1,P5:1")}, 0},
        {"AKeptItemAndAnItemAddedByHandBetweenTwoRuns", "L+P3 s F r k H:L+P5 u",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1,P5:1")}, 0},
        {"AStringAddedWhileTheLockIsHeldAndAnotherByHand", "S+b s F r H:S+c R", {QStringLiteral("Velled.S=a,b,c")}, 0},
        {"AStringRemovedWhileAnotherIsAddedByHand", "S-a s H:S+c w r", {QStringLiteral("Velled.S=c")}, 0},
    };
}

class LedgerScripts : public testing::TestWithParam<Script> {};

TEST_P(LedgerScripts, TheLastActOnEachKeyWins)
{
    const Script& script = GetParam();
    World world;
    for (const QString& step : script.steps.split(u' ', Qt::SkipEmptyParts)) {
        SCOPED_TRACE(step.toStdString());
        applyStep(world, step);
        if (testing::Test::HasFatalFailure())
            return;
    }
    world.settle();
    for (const QString& end : script.ends) {
        const QString key = end.section(u'=', 0, 0);
        const QString wanted = end.section(u'=', 1);
        const bool items = key == kL || key == kS;
        const QVariant onDisk = world.disk.value(key);
        const QString got = items ? itemsText(onDisk, key == kL) : onDisk.toString();
        EXPECT_EQ(got, wanted) << key.toStdString() << "\n" << world.logged.join(u'\n').toStdString();
        // The program shows what the file holds.
        const std::optional<QVariant> shown = world.ledger->value(key);
        EXPECT_EQ(shown ? (items ? itemsText(*shown, key == kL) : shown->toString()) : QString(), got) << key.toStdString();
    }
    EXPECT_TRUE(world.ledger->pending().isEmpty());
    EXPECT_TRUE(world.ledger->allSettled());
    if (script.givenUp >= 0)
        EXPECT_EQ(world.logged.filter(QStringLiteral("outside Velled")).size(), script.givenUp)
            << world.logged.join(u'\n').toStdString();
    // A refusal is told as what it is, and never as a save made again.
    EXPECT_TRUE(world.reported.filter(QStringLiteral("saves it again")).isEmpty() || !script.steps.contains(u'X'))
        << world.reported.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sequences, LedgerScripts, testing::ValuesIn(scripts()), test::CaseName());

} // namespace
