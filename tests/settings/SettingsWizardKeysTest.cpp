// The left arrow in the settings window while a source's wizard runs: on every step of
// every wizard it closes the wizard as "← Close" does, wherever the focus is in the
// window, except in a text field, where it moves the cursor. Real key events reach the
// window's focus widget, in the settings window as the program opens it, over a local
// Notion-shaped server, a local Trello-shaped server and a vdir reminders folder.
#include "settings/NotionSourceDetail.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/SourceWizardHost.h"
#include "settings/SourcesSettingsView.h"
#include "settings/TrelloSourceDetail.h"

#include "SourcesRig.h"
#include "SourcesWorld.h"
#include "onboarding/FolderRemindersAccess.h"
#include "onboarding/TourSourceLinks.h"
#include "onboarding/TourWorld.h"
#include "sources/reminders/RemindersStore.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "support/ParamNames.h"
#include "support/RealPointer.h"
#include "support/VdirFixture.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace velled;
using Card = SourcesSettingsView::Card;
using Step = OnboardingFlow::Step;

namespace {

// More than five of each kind: every pick step shows its search field.
constexpr int kItems = 6;

// The settings window on its Sources pane, over fake servers that hold `kItems` Notion
// databases and pages, Trello boards and reminder lists.
struct KeysWorld : test::SourcesWorld {
    QStringList databaseIds;
    SettingsNavigation navigation;
    std::unique_ptr<SettingsWindowController> controller;

    KeysWorld()
    {
        for (int i = 1; i <= kItems; ++i) {
            const QString name = QStringLiteral("Item %1").arg(i);
            databaseIds << world.notionServer.addDatabase(name);
            world.notionServer.addPage(name);
            const QString board = QStringLiteral("b%1").arg(i);
            world.trelloServer.addBoard(board, name);
            vdir.list(QStringLiteral("list%1").arg(i), name);
        }
        world.trelloServer.addList(QStringLiteral("todo"), QStringLiteral("b1"), QStringLiteral("To Do"), 1);
        world.trelloServer.addList(QStringLiteral("doing"), QStringLiteral("b1"), QStringLiteral("Doing"), 2);
        world.trelloServer.addList(QStringLiteral("done"), QStringLiteral("b1"), QStringLiteral("Done"), 3);
        world.services.trelloKeyConfigured = true;
    }
    ~KeysWorld()
    {
        controller.reset();
        test::drainPool();
    }

