/*
 * Shows the recorded weeks as a scrolling, hand-painted list with a hover tooltip and a card
 * button per week. The pane loads the weeks on its first show and passes them to the list, which
 * caches the derived texts per week and computes all geometry on demand from week and day indices.
 * Painting and hit testing share those rectangle methods, so a change to one layout value moves
 * both. The hover is kept as indices into the current weeks, so it must be dropped whenever they
 * are replaced.
 */
#include "dayline/history/HistorySettingsView.h"

#include "core/SessionColorSchemeConfig.h"
#include "dayline/card/CardSymbols.h"
#include "platform/Clock.h"
#include "ui/AppearanceWatch.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace velled {

namespace {

// A day without a session shows its labels this faint.
constexpr double kEmptyDayOpacity = 0.45;
constexpr double kHistoryTooltipRise = 20;
constexpr double kHistoryTooltipMaxName = 420;

QFont historyTitleFont() { return Fonts::system(13, Fonts::Weight::Medium); }
QFont historyCountFont() { return Fonts::system(12); }
QFont historyWeekdayFont() { return Fonts::system(11, Fonts::Weight::Medium, Fonts::Design::Monospaced); }
QFont historyDateFont() { return Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced); }
QFont historyNameFont() { return Fonts::system(11.5, Fonts::Weight::Medium); }
QFont historyDotFont() { return Fonts::system(11); }
QFont historyTimeFont() { return Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced); }

QPainterPath historyCapsule(const QRectF& r)
{
    // Half the shorter side keeps the ends round for narrow stripes too: a stripe 4 wide and 10
    // high gets radius 2.
    QPainterPath path;
    const double radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QColor historyPrimary(const QWidget* w) { return Palette::primaryLabel(w->palette()); }
// A text in the secondary colour at an opacity, through the floor.
QColor historySecondaryAt(const QWidget* w, double opacity)
{
    return Palette::readableText(Palette::withOpacity(Palette::secondaryText(Palette::appearanceOf(w)), opacity), w);
}
QColor historySecondary(const QWidget* w) { return Palette::secondaryText(w->palette()); }

// Takes a palette instead of a widget because it is handed to AppearanceWatch::keepTextColor as
// the function that supplies a label's colour.
QColor historySecondaryUnder(const QPalette& under) { return Palette::secondaryText(Palette::appearanceOf(under)); }

} // namespace

// --- the week list ---

HistoryWeekList::HistoryWeekList(Dependencies deps, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    // Without tracking, move events arrive only while a button is held, and neither the hover nor
    // the cursor shape would follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Stripe colours are looked up during painting and never cached, so a repaint is enough when
    // the scheme changes. The scheme object is optional.
    if (m_deps.scheme)
        connect(m_deps.scheme, &SessionColorSchemeConfig::schemeChanged, this, qOverload<>(&QWidget::update));
}

SessionColorScheme HistoryWeekList::scheme() const
{
    return m_deps.scheme ? m_deps.scheme->scheme() : SessionColorScheme::calm;
}

void HistoryWeekList::setWeeks(QList<WeekBucket> weeks)
{
    // m_info runs parallel to m_weeks, one entry per week under the same index, so both are
    // rebuilt together here. Painting then needs no counting or title formatting.
    m_weeks = std::move(weeks);
    m_info.clear();
    m_info.reserve(size_t(m_weeks.size()));
    for (const WeekBucket& week : std::as_const(m_weeks)) {
        WeekInfo info;
        info.title = HistoryRows::weekTitle(week.weekStart, m_deps.locale);
        info.count = HistoryRows::sessionCount(HistoryLoader::folvinCount(week));
        info.workWeek = HistoryLoader::workWeekMap(week);
        // Judged on Monday to Friday only, the same map the card receives. Weekend Folvins raise
        // the count in the header but do not help to enable the button.
        info.enabled = WeekAggregator::hasActiveWeek(info.workWeek, WeekAggregator::kActiveWeekMinDays);
        m_info.push_back(std::move(info));
    }
    // The old indices may point past the end of the new lists, and tooltipText and paintWeek index
    // with them unchecked.
    m_hover.reset();
    updateGeometry();
    // The scroll area can only show all weeks if the list is as tall as its content, so the height
    // is pinned again after each change of weeks.
    setFixedHeight(sizeHint().height());
    update();
}

