#pragma once

// The welcome tour driven as a user drives it, over whatever holds its window (the tour's
// test world, the launched program), and one source walked through it: what it holds
// before the tour, its steps, what the user does on each, going back into it. The user
// waits for the very control to be there and enabled before acting on it. The worlds
// bring what differs: where a source's settings live before the tour (live stores, or the
// settings file before a launch), the Trello boards and known vaults, and how the connect
// step is answered.
#include "files/Defaults.h"
#include "onboarding/ConnectSourceStep.h"
#include "onboarding/MappingSteps.h"
#include "onboarding/OnboardingStore.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/SourceTransactions.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "setup/SourceSetupComponents.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloTokenStore.h"
#include "support/FakeNotionServer.h"
#include "support/SetUpWriter.h"
#include "support/VdirFixture.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace velled::tour_walk {

using Step = OnboardingFlow::Step;
using Source = OnboardingFlow::SourceKind;

enum class Kind { databases, pages, boards, reminders, obsidian };
// What the source held before the tour: nothing, set up (in the settings or an earlier
// tour), or set up and switched off (reminders, which the user can switch off).
enum class Before { nothing, setUp, switchedOff };
enum class Visit { first, afterBack };

inline Source sourceOf(Kind kind)
{
    switch (kind) {
    case Kind::databases: return Source::notionDatabase();
    case Kind::pages: return Source::notionPage();
    case Kind::boards: return Source::trello();
    case Kind::reminders: return Source::reminders();
    case Kind::obsidian: return Source::obsidian();
    }
    return {};
}

inline QString toolOf(Kind kind)
{
    switch (kind) {
    case Kind::databases:
    case Kind::pages: return QStringLiteral("tool-notion");
    case Kind::boards: return QStringLiteral("tool-trello");
    case Kind::reminders: return QStringLiteral("tool-reminders");
    case Kind::obsidian: return QStringLiteral("tool-obsidian");
    }
    return {};
}

inline QList<Step> stepsOf(Kind kind)
{
    switch (kind) {
    case Kind::databases:
    case Kind::boards: return {Step::connectSource, Step::pickDatabase, Step::markDoing, Step::markDone};
    case Kind::pages: return {Step::connectSource, Step::pickDatabase};
    case Kind::reminders: return {Step::connectSource, Step::pickDatabase, Step::pickTimeWindow};
    case Kind::obsidian: return {Step::connectSource, Step::obsidianMode};
    }
    return {};
}

inline const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::databases: return "Databases";
    case Kind::pages: return "Pages";
    case Kind::boards: return "Boards";
    case Kind::reminders: return "Reminders";
    case Kind::obsidian: return "Obsidian";
    }
    return "";
}

// The keys of the sources as a launch reads them from the settings file, one
// "key=value" line each.
inline std::string keyLines(const QString& settingsFile, const QList<Source>& sources)
{
    IniDefaults file(settingsFile);
    QStringList lines;
    for (const Source& source : sources) {
        for (const QString& key : SourceTransactions::keysOf(source)) {
            const QVariant value = file.value(key);
            lines << key + (value.isValid() ? QStringLiteral("=") + value.toString() : QStringLiteral(" absent"));
        }
    }
    return lines.join(u'\n').toStdString();
}

// Keys the tour may write while it sets up `kind`: the source's own, a sign-in's, and its
// own completion flag.
inline QStringList keysTheTourMayWrite(Kind kind)
{
    return SourceTransactions::keysOf(sourceOf(kind)) +
           QStringList{NotionTokenStore::workspaceIdKey, NotionTokenStore::workspaceNameKey,
                       NotionTokenStore::ownerUserIdKey, TrelloTokenStore::handleKey, TrelloTokenStore::userIdKey,
                       OnboardingStore::completedKey};
}

// The keys among `written` that are not one the tour may write for `kind`, each once;
// empty when there is none.
inline QStringList strayWrites(const QStringList& written, Kind kind)
{
    const QStringList allowed = keysTheTourMayWrite(kind);
    QStringList stray;
    for (const QString& key : written)
        if (!allowed.contains(key) && !stray.contains(key))
            stray << key;
    return stray;
}

