// The tour and the Settings window writing one source's settings in turn: the Settings
// window's wizards ("Add page", "Add database", "Add board", "Edit lists") and its pane
// actions (a row's ×, "Disconnect", the time-window, vault, reading-mode and folder
// pickers) before, between and after the tour's own saves, each against every way the tour
// leaves the source; also where one saves what the other saved already, and with the
// settings file edited by hand between the tour's saves. What each writer saved last stays
// (a save of what is there already counts as its writer's, a hand edit as another
// writer's; a tap on the time window shown chosen saves nothing); what the tour saved alone goes back when it leaves the source unfinished, and
// stays when it finishes it; each writer changes only what is its own, and the stores show
// what the file holds, and so does the open pane (a reminders folder or a vault chosen again
// in either window included). The open pane also follows the file edited by hand and a
// put-back, with no other write. The real tour window and the real detail panes and their
// wizards, over the fake Notion and Trello servers, vdir folders, vaults and a real
// settings file.
#include "SourcesWorld.h"
#include "onboarding/TourWalk.h"
#include "picker/PickerWidgets.h"
#include "settings/NotionSourceDetail.h"
#include "settings/ObsidianSourceDetail.h"
#include "settings/RemindersSourceDetail.h"
#include "settings/SourceWizardHost.h"
#include "settings/TrelloSourceDetail.h"
#include "support/HandEdit.h"
#include "support/LogCapture.h"
#include "support/ParamNames.h"

#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace velled {
namespace {

using namespace tour_walk;

// The tour, and the Settings window's detail pane of the source over the same settings.
struct TourAndPane : Tour {
    SourcesPaneServices services;
    std::unique_ptr<SourceDetailPane> pane;
    // What the Settings window adds: a page, a database, a board, a folder in the vault.
    QString ideas, errands, chores;
    QPointer<QWidget> sheet;

    TourAndPane()
    {
        services = test::paneServicesOver(world, notionConnect, trelloConnect, remindersSource);
        services.sheetShown = [this](QWidget* shown) {
            sheet = shown;
            shown->window()->show();
        };
        world.services.chooseFolderInVault = [this](QWidget*, const QString&) {
            return std::optional<QString>(vaultBefore.file(QStringLiteral("Areas")));
        };
        ideas = world.notionServer.addPage(QStringLiteral("Ideas"));
        errands = world.notionServer.addPage(QStringLiteral("Errands"));
        chores = world.notionServer.addDatabase(QStringLiteral("Chores"));
        world.trelloServer.addBoard(QStringLiteral("b9"), QStringLiteral("Errands"));
        world.trelloServer.addList(QStringLiteral("e1"), QStringLiteral("b9"), QStringLiteral("Doing"), 1);
        world.trelloServer.addList(QStringLiteral("e2"), QStringLiteral("b9"), QStringLiteral("Done"), 2);
        QDir().mkpath(vaultBefore.file(QStringLiteral("Areas")));
        vdir.list(QStringLiteral("errands"), QStringLiteral("Errands"));
    }
    ~TourAndPane() { pane.reset(); }

    void openPane(Kind kind)
    {
        switch (kind) {
        case Kind::databases:
        case Kind::pages: pane = std::make_unique<NotionSourceDetail>(services); break;
        case Kind::boards: pane = std::make_unique<TrelloSourceDetail>(services); break;
        case Kind::reminders: pane = std::make_unique<RemindersSourceDetail>(services); break;
        case Kind::obsidian: pane = std::make_unique<ObsidianSourceDetail>(services); break;
        }
        pane->resize(640, 760);
        pane->show();
        test::flushDeletes();
    }
    // The pane's wizard, on its step.
    SourceWizardHost* wizard()
    {
        test::waitUntil([&] {
            test::flushDeletes();
            return pane->wizardHost() && pane->wizardHost()->currentStepView();
        });
        return pane->wizardHost();
    }
    // On the wizard's pick step: the item ticked, then Continue; on its mapping steps, once
    // their columns are there, Continue; done when the wizard has closed.
    void finishWizard(const QString& item)
    {
        SourceWizardHost* host = wizard();
        ASSERT_TRUE(host);
        ASSERT_EQ(host->flow().currentStep(), Step::pickDatabase);
        ASSERT_TRUE(test::clickWhere(host->currentStepView(), QStringLiteral("pickRow"),
                                     [&](QAbstractButton* row) { return row->property("itemId").toString() == item; }));
        continueToTheEnd();
    }
    // Continue on each step of the wizard, once it may be pressed, until the wizard ends.
    void continueToTheEnd()
    {
        for (int steps = 0; steps < 4 && pane->hasWizard(); ++steps) {
            ASSERT_TRUE(test::waitUntil([&] {
                test::flushDeletes();
                WizardStep* step = pane->wizardHost() ? pane->wizardHost()->currentStepView() : nullptr;
                return !pane->hasWizard() || (step && step->primaryButton() && step->primaryButton()->isEnabled());
            }));
            if (pane->hasWizard())
                pane->wizardHost()->currentStepView()->primaryButton()->click();
            test::flushDeletes();
        }
        ASSERT_FALSE(pane->hasWizard()) << "the wizard ended";
    }
    // An item row of the pane with its buttons shown, as under the pointer.
    detail_ui::ItemRow* hovered(const QString& row)
    {
        detail_ui::ItemRow* item = nullptr;
        test::waitUntil([&] {
            test::flushDeletes();
            return (item = test::shown<detail_ui::ItemRow>(pane.get(), row)) != nullptr;
        });
        if (!item)
            return nullptr;
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(item, &enter);
        return item;
    }
    // A row's ✎ under the pointer: its mapping wizard, `column` toggled on its first step,
    // then Continue on both steps.
    void remapRow(const QString& row, const QString& column)
    {
        detail_ui::ItemRow* item = hovered(row);
        ASSERT_TRUE(item);
        item->editButton()->click();
        test::flushDeletes();
        SourceWizardHost* host = wizard();
        ASSERT_TRUE(host);
        ASSERT_EQ(host->flow().currentStep(), Step::markDoing);
        ASSERT_TRUE(test::clickWhere(host->currentStepView(), QStringLiteral("columnRow"),
                                     [&](QAbstractButton* r) { return r->property("columnId").toString() == column; }));
        continueToTheEnd();
    }
    // A row's × under the pointer.
    void removeRow(const QString& row)
    {
        detail_ui::ItemRow* item = hovered(row);
        ASSERT_TRUE(item) << row.toStdString();
        ASSERT_TRUE(item->removeButton()->isVisibleTo(item));
        item->removeButton()->click();
        test::flushDeletes();
    }
    // The nth choice row of a picker in the pane, once they are all there.
    void choose(const QString& picker, qsizetype index)
    {
        QList<QAbstractButton*> rows;
        ASSERT_TRUE(test::waitUntil([&] {
            test::flushDeletes();
            QWidget* box = test::shown(pane.get(), picker);
            rows = box ? test::allShown<QAbstractButton>(box, QStringLiteral("choiceRow")) : QList<QAbstractButton*>{};
            return rows.size() == 3;
        })) << picker.toStdString();
        rows.at(index)->click();
        test::flushDeletes();
    }
};

// ---- the settings as the file holds them, value by value ----

// One value of a source: a key, or one item of a key that holds items.
using Values = QMap<QString, QString>;

const QStringList& itemKeys()
{
    static const QStringList keys{NotionTodoSources::storageKey, NotionPagesSources::storageKey,
                                  TrelloBoardSources::storageKey, VdirRemindersConfig::enabledListIdsKey};
    return keys;
}

Values valuesOf(TourAndPane& t)
{
    // What the file holds, edited by hand or not (read beside the program, which saves
    // every change of a source's settings at once).
    const QMap<QString, QVariant> file = test::fileValues(t.world.settingsFile);
    Values values;
    for (const Source& source : SourceTransactions::allSources()) {
        for (const QString& key : SourceTransactions::keysOf(source)) {
            const QVariant stored = file.value(key);
            if (!stored.isValid())
                continue;
            const QByteArray bytes =
                stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
            const QJsonDocument document = QJsonDocument::fromJson(bytes);
            if (itemKeys().contains(key) && document.isObject()) {
                const QJsonObject items = document.object();
                for (auto it = items.begin(); it != items.end(); ++it)
                    values.insert(key + u'/' + it.key(),
                                  QString::fromUtf8(QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact)));
            } else if (itemKeys().contains(key) && document.isArray()) {
                // Lists: an item each; no item at all is every list.
                for (const QJsonValue& list : document.array())
                    values.insert(key + u'/' + list.toString(), QStringLiteral("on"));
            } else {
                values.insert(key, QString::fromUtf8(bytes));
            }
        }
    }
    return values;
}

