/*
 * Builds the first two pages of the tour and the breathing dot that heads the welcome page. Each
 * page's constructor calls rebuild(), build() lays out fixed text, and the main button calls
 * flow().advance(); the pages ignore changes of the flow, as nothing they show depends on it. The
 * dot is two widgets: a small one that holds the place in the layout and the state of the breath,
 * and a larger sibling that reads this state when it paints. Because that sibling belongs to the
 * parent, the dot has to place, show, hide and delete it itself.
 */
#include "onboarding/WelcomeSteps.h"

#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "ui/Animations.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velled {

// --- BreathingPulseDot --------------------------------------------------------------

namespace {

// Draws the dot and its halo centred in a square larger than the dot's own box.
class BreathingPulseFace final : public QWidget {
public:
    // Keeps a reference to the dot, not a copy of its values, so a plain update() is enough to
    // show a new breath. The dot's destructor deletes the face, which keeps the reference from
    // outliving it.
    BreathingPulseFace(const BreathingPulseDot& dot, QWidget* parent) : QWidget(parent), m_dot(dot)
    {
        setObjectName(QStringLiteral("breathingPulseFace"));
        // The face overlaps whatever lies around the dot, so clicks have to pass through to the
        // widgets below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(BreathingPulseDot::kFaceSide, BreathingPulseDot::kFaceSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QPointF c = QRectF(rect()).center();
        p.setBrush(Palette::withOpacity(Palette::amber(), m_dot.haloOpacity()));
        // 11 is half the dot's 22-point box. At the fullest breath the radius is 11 × 1.55 =
        // 17.05, which still fits the 18 points from the centre to the edge of the face.
        p.drawEllipse(c, 11 * m_dot.haloScale(), 11 * m_dot.haloScale());
        p.setBrush(Palette::amber());
        p.drawEllipse(c, 3, 3);
    }

private:
    const BreathingPulseDot& m_dot;
};

} // namespace

BreathingPulseDot::BreathingPulseDot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("breathingPulseDot"));
    setFixedSize(22, 22);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_breath.setStartValue(0.0);
    m_breath.setEndValue(1.0);
    // Time runs evenly here because applyBreath() does the easing for each half of the loop; a
    // curve on the whole loop as well would distort the two halves.
    m_breath.setEasingCurve(QEasingCurve::Linear);
    m_breath.setLoopCount(-1);
    m_breath.setDuration(8000);
    connect(&m_breath, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyBreath(v.toDouble()); });
    placeFace();
}

// The face is a child of the parent, so it would not go with the dot. When the parent has already
// deleted it, the QPointer is null and the delete does nothing.
BreathingPulseDot::~BreathingPulseDot() { delete m_face.data(); }

void BreathingPulseDot::applyBreath(double phase)
{
    // One loop grows and shrinks back: 4 s each way.
    double t = phase * 2;
    // Folds the second half of the loop back: phase 0.75 gives 1.5, then 0.5. Eased, that stays
    // 0.5, for a scale of 1.275 and an opacity of 0.08, the same as at phase 0.25.
    if (t > 1)
        t = 2 - t;
    t = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(t);
    m_scale = 1.0 + 0.55 * t;
    m_opacity = 0.12 - 0.08 * t;
    if (m_face)
        m_face->update();
}

// Values outside 0 to 1 are clamped. A running breath is not stopped, so its next tick replaces
// the phase set here.
void BreathingPulseDot::setBreathPhase(double phase) { applyBreath(std::clamp(phase, 0.0, 1.0)); }

QRect BreathingPulseDot::faceGeometry() const
{
    // The face stands out 7 points on each side of the 22-point box: a dot at (100, 50) puts it at
    // (93, 43). geometry() is in the parent's coordinates, which are the face's too.
    QRect face(0, 0, kFaceSide, kFaceSide);
    face.moveCenter(geometry().center());
    return face;
}

// Brings the face in line with the dot's present parent, place and visibility. It can be called at
// any time and as often as needed; the face is created on the first call that finds a parent.
void BreathingPulseDot::placeFace()
{
    QWidget* parent = parentWidget();
    // Without a parent there is nothing to lay the face over. Deleting it also clears the
    // QPointer, so a later parent gets a new face.
    if (!parent) {
        delete m_face.data();
        return;
    }
    if (!m_face)
        m_face = new BreathingPulseFace(*this, parent);
    else if (m_face->parentWidget() != parent)
        m_face->setParent(parent);
    m_face->setGeometry(faceGeometry());
    // Has to come after the parent is set: Qt hides a widget that changes its parent, and a child
    // added to a parent already on screen starts hidden.
    m_face->setVisible(isVisible());
}

