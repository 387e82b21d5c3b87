/*
 * Places a floating panel on a screen, hosts the pill view in it and fits the panel to what that
 * view measures. A size report queues one measurement, which may start a resize animation; reports
 * arriving during a measurement, resize or drag set m_remeasureWanted and are taken up when that
 * ends. Placement computes a rest frame, hands it to the positioner and adds the positioner's
 * offset, while drags come back through PanelAdapter to the same frame setters. Screen, space and
 * fullscreen notices lead to a deferred positionAtRest().
 */
#include "pill/PillPanelController.h"

#include "pill/PillGeometry.h"
#include "pill/PillView.h"
#include "platform/FloatingPanel.h"
#include "ui/Animations.h"
#include "ui/Palette.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QVariantAnimation>
#include <QWidget>

namespace velled {

namespace {

// Starts from the application's palette and overrides five roles in all three groups, so disabled
// text gets the same ink as active text and other roles keep the system's colours.
QPalette darkPalette()
{
    QPalette p = QGuiApplication::palette();
    const QColor surface = Palette::panelSurface(Appearance::Dark);
    const QColor ink = Palette::ink(Appearance::Dark);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, surface);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::WindowText, ink);
        p.setColor(group, QPalette::Text, ink);
        p.setColor(group, QPalette::ButtonText, ink);
    }
    return p;
}

// Blends each component on its own: width 100 to 200 at t = 0.25 gives 125.
ScreenRect lerp(const ScreenRect& a, const ScreenRect& b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.width + (b.width - a.width) * t,
            a.height + (b.height - a.height) * t};
}

} // namespace

// What the drag logic needs of the panel's window.
class PillPanelController::PanelAdapter final : public PillPositioner::Panel {
public:
    explicit PanelAdapter(PillPanelController& c) : m_c(c) {}

    ScreenRect frame() const override { return m_c.panelFrame(); }
    void moveOrigin(ScreenPoint origin) override
    {
        // The animation must stop before the frame is read: its next tick would overwrite this
        // move, and stopping it sets the size that is copied below.
        m_c.stopFrameAnimation();
        const ScreenRect f = m_c.panelFrame();
        m_c.setPanelFrame({origin.x, origin.y, f.width, f.height});
    }
    void animateFrame(const ScreenRect& frame, int durationMs) override
    {
        // Passing false marks a glide rather than a resize, so size reports are still measured
        // during it, and a resize that follows replaces it.
        m_c.animatePanelFrame(frame, durationMs, false);
    }
    std::optional<ScreenInfo> screen() const override
    {
        if (auto s = m_c.panelScreen())
            return s;
        return m_c.targetScreen();
    }
    ScreenPoint mouseLocation() const override { return m_c.m_deps.screens.mouseLocation(); }

private:
    PillPanelController& m_c;
};

PillPanelController::PillPanelController(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    m_panel = std::make_unique<FloatingPanel>(QStringLiteral("Velled Pill"));
    m_adapter = std::make_unique<PanelAdapter>(*this);
    // The faces take the left button only; a right click reaches the panel.
    m_panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_panel.get(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (onContextMenu)
            onContextMenu(m_panel->mapToGlobal(at));
    });
    // The positioner keeps a reference to the adapter, so the adapter is made first. It must exist
    // before positionAtRest(), which stores the rest frame in it.
    m_positioner = std::make_unique<PillPositioner>(m_deps.positions, m_deps.clock, *m_adapter, this);

    const ScreenSize initial = PillGeometry::kInitialPanelSize;
    setPanelFrame({0, 0, initial.width, initial.height});
    buildView();
    positionAtRest();

    auto* app = qGuiApp;
    // A screen that appears later needs its own geometry connections; the loop below covers just
    // those present now.
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
        watchScreen(s);
        screenParametersChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &PillPanelController::screenParametersChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &PillPanelController::screenParametersChanged);
    for (QScreen* s : QGuiApplication::screens())
        watchScreen(s);

    updateAppearance();
    m_positioner->applyRememberedAtLaunch();
}