// What the Notion workspace and the reminders folder hold of a source before the tour,
// beside what every tour starts with ("Sprint", the "Work" list).
inline QString addHomeDatabase(test::FakeNotionServer& notion)
{
    const QString home = notion.addDatabase(QStringLiteral("Home"));
    notion.addRow(home, QStringLiteral("Water the plants"), QStringLiteral("Not started"), {notion.userId});
    return home;
}

// Two pages with a to-do each, "Chores" and "Reading" (the one set up before the tour).
inline QStringList addPages(test::FakeNotionServer& notion)
{
    const QString chores = notion.addPage(QStringLiteral("Chores"));
    notion.addBlock(chores, QStringLiteral("to_do"), QStringLiteral("Buy milk"));
    const QString reading = notion.addPage(QStringLiteral("Reading"));
    notion.addBlock(reading, QStringLiteral("to_do"), QStringLiteral("Finish the novel"));
    return {chores, reading};
}

inline void addHomeList(test::VdirFixture& vdir)
{
    vdir.list(QStringLiteral("home"), QStringLiteral("Home"));
    vdir.file(QStringLiteral("home"), QStringLiteral("stamps.ics"), test::VdirFixture::todo("r2", "Buy stamps"));
}

// The stores a source's settings live in: the world's own, live, or ones over the settings
// file before a launch.
struct SourceStores {
    Defaults& defaults;
    NotionTodoSources& notion;
    NotionPagesSources& pages;
    TrelloBoardSources& trello;
    VdirRemindersConfig& reminders;
    ObsidianVaultStore& vault;
    ObsidianModeConfig& mode;
};

// A database as the user mapped it before the tour.
inline NotionTodoSources::SourceConfig databaseMappedBefore(const QString& id, const QString& name)
{
    NotionTodoSources::SourceConfig config;
    config.databaseId = id;
    config.databaseName = name;
    config.statusPropertyName = QStringLiteral("Status");
    config.nextStatuses = {QStringLiteral("Not started")};
    return config;
}

// The source as the user set it up before the tour, with `setUpWith`: the database, the
// page, the reminders folder or the vault (the board is "b3"). Reminders may be switched off.
inline void setUpBefore(const SourceStores& s, Kind kind, Before before, const QString& setUpWith)
{
    const SourceRun user = test::setUp(s.vault.settings());
    switch (kind) {
    case Kind::databases:
        s.notion.setConfig(user, databaseMappedBefore(setUpWith, QStringLiteral("Home (before)")));
        break;
    case Kind::pages:
        s.pages.addPage(user, setUpWith, QStringLiteral("Reading"));
        break;
    case Kind::boards: {
        TrelloBoardSources::BoardConfig config;
        config.boardId = QStringLiteral("b3");
        config.boardName = QStringLiteral("Garden (before)");
        config.nextListIds = {QStringLiteral("g1")};
        s.trello.upsert(user, config);
        break;
    }
    case Kind::reminders:
        s.reminders.setFolder(user, setUpWith);
        s.reminders.setEnabledListIds(user, {QStringLiteral("home")});
        s.reminders.setTimeMode(user, VdirRemindersConfig::TimeMode::dueTodayOrOverdue);
        s.reminders.setIsUserDisabled(user, before == Before::switchedOff);
        break;
    case Kind::obsidian:
        s.vault.setVault(user, setUpWith);
        s.defaults.setValue(ObsidianVaultStore::lastSeenFolderKey, QStringLiteral("Journal"));
        s.mode.setMode(user, ObsidianModeConfig::Mode::folderMode);
        s.mode.setSelectedFolders(user, {QStringLiteral("Projects")});
        break;
    }
}

// The tour's window as a user works in it, whoever holds the window.
class TourDriver {
public:
    explicit TourDriver(std::function<OnboardingWindowController*()> window) : m_window(std::move(window)) {}