QString itemOf(const QString& value) { return value.section(u'/', 1); }

// ---- the table ----

enum class Writer { tour, settings };
enum class Exit { finish, skipSource, footerSkip, windowClosed };
// Where the tour is when the Settings window acts: before its first save for the source,
// between its two saves, after them (still on the source), after it left the source.
enum class At { beforeSaves, betweenSaves, afterSaves, afterLeaving };

// The tour's part for each source: reaching it, its two saves, and the Continue that
// finishes it; after the second save it stands on one of the source's steps.
struct TourPart {
    QStringList items;
    std::function<void(TourAndPane&)> reach, firstSave, secondSave, finish;
};

// One change in the Settings window, or made by hand in the settings file: begun (a
// wizard opened) at one point of the tour and done (the wizard's Continue, the click
// itself, the file saved) at the same or a later one.
struct Change {
    const char* name;
    Kind kind;
    At begun;
    At done;
    // The items it may change (none for a source without items).
    std::function<QStringList(TourAndPane&)> items;
    std::function<void(TourAndPane&)> begin;
    std::function<void(TourAndPane&)> finish;
    // The values it saves as they are already (named as valuesOf names them): its own too.
    std::function<QStringList(TourAndPane&)> resaves = nullptr;
    // The tour then saves what the change saved, as it is already.
    bool toursSaveAgain = false;
    // What the source held before the tour.
    Before before = Before::setUp;
    // The tour's part, where it is not the source's usual one.
    std::function<TourPart(TourAndPane&)> tour = nullptr;
    // It saves nothing, not even as its own (a tap on the time window shown chosen).
    bool savesNothing = false;
};

struct Cell {
    std::string name;
    Change change;
    Exit exit;
    friend void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }
};


void pressUntilTheSourceIsLeft(TourAndPane& t, Kind kind)
{
    ASSERT_TRUE(t.next());
    ASSERT_NE(t.flow().currentSource(), sourceOf(kind)) << "the source finished";
}

// The mapping of the item shown, once its columns are there: Continue on both steps.
void mapItem(TourAndPane& t)
{
    ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
    ASSERT_TRUE(t.columnsShown());
    ASSERT_TRUE(t.next());
    ASSERT_EQ(t.flow().currentStep(), Step::markDone);
    ASSERT_TRUE(t.columnsShown());
}

TourPart tourPart(Kind kind, TourAndPane& t)
{
    switch (kind) {
    case Kind::pages: {
        // Chores saved first; then Chores and Errands, and back onto the pick step.
        const auto tickAndLeave = [kind](TourAndPane& t, const QStringList& pages) {
            for (const QString& page : pages)
                ASSERT_TRUE(t.tick(page));
            pressUntilTheSourceIsLeft(t, kind);
        };
        return {{t.items.first(), t.errands},
                [](TourAndPane& t) { ASSERT_TRUE(t.next()); },
                [=](TourAndPane& t) {
                    tickAndLeave(t, {t.items.first()});
                    ASSERT_TRUE(t.backTo(Step::pickDatabase, sourceOf(kind)));
                },
                [=](TourAndPane& t) {
                    tickAndLeave(t, {t.items.first(), t.errands});
                    ASSERT_TRUE(t.backTo(Step::pickDatabase, sourceOf(kind)));
                },
                [=](TourAndPane& t) { tickAndLeave(t, {t.items.first(), t.errands}); }};
    }
    case Kind::databases:
    case Kind::boards: {
        // Both items ticked: the first one mapped and saved, then the one from before
        // mapped anew and saved, which finishes the source; back onto its pick step, where
        // finishing it again maps both again.
        const auto tickAndMapTheFirst = [](TourAndPane& t) {
            for (const QString& item : t.items)
                ASSERT_TRUE(t.tick(item));
            ASSERT_TRUE(t.next());
            mapItem(t);
        };
        return {t.items,
                [=](TourAndPane& t) {
                    ASSERT_TRUE(t.next());
                    tickAndMapTheFirst(t);
                },
                [](TourAndPane& t) {
                    ASSERT_TRUE(t.next());
                    mapItem(t);
                },
                [kind](TourAndPane& t) {
                    pressUntilTheSourceIsLeft(t, kind);
                    ASSERT_TRUE(t.backTo(Step::pickDatabase, sourceOf(kind)));
                },
                [=](TourAndPane& t) {
                    tickAndMapTheFirst(t);
                    ASSERT_TRUE(t.next());
                    mapItem(t);
                    pressUntilTheSourceIsLeft(t, kind);
                }};
    }
    case Kind::reminders:
        // The list Work, then "Due today" on the time-window step.
        return {{QStringLiteral("work")},
                [](TourAndPane& t) {
                    if (!test::shown(t.step(), QStringLiteral("successMessage")))
                        t.answerConnect(Kind::reminders); // the folder, where none was chosen
                    ASSERT_FALSE(testing::Test::HasFatalFailure());
                    ASSERT_TRUE(t.next());
                },
                [](TourAndPane& t) {
                    ASSERT_TRUE(t.tick(QStringLiteral("work")));
                    ASSERT_TRUE(t.next());
                },
                [](TourAndPane& t) { t.walk(Kind::reminders).actOn(Step::pickTimeWindow, Visit::first); },
                [kind](TourAndPane& t) { pressUntilTheSourceIsLeft(t, kind); }};
    case Kind::obsidian:
        // The vault picked where none was connected; "Recent notes", then "Today's daily
        // note", on the reading step.
        return {{},
                [](TourAndPane& t) {
                    if (!test::shown(t.step(), QStringLiteral("successMessage")))
                        t.answerConnect(Kind::obsidian);
                    ASSERT_FALSE(testing::Test::HasFatalFailure());
                    ASSERT_TRUE(t.next());
                },
                [](TourAndPane& t) { t.walk(Kind::obsidian).actOn(Step::obsidianMode, Visit::first); },
                [](TourAndPane& t) { t.walk(Kind::obsidian).actOn(Step::obsidianMode, Visit::afterBack); },
                [kind](TourAndPane& t) { pressUntilTheSourceIsLeft(t, kind); }};
    }
    return {};
}