    bool open()
    {
        controller = std::make_unique<SettingsWindowController>(navigation, [this](SettingsSection section, QWidget* parent) {
            if (section == SettingsSection::sources)
                return static_cast<QWidget*>(new SourcesSettingsView(services, parent));
            return new QWidget(parent);
        });
        controller->show();
        // Tall enough that an open card shows whole.
        window()->resize(820, 1100);
        // Keys go to the active window.
        return test::waitUntil([this] { return window()->isActiveWindow(); });
    }
    QWidget* window() const { return controller->window(); }
    SourcesSettingsView* view() const { return window()->findChild<SourcesSettingsView*>(); }
    SourceDetailPane* pane() const { return view() ? view()->detail() : nullptr; }
    SourceWizardHost* host() const { return pane() ? pane()->wizardHost() : nullptr; }
};

// Waits until the visible, enabled button with that name under `root` shows, and clicks it.
bool clickWhenReady(const std::function<QWidget*()>& root, const QString& name)
{
    QAbstractButton* button = nullptr;
    if (!test::waitUntil([&] {
            button = root() ? test::shown<QAbstractButton>(root(), name) : nullptr;
            return button && button->isVisible() && button->isEnabled();
        }))
        return false;
    button->click();
    test::flushDeletes();
    return true;
}

// Waits until the current step's main button shows and takes a press, and clicks it.
bool clickPrimary(KeysWorld& w)
{
    QAbstractButton* button = nullptr;
    if (!test::waitUntil([&] {
            WizardStep* step = w.host() ? w.host()->currentStepView() : nullptr;
            button = step ? step->primaryButton() : nullptr;
            return button && button->isVisible() && button->isEnabled();
        }))
        return false;
    button->click();
    test::flushDeletes();
    return true;
}

// One settings wizard: how the pane starts it, and its steps in order.
struct Wizard {
    const char* name;
    Card card;
    // What the run starts from, before the window opens.
    std::function<void(KeysWorld&)> setUp;
    std::function<bool(KeysWorld&)> start;
    QList<Step> steps;
    // The item its pick step ticks to go on.
    QString pickId;
};

bool startWith(KeysWorld& w, const char* button)
{
    return clickWhenReady([&w] { return static_cast<QWidget*>(w.pane()); }, QString::fromUtf8(button));
}

const Wizard kWizards[] = {
    {"Notion add database, not connected", Card::notion, [](KeysWorld& w) { w.world.notionTokens.clear(); },
     [](KeysWorld& w) { return startWith(w, "connectNotion"); }, {Step::connectSource}, {}},
    {"Notion add database", Card::notion, {}, [](KeysWorld& w) { return startWith(w, "addDatabase"); },
     {Step::pickDatabase, Step::markDoing, Step::markDone}, {}},
    {"Notion add page", Card::notion, {}, [](KeysWorld& w) { return startWith(w, "addPage"); }, {Step::pickDatabase}, {}},
    {"Notion remap", Card::notion,
     [](KeysWorld& w) {
         NotionTodoSources::SourceConfig config;
         config.databaseId = w.databaseIds.first();
         config.databaseName = QStringLiteral("Item 1");
         config.statusPropertyName = QStringLiteral("Status");
         config.doneStatus = QStringLiteral("Done");
         w.world.notionConfigs.setConfig(w.world.user, config);
     },
     [](KeysWorld& w) {
         if (!test::waitUntil([&] { return test::shown(w.pane(), QStringLiteral("database-") + w.databaseIds.first()); }))
             return false;
         static_cast<NotionSourceDetail*>(w.pane())->editDatabase(w.databaseIds.first());
         return true;
     },
     {Step::markDoing, Step::markDone}, {}},
    {"Trello add board, not connected", Card::trello, [](KeysWorld& w) { w.world.trelloTokens.clear(); },
     [](KeysWorld& w) { return startWith(w, "connectTrello"); }, {Step::connectSource}, {}},
    {"Trello add board", Card::trello, {}, [](KeysWorld& w) { return startWith(w, "addBoard"); },
     {Step::pickDatabase, Step::markDoing, Step::markDone}, QStringLiteral("b1")},
    {"Trello remap", Card::trello,
     [](KeysWorld& w) {
         TrelloBoardSources::BoardConfig config;
         config.boardId = QStringLiteral("b1");
         config.boardName = QStringLiteral("Item 1");
         config.workingListId = QStringLiteral("doing");
         config.doneListId = QStringLiteral("done");
         w.world.trelloConfigs.upsert(w.world.user, config);
     },
     [](KeysWorld& w) {
         if (!test::waitUntil([&] { return test::shown(w.pane(), QStringLiteral("board-b1")); }))
             return false;
         static_cast<TrelloSourceDetail*>(w.pane())->editBoard(QStringLiteral("b1"));
         return true;
     },
     {Step::markDoing, Step::markDone}, {}},
    {"Reminders lists", Card::reminders, {}, [](KeysWorld& w) { return startWith(w, "editLists"); },
     {Step::connectSource, Step::pickDatabase, Step::pickTimeWindow, Step::sourceComplete}, QStringLiteral("list1")},
};

// Whether the current step is on screen with what it loads.
bool stepReady(KeysWorld& w, Step step)
{
    return test::waitUntil([&] {
        SourceWizardHost* host = w.host();
        WizardStep* view = host ? host->currentStepView() : nullptr;
        test::settleLayouts();
        // Laid out and shown whole in its card, not still folded into it.
        if (!view || !view->isVisible() || host->flow().currentStep() != step ||
            !view->visibleRegion().contains(QRect(0, 0, view->width(), std::min(view->height(), 200))))
            return false;
        switch (step) {
        case Step::pickDatabase:
            return test::allShown(view, QStringLiteral("pickRow")).size() >= kItems &&
                   test::shown<QLineEdit>(view, QStringLiteral("search"));
        case Step::markDoing:
        case Step::markDone:
            return host->flow().markDoingState().loadedForKey.has_value();
        default:
            return true;
        }
    });
}

// From a ready step to the next, as a user goes on.
bool goOn(KeysWorld& w, const Wizard& wizard, Step step)
{
    const auto stepView = [&w]() -> QWidget* { return w.host() ? w.host()->currentStepView() : nullptr; };
    switch (step) {
    case Step::connectSource:
        // Reminders: asks for the folder where it has none yet, then goes on.
        if (!clickPrimary(w))
            return false;
        if (!test::waitUntil([&] {
                return w.host()->flow().currentStep() != Step::connectSource ||
                       (stepView() && test::shown(stepView(), QStringLiteral("successMessage")));
            }))
            return false;
        return w.host()->flow().currentStep() != Step::connectSource || clickPrimary(w);
    case Step::pickDatabase: {
        const QString id = wizard.pickId.isEmpty() ? w.databaseIds.first() : wizard.pickId;
        QAbstractButton* primary = w.host()->currentStepView()->primaryButton();
        // The lists already chosen are ticked when the run starts.
        if (!primary || !primary->isEnabled()) {
            bool ticked = false;
            for (QAbstractButton* row : test::allShown<QAbstractButton>(stepView(), QStringLiteral("pickRow")))
                if (row->property("itemId").toString() == id && !ticked) {
                    row->click();
                    ticked = true;
                }
            test::flushDeletes();
            if (!ticked)
                return false;
        }
        return clickPrimary(w);
    }
    default:
        return clickPrimary(w);
    }
}

enum class Holder { nothing, pane, blankSpot, button, list, textField };

const char* holderName(Holder holder)
{
    switch (holder) {
    case Holder::nothing: return "nothing focused";
    case Holder::pane: return "the detail pane focused";
    case Holder::blankSpot: return "a blank spot of the wizard clicked";
    case Holder::button: return "a button of the step focused";
    case Holder::list: return "the section list focused";
    case Holder::textField: return "the search field focused";
    }
    return "";
}

struct Case {
    std::string name;
    const Wizard* wizard;
    qsizetype step;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> everyStep()
{
    std::vector<Case> cases;
    for (const Wizard& wizard : kWizards)
        for (qsizetype i = 0; i < wizard.steps.size(); ++i)
            cases.push_back({std::string(wizard.name) + " step " + std::to_string(i + 1) + " " +
                                 OnboardingFlow::stepName(wizard.steps[i]).toStdString(),
                             &wizard, i});
    return cases;
}

class LeftArrowInASettingsWizard : public testing::TestWithParam<Case> {
protected:
    // Opens the card, starts the wizard and goes on to the case's step.
    void reach(KeysWorld& w)
    {
        const Case& c = GetParam();
        if (!w.pane()) {
            w.view()->toggle(c.wizard->card);
            test::flushDeletes();
        }
        ASSERT_TRUE(w.pane());
        ASSERT_TRUE(c.wizard->start(w));
        for (qsizetype i = 0; i < c.step; ++i) {
            ASSERT_TRUE(stepReady(w, c.wizard->steps[i])) << "step " << i + 1;
            ASSERT_TRUE(goOn(w, *c.wizard, c.wizard->steps[i])) << "step " << i + 1;
        }
        ASSERT_TRUE(stepReady(w, c.wizard->steps[c.step]));
    }

