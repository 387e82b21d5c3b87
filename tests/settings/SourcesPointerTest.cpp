// The Sources pane in the settings window under a pointer driven as the windowing system
// drives it: double clicks, taps of a finger or a pen, rows that show their controls, Return.
#include "settings/ObsidianSourceDetail.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/SourceDetailPane.h"
#include "settings/SourcesSettingsView.h"
#include "setup/TextBlock.h"

#include "SettingsShots.h"
#include "SourcesRig.h"
#include "support/RealPointer.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointingDevice>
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

// A hand on the window as the windowing system reports it, each event with its own time.
// A mouse click jumps: no motion comes before its press (Qt moves the pointer along with
// it), and the cursor follows. A finger's or a pen's tap reaches the window as the mouse
// events Qt makes of touch and tablet events no widget takes, from that device: a move to
// the spot and a press there at the tap's time, then the release; nothing hovers before.
class Hand {
public:
    enum class Device { mouse, finger, pen };

    explicit Hand(QWidget* window) : m_window(window->window())
    {
        m_window->show();
        test::waitUntil([this] { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); });
        // Far past every press of an earlier hand: no tap pairs with one of theirs.
        s_time += 100000;
    }
    ~Hand() { QCursor::setPos(m_cursorBefore); }
    Hand(const Hand&) = delete;
    Hand& operator=(const Hand&) = delete;

    // Presses and releases 60 ms apart at a window position.
    void tap(Device device, QPoint at)
    {
        m_lastPress = ++s_time;
        send(device, QEvent::MouseButtonPress, at);
        s_time += 60;
        send(device, QEvent::MouseButtonRelease, at);
    }
    // The next press comes this long after the last one.
    void sinceLastPress(int ms) { s_time = m_lastPress + ms - 1; }

private:
    void send(Device device, QEvent::Type type, QPoint at)
    {
        QWindow* window = m_window->windowHandle();
        const QPointF global = window->mapToGlobal(QPointF(at));
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        if (device == Device::mouse) {
            // Where the platform turns it into a motion of its own, that comes after the press.
            QCursor::setPos(global.toPoint());
            qt_handleMouseEvent(window, QPointF(at), global, buttons, Qt::LeftButton, type, Qt::NoModifier, int(s_time));
        } else {
            const QPointingDevice* from = device == Device::finger ? finger() : pen();
            const auto deliver = [&](QEvent::Type t, Qt::MouseButton button, Qt::MouseButtons held) {
                QMouseEvent event(t, QPointF(at), QPointF(at), global, button, held, Qt::NoModifier,
                                  Qt::MouseEventSynthesizedByQt, from);
                event.setTimestamp(s_time);
                QCoreApplication::sendEvent(window, &event);
            };
            if (type == QEvent::MouseButtonPress)
                deliver(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
            deliver(type, Qt::LeftButton, buttons);
        }
        QCoreApplication::processEvents();
        test::flushDeletes();
    }
    static const QPointingDevice* finger()
    {
        static const QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
        return device;
    }
    static const QPointingDevice* pen()
    {
        static const QPointingDevice* device =
            new QPointingDevice(QStringLiteral("pen"), 4242, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                                QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2, QString(),
                                QPointingDeviceUniqueId(), qApp);
        return device;
    }

    QPointer<QWidget> m_window;
    const QPoint m_cursorBefore = QCursor::pos();
    quint64 m_lastPress = 0;
    static inline quint64 s_time = 100000000;
};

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