// Leaves the source as the exit does: on the step shown or, where it has no such button,
// on the nearest one back.
void leave(TourAndPane& t, Exit exit, const TourPart& tour)
{
    const auto offers = [&] {
        if (exit == Exit::footerSkip)
            return t.flow().canSkipCurrentStep();
        const Step step = t.flow().currentStep();
        return step != Step::pickTimeWindow && step != Step::obsidianMode;
    };
    switch (exit) {
    case Exit::finish:
        tour.finish(t);
        return;
    case Exit::windowClosed:
        t.window->close();
        ASSERT_TRUE(t.settle([&] { return t.onboarding.isCompleted(); }));
        return;
    case Exit::skipSource:
    case Exit::footerSkip:
        for (int i = 0; i < 4 && !offers(); ++i)
            ASSERT_TRUE(t.pressInFooter(QStringLiteral("back")));
        ASSERT_TRUE(exit == Exit::skipSource ? t.press(QStringLiteral("skipSource"))
                                             : t.pressInFooter(QStringLiteral("skip")));
        return;
    }
}

// What the file holds after each part, whose part it was, and what it saved as it was.
struct Stage {
    Writer writer;
    std::string what;
    Values values;
    QStringList resaved = {};
};

// Each part changed only what is its writer's: the source's own keys, and of its items
// those the writer deals with.
void expectOnlyItsOwn(const Stage& before, const Stage& after, const QStringList& sourceKeys, const QStringList& items)
{
    QStringList changed = before.values.keys() + after.values.keys();
    changed.removeDuplicates();
    for (const QString& value : std::as_const(changed)) {
        if (before.values.value(value) == after.values.value(value))
            continue;
        const QString key = value.section(u'/', 0, 0);
        EXPECT_TRUE(sourceKeys.contains(key)) << after.what << " changed " << value.toStdString();
        if (itemKeys().contains(key) && value.contains(u'/')) {
            EXPECT_TRUE(items.contains(itemOf(value))) << after.what << " changed the item " << itemOf(value).toStdString()
                                                       << ", not its own";
        }
    }
}

// A value after the tour left the source unfinished: as it stands where another writer
// (the Settings window, a hand edit) saved it last, also where that save left it as it
// was; the one before the tour's last saves where the tour saved it last.
QString putBack(const QList<Stage>& stages, const QString& value)
{
    const auto saved = [&](qsizetype i) {
        return stages.at(i).values.value(value) != stages.at(i - 1).values.value(value) ||
               stages.at(i).resaved.contains(value);
    };
    qsizetype last = -1;
    for (qsizetype i = 1; i < stages.size(); ++i)
        if (saved(i))
            last = i;
    if (last < 0)
        return stages.first().values.value(value);
    if (stages.at(last).writer == Writer::settings)
        return stages.last().values.value(value);
    qsizetype first = last;
    for (qsizetype i = last - 1; i >= 1; --i) {
        if (!saved(i))
            continue;
        if (stages.at(i).writer != Writer::tour)
            break;
        first = i;
    }
    return stages.at(first - 1).values.value(value);
}

// Every store shows what the owner holds: told at once of each change, also of an item a
// pick step left gave back.
void expectTheStoresShowTheOwners(TourAndPane& t, const std::string& when)
{
    SCOPED_TRACE(when);
    SourceSettings& settings = t.world.settings;
    test::TourWorld& w = t.world;
    EXPECT_EQ(w.notionConfigs.configs(), NotionTodoSources(settings).configs());
    EXPECT_EQ(w.notionPages.configs(), NotionPagesSources(settings).configs());
    EXPECT_EQ(w.trelloConfigs.configs(), TrelloBoardSources(settings).configs());
    const VdirRemindersConfig reminders(settings);
    EXPECT_EQ(w.reminders.enabledListIds(), reminders.enabledListIds());
    EXPECT_EQ(w.reminders.timeMode(), reminders.timeMode());
    EXPECT_EQ(w.reminders.includeUndated(), reminders.includeUndated());
    EXPECT_EQ(w.reminders.isUserDisabled(), reminders.isUserDisabled());
    EXPECT_EQ(w.reminders.folder(), reminders.folder());
    const ObsidianModeConfig mode(settings);
    EXPECT_EQ(w.mode.mode(), mode.mode());
    EXPECT_EQ(w.mode.selectedFolders(), mode.selectedFolders());
    EXPECT_EQ(w.vault.vaultPath(), ObsidianVaultStore(settings).vaultPath());
}

// Every store shows what the settings file holds, once the owner has read it: a change
// made by hand reaches them.
void expectTheStoresShowTheFile(TourAndPane& t)
{
    QStringList keys;
    for (const Source& source : SourceTransactions::allSources())
        keys += SourceTransactions::keysOf(source);
    t.world.settings.look(keys);
    expectTheStoresShowTheOwners(t, "at the end");
}

// The open pane shows the source as the file holds it, whoever changed it last (a put-back
// included); and no reminders lists are left enabled without a folder to read them in.
void expectThePaneShowsTheFile(TourAndPane& t, Kind kind)
{
    if (t.pane->hasWizard())
        return;
    if (kind == Kind::reminders) {
        const VdirRemindersConfig now(t.world.settings);
        EXPECT_TRUE(now.enabledListIds().isEmpty() || !now.folder().isEmpty()) << "lists enabled with no folder";
        const bool granted =
            !now.isUserDisabled() && FolderRemindersAccess::statusOf(now.folder()) == RemindersPermission::Status::authorized;
        EXPECT_TRUE(t.settle([&] {
            return (test::shown(t.pane.get(), QStringLiteral("remindersGranted")) != nullptr) == granted;
        })) << (granted ? "the pane says not connected" : "the pane still says connected");
    }
    if (kind == Kind::obsidian) {
        const bool connected = ObsidianVaultStore(t.world.settings).isConnected();
        EXPECT_TRUE(t.settle([&] {
            return (test::shown(t.pane.get(), QStringLiteral("obsidianConnected")) != nullptr) == connected;
        }));
    }
}

class TourAndTheSettingsWindow : public testing::TestWithParam<Cell> {};