PillPanelController::~PillPanelController()
{
    // The animation is a child object, deleted only after the members are gone, while its handlers
    // write to m_panel. Stopping it short of its end emits no finished signal.
    if (m_frameAnimation)
        m_frameAnimation->stop();
}

PillView* PillPanelController::hostingView() const
{
    return m_view;
}

QWidget* PillPanelController::panel() const
{
    return m_panel.get();
}

void PillPanelController::watchScreen(QObject* screen)
{
    auto* s = qobject_cast<QScreen*>(screen);
    if (!s)
        return;
    connect(s, &QScreen::geometryChanged, this, &PillPanelController::screenParametersChanged);
    connect(s, &QScreen::availableGeometryChanged, this, &PillPanelController::screenParametersChanged);
}

void PillPanelController::buildView()
{
    // The view is deleted later than it is replaced, so its callbacks hold a guarded pointer and
    // test it before each call.
    QPointer<PillPanelController> self(this);
    PillCallbacks callbacks;
    callbacks.onTap = [self] {
        if (self && self->onTap)
            self->onTap();
    };
    callbacks.onPointTap = [self] {
        if (self && self->onPointTap)
            self->onPointTap();
    };
    callbacks.onDoubleTap = [self] {
        if (self && self->onDoubleTap)
            self->onDoubleTap();
    };
    callbacks.onDragChanged = [self](QSizeF t) {
        if (self && self->onDragChanged)
            self->onDragChanged(t);
    };
    callbacks.onDragEnded = [self](QSizeF t) {
        if (self && self->onDragEnded)
            self->onDragEnded(t);
    };
    // The reported size is dropped: measureContent() asks the view for its fitting size later,
    // when several reports may have merged into one.
    callbacks.onContentSizeChange = [self](QSizeF) {
        if (self)
            self->onContentSizeChange();
    };
    // The panel owns the view as its parent; m_view merely tracks it and turns null when it is
    // deleted.
    auto* view = new PillView({m_deps.store, m_deps.rhythmModes, m_deps.rhythmState, m_deps.clock}, callbacks,
                              m_onboardingMode, m_panel.get());
    view->setGeometry(m_panel->rect());
    connect(view, &PillView::inputShapeChanged, this, &PillPanelController::updateInputShape);
    m_view = view;
    // Qt does not show a child added to a parent that is already visible; before the panel's first
    // show, the panel's own show brings the view along.
    if (m_panel->isVisible())
        view->show();
    updateInputShape();
}

void PillPanelController::rebuildRootView()
{
    // Deletion is deferred because the rebuild may be asked for from one of the old view's own
    // callbacks. Clearing m_view at once keeps a late signal of the old view from using its shape.
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
        m_view.clear();
    }
    buildView();
}

void PillPanelController::orderFront()
{
    floating::show(m_panel.get());
}

void PillPanelController::orderOut()
{
    m_panel->hide();
}

void PillPanelController::updateInputShape()
{
    // The shape is in the view's coordinates, the region in the panel's, hence the shift by the
    // view's position.
    if (m_view)
        floating::setInputRegion(m_panel.get(), m_view->inputShape().translated(m_view->pos()));
}

ScreenRect PillPanelController::panelFrame() const
{
    return QtScreens::fromQt(QRectF(m_panel->geometry()));
}

void PillPanelController::setPanelFrame(const ScreenRect& frame)
{
    m_panel->setGeometry(QtScreens::toQt(frame));
    // A hidden window gets its resize event only when shown; the view follows now.
    if (m_view)
        m_view->setGeometry(m_panel->rect());
}

std::optional<ScreenInfo> PillPanelController::panelScreen() const
{
    return PillGeometry::screenOf(m_deps.screens.screens(), panelFrame());
}

std::optional<ScreenInfo> PillPanelController::targetScreen() const
{
    return ScreenPlacement::targetScreen(m_deps.screens);
}

bool PillPanelController::isFullscreen(const ScreenInfo& screen) const
{
    return m_deps.fullscreen.isFullscreenOn && m_deps.fullscreen.isFullscreenOn(screen);
}