// A press on a destructive button is refused only as the second half of a double click:
// where the press before landed, on something else, within the double-click time. Every
// other press acts, however it came: a finger's or a pen's tap 200 ms after a tap
// elsewhere (no pointer hovered on the way), a mouse that jumped there from another row's
// remove 250 ms after it, and a key, even right after a refused second click on that spot.
TEST(SourceDetailPanes, EveryDestructiveButtonActsOnAPressThatLandedElsewhereFirst)
{
    enum class Way { finger, pen, jump, key };
    struct Target {
        const char* name;
        Card card;
        std::function<void(test::SourcesRig&)> setUp;
        // The button, and whether what it forgets is gone.
        std::function<QAbstractButton*(SourcesWindow&)> button;
        std::function<bool(test::SourcesRig&)> acted;
        // The remove button whose item, once gone, brings another destructive button
        // (named `arrives`) under the pointer; and whether that one's item is still there.
        std::function<QAbstractButton*(SourcesWindow&)> first;
        const char* arrives;
        std::function<bool(test::SourcesRig&)> arrivedKept;
    };
    const auto rowRemove = [](const char* row) {
        return [row](SourcesWindow& w) -> QAbstractButton* {
            auto* item = shown<detail_ui::ItemRow>(w.pane(), QString::fromUtf8(row));
            return item ? item->removeButton() : nullptr;
        };
    };
    const auto folderRemove = [](const char* folder) {
        return [folder](SourcesWindow& w) -> QAbstractButton* {
            for (QWidget* row : test::allShown(w.pane(), QStringLiteral("folderRow"))) {
                auto* name = row->findChild<TextBlock*>(QStringLiteral("folderName"));
                if (name && name->text() == QString::fromUtf8(folder))
                    return row->findChild<QAbstractButton*>(QStringLiteral("removeFolder"));
            }
            return nullptr;
        };
    };
    const auto disconnect = [](SourcesWindow& w) { return shown<QAbstractButton>(w.pane(), QStringLiteral("disconnect")); };
    const auto notion = [](test::SourcesRig& rig) { rig.notionTokens.setToken(QStringLiteral("secret")); };
    const auto trello = [](test::SourcesRig& rig) { rig.trelloTokens.setToken(QStringLiteral("tok")); };
    const auto vault = [](test::SourcesRig& rig) {
        const QString folder = rig.dir.file(QStringLiteral("Notes"));
        for (const char* sub : {"/.obsidian", "/A", "/B", "/C"})
            QDir().mkpath(folder + QString::fromUtf8(sub));
        rig.vault.setVault(folder);
    };
    const auto folderGone = [](const char* folder) {
        return [folder](test::SourcesRig& rig) { return !rig.obsidianMode.selectedFolders().contains(QString::fromUtf8(folder)); };
    };
    const Target targets[] = {
        {"Notion's Disconnect", Card::notion,
         [&](test::SourcesRig& rig) {
             notion(rig);
             rig.notionDatabases.setConfig(rig.database(QStringLiteral("d1"), QStringLiteral("Tasks")));
         },
         disconnect, [](test::SourcesRig& rig) { return !rig.notionTokens.isConnected(); }, rowRemove("database-d1"),
         "disconnect", [](test::SourcesRig& rig) { return rig.notionTokens.isConnected(); }},
        {"Trello's Disconnect", Card::trello,
         [&](test::SourcesRig& rig) {
             trello(rig);
             rig.trelloBoards.upsert(rig.board(QStringLiteral("b1"), QStringLiteral("Roadmap")));
         },
         disconnect, [](test::SourcesRig& rig) { return !rig.trelloTokens.isConnected(); }, rowRemove("board-b1"),
         "disconnect", [](test::SourcesRig& rig) { return rig.trelloTokens.isConnected(); }},
        {"Reminders' Disconnect", Card::reminders, [](test::SourcesRig&) {}, disconnect,
         [](test::SourcesRig& rig) { return rig.remindersConfig.isUserDisabled(); }, {}, nullptr, {}},
        {"Obsidian's Disconnect", Card::obsidian, vault, disconnect,
         [](test::SourcesRig& rig) { return !rig.vault.isConnected(); }, {}, nullptr, {}},
        {"a Notion database's remove", Card::notion,
         [&](test::SourcesRig& rig) {
             notion(rig);
             for (auto [id, name] : {std::pair{"d1", "A"}, {"d2", "B"}, {"d3", "C"}})
                 rig.notionDatabases.setConfig(rig.database(QString::fromUtf8(id), QString::fromUtf8(name)));
         },
         rowRemove("database-d3"), [](test::SourcesRig& rig) { return !rig.notionDatabases.config(QStringLiteral("d3")); },
         rowRemove("database-d1"), "removeItem",
         [](test::SourcesRig& rig) { return rig.notionDatabases.config(QStringLiteral("d2")).has_value(); }},
        {"a Notion page's remove", Card::notion,
         [&](test::SourcesRig& rig) {
             notion(rig);
             for (auto [id, name] : {std::pair{"p1", "A"}, {"p2", "B"}, {"p3", "C"}})
                 rig.notionPages.addPage(QString::fromUtf8(id), QString::fromUtf8(name));
         },
         rowRemove("page-p3"), [](test::SourcesRig& rig) { return !rig.notionPages.configs().contains(QStringLiteral("p3")); },
         rowRemove("page-p1"), "removeItem",
         [](test::SourcesRig& rig) { return rig.notionPages.configs().contains(QStringLiteral("p2")); }},
        {"a Trello board's remove", Card::trello,
         [&](test::SourcesRig& rig) {
             trello(rig);
             for (auto [id, name] : {std::pair{"b1", "A"}, {"b2", "B"}, {"b3", "C"}})
                 rig.trelloBoards.upsert(rig.board(QString::fromUtf8(id), QString::fromUtf8(name)));
         },
         rowRemove("board-b3"), [](test::SourcesRig& rig) { return !rig.trelloBoards.configs().contains(QStringLiteral("b3")); },
         rowRemove("board-b1"), "removeItem",
         [](test::SourcesRig& rig) { return rig.trelloBoards.configs().contains(QStringLiteral("b2")); }},
        {"a reading folder's remove", Card::obsidian,
         [&](test::SourcesRig& rig) {
             vault(rig);
             rig.obsidianMode.setMode(ObsidianModeConfig::Mode::folderMode);
             rig.obsidianMode.setSelectedFolders({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
         },
         folderRemove("C"), folderGone("C"), folderRemove("A"), "removeFolder",
         [](test::SourcesRig& rig) { return rig.obsidianMode.selectedFolders().contains(QStringLiteral("B")); }},
    };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{Way::finger, "a finger's tap"}, {Way::pen, "a pen's tap"}, {Way::jump, "a mouse that jumped"}, {Way::key, "Space"}};

    // On the part of the first button that the other comes to cover, once the first's item is gone.
    const auto spotOfADoubleClick = [](const Target& t) {
        SourcesWindow w;
        t.setUp(w.rig);
        w.open();
        w.openCard(t.card);
        QAbstractButton* first = nullptr;
        settles([&] {
            first = t.first(w);
            return first ? w.placeOf(first) : QRect();
        });
        if (!first)
            return QPoint();
        const QRect covered = w.placeOf(first);
        first->click();
        QRect arrived;
        settles([&] {
            // A row's buttons show only under the pointer, but keep their place.
            arrived = QRect();
            for (QAbstractButton* other : w.pane()->findChildren<QAbstractButton*>(QString::fromUtf8(t.arrives)))
                if (other->parentWidget()->isVisibleTo(w.pane()) && arrived.isNull())
                    arrived = w.placeOf(other);
            return arrived;
        });
        return (covered & arrived).isEmpty() ? QPoint() : (covered & arrived).center();
    };

    for (const Target& t : targets) {
        for (const auto& way : ways) {
            if (way.way == Way::jump && !t.first)
                continue;
            SCOPED_TRACE(std::string(t.name) + ", " + way.name);
            const QPoint doubleClickSpot = way.way == Way::key && t.first ? spotOfADoubleClick(t) : QPoint();
            SourcesWindow w;
            t.setUp(w.rig);
            w.open();
            ASSERT_TRUE(test::waitUntil([&] { return w.window()->isActiveWindow(); }));
            w.openCard(t.card);
            Hand hand(w.window());
            // The pane laid out with the button shown and enabled where it stays.
            QAbstractButton* button = nullptr;
            ASSERT_TRUE(settles([&] {
                button = w.pane() ? t.button(w) : nullptr;
                return button && button->isEnabled() ? w.placeOf(button) : QRect();
            }));
            // A spot of the pane where nothing is pressable, away from every button.
            const QPoint blank = w.placeOf(w.pane()).topLeft() + QPoint(3, 3);
            ASSERT_FALSE(qobject_cast<QAbstractButton*>(w.window()->childAt(blank)));

            switch (way.way) {
            case Way::finger:
            case Way::pen: {
                const Hand::Device device = way.way == Way::finger ? Hand::Device::finger : Hand::Device::pen;
                hand.tap(device, blank);
                ASSERT_FALSE(t.acted(w.rig));
                hand.sinceLastPress(200);
                hand.tap(device, w.placeOf(button).center());
                EXPECT_TRUE(t.acted(w.rig)) << "the tap on the button did nothing";
                break;
            }
            case Way::jump: {
                // Its row's remove shows only under the pointer, but keeps its place.
                QAbstractButton* first = nullptr;
                ASSERT_TRUE(settles([&] {
                    first = t.first(w);
                    return first ? w.placeOf(first) : QRect();
                }));
                const QPoint from = w.placeOf(first).center();
                hand.tap(Hand::Device::mouse, from);
                ASSERT_TRUE(t.arrivedKept(w.rig) && !t.acted(w.rig));
                ASSERT_TRUE(settles([&] {
                    button = t.button(w);
                    return button ? w.placeOf(button) : QRect();
                }));
                const QPoint to = w.placeOf(button).center();
                ASSERT_GT((to - from).manhattanLength(), 20) << "not a jump";
                hand.sinceLastPress(250);
                hand.tap(Hand::Device::mouse, to);
                EXPECT_TRUE(t.acted(w.rig)) << "the click after the jump did nothing";
                break;
            }
            case Way::key: {
                QAbstractButton* pressed = button;
                std::function<bool(test::SourcesRig&)> done = t.acted;
                if (t.first) {
                    // The double click whose second half the relayout brought onto the button.
                    const QPoint at = doubleClickSpot;
                    ASSERT_FALSE(at.isNull()) << "the relayout brings the button under the first one";
                    ASSERT_TRUE(settles([&] { return t.first(w) ? w.placeOf(t.first(w)) : QRect(); }));
                    ASSERT_TRUE(w.placeOf(t.first(w)).contains(at));
                    hand.tap(Hand::Device::mouse, at);
                    ASSERT_TRUE(settlesUnder(w, at, QString::fromUtf8(t.arrives)));
                    hand.sinceLastPress(120);
                    hand.tap(Hand::Device::mouse, at);
                    ASSERT_TRUE(t.arrivedKept(w.rig)) << "the second click of the double click went through";
                    pressed = buttonAt(w, at, QString::fromUtf8(t.arrives));
                    done = [&t](test::SourcesRig& rig) { return !t.arrivedKept(rig); };
                } else {
                    hand.tap(Hand::Device::mouse, blank);
                }
                ASSERT_TRUE(pressed && pressed->isVisible());
                pressed->setFocus(Qt::TabFocusReason);
                ASSERT_EQ(QApplication::focusWidget(), pressed);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                test::flushDeletes();
                EXPECT_TRUE(done(w.rig)) << "Space on the focused button did nothing";
                break;
            }
            }
        }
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
