#pragma once

#include "app/StatusMenuModel.h"
#include "platform/Clock.h"
#include "ui/CoalescedCall.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace velled {

// The card itself: a small floating window with the text and its buttons. A right click
// asks for the status menu.
class StatusCard : public QWidget {
    Q_OBJECT
public:
    StatusCard(std::function<void(StatusAction)> act, std::function<void(QPoint)> openMenu);

    void setContent(const StatusCardContent& content);
    const StatusCardContent& content() const { return m_content; }
    // The button that carries `title`, while shown.
    QAbstractButton* button(const QString& title) const;

    static constexpr int kMargin = 10;
    static constexpr double kCornerRadius = 10;
    static constexpr int kMaxTextWidth = 300;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void(StatusAction)> m_act;
    StatusCardContent m_content;
    QLabel* m_text = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};

// Shows on screen what a tray would carry, while the desktop has no tray: the pending
// notice, and the day's state while its panels are away. It sits under the pill, or in
// the pill's place when the pill is hidden, and looks again for a tray now and then,
// since one can come or go.
class StatusCardController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Clock& clock;
        // What the tray would carry now.
        std::function<std::optional<StatusCardContent>()> content;
        // QSystemTrayIcon::isSystemTrayAvailable by default.
        std::function<bool()> trayAvailable;
        // The pill's window, to sit under (or, hidden, in the place of).
        std::function<QWidget*()> pill;
        std::function<void(StatusAction)> act;
        std::function<void(QPoint)> openMenu;
    };

    static constexpr std::chrono::seconds kTrayRecheck{5};
    static constexpr int kGapBelowPill = 8;

    explicit StatusCardController(Dependencies deps, QObject* parent = nullptr);
    ~StatusCardController() override;

    // Several changes in one turn of the event loop give one refresh.
    void scheduleRefresh();
    void refresh();

    // The card's window, once first shown.
    StatusCard* card() const { return m_card; }
    bool isShown() const;

private:
    void place();

    Dependencies m_deps;
    QPointer<StatusCard> m_card;
    Timeout m_recheck;
    CoalescedCall m_refresh{this, [this] { refresh(); }};
};

} // namespace velled
