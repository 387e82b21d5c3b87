#include "picker/PickerView.h"

#include "picker/PickerWidgets.h"
#include "PickerTestSupport.h"
#include "support/FakeClock.h"
#include "ui/ButtonStyles.h"
#include "ui/VelledInputField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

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
        denied.status = SourceAuthorizationStatus::denied;
        model->setSources({&cards, &notes, &denied});
        view = std::make_unique<PickerView>(model.get());
    }

    void show()
    {
        view->show();
        settle();
    }
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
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
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(), autoRepeat);
        QCoreApplication::sendEvent(view->field(), &press);
    }
    static void click(QWidget* w)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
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

    const auto groups = f.all("groupSection");
    ASSERT_EQ(groups.size(), 3);
    QStringList keys;
    for (QWidget* g : groups)
        keys.append(g->property("groupKey").toString().replace(QChar(0x1F), QLatin1Char('/')));
    EXPECT_EQ(keys, (QStringList{"Today/Today", "Work board/Doing", "Work board/Next"}));
    EXPECT_TRUE(groups[0]->findChildren<QWidget*>("originBadge").isEmpty()) << "status equal to origin: no badge";
    EXPECT_EQ(groups[1]->findChildren<QWidget*>("originBadge").size(), 1);

    // Offline: the banner stands in for the failure rows.
    f.model->setOnline(false);
    Fixture::settle();
    EXPECT_EQ(f.all("offlineBanner").size(), 1);
    EXPECT_TRUE(f.all("failureRow").isEmpty());
}

TEST(PickerView, KeyboardPicksOnceAndFooterFollowsTheText)
{
    Fixture f({false, true});
    f.show();
    auto* vell = f.all<StyledButton>("vellButton")[0];
    EXPECT_FALSE(vell->isEnabled());

    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Return);
    f.key(Qt::Key_Return, Qt::NoModifier, true);
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.picks.size(), 1);
    EXPECT_EQ(f.picks[0].name, QStringLiteral("Water plants")) << "the flat list's second row";

    Fixture typed;
    typed.show();
    typed.view->field()->setText(QStringLiteral("  Write report "));
    emit typed.view->field()->textEdited(typed.view->field()->text());
    Fixture::settle();
    EXPECT_TRUE(typed.all<StyledButton>("vellButton")[0]->isEnabled());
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
    EXPECT_FALSE(remove->isVisibleTo(f.view.get()));
    f.model->hoverEnter(item.id);
    Fixture::settle();
    EXPECT_TRUE(remove->isVisibleTo(f.view.get()));
    Fixture::click(remove);
    EXPECT_EQ(f.removed, QList<QUuid>{item.id});
    EXPECT_TRUE(f.picks.isEmpty());

    Fixture::click(f.all("candidateRow")[0]);
    ASSERT_EQ(f.picks.size(), 1);
    EXPECT_EQ(f.picks[0].sourceRef->sourceId, QStringLiteral("obsidian"));
}

} // namespace
