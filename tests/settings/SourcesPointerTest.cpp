// The Sources pane in the settings window under a pointer driven as the windowing system
// drives it: double clicks, rows that show their controls, Return.
#include "settings/ObsidianSourceDetail.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/SourceDetailPane.h"
#include "settings/SourcesSettingsView.h"

#include "SettingsShots.h"
#include "SourcesRig.h"
#include "support/RealPointer.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QListWidget>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace velled;
using Card = SourcesModel::Card;
using test::shown;

namespace {

// Waits until `place`, with every layout done, gives the same rectangle twice, a turn of
// the event loop apart. False when it never does.
bool settles(const std::function<QRect()>& place)
{
    QRect before;
    return test::waitUntil([&] {
        test::settleLayouts();
        const QRect now = place();
        const bool same = !now.isEmpty() && now == before;
        before = now;
        return same;
    });
}

// The settings window as the program opens it, on its Sources pane, over the rig's stores.
struct SourcesWindow {
    test::SourcesRig rig;
    SettingsNavigation navigation;
    std::unique_ptr<SettingsWindowController> controller;

    void open()
    {
        controller = std::make_unique<SettingsWindowController>(navigation, [this](SettingsSection section, QWidget* parent) {
            if (section == SettingsSection::sources)
                return static_cast<QWidget*>(new SourcesSettingsView(rig.services, parent));
            return new QWidget(parent);
        });
        controller->show();
        // Tall enough that an open card shows whole.
        controller->window()->resize(820, 1100);
        test::waitUntil([this] { return controller->window()->windowHandle()->isExposed(); });
    }
    QWidget* window() const { return controller->window(); }
    SourcesSettingsView* view() const { return window()->findChild<SourcesSettingsView*>(); }
    SourceDetailPane* pane() const { return view()->detail(); }
    void openCard(Card card)
    {
        view()->toggle(card);
        test::waitUntil([&] { return pane() && pane()->isVisible() && pane()->height() > 40; });
        test::settleLayouts();
    }
    // Where the widget shows in the window.
    QRect placeOf(const QWidget* widget) const { return QRect(widget->mapTo(window(), QPoint(0, 0)), widget->size()); }
    // The pane's visible, enabled button with that name once it stays in one place.
    QAbstractButton* settledButton(const QString& name) const
    {
        QAbstractButton* button = nullptr;
        const bool settled = settles([&] {
            button = test::usable<QAbstractButton>(pane(), name);
            return button ? placeOf(button) : QRect();
        });
        return settled ? button : nullptr;
    }
};

// The visible button with that name in the open pane that covers `at`; null if none.
QAbstractButton* buttonAt(const SourcesWindow& w, QPoint at, const QString& name)
{
    for (QAbstractButton* button : test::allShown<QAbstractButton>(w.pane(), name))
        if (button->isVisible() && w.placeOf(button).contains(at))
            return button;
    return nullptr;
}

// Whether, once the pane is laid out, such a button covers `at`.
bool settlesUnder(const SourcesWindow& w, QPoint at, const QString& name)
{
    return settles([&] {
        QAbstractButton* button = buttonAt(w, at, name);
        return button ? w.placeOf(button) : QRect();
    });
}

} // namespace

