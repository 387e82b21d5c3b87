/*
 * Draws the morning card and reports what the user does on it. The constructor stacks fixed rows
 * around a scrolling picker supplied by the application, and every click, pick or Escape leaves
 * through one of the callbacks; the view itself records nothing and does not hide. Small private
 * widgets paint the buttons, rules and fade by hand, taking primary colours from their palette at
 * paint time. The label colours are set by restyle and set again on a palette change, and the
 * weekday line is checked at each paint because the view may outlive the day it was built on.
 */
#include "day/MorningScreenView.h"

#include "day/Weekday.h"
#include "platform/Clock.h"
#include "ui/AppearanceWatch.h"
#include "ui/ButtonStyles.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace velled {

namespace {

// The morning screen's own colours.
const QColor& greetingAmber()
{
    return Palette::amberGlow();
}
const QColor& planInk()
{
    return Palette::amberDeep();
}
const QColor& planFill()
{
    return Palette::amberSoft();
}

// Worked out from the widget's palette at each call, so painting code follows a switch between
// light and dark without storing a colour.
QColor primaryOf(const QWidget* w, double opacity)
{
    return Palette::withOpacity(Palette::primaryLabel(w->palette()), opacity);
}

// A four-pointed star with curved sides, its points `r` from the centre.
QPainterPath sparkle(QPointF c, double r)
{
    // Starts at the top point and goes round by right, bottom and left. With the centre as control
    // point, the middle of each side lies just r/4 across and r/4 down or up from it, which gives
    // the thin waist.
    QPainterPath p;
    p.moveTo(c.x(), c.y() - r);
    p.quadTo(c, QPointF(c.x() + r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() + r));
    p.quadTo(c, QPointF(c.x() - r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() - r));
    p.closeSubpath();
    return p;
}

// Three small stars in a cluster, filling a square of the given side.
void drawSparkles(QPainter& p, const QRectF& box, const QColor& color)
{
    // Places and radii are fractions of the side, so the cluster scales as one. The large star
    // spans 0 to 0.8 across and 0.2 to 1.0 down; the two small ones sit to its right, one above
    // the other.
    const double s = box.width();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // A thin outline in the same colour keeps the points from vanishing when small.
    QPainterPath all = sparkle(box.topLeft() + QPointF(0.40 * s, 0.60 * s), 0.40 * s);
    all.addPath(sparkle(box.topLeft() + QPointF(0.82 * s, 0.22 * s), 0.20 * s));
    all.addPath(sparkle(box.topLeft() + QPointF(0.84 * s, 0.80 * s), 0.15 * s));
    p.drawPath(all);
    p.restore();
}

void drawArrowRight(QPainter& p, const QRectF& box, const QColor& color, double width)
{
    p.save();
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double midY = box.center().y();
    p.drawLine(QPointF(box.left(), midY), QPointF(box.right(), midY));
    // The head reaches 0.42 of the height to each side of the shaft: in a box 9 high, 3.78 up and
    // 3.78 down.
    const double head = box.height() * 0.42;
    QPainterPath tip;
    tip.moveTo(box.right() - head, midY - head);
    tip.lineTo(box.right(), midY);
    tip.lineTo(box.right() - head, midY + head);
    p.drawPath(tip);
    p.restore();
}

// The round close button in the top corner.
class CloseButton final : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        // A click here does not take the keyboard away from the picker's field.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(primaryOf(this, 0.06));
        p.drawEllipse(QRectF(rect()));
        // The cross of an 11-px semibold glyph: about 7.5 px across.
        const QPointF c = QRectF(rect()).center();
        const double h = 3.75;
        p.setPen(QPen(primaryOf(this, 0.45), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
        p.drawLine(c + QPointF(-h, h), c + QPointF(h, -h));
    }
};

// The amber dot beside the greeting.
class GreetingDot final : public QWidget {
public:
    explicit GreetingDot(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(32, 32);
        // The shadow is drawn outside the 32-px square, in the space the row leaves around the
        // dot.
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(Palette::withOpacity(greetingAmber(), 0.35));
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 1);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(greetingAmber());
        p.drawEllipse(QRectF(rect()));
    }
};

// The peach "plan my day" card; the whole card takes the click.
class PlanButton final : public QAbstractButton {
public:
    // sizeHint and paintEvent both use these measures; changing one for just one of them would cut
    // the text or leave a gap.
    static constexpr double kPadH = 14;
    static constexpr double kPadV = 11;
    static constexpr double kSpacing = 10;
    static constexpr double kRadius = 8;

