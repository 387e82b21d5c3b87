/*
 * Exercises the actions menu against a live store: which action rows it offers, what their clicks
 * call, and how its subtask list and add field behave. MenuRig starts a Folvin, builds the view
 * over the same store and passes in closures that only record their names. Tests change the store
 * or send events, call settle() so the view can catch up, and compare rows, labels and store
 * contents. One test puts the view inside a PopoverHost to see which of the two takes each Escape.
 */
#include "pill/ActionsMenuView.h"

#include "PillTestSupport.h"
#include "ui/PopoverHost.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using namespace velled::test;

namespace {

// The view is destroyed before the base and its store, which it refers to. The closures from
// actions() hold a pointer to the rig, so a rig must stay where it was built.
struct MenuRig : PillRig {
    QStringList calls;
    std::unique_ptr<ActionsMenuView> view;

    MenuRig()
    {
        store->start(QStringLiteral("Write"));
        view = std::make_unique<ActionsMenuView>(*store, actions());
        view->show();
        settle();
    }

    ActionsMenuView::Actions actions()
    {
        const auto record = [this](const char* name) { return [this, name] { calls << QString::fromLatin1(name); }; };
        // The order must match the fields of Actions. A swap would still compile, as the six
        // closures have one type, and would show up only in the test that clicks each row.
        return {record("done"), record("switch"), record("break"), record("resume"), record("endAnyway"), record("endDay")};
    }

