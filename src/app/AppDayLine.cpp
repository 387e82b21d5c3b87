// The day-line and what it shares with the pill: the desktop's window system, the
// fullscreen monitor, the strip the day-line takes and may reserve, and the window guardian.
#include "app/AppDelegate.h"

#include "core/SessionColorSchemeConfig.h"
#include "dayline/TimelinePanelController.h"
#include "pill/PillPanelController.h"
#include "pill/SubtasksPanelController.h"
#include "platform/AccessibilityPermissionMonitor.h"
#include "platform/FullscreenStateMonitor.h"
#include "platform/ScreenInfo.h"
#include "platform/WindowGuardian.h"
#include "platform/WindowSystem.h"

#include <QCoreApplication>

namespace velled {

void AppDelegate::buildDayLine()
{
    m_colors = std::make_unique<SessionColorSchemeConfig>(m_defaults);
    m_windowSystem = WindowSystem::create();
    m_fullscreen = std::make_unique<FullscreenStateMonitor>(*m_windowSystem, m_clock);
    // The reserve setting decides from the strip's first appearance whether it is kept free.
    m_guardianConfig = std::make_unique<WindowGuardianConfig>(m_defaults);
    m_timeline = std::make_unique<TimelinePanelController>(TimelinePanelController::Dependencies{
        .store = *m_store,
        .colors = *m_colors,
        .clock = m_clock,
        .screens = *m_screens,
        .windows = *m_windowSystem,
        .fullscreen = m_fullscreen.get(),
        .reserve = m_guardianConfig.get(),
    });
    // The panels under the menu bar measure it without our own strip.
    QtScreens* screens = m_screens.get();
    connect(m_timeline.get(), &TimelinePanelController::stripChanged, this,
            [screens](const QRect& strip) { screens->setReservedTopStrip(strip); });
    screens->setReservedTopStrip(m_timeline->strip());
}

FullscreenHooks AppDelegate::fullscreenHooks()
{
    // The pill is built before the day-line's monitor: look it up at each call.
    QPointer<AppDelegate> self(this);
    const auto monitor = [self]() -> FullscreenStateMonitor* { return self ? self->m_fullscreen.get() : nullptr; };
    return FullscreenHooks{
        .isFullscreenOn =
            [monitor](const ScreenInfo& screen) {
                FullscreenStateMonitor* m = monitor();
                return m && m->isFullscreen(screen);
            },
        .isFullscreenSpaceActive =
            [monitor] {
                FullscreenStateMonitor* m = monitor();
                return m && m->isFullscreenSpaceActive();
            },
        .scheduleRecheck =
            [monitor] {
                if (FullscreenStateMonitor* m = monitor())
                    m->scheduleRecheck();
            },
    };
}

void AppDelegate::wireDayLine()
{
    PillPanelController* pill = m_pill.get();
    SubtasksPanelController* subtasks = m_subtasks.get();
    connect(m_fullscreen.get(), &FullscreenStateMonitor::fullscreenStateDidChange, pill,
            &PillPanelController::fullscreenStateChanged);
    connect(m_windowSystem.get(), &WindowSystem::activeWindowChanged, pill,
            &PillPanelController::activeApplicationChanged);
    connect(m_windowSystem.get(), &WindowSystem::currentDesktopChanged, pill,
            &PillPanelController::activeSpaceChanged);
    // The strip moving changes where the menu bar's lower edge is read.
    connect(m_timeline.get(), &TimelinePanelController::stripChanged, pill,
            &PillPanelController::screenParametersChanged);
    connect(m_timeline.get(), &TimelinePanelController::stripChanged, subtasks,
            &SubtasksPanelController::screenParametersChanged);
}

void AppDelegate::startWindowGuardian()
{
    m_windowAccess = std::make_unique<AccessibilityPermissionMonitor>(*m_windowSystem, m_clock);
    QtScreens* screens = m_screens.get();
    m_guardian = std::make_unique<WindowGuardian>(WindowGuardian::Dependencies{
        .windows = *m_windowSystem,
        .config = *m_guardianConfig,
        .permission = *m_windowAccess,
        .screens = [screens] { return screens->screens(); },
        .ownPid = QCoreApplication::applicationPid(),
        .reservedStripHeight = TimelinePanelController::reservedStripHeight,
    });
    m_guardian->applyConfig();
}

void AppDelegate::shutDownDayLine()
{
    m_guardian.reset();
    m_windowAccess.reset();
    m_timeline.reset();
    m_guardianConfig.reset();
    m_fullscreen.reset();
    m_windowSystem.reset();
    m_colors.reset();
}

} // namespace velled
