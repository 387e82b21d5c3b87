// The owner of the sources' settings against every order in which its writers meet: what
// each writer saved last stays, also where it saved what was there already; what a run put
// back (or a pick step left) saved alone goes, item by item in a key of items and whole in
// a plain key, whatever wrote in between (a writer that is never put back, another run, the
// file edited by hand); and a program killed with runs open puts them back at its next
// start under the same rule. Over a real settings file and its record of runs.
#include "sources/SourceSettings.h"

#include "files/Defaults.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "support/AsAnyUser.h"
#include "support/FileChecks.h"
#include "support/HandEdit.h"
#include "support/LogCapture.h"
#include "support/ParamNames.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

namespace velled {
namespace {

// A key of items kept as the members of a JSON object, and one kept as the strings of a
// JSON array, as the sources' key table has them.
const QString kItems = NotionPagesSources::storageKey;
const QString kLists = VdirRemindersConfig::enabledListIdsKey;
const QString kPlain = QStringLiteral("Velled.Test.plain");

QString itemsText(const QVariant& stored)
{
    if (!stored.isValid())
        return QStringLiteral("absent");
    const QByteArray bytes = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return QString::fromUtf8(bytes);
    QStringList items;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        items << it.key() + u'=' + it.value().toString();
    return items.isEmpty() ? QStringLiteral("{}") : items.join(u' ');
}

QVariant itemsValue(const std::string& text)
{
    if (text == "absent")
        return {};
    if (!text.empty() && text.front() == '[')
        return QByteArray::fromStdString(text);
    QJsonObject object;
    for (const QString& item : QString::fromStdString(text).split(u' ', Qt::SkipEmptyParts))
        object.insert(item.section(u'=', 0, 0), item.section(u'=', 1));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The program over a settings file in a folder of its own: the file, its owner, and the
// writers. Killed, it leaves the file and the record as they were; launched, it builds its
// owner anew over them.
struct Launch {
    test::TempDir dir;
    QString file = dir.file(QStringLiteral("Velled.conf"));
    QString record = dir.file(SourceSettings::recordName);
    // The record of runs begun while the file could not be read, in the state folder.
    QString unreadRecord = SourceSettings::unreadRecordPathFor(file);
    // What the program could not save, kept for its next start.
    QString unsaved = dir.file(IniDefaults::unsavedName);
    std::optional<QLockFile> held;
    std::unique_ptr<IniDefaults> defaults;
    std::unique_ptr<SourceSettings> settings;
    std::map<char, SourceRun> writers;
    // A store over the keys: it shows what it read when told the keys changed.
    std::unique_ptr<QObject> store;
    QMap<QString, QVariant> shown;

    void launch()
    {
        defaults = std::make_unique<IniDefaults>(file);
        settings = std::make_unique<SourceSettings>(*defaults);
        writers['S'] = settings->writer(QStringLiteral("a Settings pane action"));
        store = std::make_unique<QObject>();
        const auto read = [this] {
            for (const QString& key : {kItems, kLists, kPlain})
                shown.insert(key, defaults->value(key));
        };
        read();
        settings->follow(store.get(), {kItems, kLists, kPlain}, read);
    }
    void begin()
    {
        writers['T'] = settings->beginRun(QStringLiteral("the tour"));
        writers['W'] = settings->beginRun(QStringLiteral("a Settings wizard"));
    }
    // What was handed to the settings' writer is on disk.
    void settle() { defaults->sync(); }
    // Another program takes the settings file's lock (what the program saved before is on
    // disk) and holds it until it lets go.
    void hold()
    {
        settle();
        held.emplace(file + QStringLiteral(".lock"));
        ASSERT_TRUE(held->tryLock(0));
    }
    void letGo()
    {
        held.reset();
        for (const QString& path : IniDefaults::unsavedPathsFor(file))
            QDir().rmdir(path);
    }
    // Nowhere to keep what cannot be saved: a folder in the place of each copy.
    void nowhereToKeep()
    {
        for (const QString& path : IniDefaults::unsavedPathsFor(file))
            ASSERT_TRUE(QDir().mkpath(path));
    }
    // The program quits.
    void quit()
    {
        store.reset();
        settings.reset();
        defaults.reset();
    }
    // SIGKILL once what was handed to the writer is on disk: nothing more reaches it. What
    // the owner would do as it goes is undone (a file that cannot be read it never wrote).
    void kill()
    {
        settle();
        struct Kept {
            QString path;
            bool existed;
            std::optional<QByteArray> bytes;
        };
        QList<Kept> kept;
        for (const QString& path : QStringList{file, record, unreadRecord} + IniDefaults::unsavedPathsFor(file)) {
            QFile f(path);
            kept.append({path, f.exists(), f.open(QIODevice::ReadOnly) ? std::optional(f.readAll()) : std::nullopt});
        }
        quit();
        for (const Kept& k : std::as_const(kept)) {
            if (k.existed && !k.bytes)
                continue;
            QFile::remove(k.path);
            if (k.bytes) {
                QFile f(k.path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(*k.bytes);
            }
        }
    }
};

// One table cell: the settings file before, what the writers do in order, and the keys
// after. The writers: T and W are runs that may be put back (the tour's, a Settings
// wizard's), S a writer that never is (a Settings pane action), O a person editing the
// file by hand (saved in place within the same second, its time kept). A step is
//   T:A=1   the item A put with the value 1     T:-A   the item A taken
//   T:*-    every item taken                     T:$=1  the plain key set to the text 1
//   T:$=^true  the plain key set to the Boolean true
//   T:#a    the list a put (a key of strings)     T:#-a  the list a taken
//   T!      put back     T?A,B  a pick step left with A and B ticked (T? none)
//   T?A|M,N  a pick step left with A ticked, where it had shown M and N ticked
//   T.      ended, its writes kept
//   K       the program killed     L  launched again (the runs open at the kill put back)
//   Q       the program quits      H  another program holds the file's lock   F  it lets go
//   N       nowhere to keep what cannot be saved for the next start (until F)
// Items read "A=1 B=2", sorted; "absent" for no key; a value that is no object as it is.
struct Cell {
    std::string name;
    std::string itemsBefore;
    std::string steps;
    std::string items;
    std::string plain = "absent";
    std::string lists = "absent";
    friend void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }
};

class OwnerOfTheSourcesSettings : public testing::TestWithParam<Cell> {};

TEST_P(OwnerOfTheSourcesSettings, KeepsWhatEachWriterSavedLastAndGivesBackWhatARunSavedAlone)
{
    const Cell& c = GetParam();
    Launch program;
    if (const QVariant before = itemsValue(c.itemsBefore); before.isValid()) {
        IniDefaults set(program.file);
        set.setValue(kItems, before);
    }
    program.launch();
    program.begin();

    for (const QString& step : QString::fromStdString(c.steps).split(u' ', Qt::SkipEmptyParts)) {
        SCOPED_TRACE(step.toStdString());
        if (step == u"K") {
            program.kill();
            ASSERT_FALSE(testing::Test::HasFatalFailure());
            continue;
        }
        if (step == u"L") {
            program.launch();
            continue;
        }
        if (step == u"Q") {
            program.quit();
            continue;
        }
        if (step == u"H" || step == u"F" || step == u"N") {
            step == u"H" ? program.hold() : step == u"F" ? program.letGo() : program.nowhereToKeep();
            ASSERT_FALSE(testing::Test::HasFatalFailure());
            continue;
        }
        const char who = step.at(0).toLatin1();
        const QString rest = step.mid(2);
        if (who == 'O') {
            // Saved as the program saves it (a value of the same length: the same size).
            const test::EditorSave save{true, true};
            if (rest.startsWith(u'$'))
                test::editByHand(program.file, kPlain, rest.section(u'=', 1), save);
            else if (rest.startsWith(u'-'))
                test::editItemByHand(program.file, kItems, rest.mid(1), std::nullopt, save);
            else
                test::editItemByHand(program.file, kItems, rest.section(u'=', 0, 0), QJsonValue(rest.section(u'=', 1)), save);
            continue;
        }
        SourceSettings& settings = *program.settings;
        const SourceRun& writer = program.writers.at(who);
        switch (step.at(1).toLatin1()) {
        case '!': settings.putBack(writer); continue;
        case '.': settings.end(writer); continue;
        case '?': {
            const QStringList ticked = rest.section(u'|', 0, 0).split(u',', Qt::SkipEmptyParts);
            const QStringList shownTicked = rest.section(u'|', 1).split(u',', Qt::SkipEmptyParts);
            settings.keepOnlyTicked(writer, kItems, QSet<QString>(ticked.begin(), ticked.end()),
                                    QSet<QString>(shownTicked.begin(), shownTicked.end()));
            continue;
        }
        default: break;
        }
        if (rest == u"*-")
            settings.takeAll(writer, kItems);
        else if (rest.startsWith(u"#-"))
            settings.take(writer, kLists, rest.mid(2));
        else if (rest.startsWith(u'#'))
            settings.put(writer, kLists, rest.mid(1), true);
        else if (rest.startsWith(u"$=^"))
            settings.write(writer, kPlain, rest.mid(3) == u"true");
        else if (rest.startsWith(u'$'))
            settings.write(writer, kPlain, rest.section(u'=', 1));
        else if (rest.startsWith(u'-'))
            settings.take(writer, kItems, rest.mid(1));
        else
            settings.put(writer, kItems, rest.section(u'=', 0, 0), rest.section(u'=', 1));
    }

    // The store shows what the file holds: it was told of every change it did not make.
    program.settings->look({kItems, kLists, kPlain});
    for (const QString& key : {kItems, kLists, kPlain})
        EXPECT_TRUE(itemsText(program.shown.value(key)) == itemsText(program.defaults->value(key)))
            << key.toStdString() << " shown as " << itemsText(program.shown.value(key)).toStdString();
    // As the next launch reads the file, the program ended.
    program.store.reset();
    program.settings.reset();
    program.defaults.reset();
    const QMap<QString, QVariant> file = test::fileValues(program.file);
    EXPECT_EQ(itemsText(file.value(kItems)).toStdString(), c.items);
    const QVariant plain = file.value(kPlain);
    EXPECT_EQ(plain.isValid() ? plain.toString().toStdString() : std::string("absent"), c.plain);
    const QVariant lists = file.value(kLists);
    EXPECT_EQ(lists.isValid() ? lists.toString().toStdString() : std::string("absent"), c.lists);
}

const Cell cells[] = {
    // A run alone.
    {"PutBackGivesBackWhatTheRunAdded", "M=0", "T:A=1 T:-M T!", "M=0"},
    {"PutBackRemovesAKeyTheRunBroughtIntoBeing", "absent", "T:A=1 T:$=1 T:#a T!", "absent"},
    {"PutBackOfAValueThatWasNoObjectGivesItBack", "[damaged", "T:A=1 T!", "[damaged"},
    {"PutBackOfTheRunsManyWritesGoesBackToBeforeTheFirst", "M=0", "T:M=1 T:M=2 T:$=1 T:$=2 T!", "M=0"},
    {"PutBackOfEveryItemTakenGivesThemBack", "M=0 N=0", "T:*- T!", "M=0 N=0"},
    {"PickStepKeepsTheTickedItemsOfTheRun", "M=0", "T:A=1 T:B=1 T?B", "B=1 M=0"},
    {"PickStepLeavesItemsFromBeforeTheRun", "M=0", "T?", "M=0"},
    {"PickStepRemovesAKeyTheRunBroughtIntoBeing", "absent", "T:A=1 T?", "absent"},
    {"PickStepGivesBackTheRunsChangeOfAnItemFromBefore", "M=0", "T:M=1 T?", "M=0"},
    {"PickStepLeavesAnItemTheRunTookOutTaken", "M=0 N=0", "T:-M T:A=1 T?N", "N=0"},
    // An item from before the run that the step showed ticked and the user unticked.
    {"PickStepTakesOutAnItemFromBeforeItShowedTicked", "M=0 N=0", "T?N|M,N", "N=0"},
    {"PickStepTakesOutAnItemFromBeforeTheRunSavedAsItWas", "M=0", "T:M=0 T?|M", "{}"},
    {"PickStepTakesOutAnItemFromBeforeTheRunChanged", "M=0", "T:M=1 T?|M", "{}"},
    {"AnItemFromBeforeTakenOutComesBackWithThePutBack", "M=0", "T:M=1 T?|M T!", "M=0"},
    {"AnItemFromBeforeTakenOutComesBackAfterAKill", "M=0", "T?|M K L", "M=0"},
    {"AnItemShownTickedThatIsGoneStaysGone", "absent", "T?|M", "absent"},

    // Another writer meanwhile: its save stays, before, between and after the run's.
    {"AnotherWritersItemStays", "M=0", "T:A=1 S:B=1 T!", "B=1 M=0"},
    {"AnotherWritersItemBeforeTheRunStays", "M=0", "S:B=1 T:A=1 T!", "B=1 M=0"},
    {"AnotherWritersLaterChangeOfTheRunsItemStays", "absent", "T:A=1 S:A=2 T!", "A=2"},
    {"TheRunsChangeAfterAnotherWritersGoesBackToTheOthers", "absent", "T:A=1 S:A=2 T:A=3 T!", "A=2"},
    {"AnItemAnotherWriterRemovedStaysRemoved", "M=0", "T:A=1 S:-M T!", "{}"},
    {"AnItemAnotherWriterAddedBackAfterTheRunRemovedItStays", "M=0", "T:-M S:M=5 T!", "M=5"},
    {"EveryItemAnotherWriterTookStaysTaken", "M=0", "T:A=1 S:*- T!", "{}"},
    {"PickStepLeavesAnotherWritersItems", "M=0", "T:A=1 S:B=1 T:C=1 T?C", "B=1 C=1 M=0"},
    {"PickStepLeavesAnItemAnotherWriterChangedAfterTheRun", "absent", "T:A=1 S:A=2 T?", "A=2"},
    {"AnItemTakenOutAtAPickStepThenSavedByAnotherWriterStays", "M=0", "T?|M S:M=1 T!", "M=1"},
    {"PickStepGivesBackTheRunsChangeAfterAnotherWriters", "absent", "S:A=2 T:A=3 T?", "A=2"},
    {"APlainValueOfAnotherWriterStays", "absent", "T:$=1 S:$=2 T!", "absent", "2"},
    {"APlainValueTheRunWroteAfterAnotherWritersGoesBackToIt", "absent", "T:$=1 S:$=2 T:$=3 T!", "absent", "2"},

    // A save of what is there already is its writer's too: it stays while either keeps it.
    {"ASaveOfWhatIsThereAlreadyStays", "absent", "T:$=1 S:$=1 T:A=1 S:A=1 T!", "A=1", "1"},
    {"ARunsSaveOfWhatAnotherSavedKeepsIt", "absent", "S:A=1 T:A=1 T!", "A=1"},
    {"AnItemTwoRunsSavedStaysWhileEitherKeepsIt", "absent", "T:A=1 W:A=1 T!", "A=1"},
    {"AnItemTwoRunsSavedGoesWhenBothLetGo", "absent", "T:A=1 W:A=1 T! W!", "absent"},
    {"AnItemTwoRunsSavedGoesWhenBothLeaveTheirPickSteps", "absent", "W:A=1 T:A=1 W? T?", "absent"},
    {"APickStepLeftKeepsAnItemAnotherWriterSavedToo", "absent", "T:A=1 S:A=1 T?", "A=1"},
    {"AnItemTakenByTwoStaysTaken", "M=0", "T:-M S:-M T!", "{}"},
    {"APlainValueTwoRunsSavedStaysWhileEitherKeepsIt", "absent", "T:$=1 W:$=1 T!", "absent", "1"},
    {"AListTwoRunsSavedStaysWhileEitherKeepsIt", "absent", "T:#a W:#a W:#b T!", "absent", "absent", R"(["a","b"])"},
    {"AListAnotherWriterTookStaysTaken", "absent", "T:#a T:#b S:#-a T!", "absent", "absent", "absent"},
    {"AListTakenFromBeforeStaysTakenWhenTheRunsOwnGoes", "absent", "S:#a T:#b S:#-a T!", "absent", "absent", "[]"},

    // Two runs (the tour and a Settings wizard), each put back or left in either order.
    {"TwoRunsPutBackInTheOrderTheyWrote", "M=0", "T:A=1 W:B=1 T! W!", "M=0"},
    {"TwoRunsPutBackTheOtherWay", "M=0", "T:A=1 W:B=1 W! T!", "M=0"},
    {"TheFirstRunPutBackLeavesTheSecondsChangeOfItsItem", "absent", "T:A=1 W:A=2 T!", "A=2"},
    {"BothRunsOnOneItemPutBackGoBackToBeforeBoth", "absent", "T:A=1 W:A=2 T! W!", "absent"},
    {"BothRunsOnOneItemPutBackTheOtherWay", "absent", "T:A=1 W:A=2 W! T!", "absent"},
    {"APlainValueOfTwoRunsPutBackGoesBackToBeforeBoth", "absent", "T:$=1 W:$=2 T:$=3 T! W!", "absent", "absent"},
    {"TheWizardLeavingItsPickStepKeepsTheToursItem", "M=0", "W? T:R=1 W:I=1 W?I", "I=1 M=0 R=1"},
    {"TheWizardLeavingItsPickStepDoesNotBringBackWhatTheTourPutBack", "M=0", "T:R=1 W? T! W:I=1 W?I", "I=1 M=0"},

    // Ended runs, and the file edited by hand.
    {"AnEndedRunKeepsItsWritesAndWritesNothingMore", "absent", "T:A=1 T. T:B=1 T! T?", "A=1"},
    {"ARunPutBackWritesNothingMore", "absent", "T:A=1 T! T:B=1 T:$=1", "absent"},
    {"APaneActionAfterAnEndedRunStays", "absent", "T:A=1 T. S:A=2 T!", "A=2"},
    {"AHandEditStays", "absent", "T:A=1 O:A=9 T:$=1 O:$=5 T!", "A=9", "5"},
    {"AHandEditOfTheSameSizeStays", "absent", "T:A=1 T:$=1 O:A=2 O:$=2 T!", "A=2", "2"},
    {"AnItemAddedByHandStays", "M=0", "T:A=1 O:B=1 T!", "B=1 M=0"},
    {"AnItemRemovedByHandStaysRemoved", "M=0", "T:A=1 O:-A T:$=1 T!", "M=0"},
    {"AHandEditIsNeverWrittenOverByAnotherKeysSave", "M=0", "T:A=1 O:B=1 T:$=1 T?", "B=1 M=0", "1"},
    {"AHandEditThenAPickStepLeft", "absent", "T:A=1 O:A=9 T?", "A=9"},
    {"ABooleanReadBackAsTextIsStillTheRunsOwn", "absent", "T:$=^true O:B=1 T!", "B=1", "absent"},
    {"ABooleanSwitchedByHandStays", "absent", "T:$=^true O:$=false T!", "absent", "false"},

    // Killed with runs open: the next launch puts them back, before any other writer.
    {"ARunLeftOpenIsPutBackAtTheNextLaunch", "M=0", "T:A=1 T:-M T:$=1 T:#a K L", "M=0"},
    {"TwoRunsLeftOpenAreBothPutBack", "absent", "T:$=1 W:$=2 T:A=1 W:A=2 K L", "absent"},
    {"AnEndedRunIsNotPutBackAtTheNextLaunch", "absent", "T:A=1 T. W:B=1 K L", "A=1"},
    {"APickStepLeftBeforeTheKillIsPutBackToo", "M=0", "T:A=1 T:B=1 T?B K L", "M=0"},
    {"AnotherWritersSavesBeforeTheKillStay", "M=0", "T:A=1 S:B=1 S:A=1 T:$=1 S:$=1 K L", "A=1 B=1 M=0", "1"},
    {"AHandEditBeforeTheKillStays", "absent", "T:A=1 T:$=1 O:A=9 O:$=5 K L", "A=9", "5"},
    {"AHandEditWhileTheProgramIsDownStays", "M=0", "T:A=1 T:-M T:$=1 K O:A=9 O:$=5 O:N=1 L", "A=9 M=0 N=1", "5"},
    {"ABooleanOfARunLeftOpenIsPutBack", "absent", "T:$=^true O:B=1 K L", "B=1", "absent"},
    {"ALaunchAfterThePutBackWritesAgain", "M=0", "T:A=1 K L S:B=1", "B=1 M=0"},
    {"TheRunsOfTheKilledLaunchWriteNothingMore", "M=0", "T:A=1 K L T:C=1 T! W:C=1", "M=0"},

    // A put-back or a save that waits for the lock another program holds: it lands once the
    // lock goes, at the next launch when the program quit or was killed meanwhile; a change
    // made by hand meanwhile wins.
    {"APutBackThatWaitsLandsOnceTheLockGoes", "M=0", "T:A=1 T:$=1 H T! F", "M=0"},
    {"APutBackThatWaitsLandsAfterAQuit", "M=0", "T:A=1 T:-M T:$=1 H T! Q F L", "M=0"},
    {"APutBackThatWaitsLandsAfterAKill", "M=0", "T:A=1 T:-M T:$=1 H T! K F L", "M=0"},
    {"APickStepLeftWhileTheLockIsHeldLandsAfterAKill", "M=0", "T:A=1 T:B=1 H T?B K F L", "M=0"},
    // The record of the run stays until its put-back is on disk: with nowhere to keep it, a
    // killed program puts the run back again at its next launch.
    {"APutBackThatCannotBeKeptIsMadeAgainAfterAKill", "M=0", "T:A=1 T:-M T:$=1 H N T! K F L", "M=0"},
    {"APickStepThatCannotBeKeptIsMadeAgainAfterAKill", "M=0", "T:A=1 T:B=1 H N T?B K F L", "M=0"},
    {"AHandEditWhileAPutBackWaitsStays", "absent", "T:A=1 T:$=1 H T! O:A=9 O:$=5 F", "A=9", "5"},
    {"AHandEditAfterTheQuitWhileAPutBackWaitsStays", "absent", "T:A=1 T:$=1 H T! Q O:A=9 O:$=5 F L", "A=9", "5"},
    {"APaneActionThatWaitsGivesWayToAHandEdit", "absent", "S:A=1 H S:A=2 S:$=1 O:A=3 F", "A=3", "1"},
    {"APaneActionThatWaitsLandsAfterAQuit", "absent", "H S:A=1 S:$=1 Q F L", "A=1", "1"},
};

INSTANTIATE_TEST_SUITE_P(Interleavings, OwnerOfTheSourcesSettings, testing::ValuesIn(cells), test::CaseName{});

// The key is put back to the bytes it held, hand-written spacing included; and every store
// over a key another writer changed hears of it, the one that wrote it not.
TEST(SourceSettings, PutsBackTheVeryBytesAndTellsTheOtherStores)
{
    MemoryDefaults defaults;
    const QByteArray handWritten = R"({ "M": "0" })";
    defaults.setValue(kItems, handWritten);
    SourceSettings settings(defaults);
    QObject writing, other;
    int heardByWriting = 0, heardByOther = 0;
    settings.follow(&writing, {kItems}, [&] { ++heardByWriting; });
    settings.follow(&other, {kItems}, [&] { ++heardByOther; });

    const SourceRun run = settings.beginRun(QStringLiteral("the tour"));
    ASSERT_TRUE(settings.put(run, kItems, QStringLiteral("A"), QStringLiteral("1"), &writing));
    EXPECT_EQ(heardByWriting, 0);
    EXPECT_EQ(heardByOther, 1);
    settings.putBack(run);
    EXPECT_EQ(defaults.value(kItems).toByteArray(), handWritten);
    EXPECT_EQ(heardByWriting, 1) << "a put-back is nobody's store's own write";
    EXPECT_EQ(heardByOther, 2);
}

// A run's end is told once to whoever waits on it (a sign-in still waiting), and at once to
// one that asks after it ended; a run of another owner, or none, writes nothing.
TEST(SourceSettings, TellsARunsEndAndRefusesWritersNotItsOwn)
{
    MemoryDefaults defaults;
    SourceSettings settings(defaults);
    SourceSettings another(defaults);
    QObject context;
    int ended = 0;
    const SourceRun run = settings.beginRun(QStringLiteral("the tour"));
    run.whenEnded(&context, [&] { ++ended; });
    EXPECT_FALSE(settings.write(another.beginRun(QStringLiteral("elsewhere")), kPlain, 1));
    EXPECT_FALSE(settings.write(SourceRun(), kPlain, 1));
    EXPECT_FALSE(defaults.contains(kPlain));
    settings.putBack(run);
    settings.end(run);
    EXPECT_EQ(ended, 1);
    run.whenEnded(&context, [&] { ++ended; });
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(run.isCurrent());
}

// A hand edit is seen before the next write or put-back of its key, however the editor
// saved it (in place within the same second, the same size, without a final line break):
// it is logged once with its key, every store over the key reads it, and nothing writes
// the old value back.
TEST(SourceSettings, AHandEditIsSeenLoggedOnceAndReadByTheStores)
{
    Launch program;
    program.launch();
    program.begin();
    SourceSettings& settings = *program.settings;
    QObject store;
    int reads = 0;
    settings.follow(&store, {kItems, kPlain}, [&] { ++reads; });
    ASSERT_TRUE(settings.put(program.writers.at('T'), kItems, QStringLiteral("A"), QStringLiteral("1"), &store));
    ASSERT_TRUE(settings.write(program.writers.at('T'), kPlain, QStringLiteral("x"), &store));
    test::LogCapture log;

    test::editItemByHand(program.file, kItems, QStringLiteral("A"), QJsonValue(QStringLiteral("2")));
    ASSERT_TRUE(settings.put(program.writers.at('S'), kItems, QStringLiteral("B"), QStringLiteral("1"), &store));
    EXPECT_EQ(reads, 1) << "the store read the edit";
    ASSERT_TRUE(settings.write(program.writers.at('T'), kPlain, QStringLiteral("y"), &store));
    settings.putBack(program.writers.at('T'));
    settings.putBack(program.writers.at('W'));
    program.settle();

    EXPECT_EQ(itemsText(test::fileValues(program.file).value(kItems)), QStringLiteral("A=2 B=1"));
    EXPECT_EQ(test::fileValues(program.file).value(kPlain), QVariant()) << "the run's own value went back";
    const QString noticed = kItems + QStringLiteral(" changed outside the program's writers");
    EXPECT_EQ(log.messages(QStringLiteral("lifecycle")).count(noticed), 1) << log.messages().join(u'\n').toStdString();
    EXPECT_FALSE(log.anyContains(kPlain + QStringLiteral(" changed outside")));

    // A key of no source, edited by hand and then saved by another store of the program:
    // neither is this owner's to tell.
    const QString other = QStringLiteral("Velled.RhythmMode");
    test::editByHand(program.file, other, QStringLiteral("mode90"));
    ASSERT_TRUE(test::waitUntil([&] { return program.defaults->value(other) == QStringLiteral("mode90"); }));
    program.defaults->setValue(other, QStringLiteral("off"));
    program.settle();
    EXPECT_FALSE(log.anyContains(other)) << log.messages().join(u'\n').toStdString();
}

// The record of what open runs wrote is on disk from before a run's first change until the
// last open run ends, and never while no run can be put back; it names the run, and it is
// written before the change it describes reaches the settings file.
TEST(SourceSettings, TheRecordIsOnDiskBeforeEachChangeAndOnlyWhileARunIsOpen)
{
    // Checks, at each save of a source key, that the record already describes it.
    struct Watching final : Defaults {
        explicit Watching(const QString& file, QString record) : file(file), record(std::move(record)) {}
        QVariant value(const QString& key) const override { return file.value(key); }
        void setValue(const QString& key, const QVariant& value) override
        {
            described << QFile::exists(record);
            file.setValue(key, value);
        }
        void remove(const QString& key) override { file.remove(key); }
        bool contains(const QString& key) const override { return file.contains(key); }
        void sync() override { file.sync(); }
        void reload() override { file.reload(); }
        QString filePath() const override { return file.filePath(); }
        IniDefaults file;
        QString record;
        QList<bool> described;
    };
    test::TempDir dir;
    const QString record = dir.file(SourceSettings::recordName);
    Watching defaults(dir.file(QStringLiteral("Velled.conf")), record);
    SourceSettings settings(defaults);
    const auto recordNames = [&](const QString& name) {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(name.toUtf8());
    };

    ASSERT_TRUE(settings.write(settings.writer(QStringLiteral("a pane action")), kPlain, 1));
    EXPECT_FALSE(QFile::exists(record)) << "a writer that is never put back leaves no record";
    const SourceRun tour = settings.beginRun(QStringLiteral("the tour: Notion pages"));
    EXPECT_FALSE(QFile::exists(record)) << "a run that wrote nothing leaves none";
    ASSERT_TRUE(settings.put(tour, kItems, QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_TRUE(recordNames(QStringLiteral("the tour: Notion pages")));
    const SourceRun wizard = settings.beginRun(QStringLiteral("a Settings wizard"));
    ASSERT_TRUE(settings.write(wizard, kPlain, 2));
    settings.end(tour);
    EXPECT_FALSE(recordNames(QStringLiteral("the tour: Notion pages"))) << "an ended run is forgotten";
    EXPECT_TRUE(recordNames(QStringLiteral("a Settings wizard")));
    settings.putBack(wizard);
    EXPECT_FALSE(QFile::exists(record)) << "no run open";
    EXPECT_EQ(defaults.described, (QList<bool>{false, true, true, true})) << "a run's change is described first";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(SourceSettings::recordName), QStringList{})
        << "no temporary left";
}

// A record that cannot be used (damaged, empty, unreadable), beside the file or in the state
// folder, is logged and kept aside under the "unreadable" name, the launch goes on and puts
// nothing back, and a new record is written beside the file; the damage is reported once.
TEST(SourceSettings, ARecordThatCannotBeReadIsKeptAsideAndTheLaunchGoesOn)
{
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const struct {
        const char* name;
        std::function<void(const QString& path)> spoil;
        const char* logged;
    } cases[] = {
        {"damaged", [&](const QString& p) { write(p, R"({"runs":[{"id":"1","name":"the tour"}],"keys":[{"k)"); },
         "is not JSON"},
        {"not a record", [&](const QString& p) { write(p, R"({"runs":[{"id":"1"}],"keys":[]})"); },
         "is not a record of open runs"},
        {"a write of a run it does not name",
         [&](const QString& p) {
             write(p, R"({"runs":[],"keys":[{"key":"Velled.Test.plain","original":null,)"
                      R"("values":[{"item":"","known":null,"writes":[{"run":"7","before":null}]}]}]})");
         },
         "is not a record of open runs"},
        {"a key's last value that cannot be read",
         [&](const QString& p) {
             write(p, R"({"runs":[{"id":"1","name":"the tour"}],"keys":[{"key":"Velled.Test.plain","original":null,)"
                      R"("last":7,"values":[{"item":"","known":null,"writes":[{"run":"1","before":null}]}]}]})");
         },
         "is not a record of open runs"},
        {"empty", [&](const QString& p) { write(p, ""); }, "is empty"},
        // A folder in its place cannot be read, whoever runs the test.
        {"unreadable", [](const QString& p) { QDir().mkpath(p); }, "cannot be read"},
    };
    // The record beside the file, and the one of runs over the defaults in the state folder.
    for (const bool besideTheFile : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (besideTheFile ? ", beside the file" : ", in the state folder"));
            Launch program;
            {
                IniDefaults set(program.file);
                set.setValue(kPlain, QStringLiteral("before"));
            }
            const QString spoilt = besideTheFile ? program.record : program.unreadRecord;
            c.spoil(spoilt);
            ASSERT_FALSE(testing::Test::HasFatalFailure());
            test::LogCapture log;
            QStringList reports;
            IniDefaults defaults(program.file);
            SourceSettings settings(defaults, [&](const QString& report) { reports << report; });
            const QString name = QFileInfo(spoilt).fileName();
            EXPECT_TRUE(log.anyContains(name + u' ' + QString::fromUtf8(c.logged))) << log.messages().join(u'\n').toStdString();
            const QStringList aside = QDir(QFileInfo(spoilt).absolutePath())
                                          .entryList({name + QStringLiteral(".unreadable-*")},
                                                     QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
            EXPECT_EQ(aside.size(), 1);
            EXPECT_TRUE(log.anyContains(QStringLiteral("kept as ") + aside.value(0)));
            EXPECT_EQ(reports.size(), 1);
            EXPECT_EQ(defaults.value(kPlain), QStringLiteral("before")) << "nothing put back";

            // The owner works on: a new record while a run is open, none after.
            const SourceRun run = settings.beginRun(QStringLiteral("the tour"));
            ASSERT_TRUE(settings.write(run, kPlain, QStringLiteral("toured")));
            defaults.sync();
            EXPECT_TRUE(QFileInfo(program.record).isFile());
            settings.putBack(run);
            defaults.sync();
            EXPECT_FALSE(QFile::exists(program.record));
            EXPECT_FALSE(QFile::exists(program.unreadRecord));
            EXPECT_EQ(defaults.value(kPlain), QStringLiteral("before"));
        }
    }
}

// The record is the user's alone (0600, whatever the umask), and goes once no run is open,
// also where a change made outside the program was taken in between a run's writes: a
// hand edit is nobody's run, and nothing is left to put back once the runs it came
// between have ended.
TEST(SourceSettings, TheRecordIsTheUsersAloneAndGoneOnceEveryRunEnded)
{
    const struct {
        const char* name;
        std::function<void(Launch&)> steps;
    } cases[] = {
        {"a hand edit of the run's item, then the run ended",
         [](Launch& p) {
             p.settings->put(p.writers.at('T'), kItems, QStringLiteral("A"), QStringLiteral("1"));
             test::editItemByHand(p.file, kItems, QStringLiteral("A"), QJsonValue(QStringLiteral("9")));
             p.settings->look({kItems});
             p.settings->end(p.writers.at('T'));
         }},
        {"a hand edit of the run's value, then the run put back",
         [](Launch& p) {
             p.settings->write(p.writers.at('T'), kPlain, QStringLiteral("1"));
             test::editByHand(p.file, kPlain, QStringLiteral("5"));
             p.settings->write(p.writers.at('T'), kPlain, QStringLiteral("2"));
             p.settings->putBack(p.writers.at('T'));
         }},
        {"a hand edit between two runs' writes, both ended",
         [](Launch& p) {
             p.settings->put(p.writers.at('T'), kItems, QStringLiteral("A"), QStringLiteral("1"));
             test::editItemByHand(p.file, kItems, QStringLiteral("A"), QJsonValue(QStringLiteral("9")));
             p.settings->put(p.writers.at('W'), kItems, QStringLiteral("A"), QStringLiteral("2"));
             p.settings->putBack(p.writers.at('W'));
             p.settings->end(p.writers.at('T'));
         }},
        {"a pick step left after a hand edit, then the run ended",
         [](Launch& p) {
             p.settings->put(p.writers.at('T'), kItems, QStringLiteral("A"), QStringLiteral("1"));
             test::editItemByHand(p.file, kItems, QStringLiteral("B"), QJsonValue(QStringLiteral("1")));
             p.settings->keepOnlyTicked(p.writers.at('T'), kItems, {}, {QStringLiteral("B")});
             p.settings->end(p.writers.at('T'));
         }},
    };
    // Group and others may read what the umask lets them: none here, so that only the
    // mode the record is made with keeps them out.
    const mode_t umaskWas = ::umask(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launch program;
        program.launch();
        program.begin();
        ASSERT_TRUE(program.settings->write(program.writers.at('T'), kPlain, QStringLiteral("0")));
        program.settle();
        struct stat record {};
        ASSERT_EQ(::stat(QFile::encodeName(program.record).constData(), &record), 0);
        EXPECT_EQ(record.st_mode & 0777, 0600u);
        c.steps(program);
        program.settings->end(program.writers.at('W'));
        program.settle();
        EXPECT_FALSE(QFile::exists(program.record)) << "no run open";
    }
    ::umask(umaskWas);
}

// A save of what is there already is its writer's (a put-back of the run that saved it
// first leaves it), and leaves the settings file and the record of runs as they are: no
// key is set, no save made, the hand-written spacing stays.
TEST(SourceSettings, ASaveOfWhatIsThereAlreadyLeavesTheFileAsItIs)
{
    struct Counting final : Defaults {
        explicit Counting(const QString& file) : file(file) {}
        QVariant value(const QString& key) const override { return file.value(key); }
        void setValue(const QString& key, const QVariant& value) override
        {
            ++writes;
            file.setValue(key, value);
        }
        void remove(const QString& key) override
        {
            ++writes;
            file.remove(key);
        }
        bool contains(const QString& key) const override { return file.contains(key); }
        void sync() override
        {
            ++writes;
            file.sync();
        }
        void reload() override { file.reload(); }
        QString filePath() const override { return file.filePath(); }
        IniDefaults file;
        int writes = 0;
    };
    test::TempDir dir;
    const QString file = dir.file(QStringLiteral("Velled.conf"));
    {
        // With spacing of its own in the JSON, as a person writes it.
        IniDefaults set(file);
        set.setValue(kItems, QByteArray(R"({ "M": "0" })"));
        set.setValue(kLists, QByteArray(R"([ "a" ])"));
        set.setValue(kPlain, QStringLiteral("1"));
    }
    QByteArray handWritten;
    {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        handWritten = written.readAll();
    }
    Counting defaults(file);
    SourceSettings settings(defaults);
    const SourceRun tour = settings.beginRun(QStringLiteral("the tour"));
    const SourceRun pane = settings.writer(QStringLiteral("a pane action"));
    ASSERT_EQ(defaults.value(kItems).toString().toUtf8(), QByteArray(R"({ "M": "0" })"));

    ASSERT_TRUE(settings.put(tour, kItems, QStringLiteral("M"), QStringLiteral("0")));
    ASSERT_TRUE(settings.put(tour, kLists, QStringLiteral("a"), true));
    ASSERT_TRUE(settings.write(tour, kPlain, QStringLiteral("1")));
    ASSERT_TRUE(settings.take(tour, kItems, QStringLiteral("gone")));
    const auto recordFile = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(dir.file(SourceSettings::recordName)).constData(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t record = recordFile();
    ASSERT_NE(record, 0u) << "the run's saves are recorded";
    // Another writer's save of what is there, of a key no run wrote: nothing to record anew.
    ASSERT_TRUE(settings.write(pane, QStringLiteral("Velled.Test.other"), QVariant()));
    EXPECT_EQ(recordFile(), record) << "the record not written again";
    EXPECT_EQ(defaults.writes, 0);
    QFile on(file);
    ASSERT_TRUE(on.open(QIODevice::ReadOnly));
    EXPECT_EQ(on.readAll(), handWritten);

    // The file written by hand in a spacing of its own after the run began: a save of what
    // it holds leaves that too.
    test::editByHand(file, kItems, QByteArray(R"({ "M" : "0", "B" : "1" })"));
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    const QByteArray byHand = edited.readAll();
    edited.close();
    ASSERT_TRUE(settings.put(pane, kItems, QStringLiteral("B"), QStringLiteral("1")));
    ASSERT_TRUE(settings.put(tour, kItems, QStringLiteral("M"), QStringLiteral("0")));
    // A run whose only save was of what is there, put back: nothing to give back.
    const SourceRun wizard = settings.beginRun(QStringLiteral("a Settings wizard"));
    ASSERT_TRUE(settings.put(wizard, kItems, QStringLiteral("B"), QStringLiteral("1")));
    settings.putBack(wizard);
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    EXPECT_EQ(edited.readAll(), byHand);
    EXPECT_EQ(defaults.writes, 0);

    // Saved by the pane after the tour, the item stays when the tour is put back.
    ASSERT_TRUE(settings.put(pane, kItems, QStringLiteral("M"), QStringLiteral("0")));
    ASSERT_TRUE(settings.put(tour, kItems, QStringLiteral("A"), QStringLiteral("1")));
    settings.putBack(tour);
    EXPECT_EQ(itemsText(test::fileValues(file).value(kItems)), QStringLiteral("B=1 M=0"));
}

} // namespace
} // namespace velled

namespace velled {
namespace {

// A run left open by a killed program, and a settings file that cannot be read at the next
// launch: its empty values are no change anyone made. The run is put back once the file
// can be read, and its record stays until then.
TEST(SourceSettings, ARunLeftOpenWaitsForTheFileToBeRead)
{
    Launch program;
    program.launch();
    program.begin();
    ASSERT_TRUE(program.settings->put(program.writers.at('T'), kItems, QStringLiteral("A"), QStringLiteral("1")));
    ASSERT_TRUE(program.settings->write(program.writers.at('T'), kPlain, QStringLiteral("x")));
    program.kill();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const QByteArray record = [&] {
        QFile f(program.record);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(record.isEmpty());

    const test::AsAnyUser asAnyUser;
    ASSERT_EQ(::chmod(QFile::encodeName(program.file).constData(), 0), 0);
    test::LogCapture log;
    program.launch();
    program.settle();
    EXPECT_TRUE(program.defaults->unreadable());
    EXPECT_FALSE(log.anyContains(QStringLiteral("changed outside"))) << log.messages().join(u'\n').toStdString();
    EXPECT_FALSE(log.anyContains(QStringLiteral("put back what it saved")));
    QFile kept(program.record);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), record) << "the record of the run stays as it was";
    kept.close();

    ASSERT_EQ(::chmod(QFile::encodeName(program.file).constData(), 0644), 0);
    EXPECT_TRUE(test::waitUntil([&] {
        return !program.defaults->unreadable() && !program.defaults->contains(kItems) && !program.defaults->contains(kPlain);
    })) << log.messages().join(u'\n').toStdString();
    EXPECT_TRUE(log.anyContains(QStringLiteral("was left open when the program last ended; put back what it saved")));
    EXPECT_FALSE(log.anyContains(QStringLiteral("changed outside"))) << log.messages().join(u'\n').toStdString();
    program.settle();
    const QMap<QString, QVariant> file = test::fileValues(program.file);
    EXPECT_FALSE(file.contains(kItems));
    EXPECT_FALSE(file.contains(kPlain));
    EXPECT_FALSE(QFile::exists(program.record));
    EXPECT_EQ(itemsText(program.shown.value(kItems)), QStringLiteral("absent")) << "the store read it";
}

} // namespace
} // namespace velled

namespace velled {
namespace {

// A list saved again while the key also holds an entry that is no list (edited by hand):
// the save is its writer's and leaves the file as it was; the entry goes only with a real
// change of the key.
TEST(SourceSettings, AListSavedAgainBesideAnEntryThatIsNoListLeavesTheFile)
{
    Launch program;
    {
        IniDefaults set(program.file);
        set.setValue(kLists, QByteArray(R"(["a",7])"));
    }
    const QByteArray before = [&] {
        QFile f(program.file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    program.launch();
    program.begin();
    ASSERT_TRUE(program.settings->put(program.writers.at('S'), kLists, QStringLiteral("a"), true));
    ASSERT_TRUE(program.settings->put(program.writers.at('T'), kLists, QStringLiteral("a"), true));
    program.settings->putBack(program.writers.at('T'));
    program.settle();
    QFile f(program.file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    ASSERT_TRUE(program.settings->put(program.writers.at('S'), kLists, QStringLiteral("b"), true));
    EXPECT_EQ(test::fileValues(program.file).value(kLists).toString(), QStringLiteral(R"(["a","b"])"));
}

} // namespace
} // namespace velled

namespace velled {
namespace {

// What a run begun while the settings file cannot be read does over the defaults: put
// items (of a key the file holds and of one it does not), take an item a Settings pane
// action saved meanwhile, or write a plain key the file does not hold (where a run left
// open before removed it, the file takes the write over the removal).
enum class OverDefaults { put, take, write };

struct Unread {
    bool leftOpenBefore;
    OverDefaults act;
    bool killed;
    bool readableAtNextStart;
};

std::string unreadName(const testing::TestParamInfo<Unread>& info);

void PrintTo(const Unread& c, std::ostream* os) { *os << unreadName({c, 0}); }

std::string unreadName(const testing::TestParamInfo<Unread>& info)
{
    const Unread& c = info.param;
    const char* acts[] = {"Puts", "Takes", "Writes"};
    return std::string(c.leftOpenBefore ? "AfterARunLeftOpen_" : "") + "ARun" + acts[int(c.act)] + "WhileUnreadable_" +
           (c.killed ? "Killed" : "Quits") + (c.readableAtNextStart ? "_ReadableAtTheNextStart" : "_ReadableLater");
}

// The keys as the program reads them, in a form a test can compare.
std::map<std::string, std::string> textsOf(const QMap<QString, QVariant>& values)
{
    std::map<std::string, std::string> texts;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        texts[it.key().toStdString()] = itemsText(*it).toStdString();
    return texts;
}

class ARunBegunWhileTheFileCannotBeRead : public testing::TestWithParam<Unread> {};

// The run's changes over the defaults are guarded by a record of their own: after the
// next start (the file readable then, or only later) they are put back, and so are those
// of a run an earlier program left open before it; nothing else changes, nothing of the
// defaults is taken for a change made outside, and no record is left.
TEST_P(ARunBegunWhileTheFileCannotBeRead, IsPutBackWithTheRunLeftOpenBeforeIt)
{
    const Unread& c = GetParam();
    Launch program;
    {
        IniDefaults set(program.file);
        set.setValue(kItems, itemsValue("M=0"));
        if (c.leftOpenBefore)
            set.setValue(kPlain, QStringLiteral("p"));
    }
    std::map<std::string, std::string> expected = textsOf(test::fileValues(program.file));
    if (c.leftOpenBefore) {
        // A run that added an item, took one and removed the plain key, left open.
        program.launch();
        program.begin();
        const SourceRun& tour = program.writers.at('T');
        ASSERT_TRUE(program.settings->put(tour, kItems, QStringLiteral("A"), QStringLiteral("1")));
        ASSERT_TRUE(program.settings->take(tour, kItems, QStringLiteral("M")));
        ASSERT_TRUE(program.settings->write(tour, kPlain, QVariant()));
        program.kill();
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        ASSERT_TRUE(QFile::exists(program.record));
    }

    const test::AsAnyUser asAnyUser;
    ASSERT_EQ(::chmod(QFile::encodeName(program.file).constData(), 0), 0);
    test::LogCapture log;
    program.launch();
    ASSERT_TRUE(program.defaults->unreadable());
    program.begin();
    const SourceRun& run = program.writers.at('T');
    switch (c.act) {
    case OverDefaults::put:
        ASSERT_TRUE(program.settings->put(run, kLists, QStringLiteral("a"), true));
        ASSERT_TRUE(program.settings->put(run, kItems, QStringLiteral("B"), QStringLiteral("2")));
        break;
    case OverDefaults::take:
        ASSERT_TRUE(program.settings->put(program.writers.at('S'), kLists, QStringLiteral("b"), true));
        ASSERT_TRUE(program.settings->take(run, kLists, QStringLiteral("b")));
        // The pane's save stays: the file held no lists.
        expected[kLists.toStdString()] = R"(["b"])";
        break;
    case OverDefaults::write: ASSERT_TRUE(program.settings->write(run, kPlain, QStringLiteral("1"))); break;
    }
    if (c.killed) {
        program.kill();
        ASSERT_FALSE(testing::Test::HasFatalFailure());
    } else {
        // Quitting puts the run back, as the tour does.
        program.settings->putBack(run);
        program.quit();
    }

    if (c.readableAtNextStart) {
        ASSERT_EQ(::chmod(QFile::encodeName(program.file).constData(), 0644), 0);
    }
    program.launch();
    if (!c.readableAtNextStart) {
        EXPECT_TRUE(program.defaults->unreadable());
        ASSERT_EQ(::chmod(QFile::encodeName(program.file).constData(), 0644), 0);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !program.defaults->unreadable(); }));
    program.settle();

    EXPECT_EQ(textsOf(test::fileValues(program.file)), expected) << log.messages().join(u'\n').toStdString();
    for (const QString& key : {kItems, kLists, kPlain})
        EXPECT_EQ(itemsText(program.shown.value(key)), itemsText(program.defaults->value(key)))
            << key.toStdString() << ": the store was told";
    EXPECT_FALSE(QFile::exists(program.record)) << "nothing left to put back";
    EXPECT_FALSE(QFile::exists(program.unreadRecord));
    EXPECT_FALSE(log.anyContains(QStringLiteral("changed outside"))) << log.messages().join(u'\n').toStdString();
}

std::vector<Unread> unreadCells()
{
    std::vector<Unread> cells;
    for (const bool leftOpenBefore : {false, true})
        for (const OverDefaults act : {OverDefaults::put, OverDefaults::take, OverDefaults::write})
            for (const bool killed : {false, true})
                for (const bool readable : {true, false})
                    cells.push_back({leftOpenBefore, act, killed, readable});
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Cells, ARunBegunWhileTheFileCannotBeRead, testing::ValuesIn(unreadCells()), unreadName);

} // namespace
} // namespace velled

namespace velled {
namespace {

// A key a run left open had written, removed by hand while the program was down, then
// written over the defaults by a run begun while the file could not be read (the file
// takes it: it holds no such key): both runs are put back, and what goes back is the hand
// edit's, not what the first run found.
TEST(SourceSettings, AHandEditBetweenARunLeftOpenAndOneOverTheDefaultsStays)
{
    Launch program;
    {
        IniDefaults set(program.file);
        set.setValue(kPlain, QStringLiteral("p"));
    }
    program.launch();
    program.begin();
    ASSERT_TRUE(program.settings->write(program.writers.at('T'), kPlain, QStringLiteral("1")));
    program.kill();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    test::editByHand(program.file, kPlain, std::nullopt);

    const test::AsAnyUser asAnyUser;
    ASSERT_EQ(::chmod(QFile::encodeName(program.file).constData(), 0), 0);
    program.launch();
    ASSERT_TRUE(program.defaults->unreadable());
    program.begin();
    ASSERT_TRUE(program.settings->write(program.writers.at('T'), kPlain, QStringLiteral("2")));
    program.kill();
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    ASSERT_EQ(::chmod(QFile::encodeName(program.file).constData(), 0644), 0);
    program.launch();
    program.settle();
    EXPECT_FALSE(test::fileValues(program.file).contains(kPlain));
    EXPECT_FALSE(program.shown.value(kPlain).isValid());
    EXPECT_FALSE(QFile::exists(program.record));
    EXPECT_FALSE(QFile::exists(program.unreadRecord));
}

} // namespace
} // namespace velled

namespace velled {
namespace {

// A run begun while the file could not be read is still open when the file reads again:
// a run left open before goes back then, the two records become the one beside the file,
// and the open run keeps only the writes the file took (a key the file held keeps the
// file's value, and is no change made outside); its put-back gives back those.
TEST(SourceSettings, ARunOverTheDefaultsStillOpenWhenTheFileReadsKeepsWhatTheFileTook)
{
    for (const bool leftOpenBefore : {false, true}) {
        SCOPED_TRACE(leftOpenBefore ? "after a run left open" : "alone");
        Launch program;
        {
            IniDefaults set(program.file);
            set.setValue(kItems, itemsValue("M=0"));
        }
        if (leftOpenBefore) {
            program.launch();
            program.begin();
            ASSERT_TRUE(program.settings->put(program.writers.at('T'), kItems, QStringLiteral("A"), QStringLiteral("1")));
            program.kill();
            ASSERT_FALSE(testing::Test::HasFatalFailure());
        }
        const QByteArray leftOpen = test::bytesOf(program.record);
        const test::AsAnyUser asAnyUser;
        ASSERT_EQ(::chmod(QFile::encodeName(program.file).constData(), 0), 0);
        test::LogCapture log;
        program.launch();
        ASSERT_TRUE(program.defaults->unreadable());
        program.begin();
        const SourceRun& run = program.writers.at('T');
        ASSERT_TRUE(program.settings->write(run, kPlain, QStringLiteral("1")));
        ASSERT_TRUE(program.settings->put(run, kItems, QStringLiteral("B"), QStringLiteral("2")));
        program.settle();
        // The run's record is the user's alone, in the state folder; the one beside the file
        // waits as it was.
        EXPECT_EQ(test::modeOf(program.unreadRecord), 0600);
        EXPECT_EQ(test::bytesOf(program.record), leftOpen);

        ASSERT_EQ(::chmod(QFile::encodeName(program.file).constData(), 0644), 0);
        ASSERT_TRUE(test::waitUntil([&] { return !program.defaults->unreadable(); }));
        program.settle();
        EXPECT_EQ(itemsText(test::fileValues(program.file).value(kItems)), QStringLiteral("M=0"));
        EXPECT_EQ(test::fileValues(program.file).value(kPlain), QStringLiteral("1"));
        EXPECT_TRUE(QFile::exists(program.record)) << "the open run is recorded beside the file";
        EXPECT_FALSE(QFile::exists(program.unreadRecord));

        program.settings->putBack(run);
        program.settle();
        EXPECT_EQ(itemsText(test::fileValues(program.file).value(kItems)), QStringLiteral("M=0"));
        EXPECT_FALSE(test::fileValues(program.file).contains(kPlain));
        for (const QString& key : {kItems, kPlain})
            EXPECT_EQ(itemsText(program.shown.value(key)), itemsText(program.defaults->value(key))) << key.toStdString();
        EXPECT_FALSE(QFile::exists(program.record));
        EXPECT_FALSE(log.anyContains(QStringLiteral("changed outside"))) << log.messages().join(u'\n').toStdString();
    }
}

} // namespace
} // namespace velled