ScreenSize PillPanelController::effectiveOffset(const std::optional<ScreenInfo>& screen) const
{
    return m_positioner->effectiveOffset(screen);
}

void PillPanelController::positionAtRest()
{
    // Placement goes to the target screen, even if the panel is now on another one;
    // applyAdaptivePanelSize() prefers the panel's current screen instead.
    const std::optional<ScreenInfo> screen = targetScreen();
    if (!screen)
        return;
    // Until a measurement has been accepted the width is 0 and the initial size stands in.
    const ScreenSize size = m_latestContentSize.width > 0 ? PillGeometry::panelSize(m_latestContentSize)
                                                          : PillGeometry::kInitialPanelSize;
    const ScreenRect rest = PillGeometry::restFrame(*screen, size, isFullscreen(*screen), m_deps.menuBarSettings);
    // The rest frame must be set before effectiveOffset(), because clamping a remembered offset
    // reads it.
    m_positioner->setRestFrame(rest);
    const ScreenPoint origin = PillGeometry::originAt(rest, effectiveOffset(screen));
    m_adapter->moveOrigin(origin);
    if (m_deps.fullscreen.scheduleRecheck)
        m_deps.fullscreen.scheduleRecheck();
    // Comes after the move, since the panel may now be on a screen with another fullscreen state.
    updateAppearance();
}

void PillPanelController::applyAdaptivePanelSize()
{
    if (m_deps.instrumentHit)
        m_deps.instrumentHit(QStringLiteral("PillPanelController.applyAdaptivePanelSize"), 10);
    // During a drag the frame follows the pointer, and a resize animation would pull against it.
    if (isDragging())
        return;
    std::optional<ScreenInfo> screen = panelScreen();
    if (!screen)
        screen = targetScreen();
    if (!screen)
        return;
    const ScreenSize size = PillGeometry::panelSize(m_latestContentSize);
    const ScreenRect rest = PillGeometry::restFrame(*screen, size, isFullscreen(*screen), m_deps.menuBarSettings);
    m_positioner->setRestFrame(rest);
    const ScreenPoint origin = PillGeometry::originAt(rest, effectiveOffset(screen));
    m_isAnimatingResize = true;
    animatePanelFrame({origin.x, origin.y, size.width, size.height}, kResizeAnimationMs, true);
}

void PillPanelController::onContentSizeChange()
{
    if (m_deps.instrumentHit)
        m_deps.instrumentHit(QStringLiteral("PillPanelController.onContentSizeChange"), 20);
    if (isDragging() || m_isMeasuring || m_isAnimatingResize) {
        m_remeasureWanted = true;
        return;
    }
    // Set before the call is queued, so a second report in the same turn marks m_remeasureWanted
    // instead of queuing another measurement.
    m_isMeasuring = true;
    QMetaObject::invokeMethod(this, &PillPanelController::measureContent, Qt::QueuedConnection);
}

void PillPanelController::measureContent()
{
    if (m_view) {
        const QSizeF fitting = m_view->fittingSize();
        const ScreenSize measured{fitting.width(), fitting.height()};
        // A rejected measurement, or one too close to the last, leaves both the stored size and
        // the panel as they are, so tiny changes start no animation.
        if (PillGeometry::acceptsMeasurement(measured) && PillGeometry::differsEnough(measured, m_latestContentSize)) {
            m_latestContentSize = measured;
            applyAdaptivePanelSize();
        }
    }
    // Cleared after the resize has started: replacing a running resize calls remeasureIfDropped(),
    // which must not begin a new measurement inside this one.
    m_isMeasuring = false;
    remeasureIfDropped();
}

void PillPanelController::remeasureIfDropped()
{
    // Called at the end of a measurement, a resize and a drag. If another of these is still under
    // way the request stays set, and the end of that one picks it up.
    if (!m_remeasureWanted || isDragging() || m_isMeasuring || m_isAnimatingResize)
        return;
    m_remeasureWanted = false;
    onContentSizeChange();
}