bool BreathingPulseDot::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    // A sibling does not follow the dot by itself, so each change of place, size or parent has to
    // be passed on.
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        placeFace();
        break;
    default:
        break;
    }
    return handled;
}

void BreathingPulseDot::setBreathing(bool on)
{
    // A breath already running is left alone, so repeated calls do not throw it back to the start
    // of its loop. Stopping keeps the last scale and opacity.
    if (on && m_breath.state() != QAbstractAnimation::Running)
        Animations::start(&m_breath);
    else if (!on)
        m_breath.stop();
}

void BreathingPulseDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The dot already counts as visible here, so this call also shows the face.
    placeFace();
    setBreathing(true);
}

void BreathingPulseDot::hideEvent(QHideEvent* event)
{
    // No ticks are spent on a dot that cannot be seen. The face needs its own hide(), since hiding
    // the dot alone would leave its sibling on screen.
    setBreathing(false);
    if (m_face)
        m_face->hide();
    QWidget::hideEvent(event);
}

// --- WelcomeStep --------------------------------------------------------------------

WelcomeStep::WelcomeStep(OnboardingFlow& flow, QWidget* parent) : WizardStep(flow, parent)
{
    setObjectName(QStringLiteral("welcomeStep"));
    // The call stands here and not in the base constructor, where a virtual call could not reach
    // this class's build().
    rebuild();
}

QWidget* WelcomeStep::build()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(56, 0, 56, 0);
    column->setSpacing(14);
    // This stretch and the equal one at the end share the spare height, which centres the column
    // vertically.
    column->addStretch(1);
    auto* dot = new BreathingPulseDot(page);
    column->addWidget(dot, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* label = wizard::text(QStringLiteral("WELCOME"), Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced),
                               Palette::amberDeep(), page);
    label->setLetterSpacing(2);
    column->addWidget(label, 0, Qt::AlignHCenter);

    const QString first = QStringLiteral("Always just");
    const QString second = QStringLiteral("\none thing at a time.");
    auto* headline = wizard::text(first + second, Fonts::system(48, Fonts::Weight::Medium), wizard::ink(), page);
    headline->setObjectName(QStringLiteral("headline"));
    headline->setLetterSpacing(-1);
    headline->setLineSpacing(2);
    headline->setMaxWidth(480);
    headline->setAlignment(Qt::AlignHCenter);
    // The run is given as start and length: it begins at 11, after "Always just", and covers the
    // 21 characters of the second part with its line break. Taking both from the strings keeps the
    // colour in place when the wording changes.
    headline->setRuns({{first.size(), second.size(), Palette::amberDeep(), std::nullopt}});
    column->addWidget(headline, 0, Qt::AlignHCenter);

    auto* promise = wizard::text(
        QStringLiteral("Velled gently guides your focus to what you wanted to do in the first place. Nothing else."),
        Fonts::system(15), wizard::secondaryText(), page);
    promise->setLineSpacing(2);
    promise->setMaxWidth(380);
    promise->setAlignment(Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(promise, 0, Qt::AlignHCenter);

    auto* begin = wizard::mainButton(QStringLiteral("Begin"), QStringLiteral("↵"), page);
    connect(begin, &QAbstractButton::clicked, this, [this] { flow().advance(); });
    // Lets triggerPrimary() press this button.
    setPrimary(begin);
    column->addSpacing(12);
    column->addWidget(begin, 0, Qt::AlignHCenter);

    QFont italic = Fonts::system(11.5);
    italic.setItalic(true);
    column->addSpacing(4);
    column->addWidget(wizard::text(QStringLiteral("about 90 seconds."), italic, wizard::tertiaryText(), page), 0,
                      Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// --- FounderNoteStep ----------------------------------------------------------------

namespace {

constexpr auto kFounderName = "Lena";
constexpr auto kFounderInitials = "LV";
// The dot in the middle is not ASCII, so these constants have to be read with fromUtf8().
constexpr auto kFounderTitle = "CO-FOUNDER · THE SLOW LETTER";

// The portrait as an 88-point circle in the layout; its soft shadow falls outside it.
class FounderPhoto final : public QWidget {
public:
    static constexpr int kSide = 88;

    explicit FounderPhoto(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("founderPhoto"));
        setFixedSize(kSide, kSide);
        // The effect works from what the widget paints, so the shadow follows the circle and not
        // the square box.
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.08f));
        // Black at 0.08, blurred over a radius of 4, 2 down.
        shadow->setBlurRadius(4);
        shadow->setOffset(0, 2);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, 0, kSide, kSide);
        QPainterPath clip;
        clip.addEllipse(circle);
        const QImage portrait(QStringLiteral(":/onboarding/founder.png"));
        // A missing or unreadable picture gives a null image; the page then shows a gradient disc
        // with the initials.
        if (!portrait.isNull()) {
            p.save();
            p.setClipPath(clip);
            // Scales until the shorter side fills the circle: a 200 × 300 picture becomes 88 ×
            // 132. It is drawn from the top left, so the clip cuts the surplus off at the bottom
            // or the right.
            const QImage scaled = portrait.scaled(circle.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(circle.topLeft(), scaled);
            p.restore();
        } else {
            QLinearGradient g(circle.topLeft(), circle.bottomRight());
            g.setColorAt(0, QColor::fromRgbF(0.91f, 0.835f, 0.722f));
            g.setColorAt(1, QColor::fromRgbF(0.784f, 0.659f, 0.533f));
            p.fillPath(clip, g);
            p.setPen(Qt::white);
            p.setFont(Fonts::system(26, Fonts::Weight::Medium));
            p.drawText(circle, Qt::AlignCenter, QString::fromUtf8(kFounderInitials));
        }
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        // The 2-point pen is centred on its path. Moving the path in by 1 puts the ring between
        // radius 42 and 44, so the widget's edge does not cut it.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
};

} // namespace

