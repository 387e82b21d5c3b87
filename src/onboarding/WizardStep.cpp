/*
 * Holds what the wizard's pages share: the base class that follows the flow, the registry that
 * creates pages by kind, the motion of the step dots and the helpers that assemble page parts. A
 * change of the flow reaches a page through flowChanged(), which rebuilds it by default.
 * StepRegistry::make() prepares the flow's source settings before it runs a factory, so a page can
 * count on them from its constructor on. StepDotsMotion only keeps numbers and emits changed();
 * paintStepDots() turns them into a picture.
 */
#include "onboarding/WizardStep.h"

#include "onboarding/SourceTransactions.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "ui/Animations.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace velled {

WizardStep::WizardStep(OnboardingFlow& flow, QWidget* parent) : RebuildingView(parent), m_flow(flow)
{
    // Calls the virtual through a lambda, so a subclass's override is the one that runs. Nothing
    // is built here; the subclass has to call rebuild() itself.
    connect(&m_flow, &OnboardingFlow::changed, this, [this] { flowChanged(); });
}

bool WizardStep::triggerPrimary()
{
    // The pointer clears itself when a rebuild deletes the old button. isVisibleTo(this) asks
    // whether the button is hidden within the page, so a page not on screen yet can still be
    // triggered.
    if (!m_primary || !m_primary->isEnabled() || !m_primary->isVisibleTo(this))
        return false;
    m_primary->click();
    return true;
}

WizardStep* StepRegistry::make(OnboardingFlow::Step step, StepContext& context) const
{
    // The steps save to the source stores as the source's run: the wizard run holds the
    // source of a step before the step can save anything for it.
    if (!context.flow.sourceSettings())
        context.flow.setSourceSettings(SourceTransactions::of(
            context.services, context.flow.isFirstLaunch() ? QStringLiteral("the tour") : QStringLiteral("a Settings wizard")));
    // This and the settings above come before the lookup, so they take effect even for a kind
    // without a factory, for which the result is null.
    context.flow.openSourceShown();
    const auto it = m_factories.constFind(step);
    return it == m_factories.constEnd() ? nullptr : (*it)(context);
}

// Starts at rest: both ends are the same index and the progress is 1, so the first painting shows
// no movement.
StepDotsMotion::StepDotsMotion(qint64 index, QObject* parent) : QObject(parent), m_from(index), m_to(index), m_move(new QVariantAnimation(this))
{
    m_move->setStartValue(0.0);
    m_move->setEndValue(1.0);
    m_move->setDuration(250);
    m_move->setEasingCurve(Animations::easeInEaseOut());
    connect(m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        emit changed();
    });
}

void StepDotsMotion::moveTo(qint64 index)
{
    // Also covers a move already under way to this index, which goes on undisturbed.
    if (index == m_to)
        return;
    // From wherever the dots are now, rounded to the nearer step.
    m_from = m_progress < 0.5 ? m_from : m_to;
    // Replaced only after the starting step is chosen, since that choice may need the old target.
    // On the way from 2 to 3, a call for 4 starts from 2 at progress 0.3 and from 3 at 0.7.
    m_to = index;
    m_move->stop();
    m_progress = 0;
    Animations::start(m_move);
    emit changed();
}

