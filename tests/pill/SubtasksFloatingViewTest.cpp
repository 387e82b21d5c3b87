/*
 * Runs a real subtasks list widget against a store and checks what it shows, where its parts lie
 * and how it answers clicks, keys and hovering. A test changes the store or sends an event, lets
 * the view catch up with settle(), and resizes it with fit(), so that the rectangles it asks for
 * next match the current layout. Parts that are not on show have no rectangle, and the tests use
 * this to tell whether the list is folded or a row is hovered. The fold state also passes through
 * the defaults, where a second view picks it up.
 */
#include "pill/SubtasksFloatingView.h"

#include "PillTestSupport.h"
#include "ui/Fonts.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using namespace velled::test;

namespace {

// sizes is declared before view so that it is destroyed after it: the view's callback appends to
// this list.
struct ListRig : PillRig {
    QList<QSizeF> sizes;
    std::unique_ptr<SubtasksFloatingView> view;

    ListRig() { make(); }

    // Calling this again stands for another launch. The new view is built before the assignment
    // destroys the old one, and both use the same store and defaults. sizes is not cleared, so
    // reports from both views add up.
    void make()
    {
        view = std::make_unique<SubtasksFloatingView>(*store, defaults(), [this](QSizeF s) { sizes << s; });
        view->show();
        settle();
        fit();
    }
    // No parent layout sizes the widget here, so it takes its own size hint. Rows, folding and the
    // add field can change the hint; call this after such a change and before clicking on a
    // rectangle.
    void fit()
    {
        view->resize(view->sizeHint());
        settle();
    }
    // A current Folvin with the given subtasks, the first `done` of them ticked.
    QList<QUuid> withSubtasks(const QStringList& titles, int done = 0)
    {
        store->start(QStringLiteral("Write"));
        for (int i = 0; i < titles.size(); ++i)
            store->addSubtask(titles[i], std::nullopt, i < done);
        settle();
        fit();
        // The view finds rows by id, so the ids are read back from the store. The tests rely on
        // ids[i] belonging to titles[i].
        QList<QUuid> ids;
        for (const VelledItem& item : store->current()->subtasks)
            ids << item.id;
        return ids;
    }
    // Replaces the whole text at once. QLineEdit emits textChanged for setText but not textEdited,
    // so only a listener to the former hears this.
    void type(const QString& text)
    {
        view->addField()->setText(text);
    }
    // The event goes straight to the field, so the test does not depend on the window having
    // keyboard focus. sendEvent delivers before it returns, which is why the event can live on the
    // stack.
    void key(Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(view->addField(), &press);
        settle();
        fit();
    }
    // Needs a current Folvin: current() is dereferenced without a check.
    QStringList titles() const
    {
        QStringList out;
        for (const VelledItem& item : store->current()->subtasks)
            out << item.title;
        return out;
    }
};

TEST(SubtasksFloatingView, ReportsOnePointSquareWithoutAFolvin)
{
    ListRig rig;
    // The whole list is compared, so building, showing and resizing the view must give one report
    // between them, not a repeat.
    EXPECT_EQ(rig.sizes, QList<QSizeF>{QSizeF(1, 1)});
    EXPECT_TRUE(rig.view->visibleShape().isEmpty());
    // A Folvin without subtasks is enough for a real size. The width check tells that size from
    // the 1 x 1 one.
    rig.withSubtasks({});
    EXPECT_EQ(rig.sizes.last(), rig.view->contentSize());
    EXPECT_GT(rig.view->contentSize().width(), 5);
}

TEST(SubtasksFloatingView, HeaderCountsAndFolds)
{
    // The count appears only when there are subtasks: 2 done of 5 reads "SUBTASKS · 2/5" open and
    // just "2/5" folded, while a total of 0 leaves the plain word.
    struct Case {
        const char* what;
        int total;
        int done;
        bool collapsed;
        QString header;
        QString tip;
    } cases[] = {
        {"no subtasks, open", 0, 0, false, QStringLiteral("SUBTASKS"), QStringLiteral("Hide subtasks")},
        {"no subtasks, folded", 0, 0, true, QStringLiteral("Subtasks"), QStringLiteral("Show subtasks")},
        {"two of five, open", 5, 2, false, QStringLiteral("SUBTASKS · 2/5"), QStringLiteral("Hide subtasks")},
        {"two of five, folded", 5, 2, true, QStringLiteral("2/5"), QStringLiteral("Show subtasks")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a list that starts open. The header click toggles, so a fold left from
        // the case before would turn it into an unfold.
        ListRig rig;
        QStringList titles;
        for (int i = 0; i < c.total; ++i)
            titles << QStringLiteral("Step %1").arg(i);
        const QList<QUuid> ids = rig.withSubtasks(titles, c.done);
        if (c.collapsed)
            click(rig.view.get(), rig.view->headerRect()->center().toPoint());
        rig.fit();
        EXPECT_EQ(rig.view->isCollapsed(), c.collapsed);
        EXPECT_EQ(rig.view->headerText(), c.header);
        EXPECT_EQ(rig.view->headerToolTip(), c.tip);
        // Folding takes away the rectangles of the add button and of the rows, not just their
        // painting.
        EXPECT_EQ(rig.view->addButtonRect().has_value(), !c.collapsed);
        for (const QUuid& id : ids)
            EXPECT_EQ(rig.view->rowRect(id).has_value(), !c.collapsed);
    }
}

TEST(SubtasksFloatingView, FoldingIsRememberedAcrossLaunches)
{
    ListRig rig;
    rig.withSubtasks({QStringLiteral("One")});
    rig.view->toggleCollapsed();
    EXPECT_EQ(rig.defaults().boolValue(SubtasksFloatingView::kCollapsedKey), true);
    rig.make();
    EXPECT_TRUE(rig.view->isCollapsed());
    rig.view->toggleCollapsed();
    // The stored value is an optional, so this also shows that unfolding writes false rather than
    // removing the key.
    EXPECT_EQ(rig.defaults().boolValue(SubtasksFloatingView::kCollapsedKey), false);
}

TEST(SubtasksFloatingView, AddingKeepsTheFieldOpenUntilEscape)
{
    ListRig rig;
    rig.withSubtasks({});
    click(rig.view.get(), rig.view->addButtonRect()->center().toPoint());
    rig.fit();
    ASSERT_TRUE(rig.view->isAddingNew());
    EXPECT_TRUE(rig.view->addField()->isVisible());
    EXPECT_EQ(rig.view->addFieldRect()->width(), SubtasksFloatingView::kAddFieldWidth);

    // Nothing is left of this text after trimming, so Return adds no subtask. It still empties the
    // field and keeps it open.
    rig.type(QStringLiteral(" \n\t "));
    rig.key(Qt::Key_Return);
    EXPECT_TRUE(rig.titles().isEmpty());
    EXPECT_TRUE(rig.view->isAddingNew());
    EXPECT_TRUE(rig.view->newSubtaskText().isEmpty());

    // Stored without the outer spaces. The field is then empty and open again, ready for the next
    // title.
    rig.type(QStringLiteral("  Call Ana  "));
    rig.key(Qt::Key_Return);
    EXPECT_EQ(rig.titles(), QStringList{QStringLiteral("Call Ana")});
    EXPECT_FALSE(rig.store->current()->subtasks.first().done);
    EXPECT_TRUE(rig.view->isAddingNew());
    EXPECT_TRUE(rig.view->newSubtaskText().isEmpty());

    // Folding leaves the field open; unfolding brings it back.
    rig.type(QStringLiteral("draft"));
    rig.view->toggleCollapsed();
    rig.view->toggleCollapsed();
    EXPECT_TRUE(rig.view->isAddingNew());
    EXPECT_EQ(rig.view->newSubtaskText(), QStringLiteral("draft"));

    // Escape throws the draft away instead of adding it, so the list still holds one title
    // afterwards.
    rig.key(Qt::Key_Escape);
    EXPECT_FALSE(rig.view->isAddingNew());
    EXPECT_TRUE(rig.view->newSubtaskText().isEmpty());
    EXPECT_TRUE(rig.view->addButtonRect().has_value());
    EXPECT_EQ(rig.titles(), QStringList{QStringLiteral("Call Ana")});
}

TEST(SubtasksFloatingView, RowsTickAndTheRemoveButtonRemoves)
{
    ListRig rig;
    // "One" starts ticked and "Two" open, so the two clicks below cover both directions of the
    // toggle.
    const QList<QUuid> ids = rig.withSubtasks({QStringLiteral("One"), QStringLiteral("Two")}, 1);
    // A click on a done row opens it again.
    click(rig.view.get(), rig.view->rowRect(ids[0])->center().toPoint());
    settle();
    EXPECT_FALSE(rig.store->current()->subtasks[0].done);
    click(rig.view.get(), rig.view->rowRect(ids[1])->center().toPoint());
    settle();
    EXPECT_TRUE(rig.store->current()->subtasks[1].done);

    // Hovering shows the remove button; it removes without ticking.
    rig.fit();
    hover(rig.view.get(), rig.view->rowRect(ids[0])->center().toPoint());
    rig.fit();
    // Stops here if the hover did not take: only a hovered row has a remove button, and the next
    // line dereferences its rectangle.
    ASSERT_EQ(rig.view->hoveredId(), ids[0]);
    const QPoint remove = rig.view->removeButtonRect(ids[0])->center().toPoint();
    click(rig.view.get(), remove);
    settle();
    ASSERT_EQ(rig.store->current()->subtasks.size(), 1);
    EXPECT_EQ(rig.store->current()->subtasks[0].id, ids[1]);
    // "Two" keeps the tick it got above, so the click on the button reached neither row as a
    // toggle.
    EXPECT_TRUE(rig.store->current()->subtasks[0].done);
}

TEST(SubtasksFloatingView, HoverStaysWithTheRowTheMouseMovedOnto)
{
    ListRig rig;
    const QList<QUuid> ids = rig.withSubtasks({QStringLiteral("One"), QStringLiteral("Two")});
    const QUuid a = ids[0], b = ids[1];
    // Enter and leave events of neighbouring rows can come in either order. In the second case A's
    // leave arrives when B is already hovered and must not clear it: a leave counts only for the
    // row that holds the hover.
    struct Case {
        const char* what;
        QList<std::pair<QUuid, bool>> events;
        std::optional<QUuid> hovered;
    } cases[] = {
        {"leave A, then enter B", {{a, true}, {a, false}, {b, true}}, b},
        {"enter B before A's leave arrives", {{a, true}, {b, true}, {a, false}}, b},
        {"leave the last row", {{b, true}, {b, false}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [id, entering] : c.events)
            rig.view->updateHover(id, entering);
        EXPECT_EQ(rig.view->hoveredId(), c.hovered);
        EXPECT_EQ(rig.view->removeButtonRect(b).has_value(), c.hovered == b);
        EXPECT_FALSE(rig.view->removeButtonRect(a).has_value());
        // The cases share one view, so the hover is cleared for the next one to start from none.
        if (const auto id = rig.view->hoveredId())
            rig.view->updateHover(*id, false);
    }
}

TEST(SubtasksFloatingView, LongTitlesStayOnOneLine)
{
    ListRig rig;
    const QString title = QStringLiteral("A subtask whose title runs on and on well past anything a row could show");
    const QList<QUuid> ids = rig.withSubtasks({title});
    EXPECT_TRUE(rig.view->shownTitle(ids[0]).endsWith(QChar(0x2026)));
    // The fixed parts of the row add up to 40 (9 + 12 + 8 + 11), so a row is at most 40 wider than
    // the title limit, however long the title.
    EXPECT_LE(rig.view->rowRect(ids[0])->width(), 9 + 12 + 8 + SubtasksFloatingView::kMaxTitleWidth + 11);
}

} // namespace
