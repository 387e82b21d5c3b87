/*
 * Builds the onboarding page that shows a sample day-line and asks whether to keep a strip of the
 * screen free for the real one. build() lays the page out from a few flags, the live state of the
 * window guardian and its switch, and the decision stored in the flow; reserveCard() turns that
 * state into one of four cards. The constructor wires those sources to the flow and builds the
 * first page, and the first show starts the delayed reveals of the banner and the card. Enable and
 * Not now change the switch or the decision, not the card itself. Because a rebuild replaces the
 * widgets, m_hasAppeared and m_reserveCardVisible remember what has already come in, and must be
 * set before the page is built.
 */
#include "onboarding/DayLineStep.h"

#include "onboarding/OnboardingServices.h"
#include "picker/PickerWidgets.h"
#include "platform/AccessibilityPermissionMonitor.h"
#include "platform/WindowGuardian.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "ui/Animations.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velled {

namespace dayline_step {

// The order of the tests is the rule: a running guardian outranks the switch, and the switch
// outranks an earlier answer. With running false, enabled true and decided true the result is
// waitingForPermission, so someone who said "Not now" and enabled the strip later does not see the
// declined card.
ReserveCard reserveCard(bool running, bool enabled, bool decided)
{
    if (running)
        return ReserveCard::reserved;
    if (enabled)
        return ReserveCard::waitingForPermission;
    if (decided)
        return ReserveCard::declined;
    return ReserveCard::offer;
}

// Only a count above 1 gets the wording for several screens; 0 or a negative count falls back to
// the single-screen text.
QString offerDetail(int screenCount)
{
    return screenCount > 1 ? QStringLiteral("Reserves a thin strip at the top of every screen so the day-line does not "
                                            "hide maximized windows.")
                           : QStringLiteral("Reserves a thin strip at the top of your screen so the day-line does not "
                                            "hide maximized windows.");
}

// The list is built on the first call and then shared, so the returned reference stays valid and
// the colours are those the palette gave at that moment. Start and end are fractions of the usable
// bar width, in rising order without overlap.
const QList<DemoSegment>& demoSegments()
{
    static const QList<DemoSegment> segments{
        {QStringLiteral("EU job market article feedback"), QStringLiteral("9:14"), 0.029, 0.122, Palette::amber(), false},
        {QStringLiteral("Schedule donor email"), QStringLiteral("10:02"), 0.129, 0.305, QColor::fromRgbF(0.55f, 0.45f, 0.85f), false},
        {QStringLiteral("Q3 Review Meeting prep"), QStringLiteral("11:30"), 0.313, 0.492, QColor::fromRgbF(0.3f, 0.65f, 0.5f), false},
        {QStringLiteral("lunch"), QStringLiteral("13:00"), 0.5, 0.685, QColor::fromRgbF(0.65f, 0.65f, 0.65f), false},
        {QStringLiteral("AI Doom plan"), QStringLiteral("14:32"), 0.692, 0.875, Palette::amber(), true},
    };
    return segments;
}

namespace {
// The bar keeps 8 free at each end, hence the 16. The floor of 1 keeps the width positive on a bar
// narrower than that: a width of 10 gives 1, not -6.
double demoUsableWidth(double width) { return std::max(width - 16, 1.0); }
} // namespace

// The rectangle is relative to the bar's own top left corner, so the caller has to translate it.
// For a width of 616 the usable part is 600, and the last segment (0.692 to 0.875) starts at 8 +
// 415.2 = 423.2 and is 109.8 wide. A segment shorter than 0.01 is drawn as 0.01 so that it stays
// visible. The 5 above and the height of 12 centre it in the 22-high bar.
QRectF demoSegmentRect(const DemoSegment& segment, double width)
{
    const double u = demoUsableWidth(width);
    return {8 + u * segment.startFraction, 5, u * std::max(segment.endFraction - segment.startFraction, 0.01), 12};
}

// The 0.875 equals the end fraction of the current segment in demoSegments(), so the line stands
// at that segment's right edge: at a width of 616 both are at 533. Change the two together.
double demoNowX(double width) { return 8 + demoUsableWidth(width) * 0.875; }

QColor demoTrackColor(bool dark) { return dark ? QColor(32, 32, 32) : QColor(218, 218, 218); }

} // namespace dayline_step