    void clickRow(const QString& title)
    {
        ActionRow* row = view->actionRow(title);
        ASSERT_NE(row, nullptr) << title.toStdString();
        click(row, row->rect().center());
    }
    void key(QWidget* target, Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        settle();
    }
    // Reads through store->current(), so it may be called only while a Folvin is current.
    QStringList titles() const
    {
        QStringList out;
        for (const VelledItem& item : store->current()->subtasks)
            out << item.title;
        return out;
    }
};

TEST(ActionsMenuView, OffersTheActionsOfTheFolvinsState)
{
    MenuRig rig;
    EXPECT_EQ(rig.view->width(), 280);
    EXPECT_EQ(rig.view->actionTitles(), (QStringList{QStringLiteral("Done"), QStringLiteral("Switch"),
                                                     QStringLiteral("Take a break"), QStringLiteral("End the day")}));
    EXPECT_TRUE(rig.view->actionRow(QStringLiteral("Done"))->look().isPrimary);
    EXPECT_EQ(rig.view->actionRow(QStringLiteral("Done"))->look().symbol, pillpaint::Symbol::checkmark);

    // Pausing under the live view swaps the rows in place: Resume becomes the primary one, and
    // Done drops to third with another symbol.
    rig.store->pause(PauseInterval::Kind::openEnded);
    settle();
    EXPECT_EQ(rig.view->actionTitles(), (QStringList{QStringLiteral("Resume"), QStringLiteral("End anyway"),
                                                     QStringLiteral("Done"), QStringLiteral("End the day")}));
    EXPECT_TRUE(rig.view->actionRow(QStringLiteral("Resume"))->look().isPrimary);
    EXPECT_FALSE(rig.view->actionRow(QStringLiteral("Done"))->look().isPrimary);
    EXPECT_EQ(rig.view->actionRow(QStringLiteral("Done"))->look().symbol, pillpaint::Symbol::checkmarkBubble);
}

TEST(ActionsMenuView, EachRowCallsItsClosureOnce)
{
    struct Case {
        bool paused;
        QString title;
        QString call;
    } cases[] = {
        {false, QStringLiteral("Done"), QStringLiteral("done")},
        {false, QStringLiteral("Switch"), QStringLiteral("switch")},
        {false, QStringLiteral("Take a break"), QStringLiteral("break")},
        {false, QStringLiteral("End the day"), QStringLiteral("endDay")},
        {true, QStringLiteral("Resume"), QStringLiteral("resume")},
        {true, QStringLiteral("End anyway"), QStringLiteral("endAnyway")},
        {true, QStringLiteral("Done"), QStringLiteral("done")},
        {true, QStringLiteral("End the day"), QStringLiteral("endDay")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // A fresh rig per case starts with empty calls, so comparing the whole list catches a
        // second call as well as a wrong one.
        MenuRig rig;
        if (c.paused) {
            rig.store->pause(PauseInterval::Kind::openEnded);
            settle();
        }
        rig.clickRow(c.title);
        EXPECT_EQ(rig.calls, QStringList{c.call});
        EXPECT_TRUE(rig.view->isVisible()) << "the view never closes itself";
    }
}

TEST(ActionsMenuView, SubtasksTickRemoveAndCount)
{
    MenuRig rig;
    EXPECT_EQ(rig.view->headerCount(), QString());
    EXPECT_EQ(rig.view->addButtonLabel(), QStringLiteral("add subtask…"));
    // The third argument marks a subtask as done: Step 0 and Step 1 are, which gives 2/5.
    for (int i = 0; i < 5; ++i)
        rig.store->addSubtask(QStringLiteral("Step %1").arg(i), std::nullopt, i < 2);
    settle();
    EXPECT_EQ(rig.view->headerCount(), QStringLiteral("2/5"));
    EXPECT_EQ(rig.view->addButtonLabel(), QStringLiteral("add another…"));
    ASSERT_EQ(rig.view->subtaskRows().size(), 5);

    ActionSubtaskRow* row = rig.view->subtaskRows()[2];
    // The id names the subtask itself, so the row can be looked up again after the tick instead of
    // keeping the old pointer.
    const QUuid id = row->item().id;
    click(row, row->rect().center());
    settle();
    EXPECT_TRUE(rig.store->current()->subtasks[2].done);
    EXPECT_EQ(rig.view->headerCount(), QStringLiteral("3/5"));

    row = rig.view->subtaskRow(id);
    rig.view->updateHover(id, true);
    ASSERT_TRUE(row->isHovered());
    click(row, row->removeButtonRect().center().toPoint());
    settle();
    // The removed subtask was done, so both numbers drop by one: 3/5 becomes 2/4.
    EXPECT_EQ(rig.store->current()->subtasks.size(), 4);
    EXPECT_EQ(rig.view->subtaskRow(id), nullptr);
    EXPECT_EQ(rig.view->headerCount(), QStringLiteral("2/4")) << "removed, not ticked on the way";
}

TEST(ActionsMenuView, HoverFollowsTheRowEntered)
{
    MenuRig rig;
    rig.store->addSubtask(QStringLiteral("A"));
    rig.store->addSubtask(QStringLiteral("B"));
    settle();
    const QUuid a = rig.view->subtaskRows()[0]->item().id;
    const QUuid b = rig.view->subtaskRows()[1]->item().id;
    // The leave of A arrives after the enter of B. It must clear only A's own hover; a plain reset
    // would leave B unmarked under the pointer.
    rig.view->updateHover(a, true);
    rig.view->updateHover(b, true);
    rig.view->updateHover(a, false);
    EXPECT_EQ(rig.view->hoveredSubtaskId(), b);
    EXPECT_FALSE(rig.view->subtaskRow(a)->isHovered());
    EXPECT_TRUE(rig.view->subtaskRow(b)->isHovered());
}

TEST(ActionsMenuView, AddFieldInsideThePopover)
{
    MenuRig rig;
    std::unique_ptr<QWidget> anchor = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    anchor->setGeometry(200, 40, 300, 90);
    anchor->show();
    // The rig lets go of the view before the host gets it. From here rig.view is null and the
    // local pointer is used.
    ActionsMenuView* view = rig.view.release();
    // QPointer turns null if the host is deleted, which is why later checks test it before calling
    // isOpen().
    QPointer<PopoverHost> popover = new PopoverHost(view);
    // A rectangle of no width in the middle of the 300 by 90 anchor: x is 150, and y runs from 31
    // to 59 around 45.
    popover->showRelativeTo(anchor.get(), QRect(150, 31, 0, 28));
    settle();

    click(view->addButton(), view->addButton()->rect().center());
    ASSERT_TRUE(view->isAddingSubtask());
    QLineEdit* field = view->addField();
    EXPECT_TRUE(field->isVisible());

    field->setText(QStringLiteral("  Send the draft  "));
    rig.key(field, Qt::Key_Return);
    EXPECT_EQ(rig.titles(), QStringList{QStringLiteral("Send the draft")});
    EXPECT_TRUE(view->isAddingSubtask()) << "open, empty and ready for the next";
    EXPECT_TRUE(field->text().isEmpty());

    // Escape closes the field and not the popover around it.
    field->setText(QStringLiteral("half typed"));
    rig.key(field, Qt::Key_Escape);
    EXPECT_FALSE(view->isAddingSubtask());
    EXPECT_TRUE(popover && popover->isOpen());
    EXPECT_EQ(rig.titles(), QStringList{QStringLiteral("Send the draft")});

    // Return on a blank field closes it and adds nothing.
    click(view->addButton(), view->addButton()->rect().center());
    field->setText(QStringLiteral("   "));
    rig.key(field, Qt::Key_Return);
    EXPECT_FALSE(view->isAddingSubtask());
    EXPECT_EQ(rig.titles(), QStringList{QStringLiteral("Send the draft")});

    // With the field closed, Escape is the popover's again.
    rig.key(view, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(!popover || !popover->isOpen());
}

TEST(ActionsMenuView, AFolvinEndingUnderTheOpenMenu)
{
    MenuRig rig;
    rig.store->addSubtask(QStringLiteral("A"));
    // Paused first, so the action rows begin with Resume. Once the Folvin has ended there is
    // nothing to resume, and the first row must be Done again.
    rig.store->pause(PauseInterval::Kind::openEnded);
    settle();
    rig.store->done(std::nullopt);
    settle();
    EXPECT_EQ(rig.view->headerCount(), QString());
    EXPECT_TRUE(rig.view->subtaskRows().isEmpty());
    EXPECT_EQ(rig.view->addButtonLabel(), QStringLiteral("add subtask…"));
    EXPECT_EQ(rig.view->actionTitles().first(), QStringLiteral("Done"));
}

} // namespace
