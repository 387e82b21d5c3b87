/*
 * Drives the finish dialog through real widgets, mostly found by object name, and checks what they
 * show and what reaches the model's confirm callback. The fixture builds the model first and then
 * a visible view on top of it. Input arrives as key events, as signals emitted by hand or as
 * direct calls on the model. Rows can be rebuilt after a change, so the tests call settle() before
 * they read them.
 */
#include "picker/DoneDialogView.h"

#include "picker/PickerWidgets.h"
#include "picker/ReminderDatePicker.h"
#include "pill/BulletTextEditor.h"
#include "PickerTestSupport.h"
#include "support/FakeClock.h"
#include "ui/Animations.h"
#include "ui/ButtonStyles.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using velled::test::FakeCatalog;
using velled::test::FakeClock;
using velled::test::groceries;

namespace {

// The first call delivers events that are already posted; the second also handles window system
// events and timers that are due. Without it a test could read widgets that have not caught up
// with the model.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

VelledItem subtask(const QString& title, bool done)
{
    VelledItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.done = done;
    return item;
}

struct Fixture {
    explicit Fixture(QList<VelledItem> subtasks = {})
    {
        // Switched off before the view exists, so no test has to wait for a transition to end.
        Animations::setEnabled(false);
        DoneDialogModel::Actions actions;
        actions.onConfirm = [this](const DoneRequest& r) { confirms.append(r); };
        model = std::make_unique<DoneDialogModel>(
            DoneDialogModel::Input{QStringLiteral("Write report"), std::move(subtasks), std::nullopt}, actions, &catalog);
        view = std::make_unique<DoneDialogView>(model.get(), clock);
        view->show();
        settle();
    }
    // Sends a key press without a release, straight to the target, so the widget needs no focus.
    // The event can live on the stack because sendEvent returns after it is handled. With repeat
    // set it looks like a key being held down.
    void key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(), repeat);
        QCoreApplication::sendEvent(target, &press);
        settle();
    }
    // Takes the first TextLine inside each row as its text, so a row must contain at least one and
    // the follow-up text must come first.
    QStringList followUps() const
    {
        QStringList texts;
        for (QWidget* row : view->findChildren<QWidget*>("followUpRow"))
            texts.append(row->findChild<TextLine*>()->text());
        return texts;
    }

    // The order matters: the view uses the model and the clock, and the model uses the catalogue,
    // so the view is declared last and destroyed first.
    FakeClock clock;
    FakeCatalog catalog;
    QList<DoneRequest> confirms;
    std::unique_ptr<DoneDialogModel> model;
    std::unique_ptr<DoneDialogView> view;
};

TEST(DoneDialogView, SubtaskBlockCountsAndCopiesOpenOnes)
{
    Fixture none;
    // Without subtasks the block is not built at all, rather than built and hidden.
    EXPECT_EQ(none.view->findChild<QWidget*>("subtasksBlock"), nullptr);
    EXPECT_EQ(none.view->findChild<StyledButton*>("doneButton")->text(), QStringLiteral("✓ Done"));

    Fixture f({subtask("Tests", true), subtask("Docs", false), subtask("Review", false)});
    EXPECT_EQ(f.view->findChild<TextLine*>("subtaskCount")->text(), QStringLiteral("1/3"));
    EXPECT_EQ(f.view->findChild<TextLine*>("subtaskSummary")->text(),
              QStringLiteral("2 of 3 still open — will be archived as-is."));
    EXPECT_EQ(f.view->findChild<StyledButton*>("doneButton")->text(), QStringLiteral("✓ Done · archive 2 open"));
    auto* link = f.view->findChild<TapRow*>("copyOpenSubtasks");
    ASSERT_NE(link, nullptr);
    emit link->tapped();
    // The second tap finds "Docs" and "Review" already among the drafts and adds nothing.
    emit link->tapped();
    settle();
    EXPECT_EQ(f.followUps(), (QStringList{"Docs", "Review"}));
}

TEST(DoneDialogView, ReturnAddsAFollowUpAndCtrlReturnConfirmsOnceFromTheNote)
{
    Fixture f;
    f.view->addField()->setText(QStringLiteral(" Book room "));
    // The text is set from code, so the signal that stands for typing is emitted by hand to bring
    // the model up to date.
    emit f.view->addField()->textEdited(f.view->addField()->text());
    f.key(f.view->addField(), Qt::Key_Return);
    EXPECT_EQ(f.followUps(), QStringList{"Book room"});
    EXPECT_TRUE(f.confirms.isEmpty());

    f.view->noteEditor()->setText(QStringLiteral("• Went well\n  ◦ mostly"));
    emit f.view->noteEditor()->textEdited(f.view->noteEditor()->text());
    f.key(f.view->noteEditor(), Qt::Key_Return, Qt::ControlModifier);
    // Three tries at confirming, namely a press, its auto-repeat and a press from another field,
    // must give one request.
    f.key(f.view->noteEditor(), Qt::Key_Return, Qt::ControlModifier, true);
    f.key(f.view->addField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(f.confirms.size(), 1);
    EXPECT_EQ(f.confirms[0].note, QStringLiteral("Went well\n  mostly"));
    EXPECT_EQ(f.confirms[0].followUps, (QList<FollowUpDraft>{{QStringLiteral("Book room"), std::nullopt, false}}));
}

// Goes from no date button, through the open popover, to a date stored in the draft and shown on
// the button.
TEST(DoneDialogView, ReminderListsGiveEachFollowUpADueDateThatSurvivesItsPopover)
{
    Fixture f;
    f.model->setNewFollowUpText(QStringLiteral("Buy milk"));
    f.model->addFollowUp();
    settle();
    EXPECT_TRUE(f.view->findChildren<ReminderDatePickerButton*>("followUpDueDate").isEmpty());

    f.model->selectDestination(groceries);
    settle();
    auto buttons = f.view->findChildren<ReminderDatePickerButton*>("followUpDueDate");
    ASSERT_EQ(buttons.size(), 1);
    buttons[0]->togglePopover();
    settle();
    ReminderDatePickerPopover* popover = buttons[0]->popoverContent();
    ASSERT_NE(popover, nullptr);
    popover->toggleHasTime(true);
    settle();
    // The same button pointer is used on purpose: had the change of the draft rebuilt the row, the
    // popover would have gone with it.
    EXPECT_TRUE(buttons[0]->isShowingPopover()) << "the switch writes through without closing the popover";
    EXPECT_TRUE(f.model->followUpDrafts()[0].hasTime);
    popover->done();
    settle();
    // No day was picked, so the draft gets the editor's starting value, 17:00 on the fake clock's
    // day.
    EXPECT_EQ(f.model->followUpDrafts()[0].dueDate, QDateTime(f.clock.now().date(), QTime(17, 0)));
    // The button is looked up again, since closing the popover may have replaced the row and left
    // the old pointer dangling.
    EXPECT_EQ(f.view->findChildren<ReminderDatePickerButton*>("followUpDueDate")[0]->labelText(),
              DueDateRules::label(QDateTime(f.clock.now().date(), QTime(17, 0)), true, f.clock.now()));
}

} // namespace
