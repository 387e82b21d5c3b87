/*
 * Keeps one floating panel, with a tools bar in it, beside whichever popover is attached. attach
 * replaces the bar, connects to the popover's geometry and closing signals, then positions and
 * shows the panel; after that a geometry change leads to reposition and closing leads to hide. The
 * bar feeds back twice: its reported size sets the panel's size, and its button shape sets the
 * panel's outline.
 */
#include "pill/PillToolsPanelController.h"

#include "day/RhythmModeStore.h"
#include "pill/PillPainting.h"
#include "pill/PillToolsBarView.h"
#include "platform/FloatingPanel.h"
#include "ui/PopoverHost.h"

#include <QRegion>
#include <QWidget>

#include <cmath>

namespace velled {

PillToolsPanelController::PillToolsPanelController(RhythmModeStore& rhythmModes, QObject* parent)
    : QObject(parent), m_rhythmModes(rhythmModes), m_panel(std::make_unique<FloatingPanel>(QStringLiteral("Velled Tools")))
{
    m_panel->resize(60, 50);
    installBar(m_rhythmModes.mode() != RhythmMode::off, false);
}

PillToolsPanelController::~PillToolsPanelController()
{
    detach();
    QObject::disconnect(m_closing);
}

PillToolsBarView* PillToolsPanelController::barView() const
{
    return m_bar;
}

QWidget* PillToolsPanelController::panel() const
{
    return m_panel.get();
}

void PillToolsPanelController::installBar(bool rhythmActive, bool repositionOnSize)
{
    if (m_bar) {
        m_bar->hide();
        m_bar->deleteLater();
    }
    auto* bar = new PillToolsBarView(rhythmActive, m_panel.get());
    connect(bar, &PillToolsBarView::openSettings, this, [this] {
        if (onOpenSettings)
            onOpenSettings();
    });
    connect(bar, &PillToolsBarView::openRhythmMenu, this, [this] {
        if (onOpenRhythmMenu)
            onOpenRhythmMenu();
    });
    connect(bar, &PillToolsBarView::sizeChanged, this, [this, repositionOnSize](QSizeF size) {
        m_contentSize = size;
        if (repositionOnSize)
            reposition();
    });
    bar->setGeometry(m_panel->rect());
    bar->show();
    // Set before follow first runs: follow ignores a bar that is not m_bar, which also keeps a
    // replaced bar awaiting deletion from changing the outline.
    m_bar = bar;

    // The panel shows the buttons as the spring grows them, and takes clicks there.
    const auto follow = [this, bar] {
        if (bar == m_bar)
            floating::setOutline(m_panel.get(), floating::regionOf(bar->buttonsShape()));
    };
    connect(bar, &PillToolsBarView::buttonsShapeChanged, this, follow);
    follow();
}

void PillToolsPanelController::attach(PopoverHost* popover)
{
    // A refused popover leaves an existing attachment untouched, because nothing has been
    // disconnected yet.
    if (!popover || !popover->isOpen() || !popover->isVisible() || !popover->windowHandle())
        return;
    detach();
    QObject::disconnect(m_closing);
    m_popover = popover;
    // If the popover of attachment 3 closes and attachment 4 is made before the queued call runs,
    // 3 no longer equals m_attachment and the bar stays.
    const quint64 attachment = ++m_attachment;

    installBar(m_rhythmModes.mode() != RhythmMode::off, true);

    m_follow = connect(popover, &PopoverHost::bodyGeometryChanged, this, [this] {
        QMetaObject::invokeMethod(this, &PillToolsPanelController::reposition, Qt::QueuedConnection);
    });
    // The popover asked to close: the bar leaves with it on the next turn, unless it was
    // attached to another popover by then.
    m_closing = connect(popover, &PopoverHost::aboutToClose, this, [this, attachment] {
        QMetaObject::invokeMethod(
            this,
            [this, attachment] {
                if (attachment == m_attachment)
                    hide();
            },
            Qt::QueuedConnection);
    });
    popover->addCompanionWindow(m_panel.get());

    reposition();
    floating::show(m_panel.get());
}

// Drops only the geometry connection. m_closing and m_popover stay, so a detached bar still hides
// when its popover closes.
void PillToolsPanelController::detach()
{
    if (m_follow) {
        QObject::disconnect(m_follow);
        m_follow = {};
    }
}

void PillToolsPanelController::hide()
{
    detach();
    QObject::disconnect(m_closing);
    m_closing = {};
    m_popover.clear();
    m_panel->hide();
}

void PillToolsPanelController::hideIfAttachedTo(const PopoverHost* popover)
{
    if (m_popover && m_popover == popover)
        hide();
}

void PillToolsPanelController::reposition()
{
    PopoverHost* popover = m_popover;
    if (!popover || !popover->content())
        return;
    const QRect body = popover->bodyGeometry();
    // A side of 5 or less, as before the bar has reported a size, gives kFallbackSide. With a body
    // at (100, 50) of 300 by 200 and a content of 89.5 by 47.5, the panel lands at (92, 254) and
    // measures 90 by 48.
    const double w = m_contentSize.width() > 5 ? m_contentSize.width() : kFallbackSide;
    const double h = m_contentSize.height() > 5 ? m_contentSize.height() : kFallbackSide;
    // 8 left of the content's left edge, 4 below its bottom edge.
    m_panel->setGeometry(QRect(body.left() - 8, body.y() + body.height() + 4, int(std::ceil(w)), int(std::ceil(h))));
    if (m_bar)
        m_bar->setGeometry(m_panel->rect());
}

} // namespace velled