    explicit PlanButton(QWidget* parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("I need to first plan my day"));
        setToolTip(QStringLiteral("Vells a 'Plan my day' task so you can think before committing to anything else."));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    static QFont textFont() { return Fonts::system(13.5, Fonts::Weight::Medium); }
    // Tied to the height of capitals, so the stars keep their proportion to the text: capitals 9
    // high give a side of 13.05.
    static double glyphSide() { return QFontMetricsF(Fonts::system(13, Fonts::Weight::Medium)).capHeight() * 1.45; }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(textFont());
        // The taller of the text line and the stars sets the height, so neither is clipped.
        const double content = std::max(fm.height(), glyphSide());
        // From left to right: padding, stars, gap, text, gap, arrow, padding. The arrow is counted
        // as 12 here and drawn 11 wide, which leaves a pixel to spare, and rounding up keeps the
        // full text from being shortened.
        const double width = kPadH * 2 + glyphSide() + kSpacing + fm.horizontalAdvance(text()) + kSpacing + 12;
        return {int(std::ceil(width)), int(std::ceil(content + kPadV * 2))};
    }
    // Equal to the hint, so a layout does not squeeze the button below its full text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        QPainterPath card;
        card.addRoundedRect(r, kRadius, kRadius);
        // The peach lets the panel through: on a dark panel it keeps the light ground it
        // has on a light one, so the deep amber reads as it does there.
        if (Palette::appearanceOf(this) == Appearance::Dark)
            p.fillPath(card, Palette::panelSurface(Appearance::Light));
        // Pressing makes the peach fully opaque, which is the button's only pressed look.
        p.fillPath(card, Palette::withOpacity(planFill(), isDown() ? 1.0 : 0.85));
        const double w = 0.8;
        p.setPen(QPen(Palette::withOpacity(planInk(), 0.25), w));
        p.setBrush(Qt::NoBrush);
        // A stroke lies half on each side of its path. Moving the path in by 0.4 keeps the whole
        // 0.8 line inside the widget, and the radius drops to 7.6 so the corners stay parallel to
        // the card's.
        p.drawRoundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), kRadius - w / 2, kRadius - w / 2);

        const QRectF inner = r.adjusted(kPadH, kPadV, -kPadH, -kPadV);
        const double g = glyphSide();
        drawSparkles(p, QRectF(inner.left(), inner.center().y() - g / 2, g, g), planInk());

        const QFont font = textFont();
        p.setFont(font);
        p.setPen(planInk());
        const double textLeft = inner.left() + g + kSpacing;
        const double arrowWidth = 11;
        // Ends one gap before the arrow. In a card 300 wide with stars 13 wide, the inner area
        // runs from 14 to 286, the text starts at 37 and its box is 228 wide.
        const QRectF textBox(textLeft, inner.top(), inner.right() - arrowWidth - kSpacing - textLeft, inner.height());
        // Shortened with an ellipsis when the box is too narrow, so the text never runs into the
        // arrow.
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textBox.width()));

        const double arrowHeight = 9;
        drawArrowRight(p, QRectF(inner.right() - arrowWidth, inner.center().y() - arrowHeight / 2, arrowWidth, arrowHeight),
                       Palette::withOpacity(planInk(), 0.55), 1.6);
    }
};

// A 0.5-high rule in the primary colour at 0.08.
class Hairline final : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent)
    {
        // Widget heights are whole pixels, so the widget is 1 high and the rule fills its upper
        // half.
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), 0.5), primaryOf(this, 0.08));
    }
};

// The fade over the bottom of the picker; clicks pass through it.
class BottomFade final : public QWidget {
public:
    static constexpr int kHeight = 24;

    explicit BottomFade(QWidget* parent) : QWidget(parent)
    {
        // The fade lies over the picker, and without this its bottom 24 pixels could not be
        // clicked.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(kHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Runs over the widget's own height, so the tint is strongest exactly at the bottom edge.
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, Qt::transparent);
        g.setColorAt(1, primaryOf(this, 0.07));
        p.fillRect(rect(), g);
    }
};

// Keeps the fade on the bottom edge of the picker's scroll view.
class FadeKeeper final : public QObject {
public:
    // Owned by the scroll area, as is the fade passed in, so both plain pointers stay valid while
    // events arrive.
    FadeKeeper(QScrollArea* scroll, QWidget* fade) : QObject(scroll), m_scroll(scroll), m_fade(fade)
    {
        scroll->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_scroll && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            // Placed in the scroll area's own coordinates, not in the scrolled content, so it
            // stays put while the picker moves. With a scroll area 300 high, it starts at 276.
            m_fade->setGeometry(0, m_scroll->height() - BottomFade::kHeight, m_scroll->width(), BottomFade::kHeight);
            // The viewport is a sibling of the fade and would cover it if it were on top.
            m_fade->raise();
        }
        // The event is only watched; returning true would keep the scroll area from laying itself
        // out.
        return false;
    }

private:
    QScrollArea* m_scroll;
    QWidget* m_fade;
};