// A double click on a remove button removes that item only. The pane shrinks or the next
// row moves up, and the button that comes under the resting pointer (Disconnect, the next
// row's remove) lets the second click pass. A click meant for it still counts: after the
// pointer came onto it from outside, or after a double-click interval at rest.
TEST(SourceDetailPanes, ADoubleClickNeverReachesADestructiveButtonARelayoutBroughtUnderThePointer)
{
    enum class Then { moveOutAndBack, restAWhile };
    struct Case {
        const char* name;
        Card card;
        std::function<void(test::SourcesRig&)> setUp;
        // The row whose remove button takes the first click, and the button it is named.
        const char* row;
        const char* removeButton;
        // The button the relayout brings under the pointer.
        const char* arrives;
        // Whether what that button would forget is still there.
        std::function<bool(test::SourcesRig&)> kept;
        Then then;
    };
    const auto trello = [](test::SourcesRig& rig) {
        rig.trelloTokens.setToken(QStringLiteral("tok"));
        rig.trelloTokens.setIdentity(QStringLiteral("lena"), QStringLiteral("u1"));
    };
    const auto trelloKept = [](test::SourcesRig& rig) {
        return rig.trelloTokens.isConnected() && rig.trelloTokens.handle() == QStringLiteral("lena");
    };
    const auto notion = [](test::SourcesRig& rig) { rig.notionTokens.setToken(QStringLiteral("secret")); };
    const auto notionKept = [](test::SourcesRig& rig) { return rig.notionTokens.isConnected(); };
    const Case cases[] = {
        {"Trello's last board, then Disconnect", Card::trello,
         [&](test::SourcesRig& rig) {
             trello(rig);
             rig.trelloBoards.upsert(rig.board(QStringLiteral("b1"), QStringLiteral("Roadmap")));
         },
         "board-b1", "removeItem", "disconnect", trelloKept, Then::moveOutAndBack},
        {"Trello's first board, then the next board's remove", Card::trello,
         [&](test::SourcesRig& rig) {
             trello(rig);
             rig.trelloBoards.upsert(rig.board(QStringLiteral("b1"), QStringLiteral("Home chores")));
             rig.trelloBoards.upsert(rig.board(QStringLiteral("b2"), QStringLiteral("Roadmap")));
         },
         "board-b1", "removeItem", "removeItem",
         [](test::SourcesRig& rig) { return rig.trelloBoards.configs().contains(QStringLiteral("b2")); }, Then::restAWhile},
        {"Notion's last database, then Disconnect", Card::notion,
         [&](test::SourcesRig& rig) {
             notion(rig);
             rig.notionDatabases.setConfig(rig.database(QStringLiteral("d1"), QStringLiteral("Tasks")));
         },
         "database-d1", "removeItem", "disconnect", notionKept, Then::moveOutAndBack},
        {"Notion's first page, then the next page's remove", Card::notion,
         [&](test::SourcesRig& rig) {
             notion(rig);
             rig.notionPages.addPage(QStringLiteral("p1"), QStringLiteral("Inbox"));
             rig.notionPages.addPage(QStringLiteral("p2"), QStringLiteral("Reading list"));
         },
         "page-p1", "removeItem", "removeItem",
         [](test::SourcesRig& rig) { return rig.notionPages.configs().contains(QStringLiteral("p2")); }, Then::moveOutAndBack},
        {"Obsidian's first reading folder, then the next folder's remove", Card::obsidian,
         [](test::SourcesRig& rig) {
             const QString vault = rig.dir.file(QStringLiteral("Notes"));
             QDir().mkpath(vault + QStringLiteral("/.obsidian"));
             QDir().mkpath(vault + QStringLiteral("/Projects"));
             QDir().mkpath(vault + QStringLiteral("/Work"));
             rig.vault.setVault(vault);
             rig.obsidianMode.setMode(ObsidianModeConfig::Mode::folderMode);
             rig.obsidianMode.setSelectedFolders({QStringLiteral("Projects"), QStringLiteral("Work")});
         },
         nullptr, "removeFolder", "removeFolder",
         [](test::SourcesRig& rig) { return rig.obsidianMode.selectedFolders() == QStringList{QStringLiteral("Work")}; },
         Then::restAWhile},
    };
    // The desktop's double-click time: the default, where the second click reaches the
    // button as a double click, and a short one, where it comes as a click of its own.
    const int defaultInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const struct Restore {
        int interval;
        ~Restore() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval); }
    } restore{defaultInterval};
    for (const int interval : {defaultInterval, 100}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", a double-click time of " + std::to_string(interval) + " ms");
            QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval);
            // Where the remove button is, and where the other button stands once the item is
            // gone: a click on the part of the one that the other comes to cover.
            QRect covered;
            {
                SourcesWindow w;
                c.setUp(w.rig);
                w.open();
                w.openCard(c.card);
                QWidget* row = c.row ? shown<QWidget>(w.pane(), QString::fromUtf8(c.row)) : w.pane();
                QAbstractButton* remove = row ? row->findChild<QAbstractButton*>(QString::fromUtf8(c.removeButton)) : nullptr;
                ASSERT_TRUE(remove);
                covered = w.placeOf(remove);
                remove->click();
                QRect arrived;
                settles([&] {
                    // A row's buttons show only under the pointer, but keep their place.
                    arrived = QRect();
                    for (QAbstractButton* button : w.pane()->findChildren<QAbstractButton*>(QString::fromUtf8(c.arrives)))
                        if (button->parentWidget()->isVisibleTo(w.pane()) && arrived.isNull())
                            arrived = w.placeOf(button);
                    return arrived;
                });
                covered &= arrived;
                ASSERT_FALSE(covered.isEmpty()) << "the relayout brings the button under the remove button";
            }
            SourcesWindow w;
            c.setUp(w.rig);
            w.open();
            w.openCard(c.card);
            test::RealPointer pointer(w.window());

            // As a user does: onto the row, then onto its remove button.
            QWidget* row = c.row ? shown<QWidget>(w.pane(), QString::fromUtf8(c.row)) : nullptr;
            if (row)
                pointer.glideTo(pointer.middleOf(row));
            QWidget* scope = row ? row : static_cast<QWidget*>(w.pane());
            QAbstractButton* remove = test::waitUsable<QAbstractButton>(scope, QString::fromUtf8(c.removeButton));
            ASSERT_TRUE(remove);
            ASSERT_TRUE(remove->isVisible());
            pointer.glideTo(covered.center());
            const QPoint at = pointer.at();

            // Two clicks 120 ms apart, the pointer at rest.
            pointer.click();
            ASSERT_TRUE(settlesUnder(w, at, QString::fromUtf8(c.arrives))) << "the relayout brings the button under the pointer";
            ASSERT_TRUE(c.kept(w.rig));
            pointer.later(60);
            pointer.click();
            EXPECT_TRUE(c.kept(w.rig)) << "the second click of the double click went through";
            QAbstractButton* arrived = buttonAt(w, at, QString::fromUtf8(c.arrives));
            ASSERT_TRUE(arrived);
            EXPECT_FALSE(arrived->isDown());
            test::settingsShot(w.window(), QStringLiteral("double-click-") + QString::fromUtf8(c.removeButton) + QString::number(int(c.card)));

            // A click meant for it counts.
            if (c.then == Then::moveOutAndBack) {
                pointer.later(30);
                pointer.glideTo(at + QPoint(0, arrived->height() + 30));
                pointer.glideTo(at);
            } else {
                pointer.later(1000);
            }
            pointer.click();
            EXPECT_FALSE(c.kept(w.rig)) << "a deliberate click did nothing";
        }
    }
}

