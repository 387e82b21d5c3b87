// The Sources pane in the settings window under a pointer driven as the windowing system
// drives it: double clicks, taps of a finger or a pen, rows that show their controls, Return.
#include "settings/ObsidianSourceDetail.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/SourceDetailPane.h"
#include "settings/SourcesSettingsView.h"
#include "setup/ObsidianModePicker.h"
#include "setup/TextBlock.h"

#include "SettingsShots.h"
#include "SourcesRig.h"
#include "support/RealPointer.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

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

// Where the first button with that name whose row shows stands in the window; empty if
// none. A row's buttons show only under the pointer, but keep their place.
QRect placeOfShownRowsButton(const SourcesWindow& w, const QString& name)
{
    for (QAbstractButton* button : w.pane()->findChildren<QAbstractButton*>(name))
        if (button->parentWidget()->isVisibleTo(w.pane()))
            return w.placeOf(button);
    return QRect();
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

// A button that forgets or removes something, in the pane of its card.
struct Target {
    const char* name;
    Card card;
    std::function<void(test::SourcesRig&)> setUp;
    // The button, and whether what it forgets is gone.
    std::function<QAbstractButton*(SourcesWindow&)> button;
    std::function<bool(test::SourcesRig&)> acted;
    // The remove button whose item, once gone, brings another destructive button (named
    // `arrives`) under the pointer; and whether that one's item is still there.
    std::function<QAbstractButton*(SourcesWindow&)> first;
    const char* arrives;
    std::function<bool(test::SourcesRig&)> arrivedKept;
    // The pane's own button that opens a dialog or sheet over the pane, where it has one.
    const char* opensDialog;
};

// The eight: Disconnect of each source, the remove of a Notion database, a Notion page, a
// Trello board and a reading folder.
std::vector<Target> destructiveButtons()
{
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
        rig.vault.setVault(rig.user, folder);
    };
    const auto folderGone = [](const char* folder) {
        return [folder](test::SourcesRig& rig) { return !rig.obsidianMode.selectedFolders().contains(QString::fromUtf8(folder)); };
    };
    return {
        {"Notion's Disconnect", Card::notion,
         [=](test::SourcesRig& rig) {
             notion(rig);
             rig.notionDatabases.setConfig(rig.user, rig.database(QStringLiteral("d1"), QStringLiteral("Tasks")));
         },
         disconnect, [](test::SourcesRig& rig) { return !rig.notionTokens.isConnected(); }, rowRemove("database-d1"),
         "disconnect", [](test::SourcesRig& rig) { return rig.notionTokens.isConnected(); }, nullptr},
        {"Trello's Disconnect", Card::trello,
         [=](test::SourcesRig& rig) {
             trello(rig);
             rig.trelloBoards.upsert(rig.user, rig.board(QStringLiteral("b1"), QStringLiteral("Roadmap")));
         },
         disconnect, [](test::SourcesRig& rig) { return !rig.trelloTokens.isConnected(); }, rowRemove("board-b1"),
         "disconnect", [](test::SourcesRig& rig) { return rig.trelloTokens.isConnected(); }, nullptr},
        {"Reminders' Disconnect", Card::reminders, [](test::SourcesRig&) {}, disconnect,
         [](test::SourcesRig& rig) { return rig.remindersConfig.isUserDisabled(); }, {}, nullptr, {}, nullptr},
        {"Obsidian's Disconnect", Card::obsidian, vault, disconnect,
         [](test::SourcesRig& rig) { return !rig.vault.isConnected(); }, {}, nullptr, {}, "changeVault"},
        {"a Notion database's remove", Card::notion,
         [=](test::SourcesRig& rig) {
             notion(rig);
             for (auto [id, name] : {std::pair{"d1", "A"}, {"d2", "B"}, {"d3", "C"}})
                 rig.notionDatabases.setConfig(rig.user, rig.database(QString::fromUtf8(id), QString::fromUtf8(name)));
         },
         rowRemove("database-d3"), [](test::SourcesRig& rig) { return !rig.notionDatabases.config(QStringLiteral("d3")); },
         rowRemove("database-d1"), "removeItem",
         [](test::SourcesRig& rig) { return rig.notionDatabases.config(QStringLiteral("d2")).has_value(); }, nullptr},
        {"a Notion page's remove", Card::notion,
         [=](test::SourcesRig& rig) {
             notion(rig);
             for (auto [id, name] : {std::pair{"p1", "A"}, {"p2", "B"}, {"p3", "C"}})
                 rig.notionPages.addPage(rig.user, QString::fromUtf8(id), QString::fromUtf8(name));
         },
         rowRemove("page-p3"), [](test::SourcesRig& rig) { return !rig.notionPages.configs().contains(QStringLiteral("p3")); },
         rowRemove("page-p1"), "removeItem",
         [](test::SourcesRig& rig) { return rig.notionPages.configs().contains(QStringLiteral("p2")); }, nullptr},
        {"a Trello board's remove", Card::trello,
         [=](test::SourcesRig& rig) {
             trello(rig);
             for (auto [id, name] : {std::pair{"b1", "A"}, {"b2", "B"}, {"b3", "C"}})
                 rig.trelloBoards.upsert(rig.user, rig.board(QString::fromUtf8(id), QString::fromUtf8(name)));
         },
         rowRemove("board-b3"), [](test::SourcesRig& rig) { return !rig.trelloBoards.configs().contains(QStringLiteral("b3")); },
         rowRemove("board-b1"), "removeItem",
         [](test::SourcesRig& rig) { return rig.trelloBoards.configs().contains(QStringLiteral("b2")); }, nullptr},
        {"a reading folder's remove", Card::obsidian,
         [=](test::SourcesRig& rig) {
             vault(rig);
             rig.obsidianMode.setMode(rig.user, ObsidianModeConfig::Mode::folderMode);
             rig.obsidianMode.setSelectedFolders(rig.user, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
         },
         folderRemove("C"), folderGone("C"), folderRemove("A"), "removeFolder",
         [](test::SourcesRig& rig) { return rig.obsidianMode.selectedFolders().contains(QStringLiteral("B")); }, "addFolder"},
    };
}

// The button `t.first` once it stays in one place.
QAbstractButton* settledFirst(const Target& t, SourcesWindow& w)
{
    QAbstractButton* first = nullptr;
    const bool settled = settles([&] {
        first = t.first(w);
        return first ? w.placeOf(first) : QRect();
    });
    return settled ? first : nullptr;
}

// On the part of the first button that the other comes to cover, once the first's item is
// gone (found in a window of its own, as the first's click removes its item).
QPoint spotOfADoubleClick(const Target& t)
{
    SourcesWindow w;
    t.setUp(w.rig);
    w.open();
    w.openCard(t.card);
    QAbstractButton* first = settledFirst(t, w);
    if (!first)
        return QPoint();
    const QRect covered = w.placeOf(first);
    first->click();
    QRect arrived;
    settles([&] { return arrived = placeOfShownRowsButton(w, QString::fromUtf8(t.arrives)); });
    return (covered & arrived).isEmpty() ? QPoint() : (covered & arrived).center();
}

// The visible button of the window `part` is in whose text reads `text`; null if none.
QAbstractButton* buttonWithText(const QWidget* part, const QString& text)
{
    for (QAbstractButton* button : part->window()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text().remove(QLatin1Char('&')) == text)
            return button;
    return nullptr;
}

// Moves `window` until `mark` (a point of it on the screen) stands at `global`, as a user
// drags a dialog about; false when it never gets there.
bool placeOver(QWidget* window, const std::function<QPoint()>& mark, QPoint global)
{
    // The window's frame may be known only once it is placed: moved again until it stands.
    return test::waitUntil([&] {
        if (mark() == global)
            return true;
        window->move(window->pos() + global - mark());
        return false;
    });
}

// Runs `drive` with the first dialog the program shows from now on, once it is exposed,
// from the event loop that runs then: a dialog run with exec() holds the click that opened
// it until it closes.
class WhenADialogShows final : public QObject {
public:
    explicit WhenADialogShows(std::function<void(QDialog*)> drive) : m_drive(std::move(drive))
    {
        qApp->installEventFilter(this);
    }
    bool done() const { return m_done; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = event->type() == QEvent::Show ? qobject_cast<QDialog*>(watched) : nullptr;
        if (dialog && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, this, [this, dialog = QPointer<QDialog>(dialog)] {
                if (dialog && test::waitUntil([&] { return dialog && dialog->windowHandle()->isExposed(); }))
                    m_drive(dialog);
                m_done = true;
            });
        }
        return false;
    }

private:
    std::function<void(QDialog*)> m_drive;
    bool m_seen = false;
    bool m_done = false;
};