    OnboardingFlow& flow() const { return m_window()->view()->flow(); }
    WizardStep* step() const { return m_window()->view()->currentStepView(); }
    void pressReturn()
    {
        QTest::keyClick(m_window(), Qt::Key_Return);
        test::flushDeletes();
    }
    bool settle(const std::function<bool()>& condition)
    {
        const bool ok = test::waitUntil(condition);
        test::flushDeletes();
        return ok;
    }
    // The wait a user makes: for the very control to be there and enabled.
    bool ready(QWidget* root, const QString& name)
    {
        return test::waitUntil([&] {
            test::flushDeletes();
            auto* button = root ? test::shown<QAbstractButton>(root, name) : nullptr;
            return button && button->isEnabled();
        });
    }
    [[nodiscard]] bool press(const QString& name) { return ready(step(), name) && test::click(step(), name); }
    [[nodiscard]] bool pressInFooter(const QString& name)
    {
        QWidget* footer = m_window()->view()->footer();
        return ready(footer, name) && test::click(footer, name);
    }
    // The step's main button, once it is there and enabled.
    [[nodiscard]] bool next()
    {
        if (!test::waitUntil([&] {
                test::flushDeletes();
                QAbstractButton* main = step() ? step()->primaryButton() : nullptr;
                return main && main->isVisible() && main->isEnabled();
            }))
            return false;
        pressReturn();
        return true;
    }
    QStringList shownIds(const QString& name, const char* property)
    {
        QStringList ids;
        for (QAbstractButton* row : test::allShown<QAbstractButton>(step(), name))
            ids << row->property(property).toString();
        return ids;
    }
    QStringList selectedIds(const QString& name, const char* property)
    {
        QStringList ids;
        for (auto* row : test::allShown<SelectableCard>(step(), name))
            if (row->isSelected())
                ids << row->property(property).toString();
        return ids;
    }
    // The item's row on the pick step, once it is listed.
    [[nodiscard]] bool tick(const QString& id)
    {
        return settle([&] { return shownIds(QStringLiteral("pickRow"), "itemId").contains(id); }) &&
               test::clickWhere(step(), QStringLiteral("pickRow"),
                                [&](QAbstractButton* row) { return row->property("itemId").toString() == id; });
    }
    // The connect step says the source is connected.
    [[nodiscard]] bool connected()
    {
        return settle([&] { return test::shown(step(), QStringLiteral("successMessage")) != nullptr; });
    }
    // The vault picker the connect step opened, where it shows.
    QWidget* vaultSheet() const
    {
        auto* connect = dynamic_cast<ConnectSourceStep*>(step());
        QDialog* picker = connect ? connect->vaultPickerDialog() : nullptr;
        return picker ? ObsidianVaultPickerSheet::sheetIn(picker) : nullptr;
    }
    // The source whose step is shown (the time-window step included).
    std::optional<Source> shownSource()
    {
        const qint64 index = flow().currentSourceIndex();
        if (index < 0 || index >= flow().pendingSources().size())
            return std::nullopt;
        return flow().pendingSources().at(index);
    }
    // The footer's Back until `step` (of `source`, where given) shows.
    [[nodiscard]] bool backTo(Step step, std::optional<Source> source = std::nullopt)
    {
        for (int i = 0; i < 16; ++i) {
            if (flow().currentStep() == step && (!source || shownSource() == source))
                return true;
            if (!pressInFooter(QStringLiteral("back")))
                return false;
        }
        return false;
    }
    // A mapping step once its columns are there.
    [[nodiscard]] bool columnsShown()
    {
        return settle([&] {
            if (auto* doing = dynamic_cast<MarkDoingStep*>(step()))
                return doing->canContinue();
            auto* done = dynamic_cast<MarkDoneStep*>(step());
            return done && done->canContinue();
        });
    }
    // On the Notion mode step: the mode of the source, where none is chosen (any more).
    [[nodiscard]] bool notionMode(Kind kind)
    {
        if (flow().currentStep() != Step::notionMode)
            return true;
        if (!flow().notionMode() &&
            !press(kind == Kind::databases ? QStringLiteral("mode-database") : QStringLiteral("mode-page")))
            return false;
        return next();
    }

private:
    std::function<OnboardingWindowController*()> m_window;
};

// From the welcome page to the source's connect step, with its tool alone.
inline void toConnect(TourDriver& t, Kind kind)
{
    ASSERT_TRUE(t.next()); // Begin
    ASSERT_TRUE(t.next()); // the founder's note
    ASSERT_TRUE(t.press(toolOf(kind)));
    ASSERT_TRUE(t.next());
    if (kind == Kind::databases || kind == Kind::pages) {
        ASSERT_EQ(t.flow().currentStep(), Step::notionMode);
        ASSERT_TRUE(t.notionMode(kind));
    }
    ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
    ASSERT_EQ(t.flow().currentSource(), sourceOf(kind));
}