namespace {

namespace ds = dayline_step;

QWidget* daylineCardFrame(QWidget* parent, const QString& name)
{
    auto* card = new Surface(parent);
    card->setObjectName(name);
    card->setFill(Tone::of(wizard::paper()));
    card->setOutline(Tone::of(wizard::borderLine()), 1);
    card->setRadius(10);
    return card;
}

// The column itself has no spacing or margins, so the gap above a block comes from `top` here, and
// the 36 at each side lines it up with the title.
void daylineAddPadded(QVBoxLayout* column, QWidget* widget, int top)
{
    auto* wrap = new QHBoxLayout;
    wrap->setContentsMargins(36, top, 36, 0);
    wrap->addWidget(widget);
    column->addLayout(wrap);
}

// A painted status mark: the reserved check or the declined dashed circle.
class DaylineMark final : public QWidget {
public:
    DaylineMark(bool reserved, QWidget* parent) : QWidget(parent), m_reserved(reserved) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn 1 inside the widget so that the outline, which reaches 0.65 beyond the ellipse, is
        // not cut off at the edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_reserved) {
            p.setPen(Qt::NoPen);
            p.setBrush(Palette::amber());
            p.drawEllipse(r);
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF{{4, 7.2}, {6.2, 9.4}, {10.2, 4.8}});
        } else {
            QPen pen(wizard::tertiaryText(), 1.3);
            // Dash lengths count in pen widths, so 2 means dashes and gaps of 2.6 with this 1.3
            // pen.
            pen.setDashPattern({2, 2});
            p.setPen(pen);
            p.drawEllipse(r);
        }
    }

private:
    bool m_reserved;
};

// The banner's ground: light amber fading to a lighter one from left to right, under its
// amber edge.
class DaylineBanner final : public Surface {
public:
    explicit DaylineBanner(QWidget* parent) : Surface(parent)
    {
        setOutline(Tone::of(Palette::amber()), 1);
        setRadius(kRadius);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner scope ends this painter before the base class paints, since a widget can
            // have only one active painter at a time. The ground goes down first so that the
            // base's outline lies over it.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient ground(0, 0, width(), 0);
            ground.setColorAt(0, Palette::amberSoft());
            ground.setColorAt(1, Palette::withOpacity(Palette::amberSoft(), 0.45));
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
            p.fillPath(shape, ground);
        }
        Surface::paintEvent(event);
    }

private:
    // Shared by the outline and the gradient's shape; with different radii the ground would show
    // outside the rounded edge or fall short of it.
    static constexpr double kRadius = 10;
};

} // namespace

// --- PulsingDot -----------------------------------------------------------------------

PulsingDot::PulsingDot(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    // The animated value is used directly as the dot's opacity, from 0.4 to 1.0. One way takes 900
    // ms, so a full pulse lasts 1.8 s.
    setFixedSize(8, 8);
    m_animation->setStartValue(0.4);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(900);
    m_animation->setEasingCurve(QEasingCurve::InOutSine);
    // Forward, then back: one loop is there and back again.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toDouble();
        update();
    });
    // The animation runs once per direction and is turned round here, which avoids the jump from
    // 1.0 back to 0.4 that plain looping would give. When started backwards it begins at the end
    // value, just where the last run stopped. The visibility test keeps a run that ends while the
    // dot is hidden from starting another.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_animation->setDirection(m_animation->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                           : QAbstractAnimation::Forward);
        if (isVisible())
            m_animation->start();
    });
}

bool PulsingDot::isPulsing() const { return m_animation->state() == QAbstractAnimation::Running; }

void PulsingDot::showEvent(QShowEvent*) { m_animation->start(); }
// Stopping part way does not emit finished, so the handler that restarts the pulse is not
// triggered and a hidden dot costs no timer ticks. The next show starts again in whichever
// direction was last set.
void PulsingDot::hideEvent(QHideEvent*) { m_animation->stop(); }

void PulsingDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::withOpacity(Palette::amber(), m_phase));
    p.drawEllipse(QRectF(rect()));
}

// --- InkPillSecondaryButton -----------------------------------------------------------

