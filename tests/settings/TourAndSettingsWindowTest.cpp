// The tour and the Settings window writing one source's settings in turn: the Settings
// window's wizards ("Add page", "Add database", "Add board") and its pane actions (a row's
// ×, "Disconnect", the time-window, vault, reading-mode and folder pickers) before, between
// and after the tour's own saves, each against every way the tour leaves the source. What
// each writer saved last stays; what the tour saved alone goes back when it leaves the
// source unfinished, and stays when it finishes it; each writer changes only what is its
// own. The real tour window and the real detail panes and their wizards, over the fake
// Notion and Trello servers, vdir folders and vaults.
#include "SourcesWorld.h"
#include "onboarding/TourWalk.h"
#include "settings/NotionSourceDetail.h"
#include "settings/ObsidianSourceDetail.h"
#include "settings/RemindersSourceDetail.h"
#include "settings/SourceWizardHost.h"
#include "settings/TrelloSourceDetail.h"
#include "support/ParamNames.h"

#include <QEnterEvent>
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
                                  TrelloBoardSources::storageKey};
    return keys;
}

Values valuesOf(TourAndPane& t)
{
    Values values;
    for (const Source& source : SourceTransactions::allSources()) {
        for (const QString& key : SourceTransactions::keysOf(source)) {
            const QVariant stored = t.world.defaults.value(key);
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

// One change in the Settings window: begun (a wizard opened) at one point of the tour and
// done (the wizard's Continue, or the click itself) at the same or a later one.
struct Change {
    const char* name;
    Kind kind;
    At begun;
    At done;
    // The items it may change (none for a source without items).
    std::function<QStringList(TourAndPane&)> items;
    std::function<void(TourAndPane&)> begin;
    std::function<void(TourAndPane&)> finish;
};

struct Cell {
    std::string name;
    Change change;
    Exit exit;
    friend void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }
};

// The tour's part for each source: reaching it, its two saves, and the Continue that
// finishes it; after the second save it stands on one of the source's steps.
struct TourPart {
    QStringList items;
    std::function<void(TourAndPane&)> reach, firstSave, secondSave, finish;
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
        return {{},
                [](TourAndPane& t) { ASSERT_TRUE(t.next()); },
                [](TourAndPane& t) {
                    ASSERT_TRUE(t.tick(QStringLiteral("work")));
                    ASSERT_TRUE(t.next());
                },
                [](TourAndPane& t) { t.walk(Kind::reminders).actOn(Step::pickTimeWindow, Visit::first); },
                [kind](TourAndPane& t) { pressUntilTheSourceIsLeft(t, kind); }};
    case Kind::obsidian:
        // "Recent notes", then "Today's daily note", on the reading step.
        return {{},
                [](TourAndPane& t) { ASSERT_TRUE(t.next()); },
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

// What the file holds after each part, and whose part it was.
struct Stage {
    Writer writer;
    std::string what;
    Values values;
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

// A value after the tour left the source unfinished: the last writer's where that is the
// Settings window, or the one before the tour's last saves where the tour saved it last.
QString putBack(const QList<Stage>& stages, const QString& value)
{
    qsizetype last = -1;
    for (qsizetype i = 1; i < stages.size(); ++i)
        if (stages.at(i).values.value(value) != stages.at(i - 1).values.value(value))
            last = i;
    if (last < 0)
        return stages.first().values.value(value);
    if (stages.at(last).writer == Writer::settings)
        return stages.last().values.value(value);
    qsizetype first = last;
    for (qsizetype i = last - 1; i >= 1; --i) {
        if (stages.at(i).values.value(value) == stages.at(i - 1).values.value(value))
            continue;
        if (stages.at(i).writer != Writer::tour)
            break;
        first = i;
    }
    return stages.at(first - 1).values.value(value);
}

class TourAndTheSettingsWindow : public testing::TestWithParam<Cell> {};

TEST_P(TourAndTheSettingsWindow, KeepWhatEachSavedLastAndTheTourGivesBackOnlyItsOwn)
{
    const Cell& c = GetParam();
    const Kind kind = c.change.kind;
    TourAndPane t;
    arrange(t, kind, Before::setUp);
    t.openPane(kind);
    const TourPart tour = tourPart(kind, t);
    const QStringList settingsItems = c.change.items ? c.change.items(t) : QStringList{};
    const QStringList sourceKeys = SourceTransactions::keysOf(sourceOf(kind));
    QList<Stage> stages{{Writer::tour, "before the tour", valuesOf(t)}};
    const auto stage = [&](Writer writer, const std::string& what) {
        stages.append(Stage{writer, what, valuesOf(t)});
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
            stage(Writer::settings, "the Settings window's change");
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
}

QStringList none(TourAndPane&) { return {}; }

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
        {"RemindersDisconnectedBeforeTheToursSaves", K::reminders, At::beforeSaves, At::beforeSaves, none, nullptr,
         [](TourAndPane& t) { ASSERT_TRUE(test::click(t.pane.get(), QStringLiteral("disconnect"))); }},
        {"TimeWindowPickedBetweenTheToursSaves", K::reminders, At::betweenSaves, At::betweenSaves, none, nullptr,
         [](TourAndPane& t) { t.choose(QStringLiteral("remindersTimeWindowPicker"), 0); }},
        {"TimeWindowPickedAfterTheToursSaves", K::reminders, At::afterSaves, At::afterSaves, none, nullptr,
         [](TourAndPane& t) { t.choose(QStringLiteral("remindersTimeWindowPicker"), 0); }},
        {"AnotherRemindersFolderAfterTheToursSaves", K::reminders, At::afterSaves, At::afterSaves, none, nullptr,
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

QList<Cell> cells()
{
    static const char* exits[] = {"ThenFinished", "ThenSkipThisSource", "ThenFooterSkip", "ThenWindowClosed"};
    QList<Cell> out;
    for (const Change& change : changes())
        for (Exit exit : {Exit::finish, Exit::skipSource, Exit::footerSkip, Exit::windowClosed})
            out << Cell{std::string(change.name) + exits[int(exit)], change, exit};
    return out;
}

INSTANTIATE_TEST_SUITE_P(TourAndSettingsWindow, TourAndTheSettingsWindow, testing::ValuesIn(cells()), test::CaseName{});

} // namespace
} // namespace velled
