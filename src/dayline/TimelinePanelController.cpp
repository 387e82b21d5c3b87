/*
 * Keeps a thin dock window at the top of the target screen and tells the window system which strip
 * to leave free. Changes of screen, active window, fullscreen state or colour scheme go through
 * refresh(), whose coalesced call updates the view's config and then runs repositionPanel(), which
 * ends in applyVisibility(). That step combines the caller's wish with the focused-fullscreen flag
 * and sets strut, window and reserved strip together. A hover runs beside this path: it hides the
 * panel by opacity or shape, and a timeout undoes it.
 */
#include "dayline/TimelinePanelController.h"

#include "core/SessionColorSchemeConfig.h"
#include "platform/FloatingPanel.h"
#include "platform/FullscreenStateMonitor.h"
#include "platform/WindowSystem.h"
#include "store/FolvinStore.h"
#include "ui/Animations.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantAnimation>

#include <algorithm>

namespace velled {

// Works with y pointing up, so the result's y is the panel's lower edge: the menu bar's bottom
// minus gap and height. With a screen top at 1080 and a menu bar bottom at 1056, a gap of 0 gives
// y 1042 and height 14; with no menu bar, outside fullscreen, it gives y 1064 and height 16.
ScreenRect dayLinePanelFrame(const ScreenInfo& screen, bool fullscreen, const DayLineLook& look,
                             const MenuBarSettings& settings)
{
    const double t = ScreenPlacement::menuBarBottomY(screen, fullscreen, settings);
    const double m = screen.frame.maxY();
    const bool hasStrip = t < m;
    const double h = (!fullscreen && !hasStrip) ? 16 : 14;
    double gap = 0;
    if (hasStrip)
        gap = look.menuBarGap;
    else if (fullscreen)
        gap = 6;
    double width = screen.frame.width;
    double left = screen.frame.minX();
    // A 1920-wide screen starting at x 0 gives width 700 and left 610; a screen narrower than 700
    // keeps its full width.
    if (fullscreen) {
        width = std::min(screen.frame.width, 700.0);
        left = screen.frame.minX() + (screen.frame.width - width) / 2;
    }
    return {left, t - h - gap, width, h};
}

TimelinePanelController::TimelinePanelController(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_refresh(this, [this] {
          rebuildRootView();
          repositionPanel();
      })
{
    auto* panel = new FloatingPanel(QStringLiteral("Velled Day-line"));
    m_panel.reset(panel);
    // A dock: window managers keep its strut free and never decorate or focus it.
    panel->setAttribute(Qt::WA_X11NetWmWindowTypeUtility, false);
    panel->setAttribute(Qt::WA_X11NetWmWindowTypeDock, true);
    panel->setGeometry(0, 0, 100, 14);

    // The panel is the view's parent and deletes it; m_view is a QPointer that merely observes.
    m_view = new TimelineView(m_deps.store, m_deps.clock, panel);
    m_view->setGeometry(panel->rect());
    m_view->setConfig({.style = m_deps.look.style,
                       .stripeStyle = m_deps.look.stripeStyle,
                       .scheme = m_deps.colors.scheme(),
                       .glassAvailable = m_deps.look.glassAvailable});
    repositionPanel();

    connect(&m_deps.windows, &WindowSystem::currentDesktopChanged, this,
            &TimelinePanelController::activeSpaceChanged);
    auto* app = qGuiApp;
    const auto watchScreen = [this](QScreen* s) {
        connect(s, &QScreen::geometryChanged, this, &TimelinePanelController::refresh);
        connect(s, &QScreen::availableGeometryChanged, this, &TimelinePanelController::refresh);
    };
    connect(app, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* s) {
        watchScreen(s);
        refresh();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &TimelinePanelController::refresh);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &TimelinePanelController::refresh);
    for (QScreen* s : QGuiApplication::screens())
        watchScreen(s);
    connect(&m_deps.windows, &WindowSystem::activeWindowChanged, this, &TimelinePanelController::refresh);
    if (m_deps.fullscreen)
        connect(m_deps.fullscreen, &FullscreenStateMonitor::fullscreenStateDidChange, this,
                &TimelinePanelController::refresh);

    // onHoverEnter is a plain callback that Qt does not disconnect, so the QPointer keeps it from
    // reaching a destroyed controller.
    QPointer<TimelinePanelController> self(this);
    m_view->onHoverEnter = [self] {
        if (self)
            self->hoverEntered();
    };
    rebuildRootView();
    connect(&m_deps.colors, &SessionColorSchemeConfig::schemeChanged, this, &TimelinePanelController::refresh);
}

TimelinePanelController::~TimelinePanelController()
{
    // The timeout and the fade both act on the panel, so they stop first; the strut is cleared
    // while the window still exists.
    m_autoHideRestore.cancel();
    if (m_fade)
        m_fade->stop();
    if (m_panel)
        m_deps.windows.setTopStrut(m_panel.get(), std::nullopt);
}

QWidget* TimelinePanelController::panel() const
{
    return m_panel.get();
}

DayLineViewConfig TimelinePanelController::viewConfig() const
{
    const std::optional<ScreenInfo> screen = ScreenPlacement::targetScreen(m_deps.screens);
    const bool full = screen && m_deps.fullscreen && m_deps.fullscreen->isFullscreen(*screen);
    return {.style = m_deps.look.style,
            .stripeStyle = m_deps.look.stripeStyle,
            .scheme = m_deps.colors.scheme(),
            .isFullscreen = full,
            .fullscreenUseDarkContainer = m_deps.look.fullscreenUseDarkContainer,
            .glassAvailable = m_deps.look.glassAvailable};
}

void TimelinePanelController::rebuildRootView()
{
    if (m_view)
        m_view->setConfig(viewConfig());
}

void TimelinePanelController::refresh()
{
    m_refresh.schedule();
}

void TimelinePanelController::activeSpaceChanged()
{
    QPointer<TimelinePanelController> self(this);
    // Queued, so the recheck is requested after the handlers of the desktop signal have returned.
    // Without a monitor nothing happens.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->m_deps.fullscreen)
                self->m_deps.fullscreen->scheduleRecheck();
        },
        Qt::QueuedConnection);
}