namespace wizard {

namespace {

constexpr double kDot = 6;
constexpr double kBar = 18;
constexpr double kDotSpacing = 8;

QColor dotColor(qsizetype i, qint64 current)
{
    // With step 2 current, dots 0 and 1 are faded ink, dot 2 is full ink and those from 3 on are
    // pale.
    if (i == current)
        return wizard::ink();
    return i < current ? Palette::withOpacity(wizard::ink(), 0.45) : wizard::borderLine();
}

QColor mixColors(const QColor& a, const QColor& b, double t)
{
    // Gives a at t = 0 and b at t = 1. Alpha is mixed as well, because passed dots differ from the
    // current one only in opacity.
    const auto mix = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// A text button without chrome: its text only.
class QuietButton final : public QAbstractButton {
public:
    QuietButton(const QString& text, double size, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setFont(Fonts::system(size));
        setCursor(Qt::PointingHandCursor);
        // Keeps a layout from stretching the button, which would make empty space around the text
        // clickable.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        // Rounds up before adding the margin, so that fractional text widths are not cut: 61.2
        // gives 62 + 2 = 64.
        return {int(std::ceil(fm.horizontalAdvance(text()))) + 2, int(std::ceil(fm.height())) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(Palette::withOpacity(wizard::secondaryText(), isDown() ? 0.6 : 1.0));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

InkPillButton* mainButton(const QString& title, const QString& glyph, QWidget* parent)
{
    auto* button = new InkPillButton(title, glyph, parent);
    // The name alone does not bind the Return key; the page still has to pass the button to
    // setPrimary().
    button->setObjectName(QStringLiteral("primary"));
    return button;
}

QWidget* logoChipPair(BrandLogo source, QWidget* parent)
{
    auto* pair = new SourceLogoChipPair(source, 60, parent);
    pair->setObjectName(QStringLiteral("logoChipPair"));
    return pair;
}

TextBlock* text(const QString& s, const QFont& font, const QColor& color, QWidget* parent)
{
    return new TextBlock(s, font, color, parent);
}

QWidget* spinnerRow(const QString& label, int minHeight, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setMinimumHeight(minHeight);
    auto* row = new QHBoxLayout(box);
    row->setSpacing(10);
    row->addStretch(1);
    auto* spinner = new QProgressBar(box);
    // An empty range puts a QProgressBar in its busy state, with no percentage.
    spinner->setRange(0, 0);
    spinner->setFixedSize(16, 16);
    spinner->setTextVisible(false);
    row->addWidget(spinner);
    auto* t = text(label, Fonts::system(12), wizard::tertiaryText(), box);
    t->setObjectName(QStringLiteral("loading"));
    row->addWidget(t);
    row->addStretch(1);
    return box;
}

QScrollArea* keptScroll(QWidget* content, int& scrollValue, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    QPointer<QScrollArea> guard(scroll);
    // Copied now, because the handler connected below may overwrite scrollValue before the timer
    // fires.
    const int restore = scrollValue;
    // Waits for the event loop, as the bar has no range until the content is laid out: setting 120
    // while the range is still 0 to 0 would leave it at 0.
    QTimer::singleShot(0, scroll, [guard, restore] {
        if (guard)
            guard->verticalScrollBar()->setValue(restore);
    });
    // Writes through the caller's reference, so that variable has to outlive the scroll view.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll,
                     [&scrollValue](int v) { scrollValue = v; });
    return scroll;
}

QScrollArea* scrollingList(QWidget* list, int maxHeight, int& scrollValue, QWidget* parent)
{
    QScrollArea* scroll = keptScroll(list, scrollValue, parent);
    scroll->setMaximumHeight(maxHeight);
    // A short list gets its own height and a long one the limit: with a maximum of 200, a list of
    // 90 asks for at least 90 and one of 500 for 200.
    scroll->setMinimumHeight(std::min(maxHeight, list->sizeHint().height()));
    return scroll;
}

// One bar and the remaining dots with their gaps: 5 steps take 18 + 4 × 14 = 74. No steps take 0.
double stepDotsWidth(qsizetype count) { return count > 0 ? kBar + double(count - 1) * (kDot + kDotSpacing) : 0; }

void paintStepDots(QPainter& p, QPointF topLeft, qsizetype count, const StepDotsMotion& motion)
{
    const double t = motion.progress();
    double x = topLeft.x();
    p.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < count; ++i) {
        const double wasWide = i == motion.from() ? 1 : 0;
        const double isWide = i == motion.to() ? 1 : 0;
        // What one dot loses the other gains: at t = 0.25 the old bar is 15 wide and the new one
        // 9, together 24 as at rest. The row therefore keeps its width during a move.
        const double w = kDot + (kBar - kDot) * (wasWide + (isWide - wasWide) * t);
        QPainterPath dot;
        dot.addRoundedRect(QRectF(x, topLeft.y(), w, kDot), kDot / 2, kDot / 2);
        p.fillPath(dot, mixColors(dotColor(i, motion.from()), dotColor(i, motion.to()), t));
        x += w + kDotSpacing;
    }
}

void animateStepChange(QWidget* stepHost, QWidget* incoming, const QPixmap& outgoing, QPoint at, int ms)
{
    // Without animation nothing is left to do, as the new step is already in place.
    if (!Animations::enabled() || !stepHost->isVisible())
        return;
    if (stepHost->layout())
        stepHost->layout()->activate();
    FadeOverlay::start(stepHost, outgoing, at, QColor(Qt::white), ms, Animations::easeOut());
    if (incoming)
        Animations::slideIn(incoming, QPoint(0, 6), ms, Animations::easeOut());
}

// The texts belong to `parent`, but the layout has no owner until the caller adds it to another
// one.
QBoxLayout* heading(const QString& title, const QString& subtitle, QWidget* parent, int top, int spacing)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(36, top, 36, 0);
    column->setSpacing(spacing);
    auto* t = text(title, Fonts::system(22, Fonts::Weight::Medium), wizard::ink(), parent);
    t->setObjectName(QStringLiteral("title"));
    t->setLetterSpacing(-0.4);
    column->addWidget(t);
    auto* s = text(subtitle, Fonts::system(13.5), wizard::secondaryText(), parent);
    s->setObjectName(QStringLiteral("subtitle"));
    s->setMaxWidth(460);
    column->addWidget(s);
    return column;
}

// Returned empty and without an owner: the page adds its buttons, and a stretch where they should
// stand to the right.
QHBoxLayout* footerRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(40, 0, 40, 14);
    return row;
}

// Returns the base type because the class is local to this file.
QAbstractButton* quietButton(const QString& label, double size, QWidget* parent)
{
    return new QuietButton(label, size, parent);
}

} // namespace wizard

} // namespace velled