TEST_P(TourAndTheSettingsWindow, KeepWhatEachSavedLastAndTheTourGivesBackOnlyItsOwn)
{
    const Cell& c = GetParam();
    const Kind kind = c.change.kind;
    TourAndPane t;
    test::LogCapture log;
    arrange(t, kind, c.change.before);
    // What the set-up wrote past the sources' owner is on disk too.
    t.world.defaults.sync();
    t.openPane(kind);
    const TourPart tour = c.change.tour ? c.change.tour(t) : tourPart(kind, t);
    const QStringList settingsItems = c.change.items ? c.change.items(t) : QStringList{};
    const QStringList sourceKeys = SourceTransactions::keysOf(sourceOf(kind));
    QList<Stage> stages{{Writer::tour, "before the tour", valuesOf(t)}};
    const auto stage = [&](Writer writer, const std::string& what, const QStringList& resaved = {}) {
        stages.append(Stage{writer, what, valuesOf(t), resaved});
        // A hand edit reaches the stores when the owner next reads the file; the rest at once.
        if (writer == Writer::tour)
            expectTheStoresShowTheOwners(t, what);
        expectOnlyItsOwn(stages.at(stages.size() - 2), stages.last(), sourceKeys,
                         writer == Writer::tour ? tour.items : settingsItems);
    };
    // The tour's part, which saves something of the source's.
    const auto toured = [&](const std::function<void(TourAndPane&)>& part, const std::string& what) {
        part(t);
        if (testing::Test::HasFatalFailure())
            return;
        const Values before = stages.last().values;
        stage(Writer::tour, what);
        // Where the tour saves what the Settings window saved, it may change nothing.
        if (!c.change.toursSaveAgain)
            ASSERT_NE(stages.last().values, before) << what << " saved nothing";
    };
    // The Settings window's part at this point of the tour.
    const auto settingsAt = [&](At at) {
        if (c.change.begun == at && c.change.begin) {
            c.change.begin(t);
            if (testing::Test::HasFatalFailure())
                return;
            stage(Writer::settings, "the Settings window beginning its change");
        }
        if (c.change.done == at) {
            c.change.finish(t);
            if (testing::Test::HasFatalFailure())
                return;
            const Values before = stages.last().values;
            const QStringList resaved = c.change.resaves ? c.change.resaves(t) : QStringList{};
            stage(Writer::settings, "the Settings window's change", resaved);
            for (const QString& value : resaved) {
                EXPECT_TRUE(before.contains(value)) << value.toStdString() << " was there before";
                EXPECT_EQ(stages.last().values.value(value), before.value(value)) << value.toStdString() << " saved as it was";
            }
            if (c.change.savesNothing)
                EXPECT_EQ(stages.last().values, before) << "the Settings window saved something";
            else if (resaved.isEmpty())
                ASSERT_NE(stages.last().values, before) << "the Settings window saved nothing";
        }
    };

    toConnect(t, kind);
    tour.reach(t);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    stage(Writer::tour, "the tour reaching the source");
    for (const auto& [at, save, what] : {std::tuple{At::beforeSaves, tour.firstSave, "the tour's first save"},
                                         std::tuple{At::betweenSaves, tour.secondSave, "the tour's second save"}}) {
        settingsAt(at);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        toured(save, what);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
    }
    settingsAt(At::afterSaves);
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    const QList<Stage> beforeLeaving = stages;
    leave(t, c.exit, tour);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ASSERT_TRUE(t.onboarding.isCompleted() || t.flow().currentSource() != sourceOf(kind)) << "the tour left the source";
    stage(Writer::tour, "the tour leaving the source");
    if (c.exit != Exit::finish) {
        // Left unfinished: what the tour saved last goes back, what the Settings window
        // saved last stays.
        QStringList values = stages.first().values.keys();
        for (const Stage& s : std::as_const(beforeLeaving))
            values += s.values.keys();
        values.removeDuplicates();
        for (const QString& value : std::as_const(values)) {
            EXPECT_EQ(stages.last().values.value(value).toStdString(), putBack(beforeLeaving, value).toStdString())
                << value.toStdString();
        }
    }
    settingsAt(At::afterLeaving);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    expectTheStoresShowTheFile(t);
    expectThePaneShowsTheFile(t, kind);
    // A change made by hand is told once, whatever reads it after.
    for (const QString& key : sourceKeys)
        EXPECT_LE(log.messages(QStringLiteral("lifecycle")).count(key + QStringLiteral(" changed outside the program's writers")), 1)
            << key.toStdString();
}

QStringList none(TourAndPane&) { return {}; }
QStringList homeList(TourAndPane&) { return {QStringLiteral("home")}; }
QStringList bothLists(TourAndPane&) { return {QStringLiteral("home"), QStringLiteral("work")}; }

// The values as valuesOf names them.
QString itemValue(const QString& key, const QString& item) { return key + u'/' + item; }

// "Edit lists" in the Reminders pane: its wizard, `list` ticked (or unticked) on its pick
// step, then Continue to its end.
std::function<void(TourAndPane&)> editLists(const char* list)
{
    return [list](TourAndPane& t) {
        ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("editLists")));
        // The folder is connected: its step says so and goes on to the lists.
        SourceWizardHost* host = t.wizard();
        ASSERT_TRUE(host);
        if (host->flow().currentStep() == Step::connectSource) {
            ASSERT_TRUE(t.settle([&] {
                WizardStep* step = t.pane->wizardHost() ? t.pane->wizardHost()->currentStepView() : nullptr;
                return step && step->primaryButton() && step->primaryButton()->isEnabled();
            }));
            t.pane->wizardHost()->currentStepView()->primaryButton()->click();
            ASSERT_TRUE(t.settle([&] {
                return t.pane->wizardHost() && t.pane->wizardHost()->flow().currentStep() == Step::pickDatabase &&
                       t.pane->wizardHost()->currentStepView();
            }));
        }
        t.finishWizard(QString::fromUtf8(list));
    };
}

// The settings file saved by hand between the tour's saves: an item of a key set (its
// JSON changed by `change`, or new) or removed, or a plain key set; the file saved in place
// within the same second, with its final line break or without.
std::function<void(TourAndPane&)> itemByHand(QString key, std::function<QString(TourAndPane&)> item,
                                             std::function<std::optional<QJsonObject>(QJsonObject)> change,
                                             bool finalLineBreak = true)
{
    return [=](TourAndPane& t) {
        const QString id = item(t);
        const QJsonObject was = test::fileObject(t.world.settingsFile, key).value(id).toObject();
        const std::optional<QJsonObject> now = change(was);
        test::editItemByHand(t.world.settingsFile, key, id, now ? std::optional<QJsonValue>(*now) : std::nullopt,
                             {true, finalLineBreak});
    };
}

std::function<void(TourAndPane&)> valueByHand(QString key, QVariant value, bool finalLineBreak = true)
{
    return [=](TourAndPane& t) { test::editByHand(t.world.settingsFile, key, value, {true, finalLineBreak}); };
}

// The reminders lists saved by hand, one list added or removed.
std::function<void(TourAndPane&)> listByHand(QString list, bool added)
{
    return [=](TourAndPane& t) {
        const QVariant stored = test::fileValues(t.world.settingsFile).value(VdirRemindersConfig::enabledListIdsKey);
        QJsonArray lists = QJsonDocument::fromJson(stored.toByteArray()).array();
        if (added)
            lists.append(list);
        else
            for (qsizetype i = lists.size() - 1; i >= 0; --i)
                if (lists.at(i).toString() == list)
                    lists.removeAt(i);
        test::editByHand(t.world.settingsFile, VdirRemindersConfig::enabledListIdsKey,
                         QJsonDocument(lists).toJson(QJsonDocument::Compact));
    };
}

std::function<QString(TourAndPane&)> toursFirst() { return [](TourAndPane& t) { return t.items.first(); }; }
std::function<QString(TourAndPane&)> fromBefore() { return [](TourAndPane& t) { return t.items.last(); }; }
std::function<QString(TourAndPane&)> fixed(const char* id)
{
    return [id](TourAndPane&) { return QString::fromUtf8(id); };
}

// "Add …" in the pane: its wizard, on its pick step.
std::function<void(TourAndPane&)> openWizard(const char* button)
{
    return [button](TourAndPane& t) {
        ASSERT_TRUE(test::click(t.pane.get(), QString::fromUtf8(button)));
        ASSERT_TRUE(t.wizard());
    };
}

