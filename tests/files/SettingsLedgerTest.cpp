// The settings file's ledger on its own: no file, no thread, no timer. A small world plays
// the disk (what the file holds), the writer (its read under the lock, its write, a lock
// it cannot take, a file it cannot write into as it stands) and the copy kept for the next
// start, and a script of acts runs through it. What each script must end with is written
// in the table by hand: the last act on each key wins, item by item on keys of items.
#include "files/IniFormat.h"
#include "files/SettingsLedger.h"
#include "support/LedgerWorld.h"
#include "support/ParamNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;

namespace {

using Values = SettingsLedger::Values;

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

test::LedgerWorld newWorld()
{
    return test::LedgerWorld({{kA, QStringLiteral("old")},
                              {kC, QStringLiteral("old")},
                              {kL, membersJson(QStringLiteral("P1:1,P2:1"))},
                              {kS, stringsJson(QStringLiteral("a"))}},
                             {{kL, ItemsForm::members}, {kS, ItemsForm::strings}});
}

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
//   =L:… the items L shows now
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

void applyStep(test::LedgerWorld& world, const QString& step)
{
    using Writer = test::LedgerWorld::Writer;
    const auto done = [](bool could, const QString& step) { EXPECT_TRUE(could) << "could not: " << step.toStdString(); };
    if (step == u"s")
        return done(world.handOver(), step);
    if (step == u"w")
        return done(world.writerRuns(Writer::lands), step);
    if (step == u"F")
        return done(world.writerRuns(Writer::lockHeld), step);
    if (step == u"X")
        return done(world.writerRuns(Writer::refuses), step);
    if (step == u"r")
        return done(world.answerArrives(), step);
    if (step == u"R")
        return world.read();
    if (step == u"k")
        return world.kill();
    if (step == u"u")
        return world.startUp();
    if (step == u"?n") {
        EXPECT_FALSE(world.handOver()) << "a save was handed over";
        return;
    }
    if (step == u"?h") {
        EXPECT_TRUE(world.handOver()) << "no save was handed over";
        // The lock held again: the save is kept for later.
        world.writerRuns(Writer::lockHeld);
        world.answerArrives();
        return;
    }
    if (step == u"?S" || step == u"?U") {
        EXPECT_EQ(world.ledger->allSettled(), step == u"?S") << "all settled";
        return;
    }
    if (step.startsWith(u"=L:")) {
        const std::optional<QVariant> shown = world.ledger->value(kL);
        EXPECT_EQ(shown ? itemsText(*shown, true) : QString(), step.sliced(3)) << "what the list shows";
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
    if (key == kL || key == kS) {
        const QChar how = act.at(1);
        const QStringList item = act.sliced(2).split(u'=');
        const std::optional<QJsonValue> value =
            how == u'-' ? std::nullopt : std::optional<QJsonValue>(key == kL ? QJsonValue(item.value(1, QStringLiteral("1")).toInt()) : QJsonValue(true));
        if (byHand)
            return world.editItemByHand(key, item.at(0), value);
        return world.click(key, world.itemsShownWith(key, item.at(0), value));
    }
    const std::optional<QVariant> value = act.at(1) == u'=' ? std::optional<QVariant>(act.sliced(2)) : std::nullopt;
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
        {"AClickOnTheValueShownAfterAHandEditOfTheSameValueOnItsWayWins", "A=first s A=second H:A=first R A=second w r",
         {a("second")}, 0},
        {"HandEditsBackToWhatTheSaveWasMadeOverWin", "A=first s H:A=hand R H:A=old R w r", {a("old")}, 1},
        {"HandEditsOfTheValueMadeSinceThenBackToWhatTheSaveWasMadeOverWin", "A=first s A=second H:A=second R H:A=old R w r",
         {a("old")}, -1},
        {"HandEditsOfTheValueOnItsWayThenBackToWhatTheSaveWasMadeOverWin", "A- s A=second H:A- R H:A=old R w r",
         {a("old")}, -1},
        {"HandEditsOfTheValueARefusedSaveCarriesThenBackToItsBaseWin", "A- s A=second X H:A- R H:A=old R r",
         {a("old")}, -1},
        {"HandEditOfTheValueOnItsWayAfterALaterClickWins", "A=first s A=second H:A=first R w r ?n", {a("first")}, 1},
        {"PutBackWhileTheSaveWaitsWins", "A=first s A=old w r", {a("old")}, 0},
        {"PutBackAfterTheWriteWins", "A=first s w A=old r", {a("old")}, 0},
        {"PutBackAfterAHandEditWins", "A=first s H:A=hand A=old w r", {a("old")}, 1},
        {"PutBackWhileTheSaveWaitsSeenBeforeTheWriteWins", "A=first s A=old H:C=hand R w r",
         {a("old"), QStringLiteral("Velled.C=hand")}, 0},
        {"ARemovalWhileTheSaveWaitsSeenBeforeTheWriteWins", "A=first s A- H:C=hand R w r",
         {a(""), QStringLiteral("Velled.C=hand")}, 0},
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
        {"AnItemSetBackWhileItsChangeIsOnItsWayAndAnotherAddedByHand", "L~P1=7 s F r s H:L+P3 L~P1=1 w r",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1")}, 0},
        {"AnItemChangedByHandThenTakenBeforeTheWriterReadsStaysTaken", "L+P3 s H:L~P3=9 R H:L-P3 R w r",
         {QStringLiteral("Velled.L=P1:1,P2:1")}, 1},
        {"AClickOnAnotherItemKeepsAnItemTheDiskMayYetOvertake", "L-P1 s L~P1=2 H:L-P1 R L+P3 w r",
         {QStringLiteral("Velled.L=P2:1,P3:1")}, 1},
        {"AnItemClickedBackToWhatAWaitingChangeWasMadeOverAfterAHandEditStays", "L+P3 L-P1 H:L-P1 R L~P1=1",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1")}, 0},
        {"AnItemTakenByHandAsAWaitingChangeTakesItThenPutBackByHandStays", "L-P1 L+P3 s F r H:L-P1 R H:L+P1 R",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1")}, 0},
        {"AnItemTakenByHandAsAChangeMadeDuringASaveTakesItThenPutBackStays", "L+P3 s w L-P1 H:L-P1 R H:L+P1 R r",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1")}, 0},
        {"AnItemASaveOnItsWayGaveUpThenTakenByHandStaysTaken", "L+P3 s L-P1 H:L~P3=9 R H:L-P1 R H:L-P3 R",
         {QStringLiteral("Velled.L=P2:1")}, 1},
        {"AnItemTakenAgainWhileItsAdditionIsOnItsWayStaysTakenOverAHandEditOfAnother",
         "L+P3 s L-P3 L-P1 H:L~P1=9 R", {QStringLiteral("Velled.L=P1:9,P2:1")}, 1},
        {"AnItemTakenByHandAsAChangeMadeSinceTakesItThenPutBackBeforeTheWriterReadsStays",
         "L~P1=7 s L-P1 H:L-P1 R H:L+P1 R w r", {QStringLiteral("Velled.L=P1:1,P2:1")}, -1},
        {"AnItemChangedAgainAfterItsSaveWroteThenAnotherEditedByHandStays", "L-P1 L+P3 s L~P3=2 w H:L+P1=9 R r",
         {QStringLiteral("Velled.L=P1:9,P2:1,P3:2")}, -1},
        {"AnItemPutBackByHandAfterItsSaveWasSeenWrittenStays", "L~P1=7 s L+P3 w R H:L~P1=1 R r",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1")}, -1},
        {"AnItemEditedByHandToTheValueOnItsWayThenBackToItsBaseStays", "L~P1=7 s L+P3 H:L~P1=7 R H:L~P1=1 R w r",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1")}, -1},
        {"AnItemTakenByHandAsTheSaveThatFoundTheLockHeldTakesItIsToldOnceItAnswers", "L-P2 s w r R L-P1 s F L+P1 H:L-P1 R r",
         {QStringLiteral("Velled.L=")}, -1},
        {"AnItemTakenByHandAsASaveThatFoundTheLockHeldTakesItThenPutBackStays", "L-P1 s H:L+P3 R F H:L-P1 R r H:L+P1 R",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1")}, -1},
        {"AnItemSetBackWhileItsSaveLandsThenAnotherClickedStays", "L~P1=7 s L~P1=1 w L+P3 r",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:1")}, 0},
        {"AnItemTheSaveLeavesAloneEditedByHandKeepsWhatTheSaveWrote", "L~P1=7 s L~P1=1 w L+P3 H:L~P3=9 R L+P4 r",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:9,P4:1")}, 1},
        {"AnItemChangedAgainWhileItsSaveLandsStays", "L+P3 s L~P3=2 w H:L+P4 R r",
         {QStringLiteral("Velled.L=P1:1,P2:1,P3:2,P4:1")}, 0},
        {"WhatAListShowsFollowsTheDiskWhileAChangeWaitsOnASave", "L+P3 s H:L+P4 R w H:L-P1 R =L:P2:1,P3:1,P4:1",
         {QStringLiteral("Velled.L=P2:1,P3:1,P4:1")}, 0},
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
    test::LedgerWorld world = newWorld();
    const QStringList keys{kA, kB, kC, kL, kS};
    for (const QString& step : script.steps.split(u' ', Qt::SkipEmptyParts)) {
        SCOPED_TRACE(step.toStdString());
        // A killed program shows nothing until it starts again.
        const bool running = world.ledger != nullptr;
        QHash<QString, std::optional<QVariant>> shown;
        for (const QString& key : keys)
            shown.insert(key, running ? world.ledger->value(key) : std::nullopt);
        world.changed.clear();
        applyStep(world, step);
        if (testing::Test::HasFatalFailure())
            return;
        // Every change of what the program shows is told to those who follow the key.
        if (running && step != u"k" && step != u"u")
            for (const QString& key : keys)
                if (world.ledger->value(key) != shown.value(key)) {
                    EXPECT_TRUE(world.changed.contains(key)) << "not told: " << key.toStdString();
                }
    }
    ASSERT_TRUE(world.settle());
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
    if (script.givenUp >= 0) {
        EXPECT_EQ(world.logged.filter(QStringLiteral("outside Velled")).size(), script.givenUp)
            << world.logged.join(u'\n').toStdString();
    }
    // A refusal is told as what it is, and never as a save made again.
    EXPECT_TRUE(world.reported.filter(QStringLiteral("saves it again")).isEmpty() || !script.steps.contains(u'X'))
        << world.reported.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sequences, LedgerScripts, testing::ValuesIn(scripts()), test::CaseName());

} // namespace
