// The owner of the sources' settings against every order in which its writers meet: what
// each writer saved last stays, what a run put back (or a pick step left) saved alone goes,
// item by item in a key of items and whole in a plain key, whatever wrote in between (a
// writer that is never put back, another run, the file changed behind the owner's back).
#include "sources/SourceSettings.h"

#include "files/Defaults.h"
#include "support/ParamNames.h"
#include "support/TempDir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>

namespace velled {
namespace {

const QString kItems = QStringLiteral("Velled.Test.items");
const QString kPlain = QStringLiteral("Velled.Test.plain");

// One table cell: the settings file before, what the writers do in order, and the two
// keys after. The writers: T and W are runs that may be put back (the tour's, a Settings
// wizard's), S a writer that never is (a Settings pane action), O the file changed behind
// the owner's back. A step is
//   T:A=1   the item A set to 1 (the whole key written, as a store writes it)
//   T:-A    the item A removed
//   T:$=1   the plain key set to 1
//   T!      put back          T?A,B   a pick step left with A and B ticked (T? none)
//   T.      ended, its writes kept
// Items read "A=1 B=2", sorted; "absent" for no key; a value that is no object as it is.
struct Cell {
    std::string name;
    std::string itemsBefore;
    std::string steps;
    std::string items;
    std::string plain = "absent";
    friend void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }
};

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

class OwnerOfTheSourcesSettings : public testing::TestWithParam<Cell> {};

TEST_P(OwnerOfTheSourcesSettings, KeepsWhatEachWriterSavedLastAndGivesBackWhatARunSavedAlone)
{
    const Cell& c = GetParam();
    // The settings file keeps no types, as the program's does.
    test::TempDir dir;
    IniDefaults defaults(dir.file(QStringLiteral("Velled.conf")));
    if (const QVariant before = itemsValue(c.itemsBefore); before.isValid())
        defaults.setValue(kItems, before);
    SourceSettings settings(defaults);
    settings.holdsItems(kItems);
    std::map<char, SourceRun> writers{{'T', settings.beginRun(QStringLiteral("the tour"))},
                                      {'W', settings.beginRun(QStringLiteral("a Settings wizard"))},
                                      {'S', settings.writer(QStringLiteral("a Settings pane action"))}};

    for (const QString& step : QString::fromStdString(c.steps).split(u' ', Qt::SkipEmptyParts)) {
        SCOPED_TRACE(step.toStdString());
        const char who = step.at(0).toLatin1();
        const QString rest = step.mid(2);
        switch (step.at(1).toLatin1()) {
        case '!': settings.putBack(writers.at(who)); continue;
        case '.': settings.end(writers.at(who)); continue;
        case '?': {
            const QStringList ticked = rest.split(u',', Qt::SkipEmptyParts);
            settings.keepOnlyTicked(writers.at(who), kItems, QSet<QString>(ticked.begin(), ticked.end()));
            continue;
        }
        default: break;
        }
        // A write: the plain key, or the items as a store writes them, whole.
        QVariant value;
        QString key = kPlain;
        if (rest.startsWith(u'$')) {
            value = rest.section(u'=', 1);
        } else {
            key = kItems;
            QJsonObject items = QJsonDocument::fromJson(defaults.value(kItems).toByteArray()).object();
            if (rest.startsWith(u'-'))
                items.remove(rest.mid(1));
            else
                items.insert(rest.section(u'=', 0, 0), rest.section(u'=', 1));
            value = QJsonDocument(items).toJson(QJsonDocument::Compact);
        }
        if (who == 'O')
            defaults.setValue(key, value);
        else
            settings.write(writers.at(who), key, value);
    }

    EXPECT_EQ(itemsText(defaults.value(kItems)).toStdString(), c.items);
    const QVariant plain = defaults.value(kPlain);
    EXPECT_EQ(plain.isValid() ? plain.toString().toStdString() : std::string("absent"), c.plain);
}

const Cell cells[] = {
    // A run alone.
    {"PutBackGivesBackWhatTheRunAdded", "M=0", "T:A=1 T:-M T!", "M=0"},
    {"PutBackRemovesAKeyTheRunBroughtIntoBeing", "absent", "T:A=1 T:$=1 T!", "absent"},
    {"PutBackOfAValueThatWasNoObjectGivesItBack", "[damaged", "T:A=1 T!", "[damaged"},
    {"PutBackOfTheRunsManyWritesGoesBackToBeforeTheFirst", "M=0", "T:M=1 T:M=2 T:$=1 T:$=2 T!", "M=0"},
    {"PickStepKeepsTheTickedItemsOfTheRun", "M=0", "T:A=1 T:B=1 T?B", "B=1 M=0"},
    {"PickStepLeavesItemsFromBeforeTheRun", "M=0", "T?", "M=0"},
    {"PickStepRemovesAKeyTheRunBroughtIntoBeing", "absent", "T:A=1 T?", "absent"},
    {"PickStepGivesBackTheRunsChangeOfAnItemFromBefore", "M=0", "T:M=1 T?", "M=0"},

    // Another writer meanwhile: its save stays, before, between and after the run's.
    {"AnotherWritersItemStays", "M=0", "T:A=1 S:B=1 T!", "B=1 M=0"},
    {"AnotherWritersItemBeforeTheRunStays", "M=0", "S:B=1 T:A=1 T!", "B=1 M=0"},
    {"AnotherWritersLaterChangeOfTheRunsItemStays", "absent", "T:A=1 S:A=2 T!", "A=2"},
    {"TheRunsChangeAfterAnotherWritersGoesBackToTheOthers", "absent", "T:A=1 S:A=2 T:A=3 T!", "A=2"},
    {"AnItemAnotherWriterRemovedStaysRemoved", "M=0", "T:A=1 S:-M T!", "{}"},
    {"AnItemAnotherWriterAddedBackAfterTheRunRemovedItStays", "M=0", "T:-M S:M=5 T!", "M=5"},
    {"PickStepLeavesAnotherWritersItems", "M=0", "T:A=1 S:B=1 T:C=1 T?C", "B=1 C=1 M=0"},
    {"PickStepLeavesAnItemAnotherWriterChangedAfterTheRun", "absent", "T:A=1 S:A=2 T?", "A=2"},
    {"PickStepGivesBackTheRunsChangeAfterAnotherWriters", "absent", "S:A=2 T:A=3 T?", "A=2"},
    {"APlainValueOfAnotherWriterStays", "absent", "T:$=1 S:$=2 T!", "absent", "2"},
    {"APlainValueTheRunWroteAfterAnotherWritersGoesBackToIt", "absent", "T:$=1 S:$=2 T:$=3 T!", "absent", "2"},
    {"AWriteOfTheSameValueIsNoChange", "absent", "T:$=1 S:$=1 T:A=1 S:A=1 T!", "absent", "absent"},

    // Two runs (the tour and a Settings wizard), each put back or left in either order.
    {"TwoRunsPutBackInTheOrderTheyWrote", "M=0", "T:A=1 W:B=1 T! W!", "M=0"},
    {"TwoRunsPutBackTheOtherWay", "M=0", "T:A=1 W:B=1 W! T!", "M=0"},
    {"TheFirstRunPutBackLeavesTheSecondsChangeOfItsItem", "absent", "T:A=1 W:A=2 T!", "A=2"},
    {"BothRunsOnOneItemPutBackGoBackToBeforeBoth", "absent", "T:A=1 W:A=2 T! W!", "absent"},
    {"BothRunsOnOneItemPutBackTheOtherWay", "absent", "T:A=1 W:A=2 W! T!", "absent"},
    {"APlainValueOfTwoRunsPutBackGoesBackToBeforeBoth", "absent", "T:$=1 W:$=2 T:$=3 T! W!", "absent", "absent"},
    {"TheWizardLeavingItsPickStepKeepsTheToursItem", "M=0", "W? T:R=1 W:I=1 W?I", "I=1 M=0 R=1"},
    {"TheWizardLeavingItsPickStepDoesNotBringBackWhatTheTourPutBack", "M=0", "T:R=1 W? T! W:I=1 W?I", "I=1 M=0"},

    // Ended runs, and the file changed behind the owner's back.
    {"AnEndedRunKeepsItsWritesAndWritesNothingMore", "absent", "T:A=1 T. T:B=1 T! T?", "A=1"},
    {"ARunPutBackWritesNothingMore", "absent", "T:A=1 T! T:B=1 T:$=1", "absent"},
    {"APaneActionAfterAnEndedRunStays", "absent", "T:A=1 T. S:A=2 T!", "A=2"},
    {"AChangeBehindTheOwnersBackStays", "absent", "T:A=1 O:A=9 T:$=1 O:$=5 T!", "A=9", "5"},
    {"AnItemAddedBehindTheOwnersBackStays", "M=0", "T:A=1 O:B=1 T!", "B=1 M=0"},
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
    settings.holdsItems(kItems);
    QObject writing, other;
    int heardByWriting = 0, heardByOther = 0;
    settings.follow(&writing, {kItems}, [&] { ++heardByWriting; });
    settings.follow(&other, {kItems}, [&] { ++heardByOther; });

    const SourceRun run = settings.beginRun(QStringLiteral("the tour"));
    ASSERT_TRUE(settings.write(run, kItems, QByteArray(R"({"A":"1","M":"0"})"), &writing));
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

} // namespace
} // namespace velled
