#pragma once

#include "core/SessionColor.h"
#include "dayline/TimelineStyles.h"
#include "ui/CoalescedCall.h"

#include <QDateTime>
#include <QRectF>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace velled {

class Clock;
class FolvinStore;

enum class DayLineChrome { plainBar, darkContainer, glassContainer };

// Where the day-line's parts go in a view of a given size (top-left origin, y down).
struct DayLineLayout {
    DayLineChrome chrome = DayLineChrome::plainBar;
    double insetTop = 4;
    double insetBottom = 2;
    // The container's left edge and width; the plain bar spans the whole view.
    double containerX = 0;
    double containerWidth = 0;
    double cornerRadius = 0;
    // The bar the window 07:00 to 22:00 spans.
    QRectF bar;
    // The 1-point now line, reaching 2 points beyond the view's top and bottom.
    std::optional<QRectF> nowLine;

    friend bool operator==(const DayLineLayout&, const DayLineLayout&) = default;
};

struct DayLineViewConfig {
    TimelineStyle style = TimelineStyle::classic;
    TimelineStripeStyle stripeStyle = TimelineStripeStyle::classic;
    SessionColorScheme scheme = SessionColorScheme::calm;
    bool isFullscreen = false;
    bool fullscreenUseDarkContainer = false;
    // The platform's glass effect; without it the glass styles draw the plain bar.
    bool glassAvailable = false;

    friend bool operator==(const DayLineViewConfig&, const DayLineViewConfig&) = default;
};

DayLineLayout dayLineLayout(const DayLineViewConfig& config, QSizeF size, std::optional<double> nowFraction);

// The day-line: today's Folvins as stripes placed by clock time between 07:00 and 22:00
// on a thin bar, the running one last, with a hairline at the present moment. Redraws
// on the store's changes and on its own 30-second tick, which runs only while shown.
// It takes no clicks; it reports the pointer entering it.
class TimelineView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 30'000;

    TimelineView(FolvinStore& store, Clock& clock, QWidget* parent = nullptr);

    std::function<void()> onHoverEnter;

    // Replaces the view's inputs whole, as a rebuilt view would: the present moment is
    // taken anew and the tick starts over.
    void setConfig(const DayLineViewConfig& config);
    const DayLineViewConfig& config() const { return m_config; }

    const QDateTime& now() const { return m_now; }
    // The tick: takes the clock's time; draws only when a pixel would change.
    void tick();
    bool isTicking() const { return m_timer.isActive(); }

    DayLineLayout layout() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What changes with time alone: the now line and the running stripe's extent, in
    // whole pixels; and the area a change between two of them touches.
    struct TimeKey {
        int nowLineX = -1;
        int tipStart = -1;
        int tipEnd = -1;
        friend bool operator==(const TimeKey&, const TimeKey&) = default;
    };
    TimeKey timeKey() const;
    QRegion changedArea(const TimeKey& from, const TimeKey& to) const;

    FolvinStore& m_store;
    Clock& m_clock;
    DayLineViewConfig m_config;
    QDateTime m_now;
    QTimer m_timer;
    std::optional<TimeKey> m_paintedKey;
    CoalescedCall m_redraw;
};

} // namespace velled
