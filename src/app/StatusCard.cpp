/*
 * Shows a small floating card with a text and action buttons, and decides when and where it is on
 * screen. The controller asks for the content and for a tray on each refresh: with content and no
 * tray it creates the card if needed, fills it, places it and shows it, otherwise it hides it. The
 * content must be set before placing, because the position is worked out from the card's size
 * hint. Clicks travel back through the callbacks given at construction.
 */
#include "app/StatusCard.h"

#include "platform/FloatingWindow.h"
#include "platform/PlainText.h"
#include "ui/AppearanceWatch.h"
#include "ui/ButtonStyles.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/PopoverChrome.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QScreen>
#include <QSystemTrayIcon>

namespace velled {

StatusCard::StatusCard(std::function<void(StatusAction)> act, std::function<void(QPoint)> openMenu)
    : m_act(std::move(act))
{
    floating::configure(this);
    // Clicks and, without a compositor, the drawn window: the rounded body inside its shadow.
    floating::setOutlineShape(this, [](QSizeF size) {
        QPainterPath body;
        body.addRoundedRect(QRectF(QPointF(), size).marginsRemoved(QMarginsF(kMargin, kMargin, kMargin, kMargin)),
                            kCornerRadius, kCornerRadius);
        return body;
    });
    setWindowTitle(QStringLiteral("Velled"));
    setObjectName(QStringLiteral("statusCard"));
    // Its texts stand on the card's body.
    Palette::markPanelSurface(this);

    auto* row = new QHBoxLayout(this);
    // The window is larger than the visible body by kMargin on each side, so the padding is added
    // to that margin: on the left 10 + 14 = 24 pixels from the window's edge.
    row->setContentsMargins(kMargin + 14, kMargin + 9, kMargin + 10, kMargin + 9);
    row->setSpacing(12);
    // Ties the window to the layout's size hint, so it grows and shrinks with the text and
    // buttons.
    row->setSizeConstraint(QLayout::SetFixedSize);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setMaximumWidth(kMaxTextWidth);
    m_text->setFont(Fonts::system(12.5, Fonts::Weight::Medium));
    AppearanceWatch::keepTextColor(m_text, [](const QPalette& under) { return Palette::ink(Palette::appearanceOf(under)); });
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(6);
    row->addLayout(m_buttons);

    // The status menu, where no tray offers it.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this, openMenu = std::move(openMenu)](QPoint at) {
        if (openMenu)
            openMenu(mapToGlobal(at));
    });
}

void StatusCard::setContent(const StatusCardContent& content)
{
    // Equal content leaves the buttons alone, so a refresh cannot delete one in the middle of a
    // press. The count check lets the first call through even if its content equals the default
    // one.
    if (content == m_content && m_buttons->count() > 0)
        return;
    m_content = content;
    m_text->setText(content.text);
    // One line while it fits; a word-wrapped label would otherwise wrap early.
    m_text->setMinimumWidth(std::min(kMaxTextWidth, QFontMetrics(m_text->font()).horizontalAdvance(content.text) + 1));
    setToolTip(plainToolTip(content.toolTip));
    while (QLayoutItem* item = m_buttons->takeAt(0)) {
        // takeAt() hands over the layout item only; the button is still a child of the card and
        // has to be deleted too.
        delete item->widget();
        delete item;
    }
    bool first = true;
    for (const StatusCardContent::Button& b : content.buttons) {
        // The first button in the list gets the primary style, the rest the secondary one, so the
        // order of the content matters.
        const ButtonStyle style = first ? ButtonStyle(VelledPrimaryButtonStyle{}) : ButtonStyle(VelledSecondaryButtonStyle{});
        auto* button = new StyledButton(b.title, style, this);
        button->setFocusPolicy(Qt::NoFocus);
        const StatusAction action = b.action;
        // Queued: the action may hide this card (or open a window) as the click ends.
        connect(button, &QAbstractButton::clicked, this, [this, action] {
            QMetaObject::invokeMethod(this, [this, action] { m_act(action); }, Qt::QueuedConnection);
        });
        m_buttons->addWidget(button, 0, Qt::AlignVCenter);
        first = false;
    }
    adjustSize();
}