FounderNoteStep::FounderNoteStep(OnboardingFlow& flow, QWidget* parent) : WizardStep(flow, parent)
{
    setObjectName(QStringLiteral("founderNoteStep"));
    rebuild();
}

QWidget* FounderNoteStep::build()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* letterRow = new QHBoxLayout;
    letterRow->setContentsMargins(48, 48, 48, 0);
    letterRow->setSpacing(26);
    letterRow->addWidget(new FounderPhoto(page), 0, Qt::AlignTop);
    auto* letter = new QVBoxLayout;
    letter->setSpacing(13);
    // Adds a block to the letter and returns it, so that a caller can mark part of its text. It
    // captures local variables by reference and must not be kept beyond build().
    const auto paragraph = [&](const QString& s) {
        auto* t = wizard::text(s, Fonts::system(15), wizard::ink(), page);
        t->setLineSpacing(3);
        letter->addWidget(t);
        return t;
    };
    paragraph(QStringLiteral("Hi, I'm %1. I co-founded a small magazine, and as our team grew I kept juggling "
                             "five things at once under a flood of notifications.")
                  .arg(QString::fromUtf8(kFounderName)));
    paragraph(QStringLiteral("Nobody needs to be pushed harder to work more."));
    paragraph(QStringLiteral("What I needed, even in the chaos, was to pick one thing, do it, then move on — "
                             "something gentle that brings my attention back to what I had planned."));
    const QString fourth = QStringLiteral("So I built a simple tool that lets me vell the one thing I want to do now "
                                          "at the top of my screen. It gives me clarity, stops the needless switching "
                                          "between contexts, and at the end of the day I remember what I worked on.");
    auto* marked = paragraph(fourth);
    // Marks the first "vell", at index 38 in this text; 4 is the length of the word. If the
    // wording loses the word, indexOf() gives -1 and the paragraph stays plain.
    if (const qsizetype at = fourth.indexOf(QStringLiteral("vell")); at >= 0)
        marked->setRuns({{at, 4, std::nullopt, Palette::amberSoft()}});
    marked->setObjectName(QStringLiteral("vellParagraph"));
    paragraph(QStringLiteral("I hope it helps you too."));
    auto* signOff = new QVBoxLayout;
    signOff->setContentsMargins(0, 6, 0, 0);
    signOff->setSpacing(3);
    QFont italic = Fonts::system(18);
    italic.setItalic(true);
    signOff->addWidget(wizard::text(QStringLiteral("— %1").arg(QString::fromUtf8(kFounderName)), italic, wizard::ink2(), page));
    auto* role = wizard::text(QString::fromUtf8(kFounderTitle), Fonts::system(10.5), wizard::tertiaryText(), page);
    role->setLetterSpacing(0.6);
    signOff->addWidget(role);
    letter->addLayout(signOff);
    // The letter takes all the width the fixed-size photo leaves.
    letterRow->addLayout(letter, 1);
    column->addLayout(letterRow);
    // Takes the spare height, which keeps the footer at the bottom of the page.
    column->addStretch(1);

    auto* buttons = wizard::footerRow();
    buttons->addStretch(1);
    auto* next = wizard::mainButton(QStringLiteral("Continue"), QStringLiteral("→"), page);
    connect(next, &QAbstractButton::clicked, this, [this] { flow().advance(); });
    setPrimary(next);
    buttons->addWidget(next);
    column->addLayout(buttons);
    return page;
}

} // namespace velled
