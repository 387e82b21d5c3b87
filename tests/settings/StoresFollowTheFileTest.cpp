// Every store over a plain settings key, while the program runs and the file is saved by
// hand in an editor: the store tells the new value once, a setter of the value the file
// holds saves and tells nothing, and a setter of the value the store held before the
// edit (which the file no longer holds) saves it. A stored text the program does not know
// reads as the key's default, and a click on that default saves it over the text.
#include "OverOneFile.h"

#include "day/DayRules.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velled;

namespace {

using World = test::OverOneFile;
using test::flag;
using test::words;

std::optional<QString> present(const QVariant& value)
{
    return value.isValid() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QDateTime> dateIn(const QVariant& value)
{
    return value.isValid() ? std::optional(QDateTime::fromString(value.toString(), Qt::ISODateWithMs)) : std::nullopt;
}

QString dateWords(const std::optional<QDateTime>& date)
{
    return date ? date->toUTC().toString(Qt::ISODateWithMs) : QString();
}

struct StoreRow {
    const char* name;
    QString key;
    QVariant before; // in the file when the program starts (invalid: absent)
    QVariant edited; // saved by hand while it runs (invalid: the line deleted)
    // The store and its change signal; none for a store that tells nothing.
    std::function<QObject*(World&)> store;
    const char* signal;
    // What the store holds, in the file's words.
    std::function<QString(World&)> holds;
    // Sets a value given in the file's words; none for a store with no setter of it.
    std::function<void(World&, const QVariant&)> set;
    // A text the program does not know as a value of the key (invalid: every text is one),
    // and what the store holds while the file holds it, in the file's words.
    QVariant unknown = {};
    QString readsAs = {};
};

const QString kMorning = QStringLiteral("2026-03-10T08:00:00.000Z");

QList<StoreRow> storeRows()
{
    return {
        {"rhythm mode", RhythmModeStore::modeKey, "off", "mode90", [](World& w) { return w.rhythm.get(); },
         SIGNAL(modeChanged(velled::RhythmMode)), [](World& w) { return rhythm::rawValue(w.rhythm->mode()); },
         [](World& w, const QVariant& v) { w.rhythm->setMode(*rhythm::fromRawValue(v.toString())); }, "mode61", "off"},
        {"colour scheme", SessionColorSchemeConfig::defaultsKey, "calm", "vivid", [](World& w) { return w.colors.get(); },
         SIGNAL(schemeChanged()), [](World& w) { return toString(w.colors->scheme()); },
         [](World& w, const QVariant& v) { w.colors->setScheme(*sessionColorSchemeFromString(v.toString())); }, "Vivid2",
         "calm"},
        {"day state", DayStartStore::dayStateKey, "active", "off", [](World& w) { return w.days.get(); },
         SIGNAL(dayStateChanged(velled::DayState)), [](World& w) { return dayrules::rawValue(w.days->dayState()); }, {},
         "paused", "unanswered"},
        {"last shown date", DayStartStore::lastShownDateKey, kMorning, "2026-03-10T09:30:00.000Z",
         [](World& w) { return w.days.get(); }, SIGNAL(lastShownDateChanged()),
         [](World& w) { return dateWords(w.days->lastShownDate()); }, {}, "yesterday", ""},
        {"active weekdays", DayStartStore::activeWeekdaysKey, "2,3,4,5,6", "2,3,4,5,6,7",
         [](World& w) { return w.days.get(); }, SIGNAL(activeWeekdaysChanged()),
         [](World& w) { return dayrules::formatWeekdays(w.days->activeWeekdays()); },
         [](World& w, const QVariant& v) { w.days->setActiveWeekdays(dayrules::parseWeekdays(v.toString())); }, "8,9",
         "2,3,4,5,6"},
        {"vacation", DayStartStore::vacationUntilKey, "2026-03-20T23:00:00.000Z", "2026-04-10T22:00:00.000Z",
         [](World& w) { return w.days.get(); }, SIGNAL(vacationUntilChanged()),
         [](World& w) { return dateWords(w.days->vacationUntil()); },
         [](World& w, const QVariant& v) { w.days->setVacationUntil(dateIn(v)); }, "soon", ""},
        {"remember pill position", PillPositionStore::kRememberPositionKey, "false", "true",
         [](World& w) { return w.pill.get(); }, SIGNAL(rememberPositionChanged(bool)),
         [](World& w) { return flag(w.pill->rememberPosition()); },
         [](World& w, const QVariant& v) { w.pill->setRememberPosition(v.toString() == u"true"); }, "maybe", "false"},
        {"pill offset", PillPositionStore::kCustomOffsetXKey, "12", "40", [](World& w) { return w.pill.get(); },
         SIGNAL(customOffsetChanged()), [](World& w) { return QString::number(w.pill->customOffset().width); },
         [](World& w, const QVariant& v) {
             w.pill->setCustomOffset({v.toDouble(), w.pill->customOffset().height});
         },
         "left", "0"},
        {"day-line reserve", WindowGuardianConfig::defaultsKey, "false", "true",
         [](World& w) { return w.guardianConfig.get(); }, SIGNAL(isEnabledChanged(bool)),
         [](World& w) { return flag(w.guardianConfig->isEnabled()); },
         [](World& w, const QVariant& v) { w.guardianConfig->setEnabled(v.toString() == u"true"); }, "maybe", "false"},
        {"activity signal", QStringLiteral("Velled.HeartbeatEnabled"), "true", "false",
         [](World& w) { return w.heartbeat.get(); }, SIGNAL(isEnabledChanged(bool)),
         [](World& w) { return flag(w.heartbeat->isEnabled()); },
         [](World& w, const QVariant& v) { w.heartbeat->setEnabled(v.toString() == u"true"); }, "maybe", "true"},
        {"tour completed", OnboardingStore::completedKey, "true", QVariant(), [](World& w) { return w.onboarding.get(); },
         SIGNAL(isCompletedChanged()), [](World& w) { return w.onboarding->isCompleted() ? QStringLiteral("true") : QString(); },
         [](World& w, const QVariant& v) {
             if (v.isValid())
                 w.onboarding->markCompleted();
             else
                 w.onboarding->reset();
         },
         "maybe", ""},
        {"idle pause", FolvinStore::idlePauseKey, QDateTime::fromString(kMorning, Qt::ISODateWithMs), QVariant(),
         [](World& w) { return w.folvins.get(); }, SIGNAL(idlePauseStartedAtChanged()),
         [](World& w) { return dateWords(w.folvins->idlePauseStartedAt()); }, {}, "soon", ""},
        {"last destination", DestinationStore::lastDestinationKey, "local", "reminders:r1",
         [](World& w) { return w.destinations.get(); }, SIGNAL(lastDestinationChanged()),
         [](World& w) { return w.destinations->lastDestination().storageKey(); },
         [](World& w, const QVariant& v) { w.destinations->remember(*w.catalog->fromStorageKey(v.toString())); },
         "notion:gone", "local"},
        {"notion workspace", NotionTokenStore::workspaceNameKey, "Acme", "Acme (renamed)",
         [](World& w) { return w.notion.get(); }, SIGNAL(workspaceNameChanged()),
         [](World& w) { return w.notion->workspaceName().value_or(QString()); },
         [](World& w, const QVariant& v) { w.notion->setWorkspaceName(present(v)); }},
        {"trello account", TrelloTokenStore::handleKey, "ann", "bob", [](World& w) { return w.trello.get(); },
         SIGNAL(handleChanged()), [](World& w) { return w.trello->handle().value_or(QString()); },
         [](World& w, const QVariant& v) { w.trello->setIdentity(present(v), w.trello->userId()); }},
        {"done sound", QStringLiteral("Velled.SoundPlayer.doneSound"), "Pop", "Funk", {}, nullptr,
         [](World& w) { return w.sounds->doneSound(); }, {}},
    };
}

// What every store reads at the start besides the row's key: the day answered this
// morning (the clock's start).
QMap<QString, QVariant> startingWith(const StoreRow& row)
{
    QMap<QString, QVariant> stored{{DayStartStore::stateDateKey, kMorning}, {DayStartStore::lastShownDateKey, kMorning}};
    if (row.before.isValid())
        stored.insert(row.key, row.before);
    return stored;
}

// One store, one way of saving, and then a setter of `setTo` (the value the file holds
// now, or the value the store held before the edit), each on a program of its own.
void handEditWhileItRuns(const StoreRow& row, const test::EditorSaveNamed& save, const QVariant& setTo)
{
    World w(startingWith(row));
    std::optional<QSignalSpy> told;
    if (row.store)
        told.emplace(row.store(w), row.signal);
    ASSERT_EQ(row.holds(w), words(row.before));

    test::editByHand(w.file, row.key, present(row.edited) ? std::optional(row.edited) : std::nullopt, save.how);
    EXPECT_TRUE(test::waitUntil([&] { return row.holds(w) == words(row.edited); }))
        << "holds: " << row.holds(w).toStdString();
    if (told) {
        EXPECT_TRUE(test::waitUntil([&] { return told->count() > 0; })) << "told";
        EXPECT_EQ(told->count(), 1) << "told once";
    }
    if (!row.set)
        return;
    const qsizetype toldBefore = told->count();
    QSignalSpy saved(&w.defaults->notifier(), &DefaultsNotifier::changed);
    row.set(w, setTo);
    if (words(setTo) == words(row.edited)) {
        // The value the file holds: nothing saved, nothing told.
        EXPECT_EQ(saved.count(), 0) << "nothing saved";
        EXPECT_EQ(words(test::fileValues(w.file).value(row.key)), words(row.edited)) << "nothing saved";
        EXPECT_EQ(told->count(), toldBefore) << "nothing told";
    } else {
        // The value the store held before the edit: saved, and told once.
        EXPECT_EQ(words(test::fileValues(w.file).value(row.key)), words(setTo)) << "saved";
        EXPECT_EQ(row.holds(w), words(setTo)) << "saved";
        EXPECT_EQ(told->count(), toldBefore + 1) << "save told";
    }
}

// A value in the file's words as a setter takes it: "" for none.
QVariant fromWords(const QString& words) { return words.isEmpty() ? QVariant() : QVariant(words); }

// The row's unknown text in the file, written before the program starts or by hand while
// it runs (and clicked at once, before the program has seen the file change), and then a
// click on the value the store shows for it: the click saves that value over the text,
// and the store tells only a change of the value it holds.
void unknownThenClick(const StoreRow& row, const std::optional<test::EditorSaveNamed>& save)
{
    QMap<QString, QVariant> stored = startingWith(row);
    if (!save)
        stored.insert(row.key, row.unknown);
    World w(stored);
    std::optional<QSignalSpy> told;
    if (row.store)
        told.emplace(row.store(w), row.signal);
    // Told once where the value held before the edit is not the one the unknown text reads as.
    const qsizetype changes = save && words(row.before) != row.readsAs ? 1 : 0;
    if (save)
        test::editByHand(w.file, row.key, row.unknown, save->how);
    else
        EXPECT_EQ(row.holds(w), row.readsAs) << "read at the start";

    if (row.set)
        row.set(w, fromWords(row.readsAs));
    EXPECT_TRUE(test::waitUntil([&] { return row.holds(w) == row.readsAs; })) << "holds: " << row.holds(w).toStdString();
    if (row.set)
        EXPECT_TRUE(test::waitUntil([&] { return words(test::fileValues(w.file).value(row.key)) == row.readsAs; }))
            << "saved over the unknown text; the file holds: "
            << words(test::fileValues(w.file).value(row.key)).toStdString();
    if (told)
        EXPECT_EQ(told->count(), changes) << "told only a change of the value held";
}

} // namespace

TEST(StoresFollowTheFile, AnUnknownStoredValueReadsAsTheDefaultAndAClickOnItSavesIt)
{
    for (const StoreRow& row : storeRows()) {
        if (!row.unknown.isValid())
            continue;
        {
            SCOPED_TRACE(std::string(row.name) + ", in the file at the start");
            unknownThenClick(row, std::nullopt);
        }
        for (const test::EditorSaveNamed& save : test::editorSaves) {
            SCOPED_TRACE(std::string(row.name) + ", " + save.name);
            unknownThenClick(row, save);
        }
    }
}

TEST(StoresFollowTheFile, AHandEditIsToldOnceAndASetterComparesWithTheFile)
{
    for (const StoreRow& row : storeRows()) {
        for (const test::EditorSaveNamed& save : test::editorSaves) {
            SCOPED_TRACE(std::string(row.name) + ", " + save.name);
            handEditWhileItRuns(row, save, row.edited);
            handEditWhileItRuns(row, save, row.before);
        }
    }
}