QAbstractButton* StatusCard::button(const QString& title) const
{
    // Returns the first button with exactly this text, so of two equal titles the later one is
    // never found.
    for (int i = 0; i < m_buttons->count(); ++i) {
        auto* button = qobject_cast<QAbstractButton*>(m_buttons->itemAt(i)->widget());
        if (button && button->text() == title)
            return button;
    }
    return nullptr;
}

void StatusCard::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    PopoverChrome{kMargin, kCornerRadius, Palette::appearanceOf(this)}.paint(p, size(), event->region());
}

StatusCardController::StatusCardController(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    if (!m_deps.trayAvailable)
        m_deps.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

// The card is a window without a parent, so nothing else deletes it. The QPointer gives null if it
// was never made or is already gone.
StatusCardController::~StatusCardController() { delete m_card.data(); }

void StatusCardController::scheduleRefresh() { m_refresh.schedule(); }

bool StatusCardController::isShown() const { return m_card && m_card->isVisible(); }

void StatusCardController::refresh()
{
    const std::optional<StatusCardContent> content = m_deps.content ? m_deps.content() : std::nullopt;
    // A tray may come or go while there is something to carry: look again now and then.
    if (content && !m_recheck.isActive())
        m_recheck = m_deps.clock.after(kTrayRecheck, this, [this] { refresh(); });
    else if (!content)
        m_recheck.cancel();

    // The card is only hidden and is used again the next time it is needed.
    if (!content || m_deps.trayAvailable()) {
        if (m_card)
            m_card->hide();
        return;
    }
    if (!m_card)
        m_card = new StatusCard(m_deps.act, m_deps.openMenu);
    m_card->setContent(*content);
    // Placed before it is shown, so it does not appear elsewhere first.
    place();
    if (!m_card->isVisible())
        floating::show(m_card);
}

void StatusCardController::place()
{
    const QSize size = m_card->sizeHint();
    QWidget* pill = m_deps.pill ? m_deps.pill() : nullptr;
    QRect target;
    QScreen* screen = nullptr;
    if (pill) {
        // Under the pill while it shows; in its place while it is away. The pill is what
        // takes its clicks, not the clear margin around it.
        const QRegion shape = floating::outline(pill);
        // The outline is in the pill's own coordinates and is moved to the screen by the window's
        // position. An empty outline means the whole widget counts.
        const QRect at = (shape.isEmpty() ? pill->rect() : shape.boundingRect()).translated(pill->geometry().topLeft());
        // The card's clear margin may overlap the gap, so it is taken off. With the pill's last
        // row at 99 the window starts at 99 + 1 + 8 - 10 = 98 and the visible body at 108, leaving
        // 8 free rows.
        const int top = pill->isVisible() ? at.bottom() + 1 + kGapBelowPill - StatusCard::kMargin
                                          : at.top() - StatusCard::kMargin;
        // Centred as the pill's panel is, whatever its face holds beside the capsule.
        const QPoint centre = pill->geometry().center();
        target = QRect(QPoint(centre.x() - (size.width() - 1) / 2, top), size);
        screen = QGuiApplication::screenAt(centre);
    }
    // The pill's centre can lie on no screen, and without a pill none was looked up.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    if (!pill)
        target = QRect(QPoint(available.center().x() - size.width() / 2, available.top()), size);
    // Whole on the screen.
    target.moveLeft(std::clamp(target.left(), available.left(), std::max(available.left(), available.right() + 1 - size.width())));
    // QRect's bottom is the last row inside, hence the + 1: rows 0 to 1079 and a height of 100
    // allow a top of at most 980. The inner max keeps the upper bound from falling below the lower
    // one, which std::clamp requires; a card taller than the screen then starts at its top.
    target.moveTop(std::clamp(target.top(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
    m_card->setGeometry(target);
}

} // namespace velled
