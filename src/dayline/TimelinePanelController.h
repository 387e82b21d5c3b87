#pragma once

#include "dayline/TimelineView.h"
#include "platform/Clock.h"
#include "platform/ScreenInfo.h"
#include "ui/CoalescedCall.h"
#include "ui/ScreenPlacement.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class QVariantAnimation;

namespace velled {

class FolvinStore;
class FullscreenStateMonitor;
class SessionColorSchemeConfig;
class WindowSystem;

// How the day-line looks on this system: the chrome, the stripes, the gap under the
// menu bar and the strip it reserves. The glass look needs an effect this platform
// does not have; the plain look is the one used here.
struct DayLineLook {
    TimelineStyle style = TimelineStyle::classic;
    TimelineStripeStyle stripeStyle = TimelineStripeStyle::classic;
    bool fullscreenUseDarkContainer = false;
    double menuBarGap = 0;
    double reservedStripHeight = 16;
    bool glassAvailable = false;

    static DayLineLook plain() { return {}; }
    static DayLineLook glass()
    {
        return {TimelineStyle::liquidGlassClear, TimelineStripeStyle::opacityBoost, true, 2, 22, true};
    }
};

// Where the day-line's panel goes on a screen (global screen coordinates, y up): 14
// points high under the menu bar, or 16 at the top of a screen without one; in a
// fullscreen space at most 700 points wide, centred.
ScreenRect dayLinePanelFrame(const ScreenInfo& screen, bool fullscreen, const DayLineLook& look,
                             const MenuBarSettings& settings = {});

// Owns the floating panel of the day-line across the top of the screen the user works
// on: places it, keeps it in step with screens, focus, desktops, fullscreen windows and
// the colour scheme, reserves its strip, and gets out of the way for 3 seconds when the
// pointer touches it.
class TimelinePanelController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        FolvinStore& store;
        SessionColorSchemeConfig& colors;
        Clock& clock;
        Screens& screens;
        WindowSystem& windows;
        // None: no screen ever counts as fullscreen.
        FullscreenStateMonitor* fullscreen = nullptr;
        DayLineLook look = DayLineLook::plain();
        MenuBarSettings menuBarSettings = {};
    };

    static constexpr double reservedStripHeight = 16;
    static constexpr int kFadeMs = 180;
    static constexpr std::chrono::milliseconds kAutoHideFor{3000};

    explicit TimelinePanelController(Dependencies deps, QObject* parent = nullptr);
    ~TimelinePanelController() override;

    QWidget* panel() const;
    TimelineView* hostingView() const { return m_view; }

    // Whether the day-line should be on screen; a focused fullscreen window on its screen
    // still keeps it away.
    bool userWantsVisible() const { return m_userWantsVisible; }
    void setUserWantsVisible(bool wants);
    // Wants it and shows it, without taking the focus; and the reverse.
    void orderFront();
    void orderOut();
    bool isShown() const;

    void repositionPanel();
    ScreenRect panelFrame() const;
    // The strip kept free at the top in Qt's global coordinates; empty while none is.
    QRect reservedStrip() const { return m_reservedStrip; }

    // Under the pointer: faded away (or drawn away without a compositor) and letting
    // clicks through, for 3 seconds.
    void hoverEntered();
    bool isAutoHidden() const { return m_autoHidden; }
    bool ignoresMouseEvents() const { return m_ignoresMouse; }

public Q_SLOTS:
    // Each rebuilds the view and re-places the panel on a later turn of the event loop.
    void refresh();
    // Asks the fullscreen monitor to look again; its answer refreshes.
    void activeSpaceChanged();

Q_SIGNALS:
    void reservedStripChanged(const QRect& strip);

private:
    DayLineViewConfig viewConfig() const;
    void rebuildRootView();
    void applyVisibility();
    void setReservedStrip(const QRect& strip);
    void fadeTo(double opacity);
    void restoreAfterHover();

    Dependencies m_deps;
    std::unique_ptr<QWidget> m_panel;
    QPointer<TimelineView> m_view;
    CoalescedCall m_refresh;
    QPointer<QVariantAnimation> m_fade;
    Timeout m_autoHideRestore;
    bool m_userWantsVisible = false;
    bool m_fullscreenHere = false;
    bool m_focusedFullscreenHere = false;
    bool m_autoHidden = false;
    bool m_shapedAway = false;
    bool m_ignoresMouse = false;
    QRect m_reservedStrip;
};

} // namespace velled