QList<Change> changes()
{
    using K = Kind;
    return {
        // Notion pages: the tour saves Chores, then Chores and Errands; Reading was set up before.
        {"AddPageAcrossTheToursFirstSave", K::pages, At::beforeSaves, At::betweenSaves,
         [](TourAndPane& t) { return QStringList{t.ideas}; }, openWizard("addPage"),
         [](TourAndPane& t) { t.finishWizard(t.ideas); }},
        {"AddPageAcrossTheToursLeaving", K::pages, At::betweenSaves, At::afterLeaving,
         [](TourAndPane& t) { return QStringList{t.ideas}; }, openWizard("addPage"),
         [](TourAndPane& t) { t.finishWizard(t.ideas); }},
        {"PageFromBeforeRemovedBeforeTheToursSaves", K::pages, At::beforeSaves, At::beforeSaves,
         [](TourAndPane& t) { return QStringList{t.items.last()}; }, nullptr,
         [](TourAndPane& t) { t.removeRow(QStringLiteral("page-") + t.items.last()); }},
        {"ToursPageRemovedAfterItsSaves", K::pages, At::afterSaves, At::afterSaves,
         [](TourAndPane& t) { return QStringList{t.items.first()}; }, nullptr,
         [](TourAndPane& t) { t.removeRow(QStringLiteral("page-") + t.items.first()); }},
        // Notion databases: the tour maps Sprint, then Home anew; Home was set up before.
        {"AddDatabaseAcrossTheToursFirstSave", K::databases, At::beforeSaves, At::betweenSaves,
         [](TourAndPane& t) { return QStringList{t.chores}; }, openWizard("addDatabase"),
         [](TourAndPane& t) { t.finishWizard(t.chores); }},
        {"DatabaseFromBeforeRemovedBeforeTheToursSaves", K::databases, At::beforeSaves, At::beforeSaves,
         [](TourAndPane& t) { return QStringList{t.items.last()}; }, nullptr,
         [](TourAndPane& t) { t.removeRow(QStringLiteral("database-") + t.items.last()); }},
        {"ToursDatabaseRemovedAfterItsSaves", K::databases, At::afterSaves, At::afterSaves,
         [](TourAndPane& t) { return QStringList{t.items.first()}; }, nullptr,
         [](TourAndPane& t) { t.removeRow(QStringLiteral("database-") + t.items.first()); }},
        {"ToursDatabaseRemappedAfterItsSaves", K::databases, At::afterSaves, At::afterSaves,
         [](TourAndPane& t) { return QStringList{t.items.first()}; }, nullptr,
         [](TourAndPane& t) { t.remapRow(QStringLiteral("database-") + t.items.first(), QStringLiteral("Not started")); }},
        // Trello: the tour maps Launch, then Garden anew; Garden was set up before.
        {"AddBoardAcrossTheToursLeaving", K::boards, At::betweenSaves, At::afterLeaving,
         [](TourAndPane&) { return QStringList{QStringLiteral("b9")}; }, openWizard("addBoard"),
         [](TourAndPane& t) { t.finishWizard(QStringLiteral("b9")); }},
        {"ToursBoardRemovedBetweenItsSaves", K::boards, At::betweenSaves, At::betweenSaves,
         [](TourAndPane& t) { return QStringList{t.items.first()}; }, nullptr,
         [](TourAndPane& t) { t.removeRow(QStringLiteral("board-") + t.items.first()); }},
        {"ToursBoardRemappedAfterItsSaves", K::boards, At::afterSaves, At::afterSaves,
         [](TourAndPane& t) { return QStringList{t.items.first()}; }, nullptr,
         [](TourAndPane& t) { t.remapRow(QStringLiteral("board-") + t.items.first(), QStringLiteral("todo")); }},
        // Reminders: the tour ticks Work, then takes "Due today".
        {"RemindersDisconnectedBeforeTheToursSaves", K::reminders, At::beforeSaves, At::beforeSaves, homeList, nullptr,
         [](TourAndPane& t) { ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("disconnect"))); }},
        {"TimeWindowPickedBetweenTheToursSaves", K::reminders, At::betweenSaves, At::betweenSaves, none, nullptr,
         [](TourAndPane& t) { t.choose(QStringLiteral("remindersTimeWindowPicker"), 0); }},
        {"TimeWindowPickedAfterTheToursSaves", K::reminders, At::afterSaves, At::afterSaves, none, nullptr,
         [](TourAndPane& t) { t.choose(QStringLiteral("remindersTimeWindowPicker"), 0); }},
        {"AnotherRemindersFolderAfterTheToursSaves", K::reminders, At::afterSaves, At::afterSaves, bothLists, nullptr,
         [](TourAndPane& t) {
             t.remindersFolderAnswer = t.otherFolder.path();
             ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("anotherFolder")));
             ASSERT_TRUE(t.settle([&] { return t.world.reminders.folder() == t.otherFolder.path(); }));
         }},
        // Obsidian: the tour takes "Recent notes", then "Today's daily note".
        {"ReadingModePickedBetweenTheToursSaves", K::obsidian, At::betweenSaves, At::betweenSaves, none, nullptr,
         [](TourAndPane& t) { t.choose(QStringLiteral("obsidianModePicker"), 2); }},
        {"VaultChangedBetweenTheToursSaves", K::obsidian, At::betweenSaves, At::betweenSaves, none, nullptr,
         [](TourAndPane& t) {
             t.knownVaults = {{QStringLiteral("v2"), QStringLiteral("vault"), QUrl::fromLocalFile(t.otherVault.path()),
                               {}, true, false, true}};
             ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("changeVault")));
             ASSERT_TRUE(t.settle([&] { return t.sheet != nullptr; }));
             ASSERT_TRUE(test::clickWhere(t.sheet, QStringLiteral("vaultRow"), [](QAbstractButton* row) {
                 return row->property("vaultId").toString() == QStringLiteral("v2");
             }));
             ASSERT_TRUE(t.settle([&] { return t.world.vault.vaultPath() == t.otherVault.path(); }));
         }},
        {"ReadingModePickedAfterTheToursSaves", K::obsidian, At::afterSaves, At::afterSaves, none, nullptr,
         [](TourAndPane& t) { t.choose(QStringLiteral("obsidianModePicker"), 1); }},
        {"ObsidianDisconnectedAfterTheToursSaves", K::obsidian, At::afterSaves, At::afterSaves, none, nullptr,
         [](TourAndPane& t) { ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("disconnect"))); }},
        {"FolderAddedAfterTheToursSaves", K::obsidian, At::afterSaves, At::afterSaves, none, nullptr,
         [](TourAndPane& t) {
             t.choose(QStringLiteral("obsidianModePicker"), 2);
             ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("addFolder")));
             ASSERT_TRUE(t.settle([&] { return t.world.mode.selectedFolders().contains(QStringLiteral("Areas")); }));
         }},
    };
}

// The tour on the reading step of the vault it connected: "Specific folders only", then the
// folder Areas added in its folder dialog.
TourPart toursFolderInTheVault(TourAndPane& t)
{
    QDir().mkpath(t.vaultInTour.file(QStringLiteral("Areas")));
    t.world.services.chooseFolderInVault = [&t](QWidget*, const QString&) {
        return std::optional<QString>(t.vaultInTour.file(QStringLiteral("Areas")));
    };
    TourPart part = tourPart(Kind::obsidian, t);
    part.firstSave = [](TourAndPane& t) {
        const QList<QAbstractButton*> rows = test::allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow"));
        ASSERT_EQ(rows.size(), 3);
        rows.at(2)->click();
        test::flushDeletes();
    };
    part.secondSave = [](TourAndPane& t) {
        ASSERT_TRUE(t.press(QStringLiteral("addFolder")));
        ASSERT_TRUE(t.settle([&] { return t.world.mode.selectedFolders() == QStringList{QStringLiteral("Areas")}; }));
    };
    return part;
}

