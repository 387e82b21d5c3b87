#pragma once

#include "app/StatusMenuModel.h"
#include "ui/CoalescedCall.h"

#include <QObject>

#include <functional>

class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace velled {

// The tray icon: a dot in the running session's colour (grey on a day off, plain
// otherwise), a warning mark while a write-back notice is pending, a tooltip, and a
// menu rebuilt from the current state each time it opens.
class StatusItemController : public QObject {
    Q_OBJECT
public:
    using SnapshotProvider = std::function<StatusSnapshot()>;
    using ActionHandler = std::function<void(StatusAction)>;

    StatusItemController(SnapshotProvider snapshot, ActionHandler act, QObject* parent = nullptr);
    ~StatusItemController() override;

    // Creates the tray icon and its (empty) menu and draws the button.
    void setup();
    // Redraws the button from the current state.
    void refresh();
    // Several changes in one turn of the event loop give one redraw.
    void scheduleRefresh();
    // Hidden while the morning screen is up.
    void setVisible(bool visible);
    // Opens the same menu at a point of the screen: the pill's right click, where no
    // tray offers it.
    void popupMenu(const QPoint& at);
    // The menu's keys (Ctrl+, and Ctrl+Q) also act while `window` is the active one.
    void addMenuKeys(QWidget* window);

    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QMenu* menu() const { return m_menu; }
    const StatusButton& button() const { return m_button; }

Q_SIGNALS:
    void iconSet();

private:
    void rebuildMenu();
    // Runs the item that carries `key` in the menu as it would open now.
    void performKey(const QString& key);

    SnapshotProvider m_snapshot;
    ActionHandler m_act;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    StatusButton m_button;
    bool m_hasButton = false;
    CoalescedCall m_refresh{this, [this] { refresh(); }};
};

// The painted icon for a button state (several sizes).
QIcon statusIcon(const StatusButton& button);

} // namespace velled
