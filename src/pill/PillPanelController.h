#pragma once

#include "pill/PillPositioner.h"
#include "platform/ScreenInfo.h"
#include "ui/ScreenPlacement.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace velled {

class Clock;
class FolvinStore;
class PillPositionStore;
class PillView;
class RhythmModeStore;
class RhythmStateStore;

// What the pill needs of the fullscreen monitor; wired in the app. Absent hooks mean no
// screen shows a fullscreen window.
struct FullscreenHooks {
    std::function<bool(const ScreenInfo&)> isFullscreenOn;
    std::function<bool()> isFullscreenSpaceActive;
    // Asks the monitor to look again soon; it reports back through
    // PillPanelController::fullscreenStateChanged only when something changed.
    std::function<void()> scheduleRecheck;
};

// The pill's floating panel: placed centred under the menu bar of the screen the user
// works on, fitted to the measured face, dragged away and brought back. Gestures are
// not interpreted here: they go to the callbacks the app installs.
class PillPanelController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        FolvinStore& store;
        RhythmModeStore& rhythmModes;
        RhythmStateStore& rhythmState;
        PillPositionStore& positions;
        Clock& clock;
        Screens& screens;
        FullscreenHooks fullscreen = {};
        // The call-rate detector: (path, threshold per second).
        std::function<void(const QString&, int)> instrumentHit = {};
        MenuBarSettings menuBarSettings = {};
    };

    static constexpr int kResizeAnimationMs = 220;

    explicit PillPanelController(Dependencies deps, QObject* parent = nullptr);
    ~PillPanelController() override;

    QWidget* panel() const;
    // The pill view in the panel; popovers are placed against it.
    PillView* hostingView() const;

    // Installed by the app; read at the moment the pill calls them.
    std::function<void()> onTap;
    std::function<void()> onPointTap;
    std::function<void()> onDoubleTap;
    std::function<void(QSizeF)> onDragChanged;
    std::function<void(QSizeF)> onDragEnded;
    // A right click on the pill, at that point of the screen.
    std::function<void(QPoint)> onContextMenu;

    // Takes effect at the next rebuildRootView().
    bool onboardingMode() const { return m_onboardingMode; }
    void setOnboardingMode(bool on) { m_onboardingMode = on; }
    void rebuildRootView();

    // Shows the panel over every workspace without taking the focus, and hides it.
    void orderFront();
    void orderOut();

    void positionAtRest();
    void applyAdaptivePanelSize();
    // The view's size report: schedules one measurement.
    void onContentSizeChange();
    void measureContent();
    void updateAppearance();

    ScreenRect panelFrame() const;
    const ScreenRect& restFrame() const { return m_positioner->restFrame(); }
    ScreenSize latestContentSize() const { return m_latestContentSize; }
    bool isMeasuring() const { return m_isMeasuring; }
    bool isAnimatingResize() const { return m_isAnimatingResize; }
    bool isDragging() const { return m_positioner->isDragging(); }
    bool isDarkAppearance() const { return m_dark; }

    // Drag and remembered position.
    ScreenSize effectiveOffset(const std::optional<ScreenInfo>& screen) const;
    ScreenSize currentDragOffset() const { return m_positioner->currentDragOffset(); }
    void handleDragChanged();
    void handleDragEnded();
    PillPositioner& positioner() { return *m_positioner; }

public slots:
    // Each runs its work on a later turn of the event loop.
    void screenParametersChanged();
    void activeApplicationChanged();
    void activeSpaceChanged();
    void fullscreenStateChanged();

private:
    class PanelAdapter;
    friend class PanelAdapter;

    void buildView();
    void setPanelFrame(const ScreenRect& frame);
    void animatePanelFrame(const ScreenRect& target, int durationMs, bool isResize);
    // Stops a running frame animation, leaving the panel at the target's size.
    void stopFrameAnimation();
    void frameAnimationEnded(bool wasResize);
    void remeasureIfDropped();
    std::optional<ScreenInfo> panelScreen() const;
    std::optional<ScreenInfo> targetScreen() const;
    bool isFullscreen(const ScreenInfo& screen) const;
    void updateInputShape();
    void watchScreen(QObject* screen);
    void defer(void (PillPanelController::*work)());

    Dependencies m_deps;
    std::unique_ptr<QWidget> m_panel;
    QPointer<PillView> m_view;
    std::unique_ptr<PanelAdapter> m_adapter;
    std::unique_ptr<PillPositioner> m_positioner;

    bool m_onboardingMode = false;
    ScreenSize m_latestContentSize;
    bool m_isMeasuring = false;
    bool m_isAnimatingResize = false;
    // A size report arrived while it could not be measured; measured once that ends.
    bool m_remeasureWanted = false;
    bool m_dark = false;

    QPointer<QVariantAnimation> m_frameAnimation;
    ScreenRect m_frameTarget;
    bool m_frameAnimationIsResize = false;
};

} // namespace velled
