/*
 * Exercises the popover model without widgets: a fixture builds it from a pick, lends it a fake
 * catalog and preloader, and records what its callbacks hand out. The usual path is construction,
 * then shown(), which brings in destinations and sub-items, then subgoal edits, then start(),
 * which delivers a StartRequest. Where the order of arrival matters, a Gate set before shown()
 * holds a fake's answer until the test opens it. The last test needs no model and checks the chip
 * text and the follow-up preselection on plain values.
 */
#include "picker/AttachedPopoverModel.h"

#include "PickerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using velled::test::Gate;

namespace {

using velled::test::FakeCatalog;
using velled::test::FakePreloader;
using velled::test::groceries;
using velled::test::tasksDb;

// The callbacks capture this, so a fixture has to stay at the address where it was built. The
// model gets raw pointers to the catalog and the preloader; both are declared before it and so are
// destroyed after it.
struct Fixture {
    explicit Fixture(const PickIntent& pick)
    {
        AttachedPopoverModel::Actions actions;
        actions.onStart = [this](const StartRequest& r) { starts.append(r); };
        actions.onCancel = [this] { ++cancels; };
        model = std::make_unique<AttachedPopoverModel>(AttachedPopoverModel::Input::fromPick(pick), actions, &catalog,
                                                       &preloader);
    }
    FakeCatalog catalog;
    FakePreloader preloader;
    QList<StartRequest> starts;
    int cancels = 0;
    std::unique_ptr<AttachedPopoverModel> model;

    // With submit false the text stays in the field without becoming a draft, which is how a test
    // sets up leftover text for start() to collect.
    void type(const QString& text, bool submit = true)
    {
        model->setNewSubtaskText(text);
        if (submit)
            model->addSubgoal();
    }
};

// Builds a pick that carries a source reference. The default id serves rows where only the kind of
// source matters.
PickIntent fromSource(const char* sourceId, const char* externalId = "x1")
{
    return {QStringLiteral("Review PR"), SourceReference{QString::fromUtf8(sourceId), QString::fromUtf8(externalId), std::nullopt},
            std::nullopt};
}

} // namespace

namespace velled {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
// StartRequest; that is why the unnamed namespace is closed around it.
void PrintTo(const StartRequest& r, std::ostream* os)
{
    *os << "destination " << (r.destination ? r.destination->storageKey().toStdString() : "none") << ", subtasks [";
    // A subtask "one" without an external id prints as "one|-; ", and as "one|-|done; " when it is
    // done, so a failed comparison shows which field differs.
    for (const SubtaskDraft& d : r.subtasks)
        *os << d.text.toStdString() << "|" << d.externalId.value_or("-").toStdString() << (d.done ? "|done" : "") << "; ";
    *os << "], due " << (r.dueDate ? r.dueDate->toString(Qt::ISODate).toStdString() : "none") << ", hasTime " << r.hasTime;
}
} // namespace velled

