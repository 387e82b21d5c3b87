/*
 * Turns pointer positions into panel moves and decides what becomes of a drop. Offsets are
 * measured from m_restFrame, so the owner must set that before anything here is applied. With
 * remembering on, a drop is clamped and stored; with it off, the offset lives in
 * m_currentDragOffset until a reset. Store changes arrive as signals and are applied on a later
 * turn.
 */
#include "pill/PillPositioner.h"

#include "pill/PillGeometry.h"
#include "pill/PillPositionStore.h"

#include <QTimer>

namespace velled {

PillPositioner::PillPositioner(PillPositionStore& store, Clock& clock, Panel& panel, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock), m_panel(panel)
{
    connect(&m_store, &PillPositionStore::rememberPositionChanged, this, &PillPositioner::storeChanged);
    connect(&m_store, &PillPositionStore::customOffsetChanged, this, &PillPositioner::storeChanged);
}

ScreenSize PillPositioner::clampOffset(const std::optional<ScreenInfo>& screen, ScreenSize offset) const
{
    return PillGeometry::clampOffset(screen, m_restFrame, offset);
}

ScreenSize PillPositioner::effectiveOffset(const std::optional<ScreenInfo>& screen) const
{
    // The stored offset is clamped anew for the given screen and left unchanged in the store, so a
    // smaller screen does not overwrite it.
    if (m_store.rememberPosition())
        return clampOffset(screen, m_store.customOffset());
    return m_currentDragOffset;
}

void PillPositioner::applyOffset(ScreenSize offset, bool animated)
{
    const ScreenPoint origin = PillGeometry::originAt(m_restFrame, offset);
    if (animated)
        m_panel.animateFrame({origin.x, origin.y, m_restFrame.width, m_restFrame.height}, kReturnAnimationMs);
    else
        m_panel.moveOrigin(origin);
}

void PillPositioner::resetDragOffset(bool animated)
{
    // A reset by hand also ends the wait, or the timer would move the panel a second time.
    m_autoReset.cancel();
    m_currentDragOffset = {};
    applyOffset({}, animated);
}

void PillPositioner::scheduleAutoReset()
{
    m_autoReset = m_clock.after(kAutoResetDelay, this, [this] { resetDragOffset(true); });
}

void PillPositioner::handleDragChanged()
{
    const ScreenPoint mouse = m_panel.mouseLocation();
    // The first change of a gesture fixes both starting points and stops a pending return.
    if (!m_dragStartMouse) {
        m_dragStartMouse = mouse;
        m_dragStartOrigin = m_panel.frame().origin();
        m_isDragging = true;
        m_autoReset.cancel();
    }
    // Computed from the start, so errors do not add up: pointer from (100, 50) to (130, 60) takes
    // an origin of (40, 10) to (70, 20).
    if (m_dragStartMouse && m_dragStartOrigin) {
        m_panel.moveOrigin({m_dragStartOrigin->x + (mouse.x - m_dragStartMouse->x),
                            m_dragStartOrigin->y + (mouse.y - m_dragStartMouse->y)});
    }
}

void PillPositioner::handleDragEnded()
{
    m_dragStartMouse.reset();
    m_dragStartOrigin.reset();
    m_isDragging = false;

    const ScreenSize offset = PillGeometry::offsetOf(m_restFrame, m_panel.frame().origin());
    m_currentDragOffset = offset;

    if (m_store.rememberPosition()) {
        const ScreenSize clamped = clampOffset(m_panel.screen(), offset);
        m_currentDragOffset = clamped;
        // Glides back only if the drop lay outside the allowed range.
        if (clamped != offset)
            applyOffset(clamped, true);
        m_store.setCustomOffset(clamped);
        return;
    }
    if (PillGeometry::length(offset) < kSnapBackDistance)
        resetDragOffset(false);
    else
        scheduleAutoReset();
}

void PillPositioner::storeChanged()
{
    if (m_storeChangePending)
        return;
    m_storeChangePending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so a change made during it is queued again.
        m_storeChangePending = false;
        applyStoredPosition();
    });
}

void PillPositioner::applyStoredPosition()
{
    // A return scheduled while remembering was off must not pull back a pill that now stays.
    m_autoReset.cancel();
    if (m_store.rememberPosition())
        m_currentDragOffset = clampOffset(m_panel.screen(), m_store.customOffset());
    else
        m_currentDragOffset = {};
    applyOffset(m_currentDragOffset, true);
}

void PillPositioner::applyRememberedAtLaunch()
{
    if (!m_store.rememberPosition())
        return;
    m_currentDragOffset = clampOffset(m_panel.screen(), m_store.customOffset());
    m_panel.moveOrigin(PillGeometry::originAt(m_restFrame, m_currentDragOffset));
}

} // namespace velled
