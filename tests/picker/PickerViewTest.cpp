/*
 * Runs the real picker view on a real model with fake sources, and checks what is drawn and what
 * keys and clicks lead to. The fixture builds model and view but shows nothing, so a test can
 * still change pending tasks or source answers before show() starts the load. After a change in
 * the model the tests call settle(), which lets the widgets catch up before they are looked at.
 * Widgets are found by object name, and input events are sent straight to them.
 */
#include "picker/PickerView.h"

#include "picker/PickerCandidateList.h"
#include "picker/PickerWidgets.h"
#include "PickerTestSupport.h"
#include "support/FakeClock.h"
#include "ui/ButtonStyles.h"
#include "ui/VelledInputField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using velled::test::candidate;
using velled::test::FakeClock;
using velled::test::FakeSource;
using velled::test::pendingTask;

namespace {

struct Fixture {
    explicit Fixture(PickerModel::Options options = {})
    {
        PickerActions actions;
        actions.onPick = [this](const PickIntent& intent) { picks.append(intent); };
        actions.removePendingTask = [this](const QUuid& id) { removed.append(id); };
        model = std::make_unique<PickerModel>(clock, &drift, actions, options);
        cards.answer = {candidate("trello", "c1", "Fix login", 0, "Work board", "Doing"),
                        candidate("trello", "c2", "Ship it", 1, "Work board", "Next")};
        notes.answer = {candidate("obsidian", "n.md#L3", "Water plants", 0, "Today", "Today")};
        // The third source refuses access, so a failure row is there in each test without any
        // further setup.
        denied.status = SourceAuthorizationStatus::denied;
        model->setSources({&cards, &notes, &denied});
        view = std::make_unique<PickerView>(model.get());
    }

    void show()
    {
        view->show();
        settle();
    }
    // Delivers posted events first and then handles the rest. Without this the checks could read
    // widgets that still show the state before the last change.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Searches the whole tree under the view and also returns hidden widgets, which is how a test
    // can get hold of a button before it appears.
    template <typename W = QWidget>
    QList<W*> all(const char* name) const
    {
        return view->findChildren<W*>(QString::fromUtf8(name));
    }
    QStringList texts(QWidget* within) const
    {
        QStringList out;
        for (const TextLine* line : within->findChildren<TextLine*>())
            out.append(line->text());
        return out;
    }
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false) const
    {
        // Goes to the input field even when rows are to be moved through, as the field is where
        // the picker takes its keys. sendEvent() delivers at once and needs no active window or
        // real focus.
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(), autoRepeat);
        QCoreApplication::sendEvent(view->field(), &press);
    }
    // Clicks the middle of the widget. The other overload takes a point in the widget's own
    // coordinates, for widgets that draw several targets themselves.
    static void click(QWidget* w) { click(w, QPointF(w->width() / 2.0, w->height() / 2.0)); }
    static void click(QWidget* w, QPointF at)
    {
        // The events go to w itself, with no search for the widget under the pointer. A click here
        // therefore does not show that nothing covers w.
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }

    FakeClock clock;
    SchemaDriftStore drift;
    FakeSource cards{QStringLiteral("trello"), QStringLiteral("Trello")};
    FakeSource notes{QStringLiteral("obsidian"), QStringLiteral("Obsidian")};
    FakeSource denied{QStringLiteral("apple-reminders"), QStringLiteral("Reminders")};
    QList<PickIntent> picks;
    QList<QUuid> removed;
    std::unique_ptr<PickerModel> model;
    // Declared after the model, which it holds by pointer, so that it is destroyed before it.
    std::unique_ptr<PickerView> view;
};

