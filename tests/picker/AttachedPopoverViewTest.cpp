/*
 * Checks the popover's widgets on top of a real model, with only the clock, the catalog and the
 * preloader faked. Input goes in as key events, field edits, menu actions or signals; results are
 * read back from named child widgets and from the recorded start requests. Events have to be
 * processed between an action and a check, so the fixture settles after showing the view and after
 * each key, and tests settle themselves after acting on the model or a button.
 */
#include "picker/AttachedPopoverView.h"

#include "picker/DestinationMenuButton.h"
#include "picker/PickerWidgets.h"
#include "PickerTestSupport.h"
#include "support/FakeClock.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using velled::test::FakeCatalog;
using velled::test::FakeClock;
using velled::test::FakePreloader;
using velled::test::groceries;

namespace {

// Delivers posted events first and then runs whatever else is waiting, so that updates queued by
// the model or the view have reached the widgets.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Declaration order matters on destruction: the view goes before the model it points to, and the
// model before the fakes it was given.
struct Fixture {
    explicit Fixture(const PickIntent& pick, QList<PreloadedSubgoal> found = {})
    {
        preloader.found = std::move(found);
        AttachedPopoverModel::Actions actions;
        actions.onStart = [this](const StartRequest& r) { starts.append(r); };
        model = std::make_unique<AttachedPopoverModel>(AttachedPopoverModel::Input::fromPick(pick), actions, &catalog,
                                                       &preloader);
        view = std::make_unique<AttachedPopoverView>(model.get(), clock);
        // The tests never call the model's shown(); showing the view is enough to bring in
        // destinations and sub-items. That is why found has to be filled before this.
        view->show();
        settle();
    }
    void key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false)
    {
        // The repeat flag marks the press as auto-repeat, as when a key is held down.
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(), repeat);
        QCoreApplication::sendEvent(target, &press);
        settle();
    }
    void type(const QString& text)
    {
        // In Qt, textEdited reports edits by the user and not setText(), so the signal is emitted
        // by hand to pass the text on.
        view->addField()->setText(text);
        emit view->addField()->textEdited(text);
    }
    // Reads the rows as drawn instead of the model's drafts, so a list that was not refreshed
    // shows up as a difference.
    QStringList draftTexts() const
    {
        QStringList texts;
        for (QWidget* row : view->findChildren<QWidget*>("subgoalRow"))
            texts.append(row->findChild<TextLine*>()->text());
        return texts;
    }

    FakeClock clock;
    FakeCatalog catalog;
    FakePreloader preloader;
    QList<StartRequest> starts;
    std::unique_ptr<AttachedPopoverModel> model;
    std::unique_ptr<AttachedPopoverView> view;
};

const PickIntent typed{QStringLiteral("Write report"), std::nullopt, std::nullopt};