InkPillSecondaryButton::InkPillSecondaryButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(Fonts::system(14, Fonts::Weight::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// With the fixed size policy this hint is the button's real size: 28 at each side of the text and
// 12 above and below. Rounding up keeps the text from being clipped; a text 51.3 wide gives 107.3,
// so 108.
QSize InkPillSecondaryButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    return {int(std::ceil(fm.horizontalAdvance(text()) + 56)), int(std::ceil(fm.height() + 24))};
}

QColor InkPillSecondaryButton::currentTextColor() const { return Palette::withOpacity(wizard::ink(), isDown() ? 0.65 : 0.85); }

// Pressing strengthens the fill while currentTextColor() makes the text paler; both read isDown()
// at paint time, so no pressed state is stored here.
QColor InkPillSecondaryButton::currentFill() const
{
    return Palette::withOpacity(Palette::primaryLabel(palette()), isDown() ? 0.10 : 0.06);
}

void InkPillSecondaryButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 9, 9);
    p.fillPath(path, currentFill());
    p.setFont(font());
    p.setPen(currentTextColor());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// --- DemoDayLineCard ------------------------------------------------------------------

namespace {

// The heights of the card's text rows, from their fonts: the badge with its 2-point
// insets, the hour labels and one legend row.
struct DemoCardRows {
    double badge;
    double hours;
    double legend;
};

// Measures the rows once for both the constructor's fixed height and paintEvent's positions. The
// fonts here must stay the same as the ones used for painting, or the legend would run past the
// card or leave a gap under it.
DemoCardRows demoCardRows()
{
    QFont badge = Fonts::system(9.5, Fonts::Weight::Semibold, Fonts::Design::Monospaced);
    badge.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    const double hours = QFontMetricsF(Fonts::system(9.5, Fonts::Weight::Regular, Fonts::Design::Monospaced)).height();
    // A legend row is as tall as its tallest part: the dot of 8, the title or the time. The title
    // is measured in semibold because the current row uses that weight.
    const double legend = std::max({8.0, QFontMetricsF(Fonts::system(12, Fonts::Weight::Semibold)).height(),
                                    QFontMetricsF(Fonts::system(10, Fonts::Weight::Regular, Fonts::Design::Monospaced)).height()});
    return {QFontMetricsF(badge).height() + 4, hours, legend};
}

} // namespace

DemoDayLineCard::DemoDayLineCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("demoCard"));
    // In a 20 inset, 14 apart: the badge, the 22-point bar, the hours, and the legend
    // (4 further down) of five rows 5 apart.
    const DemoCardRows rows = demoCardRows();
    // The two fives that count rows stand for the entries of demoSegments(): five rows with four
    // gaps between them. Adding a segment means changing this sum too. The fixed parts come to
    // 128, so rows of 16, 12 and 15 for badge, hours and legend give 128 + 16 + 12 + 75 = 231.
    setFixedHeight(int(std::ceil(20 + rows.badge + 14 + 22 + 14 + rows.hours + 14 + 4 + 5 * rows.legend + 4 * 5 + 20)));
}

void DemoDayLineCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset puts the 1-wide border, drawn at the end, wholly inside the widget and
    // on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 12, 12);
    p.fillPath(shape, Qt::white);
    p.setClipPath(shape);
    const double left = 20;
    // The card's width less the 20 inset at both sides, never below 1, so the bar and its segments
    // keep a positive width while the card is very narrow.
    const double width = std::max(1.0, double(this->width()) - 40);
    double y = 20;

    // The badge.
    const QFont badgeFont = Fonts::system(9.5, Fonts::Weight::Semibold, Fonts::Design::Monospaced);
    const QString badge = QStringLiteral("A TYPICAL DAY");
    QFont tracked = badgeFont;
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    const QFontMetricsF bm(tracked);
    const QRectF badgeRect(left, y, bm.horizontalAdvance(badge) + 16, bm.height() + 4);
    QPainterPath badgePath;
    badgePath.addRoundedRect(badgeRect, 8, 8);
    p.fillPath(badgePath, Palette::amberSoft());
    p.setFont(tracked);
    p.setPen(Palette::amberDeep());
    p.drawText(badgeRect, Qt::AlignCenter, badge);
    y = badgeRect.bottom() + 14;

    // The bar.
    const bool dark = Palette::appearanceOf(this) == Appearance::Dark;
    const QRectF bar(left, y, width, 22);
    // Saved so that the bar's clip ends with the bar. It is intersected with the card's clip
    // instead of replacing it, and restore() brings the card's clip back for the rows below.
    p.save();
    QPainterPath barPath;
    barPath.addRoundedRect(bar, 4, 4);
    p.setClipPath(barPath, Qt::IntersectClip);
    p.fillRect(bar, ds::demoTrackColor(dark));
    for (const ds::DemoSegment& segment : ds::demoSegments()) {
        const QRectF r = ds::demoSegmentRect(segment, width).translated(bar.topLeft());
        QPainterPath seg;
        seg.addRoundedRect(r, 6, 6);
        // The glow is filled before the segment, 2 larger on each side, so only its rim remains
        // visible. Its radius grows by the same 2 to keep the corners parallel.
        if (segment.isCurrent) {
            QPainterPath glow;
            glow.addRoundedRect(r.adjusted(-2, -2, 2, 2), 8, 8);
            p.fillPath(glow, QColor::fromRgbF(1.0f, 0.78f, 0.55f, 0.4f));
        }
        p.fillPath(seg, Palette::withOpacity(segment.color, segment.isCurrent ? 1.0 : 0.75));
    }
    // The line begins above the bar and is 26 high, and the bar's clip trims it to the bar's 22.
    // It has to be drawn before restore() for that, and after the segments so that it lies on top
    // of them.
    p.fillRect(QRectF(bar.left() + ds::demoNowX(width), bar.top() - 2, 1, 26), Palette::withOpacity(Palette::amberDeep(), 0.55));
    p.restore();
    QPen edge(QColor(0, 0, 0, 26), 0.5);
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bar.adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
    y = bar.bottom() + 14;

    // The hours, spread from edge to edge.
    const QFont mono = Fonts::system(9.5, Fonts::Weight::Regular, Fonts::Design::Monospaced);
    p.setFont(mono);
    p.setPen(wizard::tertiaryText());
    const QFontMetricsF hm(mono);
    const qsizetype hours = ds::demoHourLabels.size();
    double total = 0;
    for (const QString& label : ds::demoHourLabels)
        total += hm.horizontalAdvance(label);
    // What the labels leave of the width is shared among the gaps between them. Four labels with a
    // total of 150 in a width of 600 leave 450, so 150 per gap, and the last label ends at the
    // right edge. A single label has no gap, and the test avoids dividing by zero.
    const double gap = hours > 1 ? (width - total) / double(hours - 1) : 0;
    double x = left;
    for (const QString& label : ds::demoHourLabels) {
        // Text drawn at a point is placed by its baseline, so the ascent is added to make y the
        // top of the row.
        p.drawText(QPointF(x, y + hm.ascent()), label);
        x += hm.horizontalAdvance(label) + gap;
    }
    const DemoCardRows rows = demoCardRows();
    y += rows.hours + 14 + 4;

    // The legend.
    for (const ds::DemoSegment& segment : ds::demoSegments()) {
        // The dot and the texts are placed around the row's middle, not its top, so fonts of
        // different size line up. The baseline goes half an ascent below the middle, less 1: with
        // an ascent of 12, 5 below it.
        const double mid = y + rows.legend / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(segment.color);
        p.drawEllipse(QRectF(left, mid - 4, 8, 8));
        const QFont title = Fonts::system(12, segment.isCurrent ? Fonts::Weight::Semibold : Fonts::Weight::Regular);
        p.setFont(title);
        p.setPen(segment.isCurrent ? Palette::amberDeep() : wizard::ink());
        const QFontMetricsF tm(title);
        double tx = left + 16;
        p.drawText(QPointF(tx, mid + tm.ascent() / 2 - 1), segment.title);
        tx += tm.horizontalAdvance(segment.title) + 8;
        const QFont small = Fonts::system(10, Fonts::Weight::Regular, Fonts::Design::Monospaced);
        const QFontMetricsF sm(small);
        p.setFont(small);
        if (segment.isCurrent) {
            p.setPen(Palette::amberDeep());
            p.drawText(QPointF(tx, mid + sm.ascent() / 2 - 1), QStringLiteral("← now"));
        }
        p.setPen(wizard::tertiaryText());
        // The time is placed from the right edge by its own width, so times of different length
        // end in one column.
        p.drawText(QPointF(left + width - sm.horizontalAdvance(segment.time), mid + sm.ascent() / 2 - 1), segment.time);
        y += rows.legend + 5;
    }
    // The clip follows the same path as the border and would cut off the outer half of its stroke,
    // so it is lifted before the border is drawn.
    p.setClipping(false);
    p.setPen(QPen(wizard::borderLine(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 12, 12);
}

// --- the banner's entrance --------------------------------------------------------------

namespace {

// Draws the (still hidden) banner growing from 0.94 to full size about its centre while
// it fades in, on a spring; then shows the banner itself and goes.
class BannerEntrance final : public QWidget {
public:
    explicit BannerEntrance(QWidget* banner)
        : QWidget(banner->parentWidget()), m_banner(banner), m_spring(new SpringAnimation(Spring{0.55, 0.6}, this))
    {
        setObjectName(QStringLiteral("bannerEntrance"));
        // Clicks and scrolling pass through to what lies beneath while the animation runs.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(banner->geometry());
        m_spring->setStartValue(0.0);
        m_spring->setEndValue(1.0);
        connect(m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_value = v.toDouble();
            update();
        });
        connect(m_spring, &QAbstractAnimation::finished, this, [this] {
            if (m_banner)
                m_banner->show();
            hide();
            deleteLater();
        });
    }
    void start()
    {
        show();
        raise();
        m_spring->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_banner)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A spring may run past its end value, so the opacity is held to 0 to 1 while the scale
        // may overshoot. At 0.5 the banner is half opaque at scale 0.97; at 1.1 it is fully opaque
        // at 1.006.
        p.setOpacity(std::clamp(m_value, 0.0, 1.0));
        const double scale = 0.94 + 0.06 * m_value;
        const QPointF centre = QRectF(rect()).center();
        // Scaling works about the origin, so the centre is moved there first and moved back
        // afterwards; without that the banner would grow from its top left corner.
        p.translate(centre);
        p.scale(scale, scale);
        p.translate(-centre);
        // Renders the hidden banner with its children, so the arrow's bounce shows in the picture
        // as well. Leaving out the window background keeps the area outside the rounded corners
        // clear.
        m_banner->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }

private:
    QPointer<QWidget> m_banner;
    SpringAnimation* m_spring;
    double m_value = 0;
};