namespace {

// Without a source reference the model offers destinations. The pending pick below also lacks one
// and differs by its id, which is new in each run and which no expectation compares.
const PickIntent typed{QStringLiteral("Write report"), std::nullopt, std::nullopt};
const PickIntent pending{QStringLiteral("Call Sam"), std::nullopt, QUuid::createUuid()};

// The source reference decides between badge and menu, while the preload depends on the kind of
// source: a reminders pick has a badge but nothing to preload.
TEST(AttachedPopoverModel, APickDecidesBadgePreloadAndWhetherADestinationIsOffered)
{
    using Kind = SourcePreload::Kind;
    using Control = AttachedPopoverModel::TrailingControl;
    const struct {
        const char* name;
        PickIntent pick;
        std::optional<SourcePreload> preload;
        const char* badge;
        Control control; // once the destinations have arrived
    } cases[] = {
        {"reminders", fromSource("apple-reminders"), std::nullopt, "R", Control::sourceBadge},
        {"notion database", fromSource("notion", "p1"), SourcePreload{Kind::dbPagePick, "p1"}, "N", Control::sourceBadge},
        {"notion page", fromSource("notion-page", "b1"), SourcePreload{Kind::pagePick, "b1"}, "•", Control::sourceBadge},
        {"trello", fromSource("trello", "c1"), SourcePreload{Kind::trelloCardPick, "c1"}, "T", Control::sourceBadge},
        {"obsidian", fromSource("obsidian", "a.md#^t1"), SourcePreload{Kind::obsidianTaskPick, "a.md#^t1"}, "•",
         Control::sourceBadge},
        {"typed", typed, std::nullopt, "", Control::destinationMenu},
        {"pending", pending, std::nullopt, "", Control::destinationMenu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.pick);
        EXPECT_EQ(f.model->input().preload, c.preload);
        EXPECT_EQ(f.model->badgeText(), QString::fromUtf8(c.badge));
        // This has to be checked before shown(), because a catalog without a gate answers within
        // that call and the interim state would be gone.
        if (!c.pick.sourceRef) {
            EXPECT_EQ(f.model->trailingControl(), Control::none) << "no menu until the destinations arrive";
        }
        f.model->shown();
        EXPECT_EQ(f.model->trailingControl(), c.control);
        EXPECT_EQ(f.preloader.asked.size(), c.preload ? 1 : 0);
        // A source pick keeps the default destination, which is the local one, although the
        // catalog has answered. The other picks get the database preselected.
        EXPECT_EQ(f.model->selectedDestination(), c.pick.sourceRef ? TaskDestination() : tasksDb);
    }
}

// Each row runs the same typing and differs in the pick and in the order of choices, so the
// expected subtasks are equal throughout and only destination and date vary.
TEST(AttachedPopoverModel, StartHandsOverSubgoalsDestinationAndDueDate)
{
    const QDateTime due(QDate(2026, 3, 11), QTime(9, 30));
    const struct {
        const char* name;
        PickIntent pick;
        // Also set for the source task, to show that a list and a date chosen on the model do not
        // get into its request.
        bool dateOnRemindersFirst; // pick a reminders list and a date before `choose`
        std::optional<TaskDestination> choose;
        StartRequest expected;
    } cases[] = {
        {"source task: no destination, no date", fromSource("apple-reminders"), true, std::nullopt,
         {std::nullopt, {{"one", std::nullopt, false}, {"one", std::nullopt, false}, {"left in field", std::nullopt, false}},
          std::nullopt, false}},
        {"typed task to the preselected database", typed, false, std::nullopt,
         {tasksDb, {{"one", std::nullopt, false}, {"one", std::nullopt, false}, {"left in field", std::nullopt, false}},
          std::nullopt, false}},
        {"pending task to a reminders list: with its date", pending, true, std::nullopt,
         {groceries, {{"one", std::nullopt, false}, {"one", std::nullopt, false}, {"left in field", std::nullopt, false}},
          due, true}},
        {"a date set for a list, then local: no date", typed, true, TaskDestination(),
         {TaskDestination(),
          {{"one", std::nullopt, false}, {"one", std::nullopt, false}, {"left in field", std::nullopt, false}},
          std::nullopt, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.pick);
        // Comes before any choice, so that the preselection is in place and the explicit choice
        // below replaces it, not the other way round.
        f.model->shown();
        // Text is trimmed and duplicates are kept: "  one " and "one" give two equal subtasks,
        // while the blank input after them gives none.
        f.type(QStringLiteral("  one "));
        f.type(QStringLiteral("one"));
        f.type(QStringLiteral("   "));
        EXPECT_EQ(f.model->newSubtaskText(), QStringLiteral("   ")) << "blank input stays in the field";
        // Replaces the blanks and is not submitted. start() trims it and appends it, so the
        // request ends with "left in field" as its third subtask.
        f.type(QStringLiteral(" left in field "), false);
        if (c.dateOnRemindersFirst) {
            f.model->selectDestination(groceries);
            f.model->setDueDate(due);
            f.model->setHasTime(true);
        }
        // In the last row the local destination is chosen after a date and a time were set for the
        // list. The request must then have no due date and hasTime false, so the date depends on
        // the final destination.
        if (c.choose)
            f.model->selectDestination(*c.choose);
        // After the first start the second one and the cancel must do nothing, which leaves one
        // recorded request and a cancel count of zero.
        f.model->start();
        f.model->start();
        f.model->cancel();
        // Stops the test on a wrong count, since the next check indexes the list.
        ASSERT_EQ(f.starts.size(), 1) << "start is one-shot";
        EXPECT_EQ(f.starts[0], c.expected);
        EXPECT_EQ(f.cancels, 0);
    }
}

TEST(AttachedPopoverModel, DueDateSectionOnlyForTypedTasksGoingToReminders)
{
    Fixture typedTask(typed);
    typedTask.model->shown();
    EXPECT_FALSE(typedTask.model->showsDueDate());
    // The padding below the subgoals is tied to the due date section: 14 without it, 10 once it
    // shows.
    EXPECT_EQ(typedTask.model->subgoalsBottomPadding(), 14);
    typedTask.model->selectDestination(groceries);
    EXPECT_TRUE(typedTask.model->showsDueDate());
    EXPECT_EQ(typedTask.model->subgoalsBottomPadding(), 10);

    // The same list is selected here, so the missing section comes from the pick having a source
    // and not from the destination.
    Fixture sourceTask(fromSource("apple-reminders"));
    sourceTask.model->shown();
    sourceTask.model->selectDestination(groceries);
    EXPECT_FALSE(sourceTask.model->showsDueDate());
}

TEST(AttachedPopoverModel, PreloadedSubItemsGoBeforeSubgoalsTypedMeanwhile)
{
    Fixture f(fromSource("trello", "card1"));
    // Holds the preloader's answer so that a subgoal can be typed first. Without the gate the
    // sub-items would already be there and the order would prove nothing.
    Gate gate;
    f.preloader.gate = &gate;
    f.preloader.found = {{"Write tests", "cl1|i1"}, {"Update docs", "cl1|i2"}};
    f.model->shown();
    f.type(QStringLiteral("typed first"));
    gate.open();

    QStringList texts;
    QList<std::optional<QString>> ids;
    for (const auto& d : f.model->drafts()) {
        texts.append(d.text);
        ids.append(d.externalId);
        EXPECT_FALSE(d.done);
    }
    EXPECT_EQ(texts, (QStringList{"Write tests", "Update docs", "typed first"}));
    // The external id tells the two origins apart: preloaded drafts keep the source's id, typed
    // ones have none.
    EXPECT_EQ(ids, (QList<std::optional<QString>>{"cl1|i1", "cl1|i2", std::nullopt}));

    // Shown again (the window hidden and back): the sub-items are not offered twice.
    f.model->hidden();
    f.model->shown();
    EXPECT_EQ(f.model->drafts().size(), 3);
    // Counting the questions as well as the drafts shows that the second shown() does not even ask
    // the source again.
    EXPECT_EQ(f.preloader.asked.size(), 1);

    // Removing a preloaded item only drops it from the list.
    f.model->removeDraft(f.model->drafts()[0].id);
    f.model->start();
    ASSERT_EQ(f.starts.size(), 1);
    EXPECT_EQ(f.starts[0].subtasks, (QList<SubtaskDraft>{{"Update docs", "cl1|i2", false}, {"typed first", std::nullopt, false}}));
}

// Both rows must end with the one typed draft: an empty answer adds nothing, and an answer
// arriving after hidden() is dropped.
TEST(AttachedPopoverModel, NothingFoundOrAnAnswerAfterClosingLeavesTheListAlone)
{
    const struct {
        const char* name;
        QList<PreloadedSubgoal> found;
        bool hideFirst;
    } cases[] = {
        {"nothing open in the source", {}, false},
        {"popover closed before the source answered", {{"late", "b9"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(fromSource("notion", "page1"));
        // Both fakes are held back, so in the second row the sub-items and the destinations each
        // arrive at a model that is already hidden.
        Gate preloadGate, catalogGate;
        f.preloader.gate = &preloadGate;
        f.catalog.gate = &catalogGate;
        f.preloader.found = c.found;
        f.model->shown();
        f.type(QStringLiteral("mine"));
        if (c.hideFirst)
            f.model->hidden();
        preloadGate.open();
        catalogGate.open();
        ASSERT_EQ(f.model->drafts().size(), 1);
        EXPECT_EQ(f.model->drafts()[0].text, QStringLiteral("mine"));
    }
}

// A typed task started early goes to the local destination, not to none, which is what a source
// task sends. The catalog's late answer must neither change that request nor cause a second one.
TEST(AttachedPopoverModel, StartingBeforeTheDestinationsArriveSendsLocal)
{
    Fixture f(typed);
    Gate gate;
    f.catalog.gate = &gate;
    f.model->shown();
    EXPECT_EQ(f.model->trailingControl(), AttachedPopoverModel::TrailingControl::none);
    f.model->start();
    gate.open();
    ASSERT_EQ(f.starts.size(), 1);
    EXPECT_EQ(f.starts[0].destination, TaskDestination());
}

// The chip names the innermost place: for Trello the list "Doing" and not the board "Launch". A
// daily note has the word today after its name.
TEST(DestinationProvider, ChipTextAndFollowUpPreselection)
{
    const struct {
        TaskDestination destination;
        const char* chip;
    } chips[] = {
        {TaskDestination(), "Local"},
        {tasksDb, "Tasks"},
        {TaskDestination::NotionPage{"p1", "Reading list"}, "Reading list"},
        {groceries, "Groceries"},
        {TaskDestination::Trello{"b1", "Launch", "l1", "Doing"}, "Doing"},
        {TaskDestination::ObsidianDaily{"Work"}, "Work today"},
    };
    for (const auto& c : chips)
        EXPECT_EQ(destinationChipText(c.destination), QString::fromUtf8(c.chip));

    const QList<TaskDestination> offered{TaskDestination(), tasksDb};
    // Shares the id db1 with the offered database but not its name. Destinations compare by name
    // too, so it does not count as offered and the second default is used.
    const TaskDestination renamed = TaskDestination::Notion{"db1", "Old name"};
    const struct {
        const char* name;
        DestinationProvider::FollowUpDefaults defaults;
        TaskDestination expected;
    } cases[] = {
        {"own source offered", {tasksDb, groceries}, tasksDb},
        {"own source not offered", {groceries, tasksDb}, tasksDb},
        {"own source differs in a name", {renamed, TaskDestination()}, TaskDestination()},
        {"no own source", {std::nullopt, groceries}, groceries},
    };
    // The first default wins only if it is among those offered. The second is returned as it is:
    // groceries comes back in the last row although the offered list lacks it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preselectedFollowUpDestination(offered, c.defaults), c.expected);
    }
}

} // namespace
