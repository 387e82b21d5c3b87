/*
 * Turns the store's state into one visible face and keeps it sized and animated. Store signals
 * schedule refresh, which compares the new state with the last and replaces the face, updates it
 * in place or leaves it. installFace snapshots the old face, builds the new one and runs
 * m_transition from 0 to 1; paintEvent reads it for the snapshot, applyPresentation for the new
 * face. Breath and pulse values live in the view, so they survive a change of face. Gestures go
 * out through the callbacks, and the view takes over a drag whose face is replaced.
 */
#include "pill/PillView.h"

#include "day/RhythmModeStore.h"
#include "day/RhythmStateStore.h"
#include "pill/Breath.h"
#include "pill/PillFaces.h"
#include "platform/FloatingWindow.h"
#include "store/FolvinStore.h"
#include "ui/Animations.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QVariantAnimation>

namespace velled {

namespace {

// The breathing values are drawn as opacities of small marks. Even steps of the value, the
// dot's about 5 % of opacity each, look as smooth as steps at fixed times (which jump
// that far where the easing is fastest) and wake an idle pill less often.
constexpr int kIdleBreathSteps = 2;
constexpr int kDotBreathSteps = 4;

bool hasDotControl(PillFaceKind kind)
{
    return kind == PillFaceKind::running || kind == PillFaceKind::idlePrompt || kind == PillFaceKind::idleBreak;
}

} // namespace

PillView::PillView(Dependencies deps, PillCallbacks callbacks, bool onboardingMode, QWidget* parent)
    : QWidget(parent), m_deps(deps), m_callbacks(std::move(callbacks)), m_onboardingMode(onboardingMode)
{
    setAttribute(Qt::WA_NoSystemBackground);

    m_idleBreathing = new Breath(kIdleBreathMs, kIdleBreathSteps, this);
    m_idleBreathing->onValue = [this](qreal v) {
        m_idleBreath = kIdleBreathFrom + (kIdleBreathTo - kIdleBreathFrom) * v;
        pushBreath();
    };
    m_dotBreathing = new Breath(kDotBreathMs, kDotBreathSteps, this);
    m_dotBreathing->onValue = [this](qreal v) {
        // A v of 0.5 gives 1.0 + (0.78 - 1.0) * 0.5 = 0.89.
        m_dotBreath = kDotBreathFrom + (kDotBreathTo - kDotBreathFrom) * v;
        pushBreath();
    };

    FolvinStore* store = &m_deps.store;
    for (auto signal : {&FolvinStore::currentChanged, &FolvinStore::recentlyCompletedChanged,
                        &FolvinStore::resumeSuggestedFolvinChanged, &FolvinStore::pauseSuggestedFolvinChanged,
                        &FolvinStore::pingActiveFolvinChanged, &FolvinStore::pingPulseTickChanged,
                        &FolvinStore::dayClosingChanged, &FolvinStore::idlePauseStartedAtChanged})
        connect(store, signal, this, &PillView::scheduleRefresh);
    const auto rhythmChanged = [this] {
        if (m_face)
            m_face->rhythmChanged();
    };
    connect(&m_deps.rhythmModes, &RhythmModeStore::modeChanged, this, rhythmChanged);
    connect(&m_deps.rhythmState, &RhythmStateStore::workPhaseStartChanged, this, rhythmChanged);

    m_state = PillState::of(m_deps.store);
    m_watched = PillWatchedValues::of(m_state);
    installFace(selectPillFace(m_state, m_onboardingMode), std::nullopt);
    // The host learns the first face's size once the view is in place.
    QMetaObject::invokeMethod(this, &PillView::reportSize, Qt::QueuedConnection);
}

PillView::~PillView() = default;

PillFace* PillView::face() const
{
    return m_face;
}

// Chooses again from the last state read, not from the store, and swaps the face without a
// cross-fade.
void PillView::setOnboardingMode(bool on)
{
    if (on == m_onboardingMode)
        return;
    m_onboardingMode = on;
    const PillFaceChoice choice = selectPillFace(m_state, m_onboardingMode);
    if (choice.kind != m_choice.kind)
        installFace(choice, std::nullopt);
    reportSize();
    if (m_callbacks.onContentSizeChange)
        m_callbacks.onContentSizeChange(QSizeF(0, 0));
}

// Without a face this is the invalid size that m_reportedSize also starts with, so reportSize
// stays silent.
QSizeF PillView::fittingSize() const
{
    return m_face ? m_face->contentSize() : QSizeF();
}

QRegion PillView::inputShape() const
{
    if (!m_face)
        return {};
    return floating::regionOf(m_face->hitShape().translated(m_face->pos()));
}

bool PillView::isBreathing() const
{
    return m_idleBreathing->state() == Breath::State::running || m_dotBreathing->state() == Breath::State::running;
}

void PillView::scheduleRefresh() { m_refresh.schedule(); }

void PillView::refresh()
{
    const PillState state = PillState::of(m_deps.store);
    const PillWatchedValues watched = PillWatchedValues::of(state);
    // This and the next two lines compare new with old, so they must come before m_state and
    // m_watched are overwritten.
    const std::optional<int> animationMs = stateAnimationMs(m_watched, watched);
    const bool watchedChanged = watched != m_watched;
    const bool ticked = state.pingPulseTick != m_state.pingPulseTick;
    m_state = state;
    m_watched = watched;

    const PillFaceChoice choice = selectPillFace(m_state, m_onboardingMode);
    // A new kind needs a new face. The same kind with other contents keeps its widget, and with it
    // any running fade, and is only given the new folvin.
    if (choice.kind != m_choice.kind) {
        installFace(choice, animationMs);
    } else if (choice != m_choice) {
        m_choice = choice;
        m_face->setFolvin(choice.folvin);
        layoutFace();
        updateBreathing();
    }
    if (ticked)
        pulse();
    reportSize();
    if (watchedChanged && m_callbacks.onContentSizeChange)
        m_callbacks.onContentSizeChange(QSizeF(0, 0));
}

// An empty animationMs means an immediate swap, as do disabled animations and a hidden view.
// oldKind is read first because m_choice is overwritten before the outgoing transition is worked
// out.
void PillView::installFace(const PillFaceChoice& choice, std::optional<int> animationMs)
{
    const PillFaceKind oldKind = m_choice.kind;
    PillFace* old = m_face;
    m_choice = choice;

    if (m_transitionAnimation)
        m_transitionAnimation->stop();
    // Stopping a fade part-way does not emit finished, so the snapshot it was using has to be
    // dropped here.
    m_outgoing = QPixmap();
    const bool animated = animationMs.has_value() && Animations::enabled() && isVisible();
    if (old && m_dragging && m_pressGlobal) {
        // The old face had the press; the rest of the drag comes here.
        m_dragCarried = true;
        // Once hidden, the old face no longer receives the drag; the grab brings its moves and its
        // release to the view's own mouse handlers.
        grabMouse();
    }
    if (old) {
        if (animated) {
            m_outgoing = old->grab();
            m_outgoingRect = old->geometry();
            m_outgoingTransition = transitionOf(oldKind);
        }
        old->hide();
        old->deleteLater();
    }

    m_face = makePillFace(choice, PillFaceContext{m_deps.clock, m_deps.rhythmModes, m_deps.rhythmState}, this);
    m_face->setBreath(m_idleBreath, m_dotBreath);
    // The pointer may already rest on the dot when the face changes, so the hover is handed on.
    if (hasDotControl(choice.kind) && m_pointHovered)
        m_face->setPointHovered(true);
    connectFace(m_face);
    m_incomingTransition = transitionOf(choice.kind);
    // Set and applied before show, so an animated face does not flash up in its final look.
    m_transition = animated ? 0.0 : 1.0;
    applyPresentation();
    layoutFace();
    m_face->show();

    if (animated) {
        auto* anim = new QVariantAnimation(this);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        anim->setDuration(*animationMs);
        anim->setEasingCurve(Animations::easeInEaseOut());
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_transition = v.toDouble();
            applyPresentation();
            update();
        });
        connect(anim, &QAbstractAnimation::finished, this, [this] {
            m_transition = 1;
            m_outgoing = QPixmap();
            applyPresentation();
            update();
        });
        connect(anim, &QAbstractAnimation::finished, anim, &QObject::deleteLater);
        m_transitionAnimation = anim;
        Animations::start(anim);
    }
    updateBreathing();
    update();
}