// One writer saving what the other saved already, in either order: the Settings window
// after the tour's save of the same, or before it.
QList<Change> sameSaves()
{
    using K = Kind;
    const QString pages = NotionPagesSources::storageKey, databases = NotionTodoSources::storageKey,
                  boards = TrelloBoardSources::storageKey, lists = VdirRemindersConfig::enabledListIdsKey;
    const auto first = [](TourAndPane& t) { return QStringList{t.items.first()}; };
    // The database the tour maps first is the one set up before; the other it maps second.
    const auto mappedFirst = [](TourAndPane& t) { return QStringList{t.items.last()}; };
    const auto b1 = [](TourAndPane&) { return QStringList{QStringLiteral("b1")}; };
    const auto work = [](TourAndPane&) { return QStringList{QStringLiteral("work")}; };
    const auto wizardOf = [](const char* button) {
        return [button](TourAndPane& t, const QString& item) {
            ASSERT_TRUE(test::click(t.pane.get(), QString::fromUtf8(button)));
            t.finishWizard(item);
        };
    };
    const auto addPage = wizardOf("addPage");
    const auto addDatabase = wizardOf("addDatabase");
    const auto addBoard = wizardOf("addBoard");
    return {
        {"AddPageOfThePageTheTourSaved", K::pages, At::betweenSaves, At::betweenSaves, first, nullptr,
         [=](TourAndPane& t) { addPage(t, t.items.first()); },
         [=](TourAndPane& t) { return QStringList{itemValue(pages, t.items.first())}; }},
        {"AddPageOfThePageTheTourThenSaves", K::pages, At::beforeSaves, At::beforeSaves, first, nullptr,
         [=](TourAndPane& t) { addPage(t, t.items.first()); }, nullptr, true},
        {"AddDatabaseOfTheDatabaseTheTourMapped", K::databases, At::betweenSaves, At::betweenSaves, mappedFirst, nullptr,
         [=](TourAndPane& t) { addDatabase(t, t.items.last()); },
         [=](TourAndPane& t) { return QStringList{itemValue(databases, t.items.last())}; }},
        {"AddDatabaseOfTheDatabaseTheTourThenMaps", K::databases, At::beforeSaves, At::beforeSaves, first, nullptr,
         [=](TourAndPane& t) { addDatabase(t, t.items.first()); }, nullptr, true},
        {"AddBoardOfTheBoardTheTourMapped", K::boards, At::betweenSaves, At::betweenSaves, b1, nullptr,
         [=](TourAndPane& t) { addBoard(t, QStringLiteral("b1")); },
         [=](TourAndPane&) { return QStringList{itemValue(boards, QStringLiteral("b1"))}; }},
        {"AddBoardOfTheBoardTheTourThenMaps", K::boards, At::beforeSaves, At::beforeSaves, b1, nullptr,
         [=](TourAndPane& t) { addBoard(t, QStringLiteral("b1")); }, nullptr, true},
        // "Edit lists" starts with the lists enabled ticked: its Continue saves them again.
        {"EditListsAddingAListBetweenTheToursSaves", K::reminders, At::betweenSaves, At::betweenSaves,
         [](TourAndPane&) { return QStringList{QStringLiteral("errands")}; }, nullptr, editLists("errands"),
         [=](TourAndPane&) { return QStringList{itemValue(lists, QStringLiteral("home")), itemValue(lists, QStringLiteral("work"))}; }},
        {"EditListsTickingTheToursListBeforeItsSave", K::reminders, At::beforeSaves, At::beforeSaves, work, nullptr,
         editLists("work"), [=](TourAndPane&) { return QStringList{itemValue(lists, QStringLiteral("home"))}; }, true},
        {"EditListsUntickingTheToursListAfterItsSaves", K::reminders, At::afterSaves, At::afterSaves, work, nullptr,
         [](TourAndPane& t) {
             editLists("work")(t);
             EXPECT_FALSE(t.world.reminders.enabledListIds().contains(QStringLiteral("work"))) << "unticked, taken out";
         },
         [=](TourAndPane&) { return QStringList{itemValue(lists, QStringLiteral("home"))}; }},
        // The window the tour picked shows chosen: tapped again it is nobody's save, and the
        // tour's goes back with the source.
        {"TimeWindowPickedAsTheTourPickedIt", K::reminders, At::afterSaves, At::afterSaves, none, nullptr,
         [](TourAndPane& t) { t.choose(QStringLiteral("remindersTimeWindowPicker"), 1); }, nullptr, false,
         Before::setUp, nullptr, true},
        {"TimeWindowPickedAsTheTourThenPicksIt", K::reminders, At::beforeSaves, At::beforeSaves, none, nullptr,
         [](TourAndPane& t) { t.choose(QStringLiteral("remindersTimeWindowPicker"), 1); }, nullptr, true},
        {"ReadingModePickedAsTheTourPickedIt", K::obsidian, At::betweenSaves, At::betweenSaves, none, nullptr,
         [](TourAndPane& t) { t.choose(QStringLiteral("obsidianModePicker"), 1); },
         [](TourAndPane&) { return QStringList{ObsidianModeConfig::modeKey}; }},
        {"ReadingModePickedAsTheTourThenPicksIt", K::obsidian, At::beforeSaves, At::beforeSaves, none, nullptr,
         [](TourAndPane& t) { t.choose(QStringLiteral("obsidianModePicker"), 1); }, nullptr, true},
        // The tour connects the vault (none was), and "Change vault…" picks that vault.
        {"VaultChangedToTheVaultTheTourConnected", K::obsidian, At::betweenSaves, At::betweenSaves, none, nullptr,
         [](TourAndPane& t) {
             ASSERT_TRUE(t.settle([&] { return test::shown(t.pane.get(), QStringLiteral("changeVault")) != nullptr; }));
             ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("changeVault")));
             ASSERT_TRUE(t.settle([&] { return t.sheet != nullptr; }));
             ASSERT_TRUE(test::clickWhere(t.sheet, QStringLiteral("vaultRow"), [](QAbstractButton* row) {
                 return row->property("vaultId").toString() == QStringLiteral("v1");
             }));
             test::flushDeletes();
         },
         [](TourAndPane&) { return QStringList{ObsidianVaultStore::vaultPathKey, ObsidianVaultStore::vaultNameKey}; },
         false, Before::nothing},
        // The tour connects the reminders folder (none was chosen), and the Settings window
        // chooses that folder again: in the pane's "Choose another folder…", and on the
        // connect step of "Edit lists", run to its end.
        {"AnotherFolderOfTheFolderTheTourConnected", K::reminders, At::betweenSaves, At::betweenSaves, none, nullptr,
         [](TourAndPane& t) {
             t.remindersFolderAnswer = t.vdir.path();
             ASSERT_TRUE(t.settle([&] { return test::shown(t.pane.get(), QStringLiteral("anotherFolder")) != nullptr; }))
                 << "the pane shows the folder the tour connected";
             ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("anotherFolder")));
         },
         [](TourAndPane&) { return QStringList{VdirRemindersConfig::folderKey}; }, false, Before::nothing},
        {"EditListsAnotherFolderOfTheFolderTheTourConnected", K::reminders, At::betweenSaves, At::betweenSaves, work,
         nullptr,
         [](TourAndPane& t) {
             ASSERT_TRUE(t.settle([&] { return test::shown(t.pane.get(), QStringLiteral("editLists")) != nullptr; }));
             ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("editLists")));
             SourceWizardHost* host = t.wizard();
             ASSERT_TRUE(host);
             ASSERT_EQ(host->flow().currentStep(), Step::connectSource);
             t.remindersFolderAnswer = t.vdir.path();
             ASSERT_TRUE(t.ready(host->currentStepView(), QStringLiteral("anotherFolder")));
             ASSERT_TRUE(test::click(host->currentStepView(), QStringLiteral("anotherFolder")));
             t.continueToTheEnd();
         },
         [=](TourAndPane&) { return QStringList{VdirRemindersConfig::folderKey, itemValue(lists, QStringLiteral("work"))}; },
         false, Before::nothing},
        // Switched off in the pane, then on again through its wizard ("Allow Reminders
        // access"), which finds the folder the tour connected and connects it too.
        {"AccessAllowedAgainOnTheFolderTheTourConnected", K::reminders, At::betweenSaves, At::betweenSaves, work,
         [](TourAndPane& t) {
             ASSERT_TRUE(t.ready(t.pane.get(), QStringLiteral("disconnect")));
             ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("disconnect")));
         },
         [](TourAndPane& t) {
             ASSERT_TRUE(t.ready(t.pane.get(), QStringLiteral("allowReminders")));
             ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("allowReminders")));
             SourceWizardHost* host = t.wizard();
             ASSERT_TRUE(host);
             ASSERT_EQ(host->flow().currentStep(), Step::connectSource);
             ASSERT_TRUE(t.ready(host->currentStepView(), QStringLiteral("connect")));
             ASSERT_TRUE(test::click(host->currentStepView(), QStringLiteral("connect")));
             t.continueToTheEnd();
         },
         [](TourAndPane&) { return QStringList{VdirRemindersConfig::folderKey}; }, false, Before::nothing},
        // The tour reads specific folders of the vault it connects and adds Areas; "Add
        // folder…" in the pane adds Areas again.
        {"FolderAddedAgainThatTheTourAdded", K::obsidian, At::afterSaves, At::afterSaves, none, nullptr,
         [](TourAndPane& t) {
             ASSERT_TRUE(t.ready(t.pane.get(), QStringLiteral("addFolder")));
             ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("addFolder")));
         },
         [](TourAndPane&) { return QStringList{ObsidianModeConfig::selectedFoldersKey}; }, false, Before::nothing,
         toursFolderInTheVault},
    };
}