TEST(AttachedPopoverView, ReturnAddsASubgoalAndCtrlReturnStartsOnce)
{
    Fixture f(typed);
    f.type(QStringLiteral("  outline "));
    f.key(f.view->addField(), Qt::Key_Return);
    f.type(QStringLiteral("   "));
    f.key(f.view->addField(), Qt::Key_Return);
    EXPECT_EQ(f.draftTexts(), QStringList{"outline"});
    EXPECT_TRUE(f.starts.isEmpty()) << "plain Return never starts";

    f.type(QStringLiteral("sources"));
    // The text still in the field goes along as the last subtask, so it need not be added with a
    // plain Return first.
    f.key(f.view->addField(), Qt::Key_Return, Qt::ControlModifier);
    f.key(f.view->addField(), Qt::Key_Return, Qt::ControlModifier, true);
    // Sent to another widget and with the keypad's Enter. Like the auto-repeat before it, it must
    // not start a second time.
    f.key(f.view->findChild<QWidget*>("cancelButton"), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    ASSERT_EQ(f.starts.size(), 1);
    EXPECT_EQ(f.starts[0].subtasks,
              (QList<SubtaskDraft>{{"outline", std::nullopt, false}, {"sources", std::nullopt, false}}));
}

TEST(AttachedPopoverView, TrailingControlAndDueDateFollowThePickAndTheDestination)
{
    Fixture fromSource(PickIntent{QStringLiteral("Milk"), SourceReference{"apple-reminders", "r1", std::nullopt}, std::nullopt});
    // isVisibleTo() asks whether the widget would show if the view did, so the result does not
    // depend on the window really being on screen.
    EXPECT_TRUE(fromSource.view->findChild<QWidget*>("sourceBadge")->isVisibleTo(fromSource.view.get()));
    EXPECT_FALSE(fromSource.view->findChild<QWidget*>("destinationMenu")->isVisibleTo(fromSource.view.get()));
    EXPECT_FALSE(fromSource.view->findChild<QWidget*>("dueDateSection")->isVisibleTo(fromSource.view.get()));

    Fixture f(typed);
    auto* menu = f.view->findChild<DestinationMenuButton*>("destinationMenu");
    ASSERT_TRUE(menu->isVisibleTo(f.view.get()));
    EXPECT_EQ(menu->chipText(), QStringLiteral("Tasks"));
    EXPECT_FALSE(f.view->findChild<QWidget*>("dueDateSection")->isVisibleTo(f.view.get()));

    // Choosing the reminders list from the menu shows the due date.
    QMenu* items = menu->buildMenu();
    QAction* listItem = nullptr;
    for (QAction* action : items->actions()) {
        // Each action carries its destination's storage key. Only the preselected database, with
        // the key "notion:db1", may be checked.
        EXPECT_EQ(action->isChecked(), action->data().toString() == QStringLiteral("notion:db1"));
        if (action->data().toString() == groceries.storageKey())
            listItem = action;
    }
    ASSERT_NE(listItem, nullptr);
    EXPECT_EQ(listItem->text(), groceries.displayLabel());
    listItem->trigger();
    settle();
    EXPECT_EQ(f.model->selectedDestination(), groceries);
    EXPECT_EQ(menu->chipText(), QStringLiteral("Groceries"));
    EXPECT_TRUE(f.view->findChild<QWidget*>("dueDateSection")->isVisibleTo(f.view.get()));
    // The test deletes the menu that buildMenu() returned, and does so only after its action has
    // been triggered and the results read.
    delete items;
}

// A single ampersand in an action's text marks a shortcut in Qt, so "R&D" has to be doubled to
// "R&&D" in the menu. The chip keeps the name unchanged, and the tags stay literal in both.
TEST(DestinationMenuButton, NamesAreShownAsTheyAre)
{
    DestinationMenuButton button;
    const TaskDestination rnd = TaskDestination::Notion{"db9", "R&D <b>ops</b>"};
    button.setChoices({TaskDestination(), rnd}, rnd);
    EXPECT_EQ(button.chipText(), QStringLiteral("R&D <b>ops</b>"));
    std::unique_ptr<QMenu> menu(button.buildMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Notion · R&&D <b>ops</b>")) << "an ampersand is not a shortcut marker";
    EXPECT_TRUE(menu->actions()[1]->isChecked());
}

TEST(AttachedPopoverView, PreloadedSubItemsAreDrawnAndRemovableOnHover)
{
    Fixture f(PickIntent{QStringLiteral("Card"), SourceReference{"trello", "c1", std::nullopt}, std::nullopt},
              {{"Write tests", "cl|1"}, {"Docs", "cl|2"}});
    EXPECT_EQ(f.draftTexts(), (QStringList{"Write tests", "Docs"}));
    const auto rows = f.view->findChildren<QWidget*>("subgoalRow");
    // This pointer is used again after the hover, so hovering may only show the button and must
    // not rebuild the row.
    auto* remove = rows[1]->findChild<SymbolButton*>("removeSubgoalButton");
    EXPECT_FALSE(remove->isVisibleTo(f.view.get()));
    f.model->hoverEnter(f.model->drafts()[1].id);
    settle();
    EXPECT_TRUE(remove->isVisibleTo(f.view.get()));
    // Emits the signal directly, which checks the link from button to model without a simulated
    // mouse click.
    emit remove->clicked();
    settle();
    EXPECT_EQ(f.draftTexts(), QStringList{"Write tests"});
}

TEST(AttachedPopoverView, ATitleFullOfMarkupShowsAsText)
{
    const QString markup = QStringLiteral("<a href=\"https://evil.example\">Pay</a> <b>now</b>");
    // The same markup is used as title and as sub-item text, so both places where a source's text
    // is drawn are covered.
    Fixture f(PickIntent{markup, SourceReference{"trello", "c1", std::nullopt}, std::nullopt}, {{markup, "cl|1"}});
    bool seen = false;
    for (const QLabel* label : f.view->findChildren<QLabel*>()) {
        if (!label->text().contains(u'<'))
            continue;
        seen = true;
        // A QLabel guesses its format by default and would render these tags, so each label
        // holding such text must be set to plain text.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    // Tooltips have no format setting: Qt renders them as rich text whenever the string looks like
    // it. A tooltip that repeats the title must therefore not pass that test.
    for (const QWidget* w : f.view->findChildren<QWidget*>())
        EXPECT_FALSE(Qt::mightBeRichText(w->toolTip()) && w->toolTip().contains(QStringLiteral("evil")))
            << w->toolTip().toStdString();
    EXPECT_TRUE(seen || !f.draftTexts().isEmpty());
}

} // namespace