// From a connect step answered anew on to the pick step: it lists `fresh`, what is there
// now (for reminders, that alone: the other folder's list), and has nothing ticked.
inline void pickListsWhatIsThereNow(TourDriver& t, Kind kind, const QString& fresh)
{
    ASSERT_TRUE(t.next());
    ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(t.settle([&] { return t.shownIds(QStringLiteral("pickRow"), "itemId").contains(fresh); }))
        << "the pick step lists what is there now";
    if (kind == Kind::reminders) {
        EXPECT_EQ(t.shownIds(QStringLiteral("pickRow"), "itemId"), QStringList{fresh});
    }
    EXPECT_EQ(t.selectedIds(QStringLiteral("pickRow"), "itemId"), QStringList{});
}

// One source walked through in a world: the items its pick step ticks, and what the user
// does on its connect step there (the world answers the folder and vault dialogs its way).
struct SourceWalk {
    TourDriver& tour;
    Kind kind;
    QStringList items;
    std::function<void(Visit)> connect;

    // What the user does on a step of the source before going on from it; everything
    // that saves at once saves here.
    void actOn(Step step, Visit visit) const
    {
        ASSERT_EQ(tour.flow().currentStep(), step);
        switch (step) {
        case Step::connectSource:
            connect(visit);
            break;
        case Step::pickDatabase:
            // Everything on the first visit; going back into a source finished, one item.
            for (const QString& id : visit == Visit::first ? items : items.mid(0, 1))
                ASSERT_TRUE(tour.tick(id)) << id.toStdString();
            break;
        case Step::markDoing:
        case Step::markDone:
            ASSERT_TRUE(tour.columnsShown());
            break;
        case Step::pickTimeWindow:
        case Step::obsidianMode: {
            // The time window: "Due today" without the undated ones, back again "Due today or
            // overdue". The reading mode: the second, back again the first.
            const int choice = visit == Visit::first ? 1 : step == Step::pickTimeWindow ? 2 : 0;
            ASSERT_TRUE(tour.settle(
                [&] { return test::allShown<QAbstractButton>(tour.step(), QStringLiteral("choiceRow")).size() == 3; }));
            test::allShown<QAbstractButton>(tour.step(), QStringLiteral("choiceRow")).at(choice)->click();
            test::flushDeletes();
            if (step == Step::pickTimeWindow && visit == Visit::first) {
                ASSERT_TRUE(tour.press(QStringLiteral("includeUndated")));
            }
            break;
        }
        default:
            FAIL() << "not a step of a source";
        }
    }

    // From the connect step to `target` on the first visit (every item mapped up to the
    // last one's), acting on each step on the way and on the target itself.
    void walkTo(Step target) const
    {
        for (const Step step : stepsOf(kind)) {
            if (step == Step::markDone)
                continue;
            if (step == Step::markDoing) {
                for (qsizetype item = 0; item < items.size(); ++item) {
                    const bool last = item + 1 == items.size();
                    for (const Step mapping : {Step::markDoing, Step::markDone}) {
                        actOn(mapping, Visit::first);
                        if (testing::Test::HasFatalFailure() || (last && target == mapping))
                            return;
                        ASSERT_TRUE(tour.next());
                    }
                }
                return;
            }
            actOn(step, Visit::first);
            if (testing::Test::HasFatalFailure() || step == target)
                return;
            ASSERT_TRUE(tour.next());
        }
    }

    // The whole source, finished: on to the day-line step.
    void finish() const
    {
        walkTo(stepsOf(kind).last());
        if (testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(tour.next());
        ASSERT_EQ(tour.flow().currentStep(), Step::dayLine);
    }

    // The source finished, then gone back into up to `target`.
    void backInto(Step target) const
    {
        finish();
        if (testing::Test::HasFatalFailure())
            return;
        const bool mapping = target == Step::markDoing || target == Step::markDone;
        ASSERT_TRUE(tour.backTo(mapping ? Step::pickDatabase : target, sourceOf(kind)));
        actOn(mapping ? Step::pickDatabase : target, Visit::afterBack);
        for (const Step step : {Step::markDoing, Step::markDone}) {
            if (!mapping || testing::Test::HasFatalFailure())
                return;
            ASSERT_TRUE(tour.next());
            actOn(step, Visit::afterBack);
            if (step == target)
                return;
        }
    }
};

} // namespace velled::tour_walk