// Disconnect of every source answers a click made on it; a double click on it
// disconnects once.
TEST(SourceDetailPanes, EveryDisconnectTakesAClickMadeOnIt)
{
    struct Case {
        const char* name;
        Card card;
        std::function<void(test::SourcesRig&)> connect;
        std::function<bool(test::SourcesRig&)> connected;
        bool doubleClick;
    };
    const Case cases[] = {
        {"Notion", Card::notion, [](test::SourcesRig& rig) { rig.notionTokens.setToken(QStringLiteral("secret")); },
         [](test::SourcesRig& rig) { return rig.notionTokens.isConnected(); }, false},
        {"Trello", Card::trello, [](test::SourcesRig& rig) { rig.trelloTokens.setToken(QStringLiteral("tok")); },
         [](test::SourcesRig& rig) { return rig.trelloTokens.isConnected(); }, true},
        {"Reminders", Card::reminders, [](test::SourcesRig&) {},
         [](test::SourcesRig& rig) { return !rig.remindersConfig.isUserDisabled(); }, false},
        {"Obsidian", Card::obsidian,
         [](test::SourcesRig& rig) {
             const QString vault = rig.dir.file(QStringLiteral("Notes"));
             QDir().mkpath(vault + QStringLiteral("/.obsidian"));
             rig.vault.setVault(vault);
         },
         [](test::SourcesRig& rig) { return rig.vault.isConnected(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourcesWindow w;
        c.connect(w.rig);
        w.open();
        w.openCard(c.card);
        test::RealPointer pointer(w.window());
        QAbstractButton* disconnect = w.settledButton(QStringLiteral("disconnect"));
        ASSERT_TRUE(disconnect);
        // A click elsewhere, then straight onto Disconnect and a click there.
        const QPoint blank = w.placeOf(disconnect).center() - QPoint(200, 0);
        ASSERT_FALSE(qobject_cast<QAbstractButton*>(w.window()->childAt(blank)));
        pointer.glideTo(blank);
        pointer.click();
        pointer.glideTo(pointer.middleOf(disconnect));
        pointer.click();
        if (c.doubleClick) {
            pointer.later(60);
            pointer.click();
        }
        EXPECT_FALSE(c.connected(w.rig));
        EXPECT_EQ(w.view()->expanded(), c.card);
    }
}

// A row shows its edit and remove buttons only while the pointer is over it, however it
// was built: after the wizard closed under a pointer resting elsewhere or on the row, or
// redrawn for a change of the stores.
TEST(ItemRows, ShowTheirControlsOnlyWhileThePointerIsOverThem)
{
    enum class Rebuild { closeByClick, closeByKey, storeChange };
    enum class Rest { offTheRows, onFirstRow };
    const struct Case {
        const char* name;
        Rebuild rebuild;
        Rest rest;
    } cases[] = {
        {"the wizard closed by a click on \"← Close\"", Rebuild::closeByClick, Rest::offTheRows},
        {"the wizard closed by its key, the pointer on the first row", Rebuild::closeByKey, Rest::onFirstRow},
        {"the wizard closed by its key, the pointer off the rows", Rebuild::closeByKey, Rest::offTheRows},
        {"a board added elsewhere, the pointer on the first row", Rebuild::storeChange, Rest::onFirstRow},
        {"a board added elsewhere, the pointer off the rows", Rebuild::storeChange, Rest::offTheRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourcesWindow w;
        w.rig.trelloTokens.setToken(QStringLiteral("tok"));
        for (auto [id, name] : {std::pair{"b1", "Alpha"}, {"b2", "Beta"}, {"b3", "Gamma"}})
            w.rig.trelloBoards.upsert(w.rig.board(QString::fromUtf8(id), QString::fromUtf8(name)));
        w.open();
        w.openCard(Card::trello);
        test::RealPointer pointer(w.window());
        auto rows = [&] { return test::allShown<detail_ui::ItemRow>(w.pane(), QString()); };
        ASSERT_EQ(rows().size(), 3);
        const QPoint firstRow = pointer.middleOf(rows().first());
        const QPoint offRows = pointer.middleOf(shown<QWidget>(w.pane(), QStringLiteral("accountLine")));

        if (c.rebuild == Rebuild::storeChange) {
            pointer.glideTo(c.rest == Rest::onFirstRow ? firstRow : offRows);
            w.rig.trelloBoards.upsert(w.rig.board(QStringLiteral("b0"), QStringLiteral("Zeta")));
        } else {
            QAbstractButton* add = test::waitUsable<QAbstractButton>(w.pane(), QStringLiteral("addBoard"));
            ASSERT_TRUE(add);
            pointer.glideTo(pointer.middleOf(add));
            pointer.click();
            ASSERT_TRUE(test::waitUntil([&] { return w.pane()->wizardHost(); }));
            if (c.rebuild == Rebuild::closeByClick) {
                QAbstractButton* close = nullptr;
                ASSERT_TRUE(test::waitUntil([&] { return (close = test::usable<QAbstractButton>(w.pane(), QStringLiteral("wizardClose"))); }));
                pointer.glideTo(pointer.middleOf(close));
                pointer.click();
            } else {
                pointer.glideTo(c.rest == Rest::onFirstRow ? firstRow : offRows);
                QTest::keyClick(w.pane()->wizardHost(), Qt::Key_Left);
            }
            ASSERT_TRUE(test::waitUntil([&] { return !w.pane()->hasWizard() && rows().size() == 3; }));
        }
        // Laid out: the first row back in its place.
        ASSERT_TRUE(test::waitUntil([&] {
            test::settleLayouts();
            return pointer.middleOf(rows().first()) == firstRow;
        }));

        const QPoint at = pointer.at();
        int hovered = 0;
        for (detail_ui::ItemRow* row : rows()) {
            const bool under = w.placeOf(row).contains(at);
            hovered += under ? 1 : 0;
            EXPECT_EQ(row->isHovered(), under) << row->objectName().toStdString();
            EXPECT_EQ(row->removeButton()->isVisible(), under) << row->objectName().toStdString();
            EXPECT_EQ(row->editButton()->isVisible(), under) << row->objectName().toStdString();
        }
        EXPECT_EQ(hovered, c.rest == Rest::onFirstRow ? 1 : 0);

        // Then they follow the pointer as it moves.
        for (detail_ui::ItemRow* target : rows()) {
            pointer.glideTo(pointer.middleOf(target));
            for (detail_ui::ItemRow* row : rows())
                EXPECT_EQ(row->removeButton()->isVisible(), row == target) << row->objectName().toStdString();
        }
        pointer.glideTo(offRows);
        for (detail_ui::ItemRow* row : rows())
            EXPECT_FALSE(row->isHovered()) << row->objectName().toStdString();
    }
}

// Return presses the open pane's main button while the settings window shows it, wherever
// the focus went: a blank spot clicked, the sidebar, the pane itself.
TEST(SourceDetailPanes, ReturnPressesTheMainButtonWhereverTheFocusIsInTheWindow)
{
    enum class Focus { blankSpot, sidebar, pane };
    struct Pane {
        const char* name;
        Card card;
        std::function<void(test::SourcesRig&)> setUp;
        // Whether the main button was pressed.
        std::function<bool(SourcesWindow&)> pressed;
    };
    const auto wizardShown = [](SourcesWindow& w) { return w.pane()->hasWizard(); };
    const Pane panes[] = {
        {"Obsidian's \"Choose vault…\"", Card::obsidian, [](test::SourcesRig&) {},
         [](SourcesWindow& w) { return !w.rig.sheet.isNull(); }},
        {"Notion's \"Add database\"", Card::notion,
         [](test::SourcesRig& rig) { rig.notionTokens.setToken(QStringLiteral("secret")); }, wizardShown},
        {"Trello's \"Add board\"", Card::trello, [](test::SourcesRig& rig) { rig.trelloTokens.setToken(QStringLiteral("tok")); },
         wizardShown},
        {"the reminders list button", Card::reminders, [](test::SourcesRig&) {}, wizardShown},
    };
    for (const Pane& p : panes) {
        for (const Focus focus : {Focus::blankSpot, Focus::sidebar, Focus::pane}) {
            SCOPED_TRACE(std::string(p.name) + (focus == Focus::blankSpot ? ", a blank spot clicked"
                                                : focus == Focus::sidebar ? ", the sidebar focused"
                                                                          : ", the pane focused"));
            SourcesWindow w;
            p.setUp(w.rig);
            w.open();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
            w.openCard(p.card);
            if (p.card == Card::reminders) {
                ASSERT_TRUE(test::waitUntil([&] { return shown(w.pane(), QStringLiteral("remindersGranted")); }));
            }
            ASSERT_TRUE(w.pane()->primaryButton());
            test::RealPointer pointer(w.window());
            switch (focus) {
            case Focus::blankSpot: {
                // Between the first two cards.
                const QRect first = w.placeOf(w.view()->cardFrame(Card::notion));
                const QPoint blank(first.center().x(), first.bottom() + 7);
                ASSERT_TRUE(w.window()->childAt(blank)->objectName() == QStringLiteral("sourcesContent"));
                pointer.glideTo(blank);
                pointer.click();
                break;
            }
            case Focus::sidebar:
                w.controller->view()->sidebar()->setFocus(Qt::MouseFocusReason);
                break;
            case Focus::pane:
                w.pane()->setFocus(Qt::OtherFocusReason);
                break;
            }
            QWidget* focused = QApplication::focusWidget();
            if (focus != Focus::pane) {
                ASSERT_FALSE(focused == w.pane() || w.pane()->isAncestorOf(focused)) << "the focus left the pane";
            }
            QTest::keyClick(w.window()->windowHandle(), Qt::Key_Return);
            test::flushDeletes();
            EXPECT_TRUE(p.pressed(w));
        }
    }
}