ScreenRect TimelinePanelController::panelFrame() const
{
    return QtScreens::fromQt(QRectF(m_panel->geometry()));
}

void TimelinePanelController::repositionPanel()
{
    const std::optional<ScreenInfo> screen = ScreenPlacement::targetScreen(m_deps.screens);
    // Without a target screen the place, the flags and the visibility stay as they were.
    if (!screen)
        return;
    // Both flags are set before the steps that use them: the first picks the frame, the second is
    // read by applyVisibility().
    m_fullscreenHere = m_deps.fullscreen && m_deps.fullscreen->isFullscreen(*screen);
    m_focusedFullscreenHere = m_deps.fullscreen && m_deps.fullscreen->hasFocusedFullscreen(*screen);
    const ScreenRect frame = dayLinePanelFrame(*screen, m_fullscreenHere, m_deps.look, m_deps.menuBarSettings);
    const QRect qt = QtScreens::toQt(frame);
    if (m_panel->geometry() != qt) {
        m_panel->setGeometry(qt);
        m_view->setGeometry(m_panel->rect());
    }
    if (m_deps.fullscreen)
        m_deps.fullscreen->scheduleRecheck();
    // Runs after the move because the strut and the reserved strip are taken from the panel's
    // geometry.
    applyVisibility();
    // Follow the system's light or dark look again.
    m_panel->setPalette(QPalette());
    m_view->setPalette(QPalette());
}

// Records the wish without acting on it; it takes effect at the next applyVisibility(), for
// instance through refresh().
void TimelinePanelController::setUserWantsVisible(bool wants)
{
    m_userWantsVisible = wants;
}

void TimelinePanelController::orderFront()
{
    m_userWantsVisible = true;
    applyVisibility();
}