    // Puts the focus where the case says; false when it cannot.
    static bool focus(KeysWorld& w, test::RealPointer& pointer, Holder holder)
    {
        WizardStep* step = w.host()->currentStepView();
        switch (holder) {
        case Holder::nothing:
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
            return QApplication::focusWidget() == nullptr;
        case Holder::pane:
            w.pane()->setFocus(Qt::OtherFocusReason);
            return w.pane()->hasFocus();
        case Holder::blankSpot: {
            // Just inside the step's top edge, above its heading: no control there.
            const QPoint spot = step->mapTo(w.window(), QPoint(step->width() / 2, 3));
            QWidget* under = w.window()->childAt(spot);
            if (!under || (under != step && !step->isAncestorOf(under)) || qobject_cast<QAbstractButton*>(under) ||
                qobject_cast<QLineEdit*>(under))
                return false;
            pointer.later(1000);
            pointer.moveTo(spot);
            pointer.click();
            return true;
        }
        case Holder::button:
            // One of the step's own, or else "← Close".
            for (QWidget* root : {static_cast<QWidget*>(step), static_cast<QWidget*>(w.host()->footer())}) {
                for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
                    if (button->isVisible() && button->isEnabled()) {
                        button->setFocus(Qt::TabFocusReason);
                        return button->hasFocus();
                    }
                }
            }
            return false;
        case Holder::list: {
            QListWidget* sidebar = w.controller->view()->sidebar();
            sidebar->setFocus(Qt::TabFocusReason);
            return sidebar->hasFocus();
        }
        case Holder::textField: {
            auto* field = test::shown<QLineEdit>(step, QStringLiteral("search"));
            if (!field)
                return false;
            field->setFocus(Qt::TabFocusReason);
            field->setText(QStringLiteral("It"));
            field->setCursorPosition(2);
            return field->hasFocus();
        }
        }
        return false;
    }