// Whether a press where the pointer rests reaches `button` in the settings window: no
// other window over it, the button shown there.
bool pressReaches(const test::RealPointer& pointer, const SourcesWindow& w, const QAbstractButton* button)
{
    if (!button || !button->isVisible() || pointer.windowUnder() != w.window()->windowHandle())
        return false;
    const QWidget* under = w.window()->childAt(pointer.at());
    return under == button || button->isAncestorOf(under);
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
             rig.trelloBoards.upsert(rig.user, rig.board(QStringLiteral("b1"), QStringLiteral("Roadmap")));
         },
         "board-b1", "removeItem", "disconnect", trelloKept, Then::moveOutAndBack},
        {"Trello's first board, then the next board's remove", Card::trello,
         [&](test::SourcesRig& rig) {
             trello(rig);
             rig.trelloBoards.upsert(rig.user, rig.board(QStringLiteral("b1"), QStringLiteral("Home chores")));
             rig.trelloBoards.upsert(rig.user, rig.board(QStringLiteral("b2"), QStringLiteral("Roadmap")));
         },
         "board-b1", "removeItem", "removeItem",
         [](test::SourcesRig& rig) { return rig.trelloBoards.configs().contains(QStringLiteral("b2")); }, Then::restAWhile},
        {"Notion's last database, then Disconnect", Card::notion,
         [&](test::SourcesRig& rig) {
             notion(rig);
             rig.notionDatabases.setConfig(rig.user, rig.database(QStringLiteral("d1"), QStringLiteral("Tasks")));
         },
         "database-d1", "removeItem", "disconnect", notionKept, Then::moveOutAndBack},
        {"Notion's first page, then the next page's remove", Card::notion,
         [&](test::SourcesRig& rig) {
             notion(rig);
             rig.notionPages.addPage(rig.user, QStringLiteral("p1"), QStringLiteral("Inbox"));
             rig.notionPages.addPage(rig.user, QStringLiteral("p2"), QStringLiteral("Reading list"));
         },
         "page-p1", "removeItem", "removeItem",
         [](test::SourcesRig& rig) { return rig.notionPages.configs().contains(QStringLiteral("p2")); }, Then::moveOutAndBack},
        {"Obsidian's first reading folder, then the next folder's remove", Card::obsidian,
         [](test::SourcesRig& rig) {
             const QString vault = rig.dir.file(QStringLiteral("Notes"));
             QDir().mkpath(vault + QStringLiteral("/.obsidian"));
             QDir().mkpath(vault + QStringLiteral("/Projects"));
             QDir().mkpath(vault + QStringLiteral("/Work"));
             rig.vault.setVault(rig.user, vault);
             rig.obsidianMode.setMode(rig.user, ObsidianModeConfig::Mode::folderMode);
             rig.obsidianMode.setSelectedFolders(rig.user, {QStringLiteral("Projects"), QStringLiteral("Work")});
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
                settles([&] { return arrived = placeOfShownRowsButton(w, QString::fromUtf8(c.arrives)); });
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
             rig.vault.setVault(rig.user, vault);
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

// A press on a destructive button is refused only as a later press of a burst at rest that
// began on something else. Every other press acts, however it came: a finger's or a pen's
// tap 200 ms after a tap elsewhere (no pointer hovered on the way), a mouse that jumped
// there from another row's remove 250 ms after it, and a key, even right after a refused
// second click on that spot.
TEST(SourceDetailPanes, EveryDestructiveButtonActsOnAPressThatLandedElsewhereFirst)
{
    enum class Way { finger, pen, jump, key };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{Way::finger, "a finger's tap"}, {Way::pen, "a pen's tap"}, {Way::jump, "a mouse that jumped"}, {Way::key, "Space"}};

    for (const Target& t : destructiveButtons()) {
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

// The first press of a burst at rest lands on something else, and the rest of the burst on
// a destructive button: the first button's press removed its row and brought the other
// under the pointer (in the same window), or the first press closed a dialog or sheet
// (its Cancel) or a menu (its item) over the button. Two, three or four clicks 120 ms
// apart: none of the presses after the first acts, and a click after a pause does.
TEST(SourceDetailPanes, EveryDestructiveButtonTakesNoPressOfABurstBegunElsewhere)
{
    enum class Began { sameWindow, closingDialog, menu };
    const auto run = [](const Target& t, Began began, int presses, QPoint doubleClickSpot) {
        SourcesWindow w;
        t.setUp(w.rig);
        w.open();
        w.openCard(t.card);
        test::RealPointer pointer(w.window());
        // The button the burst must not reach, and whether what it forgets is still there.
        const bool arrives = began == Began::sameWindow;
        const auto judged = [&] { return arrives ? buttonAt(w, pointer.at(), QString::fromUtf8(t.arrives)) : t.button(w); };
        const auto kept = [&] { return arrives ? t.arrivedKept(w.rig) : !t.acted(w.rig); };
        const auto pressWouldReachJudged = [&] {
            return test::waitUntil([&] {
                test::settleLayouts();
                return pressReaches(pointer, w, judged());
            });
        };

        // As a user does: onto the row, then onto the spot where the burst rests.
        QAbstractButton* under = arrives ? settledFirst(t, w) : nullptr;
        if (!arrives) {
            ASSERT_TRUE(settles([&] {
                under = t.button(w);
                return under ? w.placeOf(under) : QRect();
            }));
        }
        ASSERT_TRUE(under);
        const QPoint spot = arrives ? doubleClickSpot : w.placeOf(under).center();
        ASSERT_TRUE(w.placeOf(under).contains(spot)) << "the relayout brings the button under the first one";
        pointer.glideTo(pointer.middleOf(under->parentWidget()));
        pointer.glideTo(spot);
        const QPoint spotOnScreen = w.window()->mapToGlobal(spot);

        // The first press where the pointer rests, then the rest of the burst; false when
        // one of the rest would not fall on the button.
        const auto burst = [&] {
            pointer.click();
            for (int press = 2; press <= presses; ++press) {
                pointer.sinceLastPress(120);
                if (!pressWouldReachJudged()) {
                    ADD_FAILURE() << "press " << press << " falls elsewhere";
                    return false;
                }
                pointer.click();
                EXPECT_TRUE(kept()) << "press " << press << " of the burst went through";
                EXPECT_FALSE(judged() && judged()->isDown());
            }
            return true;
        };
        bool burstDone = false;
        switch (began) {
        case Began::sameWindow:
            burstDone = burst();
            break;
        case Began::closingDialog: {
            WhenADialogShows dialogShows([&](QDialog* dialog) {
                const QPointer<QDialog> alive(dialog);
                QAbstractButton* cancel = buttonWithText(dialog, QStringLiteral("Cancel"));
                ASSERT_TRUE(cancel);
                ASSERT_TRUE(placeOver(dialog, [cancel] { return cancel->mapToGlobal(cancel->rect().center()); }, spotOnScreen));
                pointer.glideTo(spot);
                ASSERT_EQ(pointer.windowUnder(), dialog->windowHandle());
                burstDone = burst();
                EXPECT_TRUE(!alive || !alive->isVisible()) << "the dialog stays";
            });
            std::unique_ptr<QFileDialog> ownDialog;
            if (t.opensDialog) {
                // Its own: the pointer goes there, clicks, and comes back to the spot once the dialog is up.
                QAbstractButton* opens = w.settledButton(QString::fromUtf8(t.opensDialog));
                ASSERT_TRUE(opens);
                pointer.glideTo(pointer.middleOf(opens));
                pointer.click();
            } else {
                // A pane without a dialog of its own gets the folder dialog over it.
                ownDialog.reset(makeFolderInVaultDialog(w.window(), w.rig.dir.path()));
                ownDialog->open();
            }
            ASSERT_TRUE(test::waitUntil([&] { return dialogShows.done(); }));
            break;
        }
        case Began::menu: {
            QMenu menu(w.window());
            bool chosen = false;
            QAction* item = menu.addAction(QStringLiteral("Open"));
            QObject::connect(item, &QAction::triggered, [&] { chosen = true; });
            menu.popup(spotOnScreen);
            ASSERT_TRUE(test::waitUntil([&] { return menu.windowHandle() && menu.windowHandle()->isExposed(); }));
            ASSERT_TRUE(placeOver(&menu, [&] { return menu.mapToGlobal(menu.actionGeometry(item).center()); }, spotOnScreen));
            burstDone = burst();
            EXPECT_TRUE(chosen);
            EXPECT_FALSE(menu.isVisible());
            break;
        }
        }
        if (!burstDone)
            return;

        // A click after a pause acts.
        pointer.later(1000);
        ASSERT_TRUE(pressWouldReachJudged());
        pointer.click();
        EXPECT_FALSE(kept()) << "a click after a pause did nothing";
    };

    const struct {
        Began began;
        const char* name;
    } origins[] = {{Began::sameWindow, "begun on another button of the window"},
                   {Began::closingDialog, "begun on the Cancel of a dialog over it"},
                   {Began::menu, "begun on the item of a menu over it"}};
    for (const Target& t : destructiveButtons()) {
        for (const auto& origin : origins) {
            // Nothing in the panes of Reminders and Obsidian brings their Disconnect under a resting pointer.
            if (origin.began == Began::sameWindow && !t.first)
                continue;
            const QPoint doubleClickSpot = origin.began == Began::sameWindow ? spotOfADoubleClick(t) : QPoint();
            for (const int presses : {2, 3, 4}) {
                SCOPED_TRACE(std::string(t.name) + ", " + origin.name + ", " + std::to_string(presses) + " presses");
                run(t, origin.began, presses, doubleClickSpot);
            }
        }
    }
}

// Reading folders Area1 to Area3, "Add folder…" opens its dialog with Cancel over a
// folder's remove, and a double click on Cancel at rest closes the dialog and nothing
// else: over Area1's remove with the clicks 120 ms apart, then over Area2's, 150 ms apart.
TEST(SourceDetailPanes, ADoubleClickOnTheFolderDialogsCancelRemovesNoFolder)
{
    const QStringList folders{QStringLiteral("Area1"), QStringLiteral("Area2"), QStringLiteral("Area3")};
    SourcesWindow w;
    const QString vault = w.rig.dir.file(QStringLiteral("Notes"));
    for (const QString& sub : QStringList{QStringLiteral(".obsidian")} + folders)
        QDir().mkpath(vault + QLatin1Char('/') + sub);
    w.rig.vault.setVault(w.rig.user, vault);
    w.rig.obsidianMode.setMode(w.rig.user, ObsidianModeConfig::Mode::folderMode);
    w.rig.obsidianMode.setSelectedFolders(w.rig.user, folders);
    w.open();
    w.openCard(Card::obsidian);
    test::RealPointer pointer(w.window());
    const auto removeOf = [&](const QString& folder) -> QAbstractButton* {
        for (QWidget* row : test::allShown(w.pane(), QStringLiteral("folderRow")))
            if (row->findChild<TextBlock*>(QStringLiteral("folderName"))->text() == folder)
                return row->findChild<QAbstractButton*>(QStringLiteral("removeFolder"));
        return nullptr;
    };
    for (const auto& [folder, apartMs] : {std::pair{"Area1", 120}, {"Area2", 150}}) {
        SCOPED_TRACE(std::string("Cancel over ") + folder + "'s remove, " + std::to_string(apartMs) + " ms apart");
        QAbstractButton* remove = nullptr;
        ASSERT_TRUE(settles([&] {
            remove = removeOf(QString::fromUtf8(folder));
            return remove ? w.placeOf(remove) : QRect();
        }));
        const QPoint spot = w.placeOf(remove).center();
        QPointer<QDialog> shown;
        WhenADialogShows dialogShows([&](QDialog* dialog) {
            shown = dialog;
            ASSERT_EQ(dialog->windowTitle(), QStringLiteral("Pick a folder inside your vault"));
            QAbstractButton* cancel = buttonWithText(dialog, QStringLiteral("Cancel"));
            ASSERT_TRUE(cancel);
            ASSERT_TRUE(placeOver(dialog, [cancel] { return cancel->mapToGlobal(cancel->rect().center()); },
                                  w.window()->mapToGlobal(spot)));
            pointer.glideTo(spot);
            pointer.click();
            pointer.sinceLastPress(apartMs);
            ASSERT_TRUE(pressReaches(pointer, w, removeOf(QString::fromUtf8(folder)))) << "the second click falls on the remove";
            pointer.click();
        });
        QAbstractButton* add = w.settledButton(QStringLiteral("addFolder"));
        ASSERT_TRUE(add);
        pointer.glideTo(pointer.middleOf(add));
        pointer.click();
        ASSERT_TRUE(test::waitUntil([&] { return dialogShows.done(); }));
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_TRUE(shown.isNull() || !shown->isVisible()) << "the dialog closed";
        EXPECT_EQ(w.rig.obsidianMode.selectedFolders(), folders);
        pointer.later(1000);
    }
}

// A burst at rest on the remove of a row: the first press removes that row, and what the
// relayout brings under the pointer takes none of the rest. Trello with one board and
// three clicks on its remove keeps its connection; Notion with three databases loses one
// to three clicks or four, also when the four take longer than a double click.
TEST(SourceDetailPanes, ALongerClickAtRestRemovesOneRowAndNeverDisconnects)
{
    struct Case {
        const char* name;
        Card card;
        std::function<void(test::SourcesRig&)> setUp;
        const char* row;
        int presses;
        int apartMs;
        std::function<bool(test::SourcesRig&)> onlyThatRowGone;
    };
    const auto threeDatabases = [](test::SourcesRig& rig) {
        rig.notionTokens.setToken(QStringLiteral("secret"));
        // Listed by name: d1 first.
        for (auto [id, name] : {std::pair{"d1", "Errands"}, {"d2", "Reading"}, {"d3", "Tasks"}})
            rig.notionDatabases.setConfig(rig.user, rig.database(QString::fromUtf8(id), QString::fromUtf8(name)));
    };
    const auto firstDatabaseGone = [](test::SourcesRig& rig) {
        return rig.notionTokens.isConnected() && !rig.notionDatabases.config(QStringLiteral("d1")) &&
               rig.notionDatabases.config(QStringLiteral("d2")) && rig.notionDatabases.config(QStringLiteral("d3"));
    };
    const Case cases[] = {
        {"Trello with one board, a triple click", Card::trello,
         [](test::SourcesRig& rig) {
             rig.trelloTokens.setToken(QStringLiteral("tok"));
             rig.trelloBoards.upsert(rig.user, rig.board(QStringLiteral("b1"), QStringLiteral("Roadmap")));
         },
         "board-b1", 3, 120,
         [](test::SourcesRig& rig) { return rig.trelloTokens.isConnected() && rig.trelloBoards.configs().isEmpty(); }},
        {"Notion with three databases, a triple click", Card::notion, threeDatabases, "database-d1", 3, 120, firstDatabaseGone},
        {"Notion with three databases, four clicks", Card::notion, threeDatabases, "database-d1", 4, 120, firstDatabaseGone},
        // The last press comes more than the double-click time after the first, but each
        // close after the one before.
        {"Notion with three databases, four slower clicks", Card::notion, threeDatabases, "database-d1", 4, 200,
         firstDatabaseGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourcesWindow w;
        c.setUp(w.rig);
        w.open();
        w.openCard(c.card);
        test::RealPointer pointer(w.window());
        auto* row = shown<detail_ui::ItemRow>(w.pane(), QString::fromUtf8(c.row));
        ASSERT_TRUE(row);
        pointer.glideTo(pointer.middleOf(row));
        pointer.glideTo(pointer.middleOf(row->removeButton()));
        for (int press = 1; press <= c.presses; ++press) {
            if (press > 1) {
                pointer.sinceLastPress(c.apartMs);
                // Another destructive button came under the pointer.
                ASSERT_TRUE(test::waitUntil([&] {
                    test::settleLayouts();
                    auto* under = qobject_cast<QAbstractButton*>(w.window()->childAt(pointer.at()));
                    return under && (under->objectName() == QStringLiteral("removeItem") ||
                                     under->objectName() == QStringLiteral("disconnect"));
                })) << "press " << press;
            }
            pointer.click();
        }
        EXPECT_TRUE(c.onlyThatRowGone(w.rig));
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
            w.rig.trelloBoards.upsert(w.rig.user, w.rig.board(QString::fromUtf8(id), QString::fromUtf8(name)));
        w.open();
        w.openCard(Card::trello);
        test::RealPointer pointer(w.window());
        auto rows = [&] { return test::allShown<detail_ui::ItemRow>(w.pane(), QString()); };
        ASSERT_EQ(rows().size(), 3);
        const QPoint firstRow = pointer.middleOf(rows().first());
        const QPoint offRows = pointer.middleOf(shown<QWidget>(w.pane(), QStringLiteral("accountLine")));

        if (c.rebuild == Rebuild::storeChange) {
            pointer.glideTo(c.rest == Rest::onFirstRow ? firstRow : offRows);
            w.rig.trelloBoards.upsert(w.rig.user, w.rig.board(QStringLiteral("b0"), QStringLiteral("Zeta")));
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