void TimelinePanelController::orderOut()
{
    m_userWantsVisible = false;
    applyVisibility();
}

bool TimelinePanelController::isShown() const
{
    return m_panel->isVisible();
}

void TimelinePanelController::applyVisibility()
{
    // A focused fullscreen window stacks above every dock: the strip steps aside.
    const bool show = m_userWantsVisible && !m_focusedFullscreenHere;
    if (show) {
        const QRect g = m_panel->geometry();
        const QRect strip = g;
        // The depth is the panel's bottom edge, so it includes the space above the panel, and the
        // end column is inclusive: a panel at x 0, y 24, 1920 by 14, gives 38, 0 and 1919.
        m_deps.windows.setTopStrut(m_panel.get(), TopStrut{g.y() + g.height(), g.x(), g.x() + g.width() - 1});
        if (!m_panel->isVisible())
            floating::show(m_panel.get());
        // The panel may be shown again while a hover timeout is still running, so pass-through and
        // the empty shape are applied anew.
        if (m_ignoresMouse)
            m_deps.windows.setPassThrough(m_panel.get(), true);
        if (m_shapedAway)
            m_deps.windows.setShapedAway(m_panel.get(), true);
        setReservedStrip(strip);
    } else {
        if (m_panel->isVisible())
            m_panel->hide();
        m_deps.windows.setTopStrut(m_panel.get(), std::nullopt);
        setReservedStrip({});
    }
}

void TimelinePanelController::setReservedStrip(const QRect& strip)
{
    if (strip == m_reservedStrip)
        return;
    // Stored before the signal, so a slot that calls reservedStrip() gets the new value.
    m_reservedStrip = strip;
    Q_EMIT reservedStripChanged(strip);
}

void TimelinePanelController::fadeTo(double opacity)
{
    // Stopping an animation midway does not emit finished, so the deletion connected below would
    // not happen; it is asked for here.
    if (m_fade) {
        m_fade->stop();
        m_fade->deleteLater();
    }
    auto* fade = new QVariantAnimation(this);
    m_fade = fade;
    fade->setDuration(kFadeMs);
    // Starting from the present opacity avoids a jump: a fade-out stopped at 0.4 returns from 0.4
    // to 1, over the full kFadeMs.
    fade->setStartValue(m_panel->windowOpacity());
    fade->setEndValue(opacity);
    QWidget* panel = m_panel.get();
    connect(fade, &QVariantAnimation::valueChanged, panel,
            [panel](const QVariant& v) { panel->setWindowOpacity(v.toDouble()); });
    connect(fade, &QVariantAnimation::finished, fade, &QObject::deleteLater);
    Animations::start(fade);
}

void TimelinePanelController::hoverEntered()
{
    m_autoHideRestore.cancel();
    m_ignoresMouse = true;
    m_autoHidden = true;
    m_deps.windows.setPassThrough(m_panel.get(), true);
    // Without a compositor window opacity does nothing: draw nothing of the window
    // instead, keeping it mapped so its strip stays reserved.
    if (m_deps.windows.canTellFullscreen() && !m_deps.windows.hasCompositor()) {
        m_shapedAway = true;
        m_deps.windows.setShapedAway(m_panel.get(), true);
    } else {
        fadeTo(0);
    }
    m_autoHideRestore = m_deps.clock.after(kAutoHideFor, this, [this] { restoreAfterHover(); });
}

void TimelinePanelController::restoreAfterHover()
{
    m_ignoresMouse = false;
    m_autoHidden = false;
    m_deps.windows.setPassThrough(m_panel.get(), false);
    // Undoes what hoverEntered() actually did, going by m_shapedAway and not by asking again for a
    // compositor, which may have started or stopped meanwhile.
    if (m_shapedAway) {
        m_shapedAway = false;
        m_deps.windows.setShapedAway(m_panel.get(), false);
    } else {
        fadeTo(1);
    }
}

} // namespace velled