// The arrow's bounce: three hops up and back, each 0.5 s at 0.85 speed.
void bounceArrow(QWidget* arrow)
{
    // Read once, so each frame is an offset from a fixed point and rounding cannot add up to a
    // drift.
    const QPoint home = arrow->pos();
    auto* bounce = new QVariantAnimation(arrow);
    bounce->setStartValue(0.0);
    bounce->setEndValue(3.0);
    // Three hops of 500 ms at 0.85 speed take 1764 ms.
    bounce->setDuration(int(3 * 500 / 0.85));
    QObject::connect(bounce, &QVariantAnimation::valueChanged, arrow, [arrow, home](const QVariant& v) {
        // The whole part of the value counts the hops and the fraction is the place within one. At
        // 1.5 the fraction is 0.5 and the sine is 1, so the arrow is at its highest, 5 up; at each
        // whole number it is back home.
        const double hop = v.toDouble() - std::floor(v.toDouble());
        arrow->move(home - QPoint(0, qRound(5 * std::sin(std::numbers::pi * hop))));
    });
    QObject::connect(bounce, &QAbstractAnimation::finished, arrow, [arrow, home, bounce] {
        arrow->move(home);
        bounce->deleteLater();
    });
    bounce->start();
}

} // namespace

// --- DayLineStep ----------------------------------------------------------------------

DayLineStep::DayLineStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent)
    : WizardStep(flow, parent), m_services(services)
{
    setObjectName(QStringLiteral("dayLineStep"));
    OnboardingServices* s = &m_services;
    // Gives the flow a live answer: the services are asked again on each call, and nothing is
    // remembered from the time of construction. Both a callback and the object it returns may be
    // absent, which counts as not active.
    flow.windowGuardianActive = [s] {
        WindowGuardian* guardian = s->windowGuardian ? s->windowGuardian() : nullptr;
        WindowGuardianConfig* config = s->windowGuardianConfig ? s->windowGuardianConfig() : nullptr;
        return (guardian && guardian->isRunning()) || (config && config->isEnabled());
    };
    // The guardian and its switch are watched live; the footer's "Skip" reads them too.
    const auto outsideChanged = [this] { this->flow().outsideStateChanged(); };
    if (WindowGuardian* guardian = m_services.windowGuardian ? m_services.windowGuardian() : nullptr)
        connect(guardian, &WindowGuardian::isRunningChanged, this, outsideChanged);
    if (WindowGuardianConfig* config = m_services.windowGuardianConfig ? m_services.windowGuardianConfig() : nullptr)
        connect(config, &WindowGuardianConfig::isEnabledChanged, this, outsideChanged);
    // When the question is already settled, the card is part of the very first page and skips its
    // delayed fade. This has to come before rebuild(), which reads the flag.
    if (reserveSpaceSettled())
        m_reserveCardVisible = true;
    flow.outsideStateChanged();
    rebuild();
}

bool DayLineStep::running() const
{
    WindowGuardian* guardian = m_services.windowGuardian ? m_services.windowGuardian() : nullptr;
    return guardian && guardian->isRunning();
}

