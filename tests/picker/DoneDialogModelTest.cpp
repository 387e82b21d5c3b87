/*
 * Exercises the state behind the dialog that finishes a task, without any widgets. Text, drafts
 * and a destination go in through setters; what comes out is read from getters or from the
 * requests the confirm callback records. Each test builds a Fixture, which ties a model to a fake
 * catalogue and to recorders for confirm and cancel. The catalogue's defaults are loaded after
 * shown(), so the preselection test sets them up first and holds them back with a Gate to look at
 * the state in between.
 */
#include "picker/DoneDialogModel.h"

#include "PickerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using velled::test::FakeCatalog;
using velled::test::Gate;
using velled::test::groceries;
using velled::test::tasksDb;

namespace {

// Each call makes a new random id, so two subtasks with the same title are still two different
// items.
VelledItem subtask(const QString& title, bool done)
{
    VelledItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.done = done;
    return item;
}

struct Fixture {
    // Both callbacks capture this, so a fixture has to stay where it was built: after a move they
    // would still write to the old object.
    explicit Fixture(QList<VelledItem> subtasks = {}, std::optional<SourceReference> ref = std::nullopt)
    {
        DoneDialogModel::Actions actions;
        actions.onConfirm = [this](const DoneRequest& r) { confirms.append(r); };
        actions.onCancel = [this] { ++cancels; };
        model = std::make_unique<DoneDialogModel>(
            DoneDialogModel::Input{QStringLiteral("Write report"), std::move(subtasks), std::move(ref)}, actions, &catalog);
    }
    // Takes the same two steps as a user, filling the field and then adding, so it replaces
    // whatever the field held before.
    void addFollowUp(const QString& text)
    {
        model->setNewFollowUpText(text);
        model->addFollowUp();
    }
    QStringList draftTexts() const
    {
        QStringList texts;
        for (const auto& d : model->followUpDrafts())
            texts.append(d.text);
        return texts;
    }
    // Members are destroyed in reverse order. The model comes last, so it goes before the
    // catalogue it points to and the lists its callbacks write to.
    FakeCatalog catalog;
    QList<DoneRequest> confirms;
    int cancels = 0;
    std::unique_ptr<DoneDialogModel> model;
};

// The count is done out of total, while the summary gives open out of total: one done of three
// reads "1/3" and "2 of 3 still open". No subtasks at all counts as complete, and the link says
// "follow-up" or "follow-ups" by the number open.
TEST(DoneDialogModel, SubtaskSummaryTexts)
{
    const struct {
        const char* name;
        QList<VelledItem> subtasks;
        const char* count;
        const char* summary;
        bool link;
        const char* linkText;
        const char* done;
    } cases[] = {
        {"no subtasks", {}, "0/0", "All subtasks complete.", false, "", "Done"},
        {"one of three done",
         {subtask("a", true), subtask("b", false), subtask("c", false)},
         "1/3", "2 of 3 still open — will be archived as-is.", true, "Add 2 open as follow-ups", "Done · archive 2 open"},
        {"one open", {subtask("a", false)}, "0/1", "1 of 1 still open — will be archived as-is.", true,
         "Add 1 open as follow-up", "Done · archive 1 open"},
        {"all done", {subtask("a", true), subtask("b", true)}, "2/2", "All subtasks complete.", false, "", "Done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.subtasks);
        EXPECT_EQ(f.model->countText(), QString::fromUtf8(c.count));
        EXPECT_EQ(f.model->summaryText(), QString::fromUtf8(c.summary));
        EXPECT_EQ(f.model->showsCopyLink(), c.link);
        // The link text has a meaning just while the link is shown, so the empty strings in the
        // table are not compared.
        if (c.link) {
            EXPECT_EQ(f.model->copyLinkText(), QString::fromUtf8(c.linkText));
        }
        EXPECT_EQ(f.model->doneButtonText(), QString::fromUtf8(c.done));
    }
}

// Each line loses one leading bullet glyph and the spaces around its text, but keeps its indent in
// steps of two: three spaces before "odd indent" come out as two. Empty bullets and blank lines at
// the end disappear, so an untouched editor holding a lone bullet gives an empty note.
TEST(DoneDialogModel, NoteLeavesInItsPlainForm)
{
    const struct {
        const char* editor;
        const char* note;
    } cases[] = {
        {"• ", ""},
        {"", ""},
        {"• First point\n  ◦ Second point\n\n• ", "First point\n  Second point"},
        {"•   padded   \n    ▪ deep", "padded\n    deep"},
        {"• • second glyph stays", "• second glyph stays"},
        {"plain line\n   odd indent", "plain line\n  odd indent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editor);
        EXPECT_EQ(DoneDialogModel::normalizedNote(QString::fromUtf8(c.editor)), QString::fromUtf8(c.note));
    }
}

// Follows two follow-ups to the request: one added as a draft, the other still in the field when
// the dialog is confirmed.
TEST(DoneDialogModel, FollowUpsTypedAndLeftInTheFieldAreHandedOverWithTheDestination)
{
    const QDateTime due(QDate(2026, 3, 12), QTime(17, 0));
    Fixture f;
    f.model->shown();
    f.addFollowUp(QStringLiteral("  Send draft to Sam "));
    f.model->setNewFollowUpText(QStringLiteral("   "));
    f.model->addFollowUp();
    EXPECT_EQ(f.model->newFollowUpText(), QStringLiteral("   ")) << "blank input stays in the field";
    EXPECT_EQ(f.draftTexts(), QStringList{"Send draft to Sam"});

    // A date chosen for a reminders list stays with the draft when the list is left.
    f.model->selectDestination(groceries);
    // Drafts are addressed by id and not by position, so the id is read once and used for both
    // setters.
    const QUuid id = f.model->followUpDrafts()[0].id;
    f.model->setDraftDueDate(id, due);
    f.model->setDraftHasTime(id, true);
    f.model->selectDestination(tasksDb);
    // Leaving the reminders list hides the date buttons, yet the draft keeps its date; the
    // expected request below still carries it for the database.
    EXPECT_FALSE(f.model->showsDueDateButtons());
    f.model->setDraftDueDate(QUuid::createUuid(), due); // a draft that is gone: nothing happens
    EXPECT_EQ(f.model->draftDueDate(QUuid::createUuid()), std::nullopt);

    f.model->setNoteText(QStringLiteral("• Went well"));
    // Never added as a draft. Confirming trims it and appends it after the existing drafts, with
    // no date and no time.
    f.model->setNewFollowUpText(QStringLiteral(" Book room "));
    f.model->confirm();
    // After the first confirm, neither a second confirm nor a cancel gets through to the
    // callbacks.
    f.model->confirm();
    f.model->cancel();
    ASSERT_EQ(f.confirms.size(), 1) << "confirm is one-shot";
    EXPECT_EQ(f.cancels, 0);
    const DoneRequest expected{QStringLiteral("Went well"),
                               {{QStringLiteral("Send draft to Sam"), due, true}, {QStringLiteral("Book room"), std::nullopt, false}},
                               tasksDb};
    EXPECT_EQ(f.confirms[0], expected);
    EXPECT_EQ(f.model->newFollowUpText(), QStringLiteral(" Book room ")) << "the field is not cleared";
}

// A destination was chosen, but with no drafts and an empty field there is nothing to send there,
// so the request holds none.
TEST(DoneDialogModel, WithoutFollowUpsNoDestinationGoes)
{
    Fixture f;
    f.model->shown();
    f.model->selectDestination(groceries);
    f.model->confirm();
    ASSERT_EQ(f.confirms.size(), 1);
    EXPECT_EQ(f.confirms[0], (DoneRequest{QString(), {}, std::nullopt}));
}

// Titles are compared with the drafts present before the call, not with those added during it.
// "Tidy" is skipped because it was typed earlier, both "Review" subtasks get in on the first call,
// and the second call finds all of them present and adds nothing.
TEST(DoneDialogModel, CopyingOpenSubtasksAddsEachTitleOnce)
{
    Fixture f({subtask("Tests", false), subtask("Docs", true), subtask("Review", false), subtask("Review", false),
               subtask("Tidy", false)});
    f.addFollowUp(QStringLiteral("Tidy"));
    f.model->copyOpenSubtasks();
    f.model->copyOpenSubtasks();
    EXPECT_EQ(f.draftTexts(), (QStringList{"Tidy", "Tests", "Review", "Review"}));
}

// The order of preference is the user's choice, then the task's own source if it is offered, then
// the remembered destination. In the last row the user picks the value that was already selected,
// so comparing values could not reveal the choice: the model has to remember that one was made.
TEST(DoneDialogModel, PreselectsTheTaskOwnSourceWhenOfferedAndNeverOverwritesAChoice)
{
    const SourceReference notionRef{QStringLiteral("notion"), QStringLiteral("page1"), QStringLiteral("db1")};
    const TaskDestination remembered = groceries;
    const struct {
        const char* name;
        std::optional<TaskDestination> sameSource;
        bool userPicksMeanwhile;
        TaskDestination expected;
    } cases[] = {
        {"own database offered", tasksDb, false, tasksDb},
        {"own source not offered: the remembered one", TaskDestination::Trello{"b", "Board", "l", "Doing"},
         false, remembered},
        {"no own source", std::nullopt, false, remembered},
        {"the user chose while it loaded", tasksDb, true, TaskDestination()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f({}, notionRef);
        Gate gate;
        // The gate and the defaults must be in place before shown(), which starts the load.
        f.catalog.gate = &gate;
        f.catalog.defaults = {c.sameSource, remembered};
        f.model->shown();
        // While the load is held back the menu stays hidden and the selection is still the default
        // one.
        EXPECT_FALSE(f.model->showsDestinationMenu());
        EXPECT_EQ(f.model->selectedDestination(), TaskDestination());
        if (c.userPicksMeanwhile)
            f.model->selectDestination(TaskDestination());
        // The checks follow without running an event loop here, so the load has to be finished by
        // the time open() returns.
        gate.open();
        EXPECT_TRUE(f.model->showsDestinationMenu());
        EXPECT_EQ(f.model->selectedDestination(), c.expected);
    }
}

} // namespace