double HistoryWeekList::rowHeight() const
{
    // The row must hold the stripe and both label fonts, so the height follows the font metrics,
    // and the week height, the tracks and hit testing follow it.
    return std::max({HistoryRows::kStripeHeight, QFontMetricsF(historyWeekdayFont()).height(),
                     QFontMetricsF(historyDateFont()).height()});
}

double HistoryWeekList::weekHeight() const
{
    // Seven rows have six gaps between them. This height is used for each week whatever its bucket
    // holds, which lets weekTop and weekAt find a week by plain multiplication and division.
    return kHeaderHeight + kHeaderToRows + 7 * rowHeight() + 6 * kRowSpacing;
}

double HistoryWeekList::weekTop(int week) const { return week * (weekHeight() + kWeekSpacing); }

QSize HistoryWeekList::sizeHint() const
{
    const int n = int(m_weeks.size());
    // The spacing lies only between weeks, so n weeks have n - 1 gaps; the empty list is handled
    // apart because it would otherwise get a negative height.
    const double h = n == 0 ? 0 : n * weekHeight() + (n - 1) * kWeekSpacing;
    return QSize(480, int(std::ceil(h)));
}

QSize HistoryWeekList::minimumSizeHint() const { return QSize(200, sizeHint().height()); }

QRectF HistoryWeekList::headerRect(int week) const
{
    return QRectF(0, weekTop(week), width(), kHeaderHeight);
}

QRectF HistoryWeekList::cardButtonRect(int week) const
{
    const QRectF header = headerRect(week);
    // Flush with the right edge and centred in the header. Painting, clicks, the cursor and the
    // tool tip all use this rectangle, so they cannot drift apart.
    return QRectF(header.right() - kCardButtonSize, header.top() + (kHeaderHeight - kCardButtonSize) / 2,
                  kCardButtonSize, kCardButtonSize);
}

QRectF HistoryWeekList::trackRect(int week, int day) const
{
    const double rowTop = weekTop(week) + kHeaderHeight + kHeaderToRows + day * (rowHeight() + kRowSpacing);
    const double x = HistoryRows::kGutterWidth + kLabelToTrack;
    // The stripe track is centred in the taller text row. In a widget narrower than the label
    // column the width stops at zero instead of turning negative.
    return QRectF(x, rowTop + (rowHeight() - HistoryRows::kStripeHeight) / 2, std::max(0.0, width() - x),
                  HistoryRows::kStripeHeight);
}

bool HistoryWeekList::cardEnabled(int week) const
{
    // The range check lets callers pass the -1 that cardButtonAt returns for no button.
    return week >= 0 && week < int(m_info.size()) && m_info[size_t(week)].enabled;
}

std::optional<StripePlacement> HistoryWeekList::placement(int week, int day, int folvin) const
{
    // The indices are checked at each level, so a bad one gives no placement. A Folvin outside the
    // day window gives none either, although it still counts in the header's total.
    if (week < 0 || week >= m_weeks.size() || day < 0 || day >= m_weeks[week].days.size())
        return std::nullopt;
    const DayEntry& entry = m_weeks[week].days[day];
    if (folvin < 0 || folvin >= entry.folvins.size())
        return std::nullopt;
    // The clock is read on each call, so hit testing and the tooltip of a running Folvin follow
    // its growing stripe.
    return HistoryRows::placement(entry.folvins[folvin], entry.date, trackRect(week, day).width(),
                                  m_deps.clock.now(), m_deps.zone, scheme());
}