bool DayLineStep::enabled() const
{
    WindowGuardianConfig* config = m_services.windowGuardianConfig ? m_services.windowGuardianConfig() : nullptr;
    return config && config->isEnabled();
}

// Computed afresh on each call from the guardian, its switch and the flow, so there is no stored
// card state to keep in step.
ds::ReserveCard DayLineStep::reserveCard() const { return ds::reserveCard(running(), enabled(), flow().reserveSpaceDecided()); }

bool DayLineStep::reserveSpaceSettled() const
{
    return ds::reserveSpaceSettled(running(), enabled(), flow().reserveSpaceDecided());
}

// Show events can repeat, and m_appeared lets only the first one start the reveals; otherwise the
// banner and the card would come in again each time. Without a clock nothing can be delayed, so
// both appear at once.
void DayLineStep::showEvent(QShowEvent* event)
{
    WizardStep::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    if (m_services.clock)
        m_bannerIn = m_services.clock->after(bannerDelay, this, [this] { bannerAppears(); });
    else
        bannerAppears();
    // A settled question needs no dramatic pause. If it was settled at construction the call below
    // does nothing, as the card is already there; if it was settled between construction and this
    // show, the call builds the page with the card visible.
    if (reserveSpaceSettled() || m_reserveCardVisible) {
        revealReserveCard(false);
    } else if (m_services.clock) {
        m_reveal = m_services.clock->after(reserveCardDelay, this, [this] { revealReserveCard(true); });
    } else {
        revealReserveCard(false);
    }
}

void DayLineStep::revealReserveCard(bool animated)
{
    if (m_reserveCardVisible && !animated)
        return;
    // Set before rebuild() because build() uses it twice: to show the card, and to let "Enable"
    // become the primary button.
    m_reserveCardVisible = true;
    rebuild();
    if (!animated)
        return;
    // Looked up after the rebuild, since build() makes a new card each time and a pointer taken
    // earlier would belong to the old page.
    if (QWidget* card = findChild<QWidget*>(QStringLiteral("reserveCard"))) {
        auto* effect = new QGraphicsOpacityEffect(card);
        // Starts at 0 so the card does not flash before the first frame. The fade has no start
        // value of its own, so it begins from this current opacity.
        effect->setOpacity(0);
        card->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", card);
        fade->setDuration(600);
        fade->setEasingCurve(Animations::easeInEaseOut());
        fade->setEndValue(1.0);
        // The effect is only for the fade: drawing through it costs on every repaint.
        connect(fade, &QAbstractAnimation::finished, card, [card] { card->setGraphicsEffect(nullptr); });
        connect(fade, &QAbstractAnimation::finished, fade, &QObject::deleteLater);
        Animations::start(fade);
    }
}

void DayLineStep::bannerAppears()
{
    // Set before anything can return, so a later rebuild shows the banner outright and the
    // entrance is not repeated.
    m_hasAppeared = true;
    QWidget* banner = content() ? content()->findChild<QWidget*>(QStringLiteral("banner")) : nullptr;
    if (!banner)
        return;
    // With animations off, or the step not on screen, the banner is simply shown, so the page
    // never depends on an animation to become complete.
    if (!Animations::enabled() || !isVisible()) {
        banner->show();
        return;
    }
    if (QWidget* arrow = banner->findChild<QWidget*>(QStringLiteral("bannerArrow")))
        bounceArrow(arrow);
    (new BannerEntrance(banner))->start();
}

// The switch goes on before the permission is known, and that is what makes the waiting card:
// enabled but not yet running. Without the permission it is requested; with it, or with no monitor
// to ask, the guardian is told to apply the new setting. Without a config nothing happens.
void DayLineStep::enableReserveSpace()
{
    WindowGuardianConfig* config = m_services.windowGuardianConfig ? m_services.windowGuardianConfig() : nullptr;
    AccessibilityPermissionMonitor* access = m_services.windowAccess ? m_services.windowAccess() : nullptr;
    WindowGuardian* guardian = m_services.windowGuardian ? m_services.windowGuardian() : nullptr;
    if (!config)
        return;
    config->setEnabled(true);
    if (access && !access->isGranted())
        access->requestPermission(AccessibilityPermissionMonitor::requestText, window());
    else if (guardian)
        guardian->applyConfig();
}

// Records only the answer and leaves the guardian's switch alone, so the declined card shows just
// while the guardian is neither enabled nor running.
void DayLineStep::declineReserveSpace() { flow().setReserveSpaceDecided(true); }

