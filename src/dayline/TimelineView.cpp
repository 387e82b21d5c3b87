/*
 * Draws the day bar and its stripes and limits repainting while time passes. dayLineLayout()
 * computes the geometry from config, size and now; painting and the repaint test both use it.
 * m_now moves on at ticks, on showing and on a new config, so paints in between show the same
 * moment. paintEvent() records a pixel-rounded TimeKey, and tick() compares a new one with it and
 * updates just the area that differs. Store changes ask for a full redraw instead.
 */
#include "dayline/TimelineView.h"

#include "platform/Clock.h"
#include "store/FolvinStore.h"
#include "ui/Palette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velled {

namespace {

QColor dayLineResolved(SessionColor color, SessionColorScheme scheme)
{
    // Packed as 0xRRGGBB: 0x336699 gives 51, 102, 153, fully opaque.
    const quint32 rgb = rgbHex(color, scheme);
    return QColor::fromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

} // namespace

DayLineLayout dayLineLayout(const DayLineViewConfig& config, QSizeF size, std::optional<double> nowFraction)
{
    const double w = size.width();
    const double h = size.height();
    DayLineLayout out;
    // Checked first, so in fullscreen the dark container wins over the configured style; a glass
    // style without glass falls back to the plain bar.
    if (config.isFullscreen && config.fullscreenUseDarkContainer)
        out.chrome = DayLineChrome::darkContainer;
    else if (config.style == TimelineStyle::darkContainer)
        out.chrome = DayLineChrome::darkContainer;
    else if (config.style == TimelineStyle::classic || !config.glassAvailable)
        out.chrome = DayLineChrome::plainBar;
    else
        out.chrome = DayLineChrome::glassContainer;

    const bool tallTop =
        !config.isFullscreen && (config.style == TimelineStyle::classic || config.style == TimelineStyle::darkContainer);
    // Both pairs add up to 6, so a 14-point panel has an 8-point bar either way; the first sits
    // one point lower.
    out.insetTop = tallTop ? 4 : 3;
    out.insetBottom = tallTop ? 2 : 3;

    if (out.chrome == DayLineChrome::plainBar) {
        out.containerX = 0;
        out.containerWidth = w;
        out.cornerRadius = 0;
    } else {
        out.cornerRadius = config.isFullscreen ? 10 : 8;
        const double margin = config.isFullscreen ? 0 : 12;
        // Not below 120, even if the widget is narrower: outside fullscreen a width of 100 gives
        // containerX -10, centred with both ends cut off.
        out.containerWidth = std::max(120.0, w - margin);
        out.containerX = (w - out.containerWidth) / 2;
    }
    const double c = out.containerWidth;
    // Leaves 6 points free at each end: a plain bar 1000 wide gives x 6 and width 988, and a now
    // fraction of 0.5 puts the line at 500.
    out.bar = QRectF(out.containerX + 6, out.insetTop, std::max(1.0, c - 12),
                     std::max(1.0, h - out.insetTop - out.insetBottom));
    if (nowFraction)
        out.nowLine = QRectF(out.containerX + (c - 12) * *nowFraction + 6, -2, 1, h + 4);
    return out;
}

TimelineView::TimelineView(FolvinStore& store, Clock& clock, QWidget* parent)
    : QWidget(parent), m_store(store), m_clock(clock), m_now(clock.now()), m_redraw(this, [this] { update(); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TimelineView::tick);
    connect(&m_store, &FolvinStore::todaysFolvinsChanged, this, [this] { m_redraw.schedule(); });
    connect(&m_store, &FolvinStore::currentChanged, this, [this] { m_redraw.schedule(); });
}

void TimelineView::setConfig(const DayLineViewConfig& config)
{
    m_config = config;
    m_now = m_clock.now();
    // Restarting gives a full interval from the new m_now; a stopped timer stays stopped.
    if (m_timer.isActive())
        m_timer.start();
    // The old key belongs to the old geometry, so the next tick must not compare with it.
    m_paintedKey.reset();
    update();
}

DayLineLayout TimelineView::layout() const
{
    return dayLineLayout(m_config, QSizeF(size()), dayline::nowFraction(m_now, m_clock.now()));
}

// Rounded outwards to whole pixels, so movement within a pixel asks for no repaint. With the bar
// at x 6, a tip at 100.3 and 20.5 wide gives 106 and 127.
TimelineView::TimeKey TimelineView::timeKey() const
{
    const DayLineLayout l = layout();
    TimeKey key;
    if (l.nowLine)
        key.nowLineX = int(std::floor(l.nowLine->x()));
    if (const auto& current = m_store.current()) {
        const auto segments = dayline::buildStripeSegments(*current, m_clock.now(), m_now);
        const QList<StripeShape> shapes = layoutStripes(segments, true, current->isPaused(), l.bar.width(),
                                                        l.bar.height(), m_config.stripeStyle);
        if (!shapes.isEmpty()) {
            key.tipStart = int(std::floor(l.bar.x() + shapes.last().x));
            key.tipEnd = int(std::ceil(l.bar.x() + shapes.last().x + shapes.last().width));
        }
    }
    return key;
}

QRegion TimelineView::changedArea(const TimeKey& from, const TimeKey& to) const
{
    // Glows and antialiasing reach a few pixels beyond a stripe's ends.
    constexpr int kReach = 8;
    // A moved, new or vanished tip start means more than the tip's end has changed, so the whole
    // widget is redrawn.
    if (from.tipStart != to.tipStart)
        return QRegion(rect());
    QRegion area;
    for (int x : {from.nowLineX, to.nowLineX}) {
        if (x >= 0)
            area += QRect(x - 1, 0, 3, height());
    }
    // A tip end going from 127 to 128 repaints from x 119 up to 136, the reach added on each side.
    if (from.tipEnd != to.tipEnd && to.tipStart >= 0) {
        const int a = std::min(from.tipEnd, to.tipEnd) - kReach;
        const int b = std::max(from.tipEnd, to.tipEnd) + kReach;
        area += QRect(a, 0, b - a, height());
    }
    return area;
}

void TimelineView::tick()
{
    m_now = m_clock.now();
    const TimeKey key = timeKey();
    if (!m_paintedKey) {
        update();
        return;
    }
    // m_paintedKey is left to paintEvent(), so steps that are not yet painted still count as
    // changed.
    if (key != *m_paintedKey)
        update(changedArea(*m_paintedKey, key));
}

void TimelineView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_now = m_clock.now();
    m_timer.start();
}