QRectF HistoryWeekList::stripeRect(int week, int day, int folvin) const
{
    const auto place = placement(week, day, folvin);
    if (!place)
        return {};
    const QRectF track = trackRect(week, day);
    // Turns the centre back into a left edge; the clamp absorbs a rounding error just below zero
    // at the start of the track.
    const double left = std::max(0.0, place->centerX - place->width / 2);
    return QRectF(track.left() + left, track.top(), place->width, track.height());
}

int HistoryWeekList::weekAt(double y) const
{
    // A negative y must be caught first: the conversion to int truncates toward zero and would
    // yield week 0.
    if (y < 0 || m_weeks.isEmpty())
        return -1;
    const int week = int(y / (weekHeight() + kWeekSpacing));
    // The division counts the gap below a week as part of it, so the gap is excluded here. With
    // weeks 200 high and spacing 32, y = 210 divides to week 0 but lies below 200 and hits
    // nothing, while y = 240 is week 1.
    if (week >= m_weeks.size() || y > weekTop(week) + weekHeight())
        return -1;
    return week;
}

std::optional<HistoryHover> HistoryWeekList::hitStripe(QPointF pos) const
{
    const int week = weekAt(pos.y());
    if (week < 0)
        return std::nullopt;
    for (int day = 0; day < m_weeks[week].days.size(); ++day) {
        if (!trackRect(week, day).contains(pos))
            continue;
        // A later stripe lies over an earlier one.
        for (int f = int(m_weeks[week].days[day].folvins.size()) - 1; f >= 0; --f)
            if (stripeRect(week, day, f).contains(pos))
                return HistoryHover{week, day, f};
        // Tracks do not overlap, so once one contains the point no other day can match.
        return std::nullopt;
    }
    return std::nullopt;
}

int HistoryWeekList::cardButtonAt(QPointF pos) const
{
    const int week = weekAt(pos.y());
    return week >= 0 && cardButtonRect(week).contains(pos) ? week : -1;
}

QSizeF HistoryWeekList::tooltipSize(const Folvin& folvin) const
{
    const QFontMetricsF name(historyNameFont());
    const double nameWidth = std::min(name.horizontalAdvance(folvin.name), kHistoryTooltipMaxName);
    // The sum follows the order in which paintTooltip advances: padding 10, colour dot 6, gap 7,
    // name, gap 7, separator, gap 7, time, padding 10. With a name of 100, a separator of 4 and a
    // time of 80 the width is 231. A change in one method needs the same change in the other.
    const double w = 10 + 6 + 7 + nameWidth + 7 + QFontMetricsF(historyDotFont()).horizontalAdvance(u'·') + 7
        + QFontMetricsF(historyTimeFont()).horizontalAdvance(HistoryRows::timeRange(folvin, m_deps.zone)) + 10;
    const double h = 6 + std::max(name.height(), QFontMetricsF(historyTimeFont()).height()) + 6;
    return {std::ceil(w), std::ceil(h)};
}