void PillView::connectFace(PillFace* face)
{
    connect(face, &PillFace::tapped, this, [this] {
        if (m_callbacks.onTap)
            m_callbacks.onTap();
    });
    connect(face, &PillFace::pointTapped, this, [this] {
        if (m_callbacks.onPointTap)
            m_callbacks.onPointTap();
    });
    connect(face, &PillFace::doubleTapped, this, [this] {
        if (m_callbacks.onDoubleTap)
            m_callbacks.onDoubleTap();
    });
    connect(face, &PillFace::dragChanged, this, [this](QSizeF t) {
        m_dragging = true;
        if (m_callbacks.onDragChanged)
            m_callbacks.onDragChanged(t);
    });
    connect(face, &PillFace::dragEnded, this, [this](QSizeF t) {
        m_dragging = false;
        m_pressGlobal.reset();
        if (m_callbacks.onDragEnded)
            m_callbacks.onDragEnded(t);
    });
    face->installEventFilter(this);
    connect(face, &PillFace::pointHoverChanged, this, [this](bool hovered) { m_pointHovered = hovered; });
}

// A press goes to the face, not to the view, so the filter notes where it began. Global
// coordinates stay valid when the face is replaced. The event is not swallowed: the face still
// handles the press itself.
bool PillView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_face && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_pressGlobal = e->globalPosition();
            m_dragging = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Acts only on a drag taken over in installFace. A press at (500, 300) with the pointer now at
// (530, 290) reports a translation of (30, -10).
void PillView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragCarried || !m_pressGlobal) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPointF t = event->globalPosition() - *m_pressGlobal;
    if (m_callbacks.onDragChanged)
        m_callbacks.onDragChanged(QSizeF(t.x(), t.y()));
}

