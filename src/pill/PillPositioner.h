#pragma once

#include "platform/Clock.h"
#include "platform/ScreenInfo.h"

#include <QObject>

#include <optional>

namespace velled {

class PillPositionStore;

// Moves the pill's panel away from its rest frame and back: the drag that follows the
// pointer, the return 20 s after a drop (at once for a drop under 4 away), and the
// remembered position that stays and is applied again on every placement.
class PillPositioner : public QObject {
    Q_OBJECT
public:
    // What the positioner needs of the panel's window.
    class Panel {
    public:
        virtual ~Panel() = default;
        virtual ScreenRect frame() const = 0;
        // Moves without animation and without resizing.
        virtual void moveOrigin(ScreenPoint origin) = 0;
        // Glides to the frame with the ease-in-ease-out curve.
        virtual void animateFrame(const ScreenRect& frame, int durationMs) = 0;
        // The screen the panel is on, else the screen placements target.
        virtual std::optional<ScreenInfo> screen() const = 0;
        virtual ScreenPoint mouseLocation() const = 0;
    };

    static constexpr std::chrono::milliseconds kAutoResetDelay{20'000};
    static constexpr int kReturnAnimationMs = 400;
    static constexpr double kSnapBackDistance = 4;

    PillPositioner(PillPositionStore& store, Clock& clock, Panel& panel, QObject* parent = nullptr);

    // Set by the panel controller whenever it places the panel at rest.
    const ScreenRect& restFrame() const { return m_restFrame; }
    void setRestFrame(const ScreenRect& rest) { m_restFrame = rest; }

    ScreenSize currentDragOffset() const { return m_currentDragOffset; }
    bool isDragging() const { return m_isDragging; }
    bool autoResetPending() const { return m_autoReset.isActive(); }

    ScreenSize clampOffset(const std::optional<ScreenInfo>& screen, ScreenSize offset) const;
    // The offset every placement adds to the rest frame.
    ScreenSize effectiveOffset(const std::optional<ScreenInfo>& screen) const;

    void applyOffset(ScreenSize offset, bool animated);
    void resetDragOffset(bool animated);
    void scheduleAutoReset();

    // The pill's drag gesture: the panel follows the pointer from where the drag began;
    // the gesture's own translation plays no part.
    void handleDragChanged();
    void handleDragEnded();

    // Follows a change of the remembered position (deferred to the next turn, several
    // changes in one turn applied once).
    void applyStoredPosition();
    // At creation, after the first placement: puts the panel at the remembered offset.
    void applyRememberedAtLaunch();

private:
    void storeChanged();

    PillPositionStore& m_store;
    Clock& m_clock;
    Panel& m_panel;

    ScreenRect m_restFrame;
    ScreenSize m_currentDragOffset;
    std::optional<ScreenPoint> m_dragStartMouse;
    std::optional<ScreenPoint> m_dragStartOrigin;
    Timeout m_autoReset;
    bool m_isDragging = false;
    bool m_storeChangePending = false;
};

} // namespace velled