QRectF HistoryWeekList::tooltipRect() const
{
    if (!m_hover)
        return {};
    const auto place = placement(m_hover->week, m_hover->day, m_hover->folvin);
    // A hovered Folvin can have no placement, and then the empty rectangle makes paintTooltip draw
    // nothing.
    if (!place)
        return {};
    const Folvin& folvin = m_weeks[m_hover->week].days[m_hover->day].folvins[m_hover->folvin];
    const QRectF track = trackRect(m_hover->week, m_hover->day);
    const QSizeF size = tooltipSize(folvin);
    // tooltipCenterX works in track coordinates, so the track's left edge is added afterwards.
    const double cx = HistoryRows::tooltipCenterX(size.width(), place->centerX, track.width(),
                                                  HistoryRows::kTooltipEdgePadding);
    const QPointF centre(track.left() + cx, track.top() - kHistoryTooltipRise);
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

QString HistoryWeekList::tooltipText() const
{
    if (!m_hover)
        return {};
    // Needs a hover that matches the current weeks, which setWeeks ensures by clearing it. The
    // name is given in full here, whereas the painted tooltip elides it.
    const Folvin& folvin = m_weeks[m_hover->week].days[m_hover->day].folvins[m_hover->folvin];
    return folvin.name + QStringLiteral(" · ") + HistoryRows::timeRange(folvin, m_deps.zone);
}

void HistoryWeekList::setHover(std::optional<HistoryHover> hover)
{
    // Mouse moves within the same stripe end here, so they cause no repaint.
    if (hover == m_hover)
        return;
    // Room for the tooltip's shadow around it.
    const QRectF before = tooltipRect().adjusted(-10, -10, 10, 10);
    // The old rectangles are taken before m_hover changes because tooltipRect reads it. Both the
    // old and the new places are then invalidated, one to erase the tooltip and highlight and one
    // to draw them; toAlignedRect rounds outward so that no partly covered pixel is left behind.
    const QRectF beforeRow = m_hover ? trackRect(m_hover->week, m_hover->day) : QRectF();
    m_hover = hover;
    update(before.toAlignedRect());
    update(beforeRow.toAlignedRect());
    update(tooltipRect().adjusted(-10, -10, 10, 10).toAlignedRect());
    if (m_hover)
        update(trackRect(m_hover->week, m_hover->day).toAlignedRect());
}

void HistoryWeekList::mouseMoveEvent(QMouseEvent* event)
{
    setHover(hitStripe(event->position()));
    const int button = cardButtonAt(event->position());
    // The hand appears only where a click can open a card; a disabled button keeps the arrow.
    setCursor(button >= 0 && cardEnabled(button) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void HistoryWeekList::leaveEvent(QEvent* event)
{
    // No move event follows once the pointer has left, so the highlight and tooltip would
    // otherwise stay.
    setHover(std::nullopt);
    QWidget::leaveEvent(event);
}

void HistoryWeekList::mouseReleaseEvent(QMouseEvent* event)
{
    const int week = cardButtonAt(event->position());
    // The openCard callback may be unset, and then a click does nothing. The card gets the work
    // week prepared in setWeeks together with its Monday.
    if (event->button() == Qt::LeftButton && week >= 0 && cardEnabled(week) && m_deps.openCard)
        m_deps.openCard(m_info[size_t(week)].workWeek, m_weeks[week].weekStart);
    QWidget::mouseReleaseEvent(event);
}

bool HistoryWeekList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Only card buttons use the system tool tip; stripes have the painted one. A disabled
        // button answers too, to say why it cannot be used.
        const int week = cardButtonAt(help->pos());
        if (week >= 0)
            QToolTip::showText(help->globalPos(),
                               cardEnabled(week) ? QStringLiteral("Open this week as an achievement card")
                                                 : QStringLiteral("Not enough activity for a card (need ≥3 days)"),
                               this, cardButtonRect(week).toAlignedRect());
        else
            QToolTip::hideText();
        // The event counts as handled even off a button, after any tip still showing has been
        // hidden.
        return true;
    }
    return QWidget::event(event);
}

void HistoryWeekList::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Holds the indices of the weeks drawn in this pass only, so it is emptied first.
    m_painted.clear();
    const QRect area = event->rect();
    if (!m_weeks.isEmpty()) {
        const double stride = weekHeight() + kWeekSpacing;
        // Only weeks touching the exposed area are painted, which keeps scrolling cheap for long
        // histories. With a stride of 200, an area from 450 to 790 gives weeks 2 and 3. The upper
        // bound is clamped because the area may reach past the last week.
        const int first = std::max(0, int(std::floor(area.top() / stride)));
        const int last = std::min(int(m_weeks.size()) - 1, int(std::floor(area.bottom() / stride)));
        for (int week = first; week <= last; ++week) {
            paintWeek(p, week);
            m_painted.push_back(week);
        }
    }
    // Drawn after all the weeks because the tooltip rises above its row and may cover other rows
    // or a header.
    paintTooltip(p);
}