QWidget* hairlineRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    // The same side margins as the greeting, plan and footer rows, so the rules line up with their
    // content.
    layout->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(new Hairline(row));
    return row;
}

} // namespace

QString MorningScreenView::weekdaySubtitle(const QDate& day, const QLocale& locale)
{
    // Two numberings meet here. QDate and QLocale count Monday as 1 and Sunday as 7, while
    // weekday::of gives Sunday 1 and Saturday 7, so a Saturday is 6 for the name and 7 for the
    // weekend test.
    const QString name = locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
    const int wd = weekday::of(day);
    if (wd == 7 || wd == 1)
        return name + QStringLiteral(" — it's the weekend");
    return name;
}

MorningScreenView::MorningScreenView(Clock& clock, const MorningPickerFactory& makePicker, Callbacks callbacks,
                                     QWidget* parent)
    : QWidget(parent), m_clock(clock), m_callbacks(std::move(callbacks))
{
    setFixedSize(kWidth, kHeight);
    // Lets the view hold the keyboard itself, so Escape works when no field in the picker has it.
    setFocusPolicy(Qt::StrongFocus);
    // Its texts stand on the card, not on the window.
    Palette::markPanelSurface(this, kCardOpacity);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the one after the footer share any height left over, which keeps the rows
    // centred in the fixed card.
    column->addStretch(1);

    // 1. Close row.
    {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 12, 12, 0);
        row->addStretch(1);
        m_close = new CloseButton(this);
        m_close->setObjectName(QStringLiteral("morningClose"));
        m_close->setToolTip(QStringLiteral("Close (ESC)"));
        // The callback is read at click time, and call lets an unset one pass quietly.
        connect(m_close, &QAbstractButton::clicked, this, [this] { call(m_callbacks.onDismiss); });
        row->addWidget(m_close);
        column->addLayout(row);
    }

    // 2. Greeting.
    {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(24, 0, 24, 14);
        row->setSpacing(16);
        row->addWidget(new GreetingDot(this), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        m_greeting = new QLabel(QStringLiteral("Good morning."), this);
        m_greeting->setTextFormat(Qt::PlainText);
        m_greeting->setFont(Fonts::system(24, Fonts::Weight::Medium));
        // Left empty here; refreshWeekday fills it at the end of the constructor.
        m_weekday = new QLabel(this);
        m_weekday->setTextFormat(Qt::PlainText);
        m_weekday->setFont(Fonts::system(14));
        texts->addWidget(m_greeting);
        texts->addWidget(m_weekday);
        row->addLayout(texts);
        row->addStretch(1);
        column->addLayout(row);
    }

    // 3. Hairline.
    column->addWidget(hairlineRow(this));

    // 4. Plan button.
    {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(24, 12, 24, 12);
        m_plan = new PlanButton(this);
        m_plan->setObjectName(QStringLiteral("morningPlan"));
        connect(m_plan, &QAbstractButton::clicked, this, [this] { call(m_callbacks.onPlanMyDay); });
        row->addWidget(m_plan);
        column->addLayout(row);
    }

    // 5. Hairline.
    column->addWidget(hairlineRow(this));

    // 6. Picker in a scroll view without indicators, with a fade over its bottom edge.
    {
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("morningPickerScroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        // The holder takes the viewport's width, which is what lets the picker be centred in it.
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Hiding the bars does not stop scrolling: the wheel still moves a picker that is too
        // tall.
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Fixed, so a picker that grows or shrinks does not move the footer or the rows above.
        m_scroll->setFixedHeight(kPickerHeight);
        // Clear without a style sheet: a style sheet would cut the picker off from the
        // window's palette (the active colours it keeps while inactive, a later switch).
        m_scroll->viewport()->setAutoFillBackground(false);

        // The picker's pick and close arrive here and leave through the callbacks, read
        // at call time so the view can be rewired.
        QPointer<MorningScreenView> self(this);
        // Calling an empty std::function throws, so without a factory the scroll area simply stays
        // empty.
        if (makePicker) {
            m_picker = makePicker(
                [self](const MorningScreenPick& pick) {
                    // The picker may report after the view is gone, so the pointer is tested
                    // before the callback is read.
                    if (self && self->m_callbacks.onTaskPicked)
                        self->m_callbacks.onTaskPicked(pick);
                },
                [self] {
                    // A picker that closes itself counts as dismissing the whole morning screen,
                    // just like Escape or the close button.
                    if (self)
                        self->call(self->m_callbacks.onDismiss);
                });
        }
        // A factory that returns null is treated like no factory: no holder is made.
        if (m_picker) {
            // The picker keeps its natural height at the top, centred in the column; when
            // it grows past the scroll view, the view scrolls rather than squeezing it.
            auto* holder = new QWidget(m_scroll);
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(0, 0, 0, 0);
            m_picker->setSizePolicy(m_picker->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
            // Adding it to the layout makes the holder its parent, which is how the view takes
            // over the picker the factory created.
            holderLayout->addWidget(m_picker, 0, Qt::AlignTop | Qt::AlignHCenter);
            // Made before it came onto the card: its colours are worked out again there.
            AppearanceWatch::rerunWithin(m_picker);
            // Handed over after its layout is filled; a layout added later to a widget already in
            // a scroll area may leave it unseen.
            m_scroll->setWidget(holder);
            // Must follow setWidget, which turns the background fill on; set earlier, it would be
            // undone and the holder would hide the card.
            holder->setAutoFillBackground(false);
        }
        auto* fade = new BottomFade(m_scroll);
        // No pointer is kept: the scroll area owns the filter and deletes it.
        new FadeKeeper(m_scroll, fade);
        column->addWidget(m_scroll);
    }

    // 7. Hairline.
    column->addWidget(hairlineRow(this));

    // 8. Footer.
    {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(24, 14, 24, 14);
        row->setSpacing(12);
        m_notWorking = new StyledButton(QStringLiteral("Not working on tasks today"), VelledSecondaryButtonStyle{}, this);
        m_notWorking->setObjectName(QStringLiteral("morningNotWorking"));
        m_schedule = new StyledButton(QStringLiteral("Set work schedule"), VelledFooterLinkStyle{}, this);
        m_schedule->setObjectName(QStringLiteral("morningSchedule"));
        connect(m_notWorking, &QAbstractButton::clicked, this, [this] { call(m_callbacks.onNotWorkingToday); });
        connect(m_schedule, &QAbstractButton::clicked, this, [this] { call(m_callbacks.onMore); });
        row->addWidget(m_notWorking, 0, Qt::AlignVCenter);
        // Pushes the two buttons to opposite ends of the footer.
        row->addStretch(1);
        row->addWidget(m_schedule, 0, Qt::AlignVCenter);
        column->addLayout(row);
    }

    column->addStretch(1);
    // Both calls use the greeting and weekday labels, so they come after all rows are built.
    restyle();
    refreshWeekday();
}

QString MorningScreenView::weekdayLine() const
{
    return m_weekday->text();
}

void MorningScreenView::call(const std::function<void()>& fn) const
{
    // Callbacks are optional; this check spares each click handler its own.
    if (fn)
        fn();
}

void MorningScreenView::refreshWeekday()
{
    // The calendar day, not the velled-day: just after midnight it already names the new day.
    const QString line = weekdaySubtitle(m_clock.now().date(), QLocale());
    // Written only on a change: paintEvent calls this, and setting the text each time would ask
    // for another repaint without end.
    if (m_weekday->text() != line)
        m_weekday->setText(line);
}

void MorningScreenView::restyle()
{
    const Appearance appearance = Palette::appearanceOf(this);
    // The palette is copied, one role changed and the copy set back, so the label keeps its other
    // colours. WindowText is the role a QLabel draws its text with.
    QPalette greeting = m_greeting->palette();
    greeting.setColor(QPalette::WindowText, Palette::readableText(Palette::ink(appearance), this));
    m_greeting->setPalette(greeting);
    QPalette weekday = m_weekday->palette();
    weekday.setColor(QPalette::WindowText, Palette::readableText(Palette::secondaryText(appearance), this));
    m_weekday->setPalette(weekday);
}

void MorningScreenView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Setting the labels' palettes sends the event to the labels, not to this view, so restyle
    // does not call itself again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void MorningScreenView::keyPressEvent(QKeyEvent* event)
{
    // Plain Escape only; with a modifier it goes on to the base class. Keys typed in the picker
    // arrive here when the widget holding the keyboard leaves them unhandled.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepted, so the key does not travel on to the panel window after the screen has been
        // dismissed.
        event->accept();
        call(m_callbacks.onDismiss);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MorningScreenView::paintEvent(QPaintEvent*)
{
    // A panel hidden yesterday and shown today is painted again, and this is where its weekday
    // catches up.
    refreshWeekday();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = Palette::appearanceOf(this);
    const QRectF r = QRectF(rect());
    QPainterPath card;
    // The area outside the rounded corners is left unpainted, so the translucent window stays
    // clear there.
    card.addRoundedRect(r, kCornerRadius, kCornerRadius);
    // No blur behind windows here: a nearly opaque surface stands in for the material.
    p.fillPath(card, Palette::withOpacity(Palette::panelSurface(appearance), kCardOpacity));
    const double w = 0.5;
    p.setPen(QPen(primaryOf(this, 0.1), w));
    p.setBrush(Qt::NoBrush);
    // Moved in by half the line width, 0.25, with the radius reduced to match, so the edge line is
    // not cut off by the window's border.
    p.drawRoundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), kCornerRadius - w / 2, kCornerRadius - w / 2);
}

} // namespace velled