void TimelineView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void TimelineView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (onHoverEnter)
        onHoverEnter();
}

void TimelineView::paintEvent(QPaintEvent* event)
{
    const DayLineLayout l = layout();
    const bool dark = Palette::appearanceOf(this) == Appearance::Dark;
    const double h = height();
    // The bounding rectangle of the region, so slivers for the line and the tip count as one span.
    const QRectF dirty = event->rect();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath container;
    if (l.chrome == DayLineChrome::plainBar) {
        const int grey = dark ? 32 : 218;
        p.fillRect(rect(), QColor(grey, grey, grey));
    } else {
        container.addRoundedRect(QRectF(l.containerX, 0, l.containerWidth, h), l.cornerRadius, l.cornerRadius);
        QColor fill;
        if (l.chrome == DayLineChrome::darkContainer)
            fill = dark ? QColor::fromRgbF(24 / 255.f, 24 / 255.f, 26 / 255.f, 0.92f)
                        : QColor::fromRgbF(42 / 255.f, 42 / 255.f, 46 / 255.f, 0.88f);
        else
            fill = dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(1, 1, 1, 0.5f);
        p.fillPath(container, fill);
        p.setClipPath(container);
    }

    const QDateTime today = m_clock.now();
    const std::optional<Folvin>& current = m_store.current();
    QList<const Folvin*> shown;
    for (const Folvin& f : m_store.todaysFolvins())
        shown.append(&f);
    // Added last, so the current Folvin is painted over the others.
    if (current)
        shown.append(&*current);
    p.save();
    p.translate(l.bar.topLeft());
    for (const Folvin* f : std::as_const(shown)) {
        const bool active = current && f->id == current->id;
        const auto segments = dayline::buildStripeSegments(*f, today, m_now);
        QList<StripeShape> stripes =
            layoutStripes(segments, active, f->isPaused(), l.bar.width(), l.bar.height(), m_config.stripeStyle);
        // A tick repaints a sliver: stripes outside it are not drawn at all.
        stripes.removeIf([&](const StripeShape& s) {
            // The stripe's x is relative to the bar and dirty to the widget, so bar.x() is added;
            // the 8 points on each side match kReach, or glows would be cut off.
            return !dirty.intersects(QRectF(l.bar.x() + s.x - 8, 0, s.width + 16, h));
        });
        paintStripes(p, stripes, dayLineResolved(f->color, m_config.scheme), m_config.stripeStyle);
    }
    // The now line uses widget coordinates, so the shift to the bar must end first; a container's
    // clip, set before save(), stays.
    p.restore();

    if (l.nowLine) {
        QColor line = dark ? QColor(Qt::white) : QColor(Qt::black);
        line.setAlphaF(0.55f);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(*l.nowLine, line);
    }
    m_paintedKey = timeKey();
}

} // namespace velled