TEST(PickerView, DrawsPendingNoticesAndGroupsFromTheModel)
{
    Fixture f;
    f.model->setPendingTasks({pendingTask(QStringLiteral("Call Sam"), QStringLiteral("about <b>budget</b>")),
                              pendingTask(QStringLiteral("Tidy desk"), QString())});
    f.show();
    // Recorded by a source while it answers (every load starts without drift rows).
    f.drift.setEntries({{"notion:db1", "notion", "db1", "Tasks", SchemaDriftStore::InvalidProperty{"Status"}}});
    Fixture::settle();

    EXPECT_EQ(f.all<TextLine>("pickerHeader")[0]->text(), QStringLiteral("What's the one thing?"));
    const auto pendingRows = f.all("pendingRow");
    ASSERT_EQ(pendingRows.size(), 2);
    EXPECT_EQ(f.texts(pendingRows[0]), (QStringList{"Call Sam", "about <b>budget</b>"})) << "outside text stays plain";
    EXPECT_EQ(f.texts(pendingRows[1]), QStringList{"Tidy desk"}) << "an empty note shows no second line";

    const auto failures = f.all("failureRow");
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(f.texts(failures[0]), (QStringList{"Reminders", "Permission not granted — open Sources to allow access."}));
    const auto drift = f.all("driftRow");
    ASSERT_EQ(drift.size(), 1);
    EXPECT_TRUE(f.texts(drift[0]).contains(QStringLiteral("The \"Status\" property is gone — re-map in Sources.")));

    const PickerCandidateList* list = f.view->candidateList();
    QStringList keys = list->groupKeys();
    // The separator in a key cannot be printed, so it becomes a slash to keep a failure readable.
    for (QString& key : keys)
        key.replace(QChar(0x1F), QLatin1Char('/'));
    // "Today" and "Work board/Doing" both have rank 0 and are ordered by origin name. "Next" has
    // rank 1 and so comes last.
    EXPECT_EQ(keys, (QStringList{"Today/Today", "Work board/Doing", "Work board/Next"}));
    EXPECT_FALSE(list->showsOriginBadge(0)) << "status equal to origin: no badge";
    EXPECT_TRUE(list->showsOriginBadge(1));
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->candidateAt(0).title, QStringLiteral("Water plants"));

    // Offline: the banner stands in for the failure rows.
    f.model->setOnline(false);
    Fixture::settle();
    EXPECT_EQ(f.all("offlineBanner").size(), 1);
    // The source is still denied at this point; going offline hides its row and does not mend it.
    EXPECT_TRUE(f.all("failureRow").isEmpty());
}

TEST(PickerView, KeyboardPicksOnceAndFooterFollowsTheText)
{
    // The second option selects the flat list, which changes the order of the rows. By rank and
    // then title it is "Fix login", "Water plants", "Ship it", so two presses of Down end on
    // "Water plants". In groups that would be row 0.
    Fixture f({false, true});
    f.show();
    auto* vell = f.all<StyledButton>("vellButton")[0];
    EXPECT_FALSE(vell->isEnabled());

    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Return);
    // A held key arrives as auto-repeat, and after it comes a separate press. Neither may pick a
    // second time.
    f.key(Qt::Key_Return, Qt::NoModifier, true);
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.picks.size(), 1);
    EXPECT_EQ(f.picks[0].name, QStringLiteral("Water plants")) << "the flat list's second row";

    // A second fixture is needed because the first has used up the pick of its showing.
    Fixture typed;
    typed.show();
    typed.view->field()->setText(QStringLiteral("  Write report "));
    // Sent by hand in place of a user's keystroke, so that the model hears of the text that was
    // put into the field.
    emit typed.view->field()->textEdited(typed.view->field()->text());
    Fixture::settle();
    EXPECT_TRUE(typed.all<StyledButton>("vellButton")[0]->isEnabled());
    // Enter on the number pad has its own key code and carries a modifier, and must still work
    // like Return.
    typed.key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(typed.picks.size(), 1);
    EXPECT_EQ(typed.picks[0], (PickIntent{QStringLiteral("Write report"), std::nullopt, std::nullopt}));
}

TEST(PickerView, RemoveButtonShowsOnHoverAndRemovesWithoutPicking)
{
    Fixture f;
    const VelledItem item = pendingTask(QStringLiteral("Call Sam"));
    f.model->setPendingTasks({item});
    f.show();
    auto* remove = f.all("removePendingButton")[0];
    // Asks whether the button would be seen if the view were, so the result does not depend on the
    // window really being on screen.
    EXPECT_FALSE(remove->isVisibleTo(f.view.get()));
    f.model->hoverEnter(item.id);
    Fixture::settle();
    EXPECT_TRUE(remove->isVisibleTo(f.view.get()));
    Fixture::click(remove);
    EXPECT_EQ(f.removed, QList<QUuid>{item.id});
    // The button lies within a pending row, so its click must not also count as a click on that
    // row. The pick made further down shows that removing did not use up the showing's pick
    // either.
    EXPECT_TRUE(f.picks.isEmpty());

    PickerCandidateList* list = f.view->candidateList();
    // The list draws its rows itself, so the click needs a point inside one of them. Its row 0 is
    // the first candidate; pending rows are not counted here as they are in the arrow key order.
    Fixture::click(list, QRectF(list->rowRect(0)).center());
    ASSERT_EQ(f.picks.size(), 1);
    EXPECT_EQ(f.picks[0].sourceRef->sourceId, QStringLiteral("obsidian"));
}