void DayLineStep::openAccessibilitySettings()
{
    // There is no privacy pane to open here: only look again at what the window manager
    // allows. The request was explained when the strip was enabled; nothing asks again.
    if (AccessibilityPermissionMonitor* access = m_services.windowAccess ? m_services.windowAccess() : nullptr)
        access->recheck();
}

QWidget* DayLineStep::buildReserveCard(QWidget* parent)
{
    const ds::ReserveCard state = reserveCard();
    QWidget* card = daylineCardFrame(parent, QStringLiteral("reserveCard"));
    card->setProperty("state", int(state));
    // The labels belong to the card, but the returned layout has no parent until the caller adds
    // it to one, so each result must be added.
    const auto headingAndDetail = [card](const QString& heading, const QString& detail) {
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* h = wizard::text(heading, Fonts::system(13, Fonts::Weight::Medium), wizard::ink(), card);
        h->setObjectName(QStringLiteral("reserveHeading"));
        texts->addWidget(h);
        texts->addWidget(wizard::text(detail, Fonts::system(11.5), wizard::secondaryText(), card));
        return texts;
    };
    // The offer stacks its text above a row of buttons, while the other states are a single row. A
    // widget takes only one layout, so this case builds its own and returns before the row is
    // made.
    if (state == ds::ReserveCard::offer) {
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(10);
        const int screens = m_services.screenCount ? m_services.screenCount() : 1;
        column->addLayout(headingAndDetail(QStringLiteral("Always-visible day-line"), ds::offerDetail(screens)));
        QFont italic = Fonts::system(11);
        italic.setItalic(true);
        column->addWidget(wizard::text(QStringLiteral("Heads-up: enabling asks your window manager for control over "
                                                      "window positions — Velled uses it only to nudge maximized "
                                                      "windows down."),
                                       italic, wizard::tertiaryText(), card));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        auto* notNow = new InkPillSecondaryButton(QStringLiteral("Not now"), card);
        notNow->setObjectName(QStringLiteral("notNow"));
        connect(notNow, &QAbstractButton::clicked, this, &DayLineStep::declineReserveSpace);
        row->addWidget(notNow);
        auto* enable = wizard::mainButton(QStringLiteral("Enable"), QString(), card);
        enable->setObjectName(QStringLiteral("enable"));
        connect(enable, &QAbstractButton::clicked, this, &DayLineStep::enableReserveSpace);
        row->addWidget(enable);
        column->addLayout(row);
        // The card is built, hidden, before its reveal. Making "Enable" primary at that point
        // would put a button the user cannot see behind the primary action.
        if (m_reserveCardVisible)
            setPrimary(enable);
        return card;
    }
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 13, 16, 13);
    row->setSpacing(14);
    switch (state) {
    case ds::ReserveCard::waitingForPermission: {
        row->addWidget(new PulsingDot(card));
        row->addLayout(headingAndDetail(QStringLiteral("Waiting for permission…"),
                                        QStringLiteral("Your window manager has to let Velled move windows.")),
                       1);
        row->addSpacing(8);
        auto* open = wizard::quietButton(QStringLiteral("Check again"), 12, card);
        open->setObjectName(QStringLiteral("checkAgain"));
        connect(open, &QAbstractButton::clicked, this, &DayLineStep::openAccessibilitySettings);
        row->addWidget(open);
        break;
    }
    case ds::ReserveCard::reserved:
        row->addWidget(new DaylineMark(true, card));
        row->addLayout(headingAndDetail(QStringLiteral("Reserved"),
                                        QStringLiteral("Maximized windows will stay clear of the day-line.")),
                       1);
        break;
    case ds::ReserveCard::declined:
        row->addWidget(new DaylineMark(false, card));
        row->addLayout(headingAndDetail(QStringLiteral("Not now"),
                                        QStringLiteral("You can enable this later in Settings → General.")),
                       1);
        break;
    // Already handled by the early return; listed so that the switch names each state.
    case ds::ReserveCard::offer: break;
    }
    return card;
}

