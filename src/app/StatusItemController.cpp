/*
 * Keeps a tray icon and its menu in step with the application's state. Each redraw, menu opening
 * and key press takes a fresh snapshot from the provider and derives the button or the entries
 * from it; only the last drawn button is stored, to skip needless redraws. setup() has to run
 * before the tray and menu exist, and until then refreshing, hiding and popping up do nothing. A
 * chosen action reaches the handler through a zero timer, once control is back in the event loop.
 * The icon itself is painted on request by an engine that holds a copy of the button state.
 */
#include "app/StatusItemController.h"

#include "platform/PlainText.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>

namespace velled {

namespace {

// All measures are fractions of `side`, so one routine serves every size. `side` must be positive,
// since a painter cannot work on an empty pixmap; scaledPixmap() sees to that.
QPixmap paintStatusIcon(const StatusButton& button, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // The dot is centred: at 50 pixels it is 28 wide with 11 free on each side.
    const qreal diameter = side * 0.56;
    const QRectF dot((side - diameter) / 2, (side - diameter) / 2, diameter, diameter);
    QColor fill;
    QColor outline;
    switch (button.dot) {
    case StatusButton::Dot::session:
        fill = button.color;
        outline = button.color.darker(130);
        break;
    case StatusButton::Dot::notWorking:
        fill = QColor(0x8e, 0x8e, 0x93, 150);
        outline = QColor(0x5e, 0x5e, 0x63, 150);
        break;
    case StatusButton::Dot::plain:
        // Light with a dark rim, readable on light and dark panels alike.
        fill = QColor(0xf4, 0xf4, 0xf4);
        outline = QColor(0x30, 0x30, 0x30, 200);
        break;
    }
    // The rim grows with the icon, 2 pixels at 44, but stays at 1 for sizes below 22, where it
    // would otherwise fade.
    painter.setPen(QPen(outline, std::max(1.0, side / 22.0)));
    painter.setBrush(fill);
    painter.drawEllipse(dot);

    if (button.warningMark) {
        // The warning triangle fills the lower right quarter and is painted last, over the dot. At
        // 32 pixels s is 16, the tip is at (24, 16) and the base runs along the lower edge.
        const qreal s = side * 0.5;
        const QPointF origin(side - s, side - s);
        QPainterPath triangle;
        triangle.moveTo(origin + QPointF(s / 2, 0));
        triangle.lineTo(origin + QPointF(s, s));
        triangle.lineTo(origin + QPointF(0, s));
        triangle.closeSubpath();
        painter.setPen(QPen(QColor(0x40, 0x2a, 0x00), std::max(1.0, side / 32.0)));
        painter.setBrush(QColor(0xf5, 0xb3, 0x00));
        painter.drawPath(triangle);
        painter.setPen(QPen(QColor(0x20, 0x16, 0x00), std::max(1.0, side / 16.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(origin + QPointF(s / 2, s * 0.35), origin + QPointF(s / 2, s * 0.65));
        painter.drawPoint(origin + QPointF(s / 2, s * 0.82));
    }
    return pixmap;
}

// Menu texts from outside (the notice) must not turn "&" into a shortcut mark.
QString menuText(const QString& text) { return QString(text).replace(u'&', QStringLiteral("&&")); }

// Paints the dot at the size the panel asks for, when it asks: a panel that never shows
// the icon, or shows it at one size, costs the launch nothing more.
class StatusIconEngine final : public QIconEngine {
public:
    explicit StatusIconEngine(StatusButton button) : m_button(std::move(button)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        // The dot is painted in device pixels to stay sharp: a side of 22 at scale 2 gives a 44
        // pixel pixmap, drawn back into 22 logical units.
        const int pixels = qRound(side * scale);
        const QPixmap dot = scaledPixmap(QSize(pixels, pixels), mode, state, scale);
        // Centres the square dot in a rectangle that may not be square: in 30 by 22 it starts 4
        // units from the left.
        painter->drawPixmap(QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side),
                            dot);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in the screen's own pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        QPixmap dot = paintStatusIcon(m_button, side);
        // Set after painting, because paintStatusIcon() counts in raw pixels; a ratio set earlier
        // would scale the painter's coordinates.
        dot.setDevicePixelRatio(scale);
        return dot;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        // Nothing is stored at these sizes. The list is for panels that ask what is available
        // before they request a pixmap.
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(44, 44), QSize(48, 48)};
    }

    QIconEngine* clone() const override { return new StatusIconEngine(m_button); }
    QString key() const override { return QStringLiteral("velled-status"); }

private:
    StatusButton m_button;
};

} // namespace

QIcon statusIcon(const StatusButton& button)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new StatusIconEngine(button));
}