TEST(PickerView, LongListsScrollUnderAThinBarAndFollowTheKeyboard)
{
    Fixture f;
    // Six groups of twelve: each shows its first ten.
    f.cards.answer.clear();
    // The list number is also the rank, which fixes the order of the groups. The source copies its
    // answer at each fetch, so filling it before show() is soon enough.
    for (int g = 0; g < 6; ++g) {
        for (int i = 0; i < 12; ++i) {
            f.cards.answer.append(candidate("trello", QStringLiteral("g%1-%2").arg(g).arg(i),
                                            QStringLiteral("Card %1 of list %2").arg(i).arg(g), g, "Board",
                                            QStringLiteral("List %1").arg(g)));
        }
    }
    f.show();
    PickerCandidateList* list = f.view->candidateList();
    ASSERT_EQ(list->groupKeys().size(), 7);
    // Of 73 loaded candidates 12 stay hidden, two in each long group, and these have no row: six
    // times ten and one make 61.
    ASSERT_EQ(list->rowCount(), 61) << "ten rows a group, and the vault's one";
    EXPECT_EQ(list->candidateAt(0).externalId, QStringLiteral("g0-0"));
    EXPECT_EQ(list->candidateAt(9).externalId, QStringLiteral("g0-9"));
    // "List 0" and the vault's group share rank 0, and "Board" sorts before "Today". The vault's
    // row therefore follows the first ten, ahead of the groups with rank 1 and up.
    EXPECT_EQ(list->candidateAt(10).title, QStringLiteral("Water plants"));
    EXPECT_EQ(list->candidateAt(11).externalId, QStringLiteral("g1-0"));

    // The list sits on the panel itself, and scrolls under a thin bar of its own.
    auto* scroll = f.view->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->widget()->autoFillBackground()) << "no box behind the list";
    // The built-in bar is hidden but still holds the scroll position, which is why its value is
    // read further down.
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "no bar with arrow buttons";
    auto* bar = f.view->findChild<OverlayScrollBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_LE(bar->width(), OverlayScrollBar::kWidth);
    EXPECT_EQ(bar->geometry().right(), scroll->viewport()->geometry().right()) << "over the rows' trailing edge";
    EXPECT_GE(list->width(), scroll->viewport()->width()) << "the rows keep the whole width";

    // Walking down to the last row scrolls it into view; Return picks it.
    for (int i = 0; i < list->rowCount(); ++i)
        f.key(Qt::Key_Down);
    // With no pending rows, the first press of Down selects row 0, so 61 presses reach row 60, the
    // last one.
    Fixture::settle();
    const QRect last = list->rowRect(list->rowCount() - 1);
    // mapTo() takes the scroll offset into account, so the row counts as on screen only when its
    // whole rectangle lies inside the viewport.
    const QRect inViewport(list->mapTo(scroll->viewport(), last.topLeft()), last.size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << "the highlighted row is on screen";
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.picks.size(), 1);
    // The tenth card of the last group. Cards 10 and 11 exist in the group but are hidden, and the
    // arrow keys must not reach them.
    EXPECT_EQ(f.picks[0].sourceRef->externalId, QStringLiteral("g5-9"));

    // A tap on the bar's track pages the list; a tap between rows picks nothing.
    const int before = scroll->verticalScrollBar()->value();
    // The list is scrolled down, so a point 3 pixels from the top of the bar lies above the
    // handle, and a tap there moves the list up.
    Fixture::click(bar, QPointF(bar->width() / 2.0, 3));
    EXPECT_LT(scroll->verticalScrollBar()->value(), before);
    EXPECT_EQ(list->rowAt(QPoint(10, list->rowRect(0).top() - 1)), std::nullopt) << "a group header";
}

} // namespace