QWidget* DayLineStep::build()
{
    // The primary button may belong to the page being replaced, so it is cleared first. The card
    // may then set "Enable", and the footer, built last, sets "Almost done" over it once the
    // question is settled.
    setPrimary(nullptr);
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Everything above the footer scrolls when it is taller than the window (a wide or
    // tall font), rather than being squeezed into itself.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("dayLineBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The banner: the real day-line and pill are on screen from here on.
    auto* banner = new DaylineBanner(body);
    banner->setObjectName(QStringLiteral("banner"));
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(14, 11, 14, 11);
    bannerRow->setSpacing(12);
    auto* arrow = new SymbolIcon(SymbolIcon::Symbol::arrowUp, QSizeF(20, 20), Tone::of(Palette::amberDeep()), banner);
    arrow->setObjectName(QStringLiteral("bannerArrow"));
    bannerRow->addWidget(arrow);
    auto* bannerTexts = new QVBoxLayout;
    bannerTexts->setSpacing(2);
    bannerTexts->addWidget(wizard::text(QStringLiteral("Look up — Velled is alive now."),
                                        Fonts::system(14, Fonts::Weight::Semibold), Palette::amberDeep(), banner));
    bannerTexts->addWidget(wizard::text(
        QStringLiteral("The top of your screen now holds your day-line and your velled task."),
        Fonts::system(12), wizard::ink2(), banner));
    bannerRow->addLayout(bannerTexts, 1);
    // Until it comes in, the banner keeps its room.
    QSizePolicy room = banner->sizePolicy();
    // This also gives the hidden banner a geometry, which BannerEntrance copies, and keeps the
    // text below from jumping when the banner comes in.
    room.setRetainSizeWhenHidden(true);
    banner->setSizePolicy(room);
    banner->setVisible(m_hasAppeared);
    daylineAddPadded(column, banner, 22);

    auto* title = new QVBoxLayout;
    title->setContentsMargins(36, 18, 36, 0);
    title->setSpacing(6);
    auto* t = wizard::text(QStringLiteral("A day, velled"), Fonts::system(22, Fonts::Weight::Medium), wizard::ink(), body);
    t->setObjectName(QStringLiteral("title"));
    t->setLetterSpacing(-0.4);
    title->addWidget(t);
    title->addWidget(wizard::text(QStringLiteral("Focus on one thing at a time, and at the end of the day you'll have a "
                                                 "day-line — a thread of what you actually worked on."),
                                  Fonts::system(13.5), wizard::secondaryText(), body));
    column->addLayout(title);

    daylineAddPadded(column, new DemoDayLineCard(body), 18);

    const QString strong = QStringLiteral("Nothing is shared. ");
    auto* privacy = wizard::text(strong + QStringLiteral("The day-line lives only on this computer."), Fonts::system(12.5),
                                 wizard::secondaryText(), body);
    privacy->setObjectName(QStringLiteral("privacyNote"));
    // The run covers the first 19 characters and takes its length from the string itself, so
    // rewording the sentence keeps the darker part in step.
    privacy->setRuns({TextBlock::Run{0, strong.size(), wizard::ink(), std::nullopt}});
    privacy->setLineSpacing(2);
    daylineAddPadded(column, privacy, 14);

    QWidget* card = buildReserveCard(body);
    // The room for the card is reserved before it is revealed, so its arrival does not change the
    // page's height or move what is above it.
    QSizePolicy keep = card->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    card->setSizePolicy(keep);
    card->setVisible(m_reserveCardVisible);
    daylineAddPadded(column, card, 12);
    // The stretch takes up spare height on a tall window and keeps the content at the top; the
    // fixed 12 remains as a gap when there is none to spare.
    column->addStretch(1);
    column->addSpacing(12);

    // A rebuild (the card's state changed) keeps the place the user scrolled to.
    QScrollArea* scroll = wizard::keptScroll(body, m_scrollValue, page);
    scroll->setObjectName(QStringLiteral("dayLineScroll"));
    // Both the scroll area and its viewport would otherwise paint their own background over the
    // page's.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto* footer = wizard::footerRow();
    footer->addStretch(1);
    // The way on from this footer exists only once the question is settled; until then the row
    // stays empty.
    if (reserveSpaceSettled()) {
        auto* next = wizard::mainButton(QStringLiteral("Almost done"), QStringLiteral("→"), page);
        connect(next, &QAbstractButton::clicked, this, [this] { flow().advance(); });
        setPrimary(next);
        footer->addWidget(next);
    }
    outer->addLayout(footer);
    return page;
}

// Ties the flow's dayLine step to this page. The step is created only when the registry calls the
// function, with the flow and services of that context.
void registerDayLineStep(StepRegistry& registry)
{
    registry.add(OnboardingFlow::Step::dayLine, [](StepContext& c) { return new DayLineStep(c.flow, c.services); });
}

} // namespace velled
