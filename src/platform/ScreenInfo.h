#pragma once

#include "platform/ScreenGeometry.h"

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QScreen;
class QWidget;

namespace velled {

// What the placement rules need to know of one screen, in global screen coordinates
// (y up). The top panel of the desktop plays the menu bar.
struct ScreenInfo {
    QString name;
    ScreenRect frame;
    // The frame less the desktop's panels; a strip reserved by our own day-line is
    // given back, so the menu-bar height read from it is the panel's alone.
    ScreenRect visibleFrame;
    // Screens here have no notch.
    double safeAreaTop = 0;
    // The primary screen, or one whose top panel takes room.
    bool hasMenuBar = true;

    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

// The screens of the session and the pointer. Placement logic reads them through this
// interface so tests can hand in any arrangement of screens.
class Screens {
public:
    virtual ~Screens() = default;
    // In the system's order (the primary screen first).
    virtual QList<ScreenInfo> screens() const = 0;
    // The screen of the focused window, else the primary screen; none without screens.
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    virtual ScreenPoint mouseLocation() const = 0;
};

// The real screens, read from QScreen.
class QtScreens final : public Screens {
public:
    QList<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
    ScreenPoint mouseLocation() const override;

    // The screen a window is on (the one holding most of it); none when it has none.
    std::optional<ScreenInfo> screenOf(const QWidget* window) const;

    // The strip our day-line takes at the top of a screen, in Qt coordinates, whether
    // its space is reserved or not; an empty rectangle when there is none.
    void setReservedTopStrip(const QRect& qtGeometry) { m_reservedStrip = qtGeometry; }
    QRect reservedTopStrip() const { return m_reservedStrip; }

    // The screen as the placement rules see it, given our reserved strip.
    static ScreenInfo info(const QScreen* screen, const QRect& reservedStrip = {});
    // A screen's work area with our strip given back, when the work area ends at it.
    static QRect availableWithoutStrip(const QRect& frame, const QRect& available, const QRect& strip);

    // Conversions against the current primary screen.
    static QRect primaryGeometry();
    static ScreenRect fromQt(const QRectF& qt);
    static ScreenPoint fromQt(const QPointF& qt);
    // Window geometry is in whole pixels: each edge is rounded to the nearest one.
    static QRect toQt(const ScreenRect& r);
    static QPoint toQt(const ScreenPoint& p);
    // The top-left corner in Qt coordinates of a window of the given height whose
    // bottom-left corner lies at `origin`.
    static QPoint qtTopLeftFor(const ScreenPoint& origin, double height);

private:
    QRect m_reservedStrip;
};

} // namespace velled