// The settings file edited by hand between or after the tour's saves: a value changed, an
// item added or removed, the file saved without a final line break.
QList<Change> handEdits()
{
    using K = Kind;
    const QString pages = NotionPagesSources::storageKey, databases = NotionTodoSources::storageKey,
                  boards = TrelloBoardSources::storageKey;
    const auto ids = [](std::function<QString(TourAndPane&)> id) {
        return [id](TourAndPane& t) { return QStringList{id(t)}; };
    };
    const auto removed = [](QJsonObject) { return std::optional<QJsonObject>(); };
    const auto with = [](const char* field, QJsonValue value) {
        return [field, value](QJsonObject object) {
            object.insert(QString::fromUtf8(field), value);
            return std::optional<QJsonObject>(object);
        };
    };
    const auto is = [](QJsonObject object) { return [object](QJsonObject) { return std::optional<QJsonObject>(object); }; };
    const auto ideas = [](TourAndPane& t) { return t.ideas; };
    const auto chores = [](TourAndPane& t) { return t.chores; };
    const auto edit = [](std::function<void(TourAndPane&)> byHand) { return byHand; };
    return {
        {"PageAddedByHand", K::pages, At::betweenSaves, At::betweenSaves, ids(ideas), nullptr,
         [=](TourAndPane& t) {
             itemByHand(pages, ideas, is({{"pageId", t.ideas}, {"pageTitle", "Ideas"}}))(t);
         }},
        {"PageRemovedByHand", K::pages, At::betweenSaves, At::betweenSaves, ids(fromBefore()), nullptr,
         edit(itemByHand(pages, fromBefore(), removed))},
        // The file the same size, saved within the same second.
        {"ToursPageRetitledByHand", K::pages, At::betweenSaves, At::betweenSaves, ids(toursFirst()), nullptr,
         edit(itemByHand(pages, toursFirst(), with("pageTitle", "Weekly")))},
        {"PageRetitledByHandWithoutAFinalLineBreak", K::pages, At::betweenSaves, At::betweenSaves, ids(fromBefore()),
         nullptr, edit(itemByHand(pages, fromBefore(), with("pageTitle", "Reading, later"), false))},
        {"DatabaseAddedByHand", K::databases, At::betweenSaves, At::betweenSaves, ids(chores), nullptr,
         [=](TourAndPane& t) {
             itemByHand(databases, chores,
                        is({{"databaseId", t.chores}, {"databaseName", "Chores"}, {"statusPropertyName", "Status"},
                            {"nextStatuses", QJsonArray{"Not started"}}, {"ownerOnly", false}, {"statusKind", "status"}}))(t);
         }},
        {"DatabaseRemovedByHand", K::databases, At::betweenSaves, At::betweenSaves, ids(fromBefore()), nullptr,
         edit(itemByHand(databases, fromBefore(), removed))},
        {"ToursDatabaseRemappedByHand", K::databases, At::betweenSaves, At::betweenSaves, ids(toursFirst()), nullptr,
         edit(itemByHand(databases, toursFirst(), with("nextStatuses", QJsonArray{"Blocked"})))},
        {"DatabaseRenamedByHandWithoutAFinalLineBreak", K::databases, At::betweenSaves, At::betweenSaves,
         ids(fromBefore()), nullptr, edit(itemByHand(databases, fromBefore(), with("databaseName", "Home, renamed"), false))},
        {"BoardAddedByHand", K::boards, At::betweenSaves, At::betweenSaves, ids(fixed("b9")), nullptr,
         edit(itemByHand(boards, fixed("b9"),
                         is({{"boardId", "b9"}, {"boardName", "Errands"}, {"nextListIds", QJsonArray{"e1"}},
                             {"ownerOnly", false}, {"listNames", QJsonObject{}}})))},
        {"BoardRemovedByHand", K::boards, At::betweenSaves, At::betweenSaves, ids(fromBefore()), nullptr,
         edit(itemByHand(boards, fromBefore(), removed))},
        {"ToursBoardChangedByHand", K::boards, At::betweenSaves, At::betweenSaves, ids(toursFirst()), nullptr,
         edit(itemByHand(boards, toursFirst(), with("boardName", "Rocket")))},
        {"BoardRenamedByHandWithoutAFinalLineBreak", K::boards, At::betweenSaves, At::betweenSaves, ids(fromBefore()),
         nullptr, edit(itemByHand(boards, fromBefore(), with("boardName", "Garden, renamed"), false))},
        {"ListAddedByHand", K::reminders, At::betweenSaves, At::betweenSaves,
         [](TourAndPane&) { return QStringList{QStringLiteral("errands")}; }, nullptr, listByHand(QStringLiteral("errands"), true)},
        {"ListRemovedByHand", K::reminders, At::betweenSaves, At::betweenSaves, homeList, nullptr,
         listByHand(QStringLiteral("home"), false)},
        {"TimeWindowChangedByHand", K::reminders, At::betweenSaves, At::betweenSaves, none, nullptr,
         valueByHand(VdirRemindersConfig::timeModeKey, QStringLiteral("all"))},
        {"UndatedSwitchedByHandWithoutAFinalLineBreak", K::reminders, At::betweenSaves, At::betweenSaves, none, nullptr,
         valueByHand(VdirRemindersConfig::includeUndatedKey, QStringLiteral("false"), false)},
        // After the tour switched the undated ones off: the file read again holds its
        // Boolean as text, which is still the tour's own; switched back by hand, it is not.
        {"ListAddedByHandAfterTheToursSaves", K::reminders, At::afterSaves, At::afterSaves,
         [](TourAndPane&) { return QStringList{QStringLiteral("errands")}; }, nullptr, listByHand(QStringLiteral("errands"), true)},
        {"UndatedSwitchedBackByHandAfterTheToursSaves", K::reminders, At::afterSaves, At::afterSaves, none, nullptr,
         valueByHand(VdirRemindersConfig::includeUndatedKey, QStringLiteral("true"))},
        {"ReadingModeChangedByHand", K::obsidian, At::betweenSaves, At::betweenSaves, none, nullptr,
         valueByHand(ObsidianModeConfig::modeKey, QStringLiteral("folder-mode"))},
        {"FoldersChangedByHandWithoutAFinalLineBreak", K::obsidian, At::betweenSaves, At::betweenSaves, none, nullptr,
         valueByHand(ObsidianModeConfig::selectedFoldersKey, QByteArray(R"(["Projects","Areas"])"), false)},
    };
}

QList<Cell> cells()
{
    static const char* exits[] = {"ThenFinished", "ThenSkipThisSource", "ThenFooterSkip", "ThenWindowClosed"};
    QList<Cell> out;
    for (const Change& change : changes() + sameSaves() + handEdits())
        for (Exit exit : {Exit::finish, Exit::skipSource, Exit::footerSkip, Exit::windowClosed})
            out << Cell{std::string(change.name) + exits[int(exit)], change, exit};
    return out;
}