StatusItemController::StatusItemController(SnapshotProvider snapshot, ActionHandler act, QObject* parent)
    : QObject(parent)
    , m_snapshot(std::move(snapshot))
    , m_act(std::move(act))
{
}

StatusItemController::~StatusItemController()
{
    // The tray goes first because it still refers to the menu. The menu has no parent and
    // setContextMenu() does not take ownership, so it is deleted here as well.
    delete m_tray;
    delete m_menu;
}

void StatusItemController::setup()
{
    if (m_tray)
        return;
    m_menu = new QMenu();
    m_menu->setToolTipsVisible(true);
    connect(m_menu, &QMenu::aboutToShow, this, &StatusItemController::rebuildMenu);
    // The shortcuts of the menu's own items never fire: a menu without a parent belongs to
    // no window. The open menu is a window of its own, so its keys live on it.
    addMenuKeys(m_menu);
    m_tray = new QSystemTrayIcon(this);
    m_tray->setContextMenu(m_menu);
    // A plain click opens the same menu, as a right click does.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click is handled, as the tray opens its context menu by itself. A menu that
        // is already open is left alone.
        if (reason == QSystemTrayIcon::Trigger && m_menu && !m_menu->isVisible())
            m_menu->popup(QCursor::pos());
    });
    // Drawn before showing, so that the tray has an icon when it appears.
    refresh();
    m_tray->show();
}

void StatusItemController::refresh()
{
    if (!m_tray)
        return;
    const StatusButton button = statusButton(m_snapshot());
    // The flag lets the first draw through even when the state equals a default-built button. An
    // unchanged button causes neither a redraw nor an iconSet signal.
    if (m_hasButton && button == m_button)
        return;
    m_button = button;
    m_hasButton = true;
    m_tray->setIcon(statusIcon(button));
    m_tray->setToolTip(plainToolTip(button.tooltip));
    Q_EMIT iconSet();
}

void StatusItemController::scheduleRefresh() { m_refresh.schedule(); }

void StatusItemController::setVisible(bool visible)
{
    if (m_tray)
        m_tray->setVisible(visible);
}

void StatusItemController::popupMenu(const QPoint& at)
{
    // Works while the tray icon is hidden too. popup() emits aboutToShow, so the entries are
    // rebuilt first.
    if (m_menu)
        m_menu->popup(at);
}

void StatusItemController::addMenuKeys(QWidget* window)
{
    if (!window)
        return;
    // The keys are read once, at this call, so an entry that gains a shortcut later gets none
    // here. What a key does is looked up again at each press. The shortcuts belong to `window` and
    // go with it.
    for (const StatusMenuEntry& entry : statusMenuEntries(m_snapshot())) {
        if (entry.shortcut.isEmpty())
            continue;
        auto* shortcut = new QShortcut(QKeySequence(entry.shortcut), window);
        connect(shortcut, &QShortcut::activated, this, [this, key = entry.shortcut] { performKey(key); });
    }
}

void StatusItemController::performKey(const QString& key)
{
    for (const StatusMenuEntry& entry : statusMenuEntries(m_snapshot())) {
        // An entry that is disabled now, or absent from the fresh list, leaves the key without
        // effect.
        if (entry.shortcut != key || !entry.enabled || entry.action == StatusAction::none)
            continue;
        if (m_menu)
            m_menu->hide();
        // Copied because the entry belongs to a list that is gone when the timer fires.
        const StatusAction which = entry.action;
        // As a chosen item does: after the menu has closed.
        QTimer::singleShot(0, this, [this, which] { m_act(which); });
        return;
    }
}

void StatusItemController::rebuildMenu()
{
    // Removes the old actions only. The shortcuts added by addMenuKeys() are child objects of the
    // menu, not actions, and survive each rebuild.
    m_menu->clear();
    for (const StatusMenuEntry& entry : statusMenuEntries(m_snapshot())) {
        if (entry.separator) {
            m_menu->addSeparator();
            continue;
        }
        // Indentation is made of spaces, four for each level, so "Dismiss" at level 1 sits under
        // its notice.
        QAction* action = m_menu->addAction(QString(entry.indent * 4, u' ') + menuText(entry.title));
        action->setEnabled(entry.enabled);
        if (!entry.toolTip.isEmpty())
            action->setToolTip(plainToolTip(entry.toolTip));
        if (!entry.shortcut.isEmpty())
            action->setShortcut(QKeySequence(entry.shortcut));
        // An entry without an action, such as the header, gets no connection.
        if (entry.action != StatusAction::none) {
            const StatusAction which = entry.action;
            // Queued, so the action runs after the menu has closed (a dialog may follow).
            connect(action, &QAction::triggered, this, [this, which] {
                QTimer::singleShot(0, this, [this, which] { m_act(which); });
            });
        }
    }
}

} // namespace velled