void PillPanelController::updateAppearance()
{
    std::optional<ScreenInfo> screen = panelScreen();
    if (!screen)
        screen = targetScreen();
    // Without a screen to ask about, the state of the active space decides.
    const bool dark = screen ? isFullscreen(*screen)
                             : (m_deps.fullscreen.isFullscreenSpaceActive && m_deps.fullscreen.isFullscreenSpaceActive());
    if (dark == m_dark)
        return;
    m_dark = dark;
    // An empty palette hands the panel back to the system's.
    m_panel->setPalette(dark ? darkPalette() : QPalette());
}

// Runs one frame animation at a time by driving a value from 0 to 1 and blending the two frames
// with it.
void PillPanelController::animatePanelFrame(const ScreenRect& target, int durationMs, bool isResize)
{
    stopFrameAnimation();
    // Set after the stop above, because interrupting an earlier resize clears the flag.
    if (isResize)
        m_isAnimatingResize = true;
    // Read after the stop, which jumps to the old target's size: a resize from 100 to 200 wide
    // interrupted at 150 makes the new one start from 200.
    const ScreenRect from = panelFrame();
    m_frameTarget = target;
    m_frameAnimationIsResize = isResize;
    auto* anim = new QVariantAnimation(this);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(durationMs);
    anim->setEasingCurve(Animations::easeInEaseOut());
    connect(anim, &QVariantAnimation::valueChanged, this,
            [this, from, target](const QVariant& v) { setPanelFrame(lerp(from, target, v.toDouble())); });
    // Sets the exact target, free of rounding in the blend, before a waiting measurement is let
    // through.
    connect(anim, &QAbstractAnimation::finished, this, [this, target, isResize] {
        setPanelFrame(target);
        frameAnimationEnded(isResize);
    });
    connect(anim, &QAbstractAnimation::finished, anim, &QObject::deleteLater);
    m_frameAnimation = anim;
    Animations::start(anim);
}

void PillPanelController::stopFrameAnimation()
{
    // A finished animation may still be referenced until its deferred deletion; its state shows
    // there is nothing left to interrupt.
    if (!m_frameAnimation || m_frameAnimation->state() != QAbstractAnimation::Running)
        return;
    QVariantAnimation* anim = m_frameAnimation;
    // Cleared first so that a nested call finds nothing to stop. An animation stopped early emits
    // no finished signal, so the deletion and the end handling are done here by hand.
    m_frameAnimation.clear();
    anim->stop();
    anim->deleteLater();
    // The move that interrupts it keeps the size the animation was heading for.
    const ScreenRect f = panelFrame();
    setPanelFrame({f.x, f.y, m_frameTarget.width, m_frameTarget.height});
    frameAnimationEnded(m_frameAnimationIsResize);
}

void PillPanelController::frameAnimationEnded(bool wasResize)
{
    // A glide never set m_isAnimatingResize, so it has nothing to release.
    if (!wasResize)
        return;
    m_isAnimatingResize = false;
    remeasureIfDropped();
}

void PillPanelController::handleDragChanged()
{
    m_positioner->handleDragChanged();
}

void PillPanelController::handleDragEnded()
{
    // The positioner must end the drag first, or remeasureIfDropped() would still see it and
    // return.
    m_positioner->handleDragEnded();
    remeasureIfDropped();
}

void PillPanelController::defer(void (PillPanelController::*work)())
{
    // Qt drops a queued call if its receiver is destroyed first. Calls are not merged: two notices
    // give two placements.
    QMetaObject::invokeMethod(this, work, Qt::QueuedConnection);
}

void PillPanelController::screenParametersChanged()
{
    defer(&PillPanelController::positionAtRest);
}

void PillPanelController::activeApplicationChanged()
{
    defer(&PillPanelController::positionAtRest);
}

void PillPanelController::activeSpaceChanged()
{
    QPointer<PillPanelController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->positionAtRest();
            // Needed for the case without a target screen, where positionAtRest() returns before
            // it reaches the appearance.
            self->updateAppearance();
        },
        Qt::QueuedConnection);
}

void PillPanelController::fullscreenStateChanged()
{
    defer(&PillPanelController::positionAtRest);
}

} // namespace velled