INSTANTIATE_TEST_SUITE_P(TourAndSettingsWindow, TourAndTheSettingsWindow, testing::ValuesIn(cells()), test::CaseName{});

// ---- the open pane follows the file ----

// One change the pane did not make, and what the open pane shows once it is made.
struct PaneCell {
    std::string name;
    Kind kind;
    Before before;
    std::function<void(TourAndPane&)> change;
    std::function<bool(TourAndPane&)> shows;
    // Made by hand: the program writes nothing meanwhile.
    bool byHand = true;
    // Made while no pane was open, before the pane opens.
    bool beforeOpening = false;
    friend void PrintTo(const PaneCell& c, std::ostream* os) { *os << c.name; }
};

// The name an item row of the pane shows.
QString rowName(TourAndPane& t, const QString& row)
{
    auto* item = test::shown<detail_ui::ItemRow>(t.pane.get(), row);
    auto* name = item ? item->findChild<TextLine*>(QStringLiteral("itemName")) : nullptr;
    return name ? name->text() : QString();
}

// A path as long as `path`, of nothing there.
QString goneOfTheSameLength(const QString& path) { return path.chopped(1) + (path.endsWith(u'x') ? u'y' : u'x'); }

class TheOpenPane : public testing::TestWithParam<PaneCell> {};

// The pane open on the source, the file changed by hand (saved in place with the same
// size, by sed -i, by vim) or a source put back by the tour: the pane shows it, with no
// other write made.
TEST_P(TheOpenPane, ShowsTheFileWithoutAnotherWrite)
{
    const PaneCell& c = GetParam();
    TourAndPane t;
    arrange(t, c.kind, c.before);
    t.world.defaults.sync();
    const QStringList written = t.world.defaults.written;
    if (c.beforeOpening)
        c.change(t);
    t.openPane(c.kind);
    test::flushDeletes();
    if (!c.beforeOpening)
        c.change(t);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    EXPECT_TRUE(t.settle([&] { return c.shows(t); })) << "the pane shows what the file holds";
    if (c.byHand)
        EXPECT_EQ(t.world.defaults.written, written) << "nothing written since the hand edit";
}

std::vector<PaneCell> paneCells()
{
    using K = Kind;
    // Each edit keeps the file's size.
    struct Edit {
        const char* name;
        Kind kind;
        std::function<void(TourAndPane&, test::EditorSave)> edit;
        std::function<bool(TourAndPane&)> shows;
    };
    const QString pages = NotionPagesSources::storageKey, databases = NotionTodoSources::storageKey,
                  boards = TrelloBoardSources::storageKey;
    const auto with = [](const char* field, const char* value) {
        return [field, value](QJsonObject object) {
            object.insert(QString::fromUtf8(field), QString::fromUtf8(value));
            return std::optional<QJsonObject>(object);
        };
    };
    const auto item = [](QString key, std::function<QString(TourAndPane&)> id,
                         std::function<std::optional<QJsonObject>(QJsonObject)> change) {
        return [=](TourAndPane& t, test::EditorSave save) {
            const QJsonObject was = test::fileObject(t.world.settingsFile, key).value(id(t)).toObject();
            test::editItemByHand(t.world.settingsFile, key, id(t), *change(was), save);
        };
    };
    const Edit edits[] = {
        {"DatabaseRenamedByHand", K::databases, item(databases, fromBefore(), with("databaseName", "Home (edited)")),
         [](TourAndPane& t) { return rowName(t, QStringLiteral("database-") + t.items.last()) == u"Home (edited)"; }},
        {"PageRetitledByHand", K::pages, item(pages, fromBefore(), with("pageTitle", "Writing")),
         [](TourAndPane& t) { return rowName(t, QStringLiteral("page-") + t.items.last()) == u"Writing"; }},
        {"BoardRenamedByHand", K::boards, item(boards, fixed("b3"), with("boardName", "Garden (edited)")),
         [](TourAndPane& t) { return rowName(t, QStringLiteral("board-b3")) == u"Garden (edited)"; }},
        {"RemindersFolderChangedByHand", K::reminders,
         [](TourAndPane& t, test::EditorSave save) {
             test::editByHand(t.world.settingsFile, VdirRemindersConfig::folderKey, goneOfTheSameLength(t.vdir.path()), save);
         },
         [](TourAndPane& t) { return test::shown(t.pane.get(), QStringLiteral("remindersNeeded")) != nullptr; }},
        {"VaultChangedByHand", K::obsidian,
         [](TourAndPane& t, test::EditorSave save) {
             test::editByHand(t.world.settingsFile, ObsidianVaultStore::vaultPathKey,
                              goneOfTheSameLength(t.vaultBefore.path()), save);
         },
         [](TourAndPane& t) { return test::shown(t.pane.get(), QStringLiteral("obsidianMissing")) != nullptr; }},
    };
    const std::pair<const char*, test::EditorSave> ways[] = {
        {"InPlace", {true, true}}, {"BySedI", {false, true}}, {"ByVim", {false, true, true}}};
    std::vector<PaneCell> out;
    for (const Edit& e : edits) {
        for (const auto& [way, save] : ways)
            out.push_back({std::string(e.name) + way, e.kind, Before::setUp,
                           [edit = e.edit, save](TourAndPane& t) { edit(t, save); }, e.shows});
        out.push_back({std::string(e.name) + "BeforeThePaneOpened", e.kind, Before::setUp,
                       [edit = e.edit](TourAndPane& t) { edit(t, {false, true}); }, e.shows, true, true});
    }

    // The tour saves for the source while the pane is open, which the pane shows; then it
    // puts the source back.
    const auto putBack = [](Kind kind, Exit exit, std::function<bool(TourAndPane&)> shownSaved) {
        return [=](TourAndPane& t) {
            const TourPart tour = tourPart(kind, t);
            toConnect(t, kind);
            tour.reach(t);
            tour.firstSave(t);
            ASSERT_FALSE(testing::Test::HasFatalFailure());
            ASSERT_TRUE(t.settle([&] { return shownSaved(t); })) << "the pane shows the tour's save";
            leave(t, exit, tour);
        };
    };
    const auto shows = [](const char* name) {
        return [name](TourAndPane& t) { return test::shown(t.pane.get(), QString::fromUtf8(name)) != nullptr; };
    };
    const auto showsPage = [](bool toured) {
        return [toured](TourAndPane& t) {
            return (test::shown(t.pane.get(), QStringLiteral("page-") + t.items.first()) != nullptr) == toured &&
                   test::shown(t.pane.get(), QStringLiteral("page-") + t.items.last());
        };
    };
    for (const auto& [exit, name] : {std::pair{Exit::skipSource, "ThenSkipThisSource"}, std::pair{Exit::windowClosed, "ThenWindowClosed"}}) {
        out.push_back({std::string("RemindersFolderTheTourConnected") + name, K::reminders, Before::nothing,
                       putBack(K::reminders, exit, shows("remindersGranted")), shows("remindersAllow"), false});
        out.push_back({std::string("VaultTheTourConnected") + name, K::obsidian, Before::nothing,
                       putBack(K::obsidian, exit, shows("obsidianConnected")), shows("obsidianEmpty"), false});
        out.push_back({std::string("PageTheTourSaved") + name, K::pages, Before::setUp, putBack(K::pages, exit, showsPage(true)),
                       showsPage(false), false});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(PaneFollowsTheFile, TheOpenPane, testing::ValuesIn(paneCells()), test::CaseName{});

} // namespace
} // namespace velled