void HistoryWeekList::paintWeek(QPainter& p, int week) const
{
    const WeekBucket& bucket = m_weeks[week];
    const WeekInfo& info = m_info[size_t(week)];
    const QRectF header = headerRect(week);
    const QRectF button = cardButtonRect(week);

    p.setFont(historyTitleFont());
    p.setPen(Palette::readableText(historyPrimary(this), this));
    const double titleWidth = QFontMetricsF(historyTitleFont()).horizontalAdvance(info.title);
    // The extra unit of width keeps rounding from clipping the last letter.
    p.drawText(QRectF(header.left(), header.top(), titleWidth + 1, header.height()), Qt::AlignLeft | Qt::AlignVCenter,
               info.title);
    p.setFont(historyCountFont());
    p.setPen(historySecondary(this));
    // Leaves 12 on both sides of the count: with the button at 456 and a title of 200 it runs from
    // 212 to 444. A long title shrinks it to nothing rather than to a negative width.
    p.drawText(QRectF(header.left() + titleWidth + 12, header.top(), std::max(0.0, button.left() - titleWidth - 24),
                      header.height()),
               Qt::AlignLeft | Qt::AlignVCenter, info.count);
    const double icon = 14;
    CardSymbols::paint(p, CardSymbol::rectanglePortraitArrowRight,
                       QRectF(button.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                       Palette::withOpacity(historySecondary(this), info.enabled ? 1.0 : 0.35));

    const SessionColorScheme colors = scheme();
    // One reading of the clock serves the whole week, and so does one reading of the scheme, which
    // is why the loop calls HistoryRows::placement directly and not the member that fetches both
    // each time.
    const QDateTime now = m_deps.clock.now();
    const QFontMetricsF weekdayMetrics(historyWeekdayFont());
    for (int day = 0; day < bucket.days.size(); ++day) {
        const DayEntry& entry = bucket.days[day];
        const QRectF track = trackRect(week, day);
        // The label row is rebuilt around the track's centre, because trackRect returns only the
        // thin stripe area.
        const QRectF row(0, track.center().y() - rowHeight() / 2, width(), rowHeight());
        const QColor labelColor = entry.folvins.isEmpty() ? historySecondaryAt(this, kEmptyDayOpacity)
                                                          : Palette::readableText(historyPrimary(this), this);
        p.setFont(historyWeekdayFont());
        p.setPen(labelColor);
        const QString weekday = weekdayLabel(entry.weekday);
        p.drawText(QRectF(row.left(), row.top(), HistoryRows::kGutterWidth, row.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, weekday);
        p.setFont(historyDateFont());
        p.setPen(entry.folvins.isEmpty() ? historySecondaryAt(this, kEmptyDayOpacity) : historySecondary(this));
        // The date follows the measured weekday text, and its box ends 40 past the gutter so that
        // longer month names are not clipped at the gutter's edge.
        const double dateX = weekdayMetrics.horizontalAdvance(weekday) + 6;
        p.drawText(QRectF(row.left() + dateX, row.top(), HistoryRows::kGutterWidth - dateX + 40, row.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, HistoryRows::dayMonth(entry.date, m_deps.locale));

        p.setPen(Qt::NoPen);
        p.fillPath(historyCapsule(track), Palette::groundWash(palette(), 0.05));
        // List order puts later stripes on top; hitStripe searches backwards to pick the one that
        // is visible.
        for (int f = 0; f < entry.folvins.size(); ++f) {
            const auto place = HistoryRows::placement(entry.folvins[f], entry.date, track.width(), now, m_deps.zone,
                                                      colors);
            if (!place)
                continue;
            // Week and day are compared first, as only then is the hovered index valid in this
            // entry. Comparing ids instead of indices highlights entries of the day that share an
            // id together.
            const bool hot = m_hover && m_hover->week == week && m_hover->day == day
                && entry.folvins[m_hover->folvin].id == entry.folvins[f].id;
            // The same rectangle as stripeRect gives; the two must stay equal for the hover to
            // match what is drawn.
            const QRectF r(track.left() + std::max(0.0, place->centerX - place->width / 2), track.top(),
                           place->width, track.height());
            p.fillPath(historyCapsule(r), Palette::withOpacity(place->color, hot ? 1.0 : 0.78));
        }
    }
}

void HistoryWeekList::paintTooltip(QPainter& p) const
{
    const QRectF box = tooltipRect();
    // An empty box also covers the case of no hover, so m_hover can be dereferenced below.
    if (box.isEmpty())
        return;
    const Folvin& folvin = m_weeks[m_hover->week].days[m_hover->day].folvins[m_hover->folvin];
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    p.save();
    p.setPen(Qt::NoPen);
    // Each shadow is built from four nested rings, largest first, each with a quarter of the
    // opacity, so they add up toward the card and fade outward. For radius 8 the rings grow by 8,
    // 6, 4 and 2, each at alpha 10, and the whole is shifted down by 3.
    for (const auto& [radius, dy, opacity] : {std::tuple{8.0, 3.0, 0.16}, std::tuple{2.0, 1.0, 0.05}}) {
        constexpr int steps = 4;
        for (int i = steps; i >= 1; --i) {
            const double grow = radius * i / steps;
            QPainterPath ring;
            ring.addRoundedRect(box.adjusted(-grow, -grow + dy, grow, grow + dy), 8 + grow, 8 + grow);
            p.fillPath(ring, QColor(0, 0, 0, int(std::lround(255 * opacity / steps))));
        }
    }
    const QColor base = palette().color(QPalette::Base);
    // The opaque card covers the inner part of the rings, so it has to come after them.
    p.fillPath(shape, base);
    p.setPen(QPen(Palette::withOpacity(historyPrimary(this), 0.08), 0.5));
    p.drawPath(shape);
    // The tip's texts through the floor on its card.
    const auto ink = [&](const QColor& color) { return Palette::readableTextOnFill(color, base, this); };

    // From here x advances by the same widths and gaps that tooltipSize added up.
    double x = box.left() + 10;
    const double cy = box.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(HistoryRows::sessionColor(folvin.color, scheme()));
    p.drawEllipse(QRectF(x, cy - 3, 6, 6));
    x += 6 + 7;
    const QFontMetricsF nameMetrics(historyNameFont());
    const QString name = nameMetrics.elidedText(folvin.name, Qt::ElideRight, kHistoryTooltipMaxName);
    // Measured from the full name and capped as in tooltipSize, not from the elided text, which
    // can be narrower and would shift what follows.
    const double nameWidth = std::min(nameMetrics.horizontalAdvance(folvin.name), kHistoryTooltipMaxName);
    p.setFont(historyNameFont());
    p.setPen(ink(historyPrimary(this)));
    p.drawText(QRectF(x, box.top(), nameWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += nameWidth + 7;
    p.setFont(historyDotFont());
    p.setPen(ink(Palette::tertiaryText(Palette::appearanceOf(this))));
    const double dotWidth = QFontMetricsF(historyDotFont()).horizontalAdvance(u'·');
    p.drawText(QRectF(x, box.top(), dotWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("·"));
    x += dotWidth + 7;
    p.setFont(historyTimeFont());
    p.setPen(ink(Palette::secondaryText(Palette::appearanceOf(this))));
    // The time gets all the space up to the box's edge, padding included, so rounding cannot clip
    // it.
    p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               HistoryRows::timeRange(folvin, m_deps.zone));
    p.restore();
}

// --- the pane ---

HistorySettingsView::HistorySettingsView(Dependencies deps, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // The content follows the viewport's width, so with the horizontal bar off the list's tracks
    // stretch or shrink with the pane.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    // Created without a parent; setWidget at the end hands its ownership to the scroll area.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    // The gaps differ by what follows the title block: 40 for the progress indicator and
    // the empty state, 32 for the weeks (and 32 between weeks).
    column->setSpacing(0);

    auto* titleBlock = new QWidget(content);
    auto* titleColumn = new QVBoxLayout(titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(6);
    auto* title = new QLabel(kTitle, titleBlock);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Fonts::system(17, Fonts::Weight::Semibold));
    auto* subtitle = new QLabel(kSubtitle, titleBlock);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    subtitle->setFont(Fonts::system(13));
    AppearanceWatch::keepTextColor(subtitle, historySecondaryUnder);
    titleColumn->addWidget(title);
    titleColumn->addWidget(subtitle);
    column->addWidget(titleBlock);

    // The progress indicator and the empty state keep 40 to the title block.
    m_progress = new QWidget(content);
    auto* progressColumn = new QVBoxLayout(m_progress);
    progressColumn->setContentsMargins(0, 40, 0, 0);
    auto* progress = new QProgressBar(m_progress);
    // A range of 0 to 0 makes the bar a busy indicator without a percentage. It stays visible
    // until load hides it.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(120);
    progressColumn->addWidget(progress);
    column->addWidget(m_progress);

    m_empty = new QWidget(content);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 40, 0, 0);
    emptyColumn->setSpacing(8);
    auto* emptyTitle = new QLabel(kEmptyTitle, m_empty);
    emptyTitle->setTextFormat(Qt::PlainText);
    emptyTitle->setFont(Fonts::system(14, Fonts::Weight::Medium));
    auto* emptyLine = new QLabel(kEmptyLine, m_empty);
    emptyLine->setTextFormat(Qt::PlainText);
    emptyLine->setWordWrap(true);
    emptyLine->setFont(Fonts::system(13));
    AppearanceWatch::keepTextColor(emptyLine, historySecondaryUnder);
    emptyColumn->addWidget(emptyTitle);
    emptyColumn->addWidget(emptyLine);
    // Hidden until load has run, so the pane does not claim to be empty before it has looked.
    m_empty->hide();
    column->addWidget(m_empty);

    // The box carries the gap above the list as its own margin, so hiding the box removes the gap
    // as well. load reaches it as the list's parent widget.
    auto* listBox = new QWidget(content);
    auto* listColumn = new QVBoxLayout(listBox);
    listColumn->setContentsMargins(0, int(HistoryWeekList::kWeekSpacing), 0, 0);
    m_list = new HistoryWeekList(
        HistoryWeekList::Dependencies{
            .clock = m_deps.clock,
            .zone = m_deps.files.zone(),
            .locale = m_deps.locale,
            .scheme = m_deps.scheme,
            .openCard = m_deps.openCard,
        },
        listBox);
    listColumn->addWidget(m_list);
    listBox->hide();
    column->addWidget(listBox);
    // Takes up spare height, so a short history stays at the top.
    column->addStretch(1);
    m_scroll->setWidget(content);
}

void HistorySettingsView::load()
{
    const QDateTime now = m_deps.clock.now();
    // The folder is listed and all files are read before this returns, with one time for every
    // day. Calling load again replaces the shown weeks.
    m_list->setWeeks(HistoryLoader::buildWeeks(HistoryLoader::listDayDates(m_deps.files.folder()), m_deps.files, now));
    m_hasLoaded = true;
    m_progress->hide();
    // Decided after setWeeks, because both lines ask the list for its new weeks; exactly one of
    // the empty state and the list box is shown.
    m_empty->setVisible(m_list->weeks().isEmpty());
    m_list->parentWidget()->setVisible(!m_list->weeks().isEmpty());
}

void HistorySettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show reads the files; showing the pane again keeps the weeks already loaded.
    if (!m_hasLoaded)
        load();
}

} // namespace velled