    static void pressLeft(KeysWorld& w, Qt::KeyboardModifiers modifiers)
    {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : w.window(), Qt::Key_Left, modifiers);
        test::flushDeletes();
    }
};

TEST_P(LeftArrowInASettingsWizard, ClosesItWhereverTheFocusIsButInATextField)
{
    const Case& c = GetParam();
    const Step step = c.wizard->steps[c.step];
    KeysWorld w;
    if (c.wizard->setUp)
        c.wizard->setUp(w);
    ASSERT_TRUE(w.open());
    test::RealPointer pointer(w.window());
    for (Holder holder : {Holder::textField, Holder::nothing, Holder::pane, Holder::blankSpot, Holder::button, Holder::list}) {
        // Only the pick steps hold a text field: their search.
        if (holder == Holder::textField && step != Step::pickDatabase)
            continue;
        SCOPED_TRACE(holderName(holder));
        reach(w);
        if (HasFatalFailure())
            return;
        const qint64 index = w.host()->flow().currentStepIndex();

        // With a modifier the arrow is not the close key.
        for (auto [modifier, name] : {std::pair{Qt::ShiftModifier, "Shift"}, {Qt::ControlModifier, "Ctrl"}, {Qt::AltModifier, "Alt"}}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(focus(w, pointer, holder));
            pressLeft(w, modifier);
            ASSERT_TRUE(w.host()) << "a modified arrow closed the wizard";
            EXPECT_EQ(w.host()->flow().currentStepIndex(), index);
        }

        ASSERT_TRUE(focus(w, pointer, holder));
        pressLeft(w, Qt::NoModifier);
        if (holder == Holder::textField) {
            auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_TRUE(field);
            EXPECT_EQ(field->cursorPosition(), 1);
            ASSERT_TRUE(w.host()) << "the arrow in the search field closed the wizard";
            EXPECT_EQ(w.host()->flow().currentStep(), step);
            EXPECT_EQ(w.host()->flow().currentStepIndex(), index);
            w.host()->close();
        } else {
            // As "← Close": back to the pane's own content.
            EXPECT_FALSE(w.pane()->hasWizard());
            EXPECT_FALSE(w.host());
            EXPECT_TRUE(test::waitUntil([&] { return w.pane()->primaryButton() && w.pane()->primaryButton()->isVisible(); }));
        }
        ASSERT_TRUE(test::waitUntil([&] { return !w.pane()->hasWizard(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(SettingsWizards, LeftArrowInASettingsWizard, testing::ValuesIn(everyStep()), test::CaseName{});

} // namespace