void PillView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragCarried || !m_pressGlobal || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    releaseMouse();
    const QPointF t = event->globalPosition() - *m_pressGlobal;
    // The drag state is cleared before the callback, so a face change set off by it does not take
    // the mouse again.
    m_dragCarried = false;
    m_dragging = false;
    m_pressGlobal.reset();
    if (m_callbacks.onDragEnded)
        m_callbacks.onDragEnded(QSizeF(t.x(), t.y()));
}

// Centres the face at its size hint: a 120 by 40 face in a 200 by 60 view lands at (40, 10). An
// unchanged rectangle ends it early, so inputShapeChanged follows only a real move or resize.
void PillView::layoutFace()
{
    if (!m_face)
        return;
    const QSize s = m_face->sizeHint();
    const QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    if (target == m_face->geometry())
        return;
    m_face->setGeometry(target);
    emit inputShapeChanged();
}

// Joins transition and pulse into one scale. Halfway through a fadeAndScale change the first
// factor is 0.96 + 0.04 * 0.5 = 0.98; with the pulse at 1.08 the face is drawn at 1.0584.
void PillView::applyPresentation()
{
    if (!m_face)
        return;
    double scale = m_incomingTransition == PillTransition::fadeAndScale ? 0.96 + 0.04 * m_transition : 1.0;
    if (pulsesOnPing(m_choice.kind))
        scale *= m_pulseScale;
    m_face->setPresentation(m_transition, scale);
}

void PillView::reportSize()
{
    const QSizeF size = fittingSize();
    if (size == m_reportedSize)
        return;
    m_reportedSize = size;
    if (m_callbacks.onContentSizeChange)
        m_callbacks.onContentSizeChange(size);
}

// Springs towards kPulseScale and, kPulseHold later, back to 1. Two ticks 100 ms apart leave
// resets at 160 and 260 ms after the first tick, so the earlier reset already turns the second
// pulse back.
void PillView::pulse()
{
    animatePulseTo(kPulseScale, 0.18, 0.5);
    // Every tick springs back on its own; an earlier reset is never cancelled.
    m_pulseResets.remove_if([](const Timeout& t) { return !t.isActive(); });
    m_pulseResets.push_back(m_deps.clock.after(kPulseHold, this, [this] { animatePulseTo(1.0, 0.32, 0.72); }));
}

// Starts from the scale now in force, so a spring that interrupts another goes on without a jump.
// With animations disabled the target is set directly.
void PillView::animatePulseTo(double scale, double response, double damping)
{
    if (m_pulseAnimation)
        m_pulseAnimation->stop();
    auto* anim = new SpringAnimation(Spring{response, damping}, this);
    anim->setStartValue(m_pulseScale);
    anim->setEndValue(scale);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPulseScale(v.toDouble()); });
    connect(anim, &QAbstractAnimation::finished, anim, &QObject::deleteLater);
    m_pulseAnimation = anim;
    Animations::start(anim);
    if (!Animations::enabled())
        setPulseScale(scale);
}

void PillView::setPulseScale(double scale)
{
    if (scale == m_pulseScale)
        return;
    m_pulseScale = scale;
    applyPresentation();
}

// Runs each breath only while the view is visible and its face reads that breath. live is false
// without a face, which keeps the two reads below from following a null pointer.
void PillView::updateBreathing()
{
    const bool live = isVisible() && Animations::enabled() && m_face;
    const auto drive = [](Breath* breath, bool wanted) {
        if (wanted)
            breath->start();
        else
            breath->pause();
    };
    drive(m_idleBreathing, live && m_face->readsIdleBreath());
    drive(m_dotBreathing, live && m_face->readsDotBreath());
}

void PillView::pushBreath()
{
    if (m_face)
        m_face->setBreath(m_idleBreath, m_dotBreath);
}

void PillView::paintEvent(QPaintEvent*)
{
    if (m_outgoing.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(1 - m_transition);
    // Kept centred while the panel changes size under it.
    QRectF target(QPointF(0, 0), QSizeF(m_outgoingRect.size()));
    target.moveCenter(QRectF(rect()).center());
    if (m_outgoingTransition == PillTransition::fadeAndScale) {
        // The snapshot shrinks from 1 to 0.96 as it fades; the pair of translations keeps its
        // centre fixed.
        const double s = 1 - 0.04 * m_transition;
        const QPointF c = target.center();
        p.translate(c);
        p.scale(s, s);
        p.translate(-c);
    }
    // The source rectangle counts the pixmap's own pixels, so a snapshot grabbed at device pixel
    // ratio 2 is still drawn whole into the logical target.
    p.drawPixmap(target, m_outgoing, QRectF(m_outgoing.rect()));
}

void PillView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutFace();
}

// The constructor installs the first face before the view is visible, so its breathing can only
// start here.
void PillView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateBreathing();
}

void PillView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden view must give back the grab, or it would keep the mouse from other widgets.
    if (m_dragCarried) {
        releaseMouse();
        m_dragCarried = false;
    }
    updateBreathing();
}

} // namespace velled
