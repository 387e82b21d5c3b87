/*
 * Builds the wizard window and steers it from one flow object. A button or key moves the flow,
 * whose changed signal rebuilds the footer and lets the view swap the step widget when the step or
 * its index differs. Visibility of the outer panels is reported from the first show on, and then
 * when it flips. The ways of ending the tour meet in the controller's finish(), which runs its
 * work once and calls the owner before closing the window.
 */
#include "onboarding/OnboardingWindow.h"

#include "files/Log.h"
#include "onboarding/OnboardingServices.h"
#include "platform/DialogLoops.h"
#include "platform/NativeWindowLoss.h"
#include "setup/TextBlock.h"
#include "ui/Animations.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace velled {

using Step = OnboardingFlow::Step;

bool isChromeStep(Step step) { return step == Step::dayLine || step == Step::firstVell || step == Step::finale; }

// --- FooterStrip --------------------------------------------------------------------

namespace {

// A new one is made with each footer build, while the motion it paints from belongs to the strip.
// The dots' position therefore carries over from one build to the next.
class StepDots final : public QWidget {
public:
    StepDots(qsizetype count, const StepDotsMotion& motion, QWidget* parent) : QWidget(parent), m_count(count), m_motion(motion)
    {
        setObjectName(QStringLiteral("stepDots"));
        setFixedSize(int(wizard::stepDotsWidth(count)), int(wizard::stepDotsHeight));
        connect(&motion, &StepDotsMotion::changed, this, qOverload<>(&QWidget::update));
    }
    qsizetype count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        wizard::paintStepDots(p, QPointF(0, 0), m_count, m_motion);
    }

private:
    qsizetype m_count;
    const StepDotsMotion& m_motion;
};

// Every step change of the tour eases out over this long.
constexpr int kTourStepChangeMs = 350;

} // namespace

FooterStrip::FooterStrip(OnboardingFlow& flow, QWidget* parent)
    : RebuildingView(parent), m_flow(flow), m_dots(new StepDotsMotion(flow.currentStepIndex(), this))
{
    setObjectName(QStringLiteral("footerStrip"));
    setFixedHeight(56);
    connect(&m_flow, &OnboardingFlow::changed, this, &FooterStrip::rebuild);
    rebuild();
}

// The one rule for going back: it decides the button, whether the left-arrow shortcut is enabled,
// and what pressLeft() does. The first step has index 0 and so has nothing behind it.
bool FooterStrip::showsBack() const { return m_flow.currentStepIndex() >= 1 && m_flow.currentStep() != Step::finale; }

QWidget* FooterStrip::build()
{
    m_dots->moveTo(m_flow.currentStepIndex());
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);

    auto* left = new QWidget(bar);
    // Both side boxes are 60 wide whatever they hold, and the stretches between are equal, so the
    // dots stay centred when Back or Skip comes and goes.
    left->setFixedWidth(60);
    auto* leftLayout = new QHBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    if (showsBack()) {
        auto* back = wizard::quietButton(QStringLiteral("← Back"), 12.5, left);
        back->setObjectName(QStringLiteral("back"));
        connect(back, &QAbstractButton::clicked, this, [this] { m_flow.goBack(); });
        leftLayout->addWidget(back, 0, Qt::AlignVCenter);
    }
    leftLayout->addStretch(1);
    row->addWidget(left);
    row->addStretch(1);
    const QList<Step> steps = m_flow.steps();
    row->addWidget(new StepDots(steps.size(), *m_dots, bar));
    row->addStretch(1);

    auto* right = new QWidget(bar);
    right->setFixedWidth(60);
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addStretch(1);
    if (m_flow.canSkipCurrentStep()) {
        auto* skip = wizard::quietButton(QStringLiteral("Skip"), 12.5, right);
        skip->setObjectName(QStringLiteral("skip"));
        connect(skip, &QAbstractButton::clicked, this, [this] { m_flow.jumpToFinale(); });
        rightLayout->addWidget(skip);
    } else {
        // The index counts from zero: index 2 of 7 steps reads "3 / 7". The counter takes Skip's
        // place, so the two are not shown together.
        auto* counter = wizard::text(QStringLiteral("%1 / %2").arg(m_flow.currentStepIndex() + 1).arg(steps.size()),
                                     Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced),
                                     wizard::tertiaryText(), right);
        counter->setObjectName(QStringLiteral("counter"));
        rightLayout->addWidget(counter, 0, Qt::AlignVCenter);
    }
    row->addWidget(right);
    return bar;
}

// --- OnboardingView -----------------------------------------------------------------

OnboardingView::OnboardingView(std::function<void()> onFinish, std::function<void(bool)> onChromeVisibilityChange,
                               OnboardingServices& services, std::shared_ptr<const StepRegistry> registry,
                               QWidget* parent)
    : QWidget(parent)
    , m_onFinish(std::move(onFinish))
    , m_onChromeVisibilityChange(std::move(onChromeVisibilityChange))
    , m_services(services)
    , m_registry(std::move(registry))
    , m_flow(std::make_unique<OnboardingFlow>())
{
    setObjectName(QStringLiteral("onboardingView"));
    setFixedSize(600, 700);
    // The wizard is drawn light whatever the desktop's appearance.
    setPalette(Palette::lightSurface());
    setAutoFillBackground(true);

    // The flow's callback holds its own share of the registry, so it does not depend on the view's
    // member. It is set before the footer and the first routing, which both read the flow's
    // position.
    const std::shared_ptr<const StepRegistry> offered = m_registry;
    m_flow->setOfferedSteps([offered](Step step) { return offered->offers(step); });
    m_flow->onTerminate = [this] {
        if (m_onFinish)
            m_onFinish();
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stepHost = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(m_stepHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stepHost, 1);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, wizard::borderLine());
    divider->setPalette(line);
    column->addWidget(divider);
    m_footer = new FooterStrip(*m_flow, this);
    m_footer->setAutoFillBackground(true);
    QPalette paper = m_footer->palette();
    paper.setColor(QPalette::Window, wizard::paper());
    m_footer->setPalette(paper);
    column->addWidget(m_footer);

    // A shortcut rather than a key handler: a focused button would take the arrow to
    // move the focus.
    m_backKey = new QShortcut(QKeySequence(Qt::Key_Left), this);
    connect(m_backKey, &QShortcut::activated, this, &OnboardingView::pressLeft);

    connect(m_flow.get(), &OnboardingFlow::changed, this, &OnboardingView::routeIfNeeded);
    // The starting step brings no changed signal, so it is routed by hand.
    routeIfNeeded();
}

// The disconnect comes first because a changed signal during the teardown would let
// routeIfNeeded() read the deleted footer or build another step.
OnboardingView::~OnboardingView()
{
    // The step and the footer hold references to the flow: they go before it.
    disconnect(m_flow.get(), nullptr, this, nullptr);
    delete m_step.data();
    delete m_footer;
    // However the tour ends (the program quitting too), a source left half set up goes back.
    m_flow->putBackOpenSources();
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first report waits for the first show; until then routeIfNeeded() calls nothing. Later
    // shows find a value here and do not report again.
    if (!m_chromeVisible) {
        m_chromeVisible = isChromeStep(m_flow->currentStep());
        if (m_onChromeVisibilityChange)
            m_onChromeVisibilityChange(*m_chromeVisible);
    }
}

void OnboardingView::routeIfNeeded()
{
    // A disabled shortcut does not take the arrow, which then goes to the focused widget as usual.
    m_backKey->setEnabled(m_footer->showsBack());
    // Index and step are compared together. If a step is added before the current one, (2, X)
    // becomes (3, X) and X is built anew; a change that leaves both alone keeps the widget and
    // what was entered in it.
    const std::pair<qint64, Step> now{m_flow->currentStepIndex(), m_flow->currentStep()};
    if (m_shown == now)
        return;
    // Stored before the step is made, so a changed signal sent during its construction, with the
    // position unchanged, returns above instead of building a second one.
    m_shown = now;
    log::info(logLifecycle(), QStringLiteral("onboarding step %1 (%2)").arg(OnboardingFlow::stepName(now.second)).arg(now.first));
    QPixmap outgoing;
    QPoint outgoingAt;
    if (m_step) {
        // The picture has to be taken while the old step is still visible and in place, before the
        // hide below.
        if (Animations::enabled() && m_step->isVisible()) {
            outgoing = Animations::snapshot(m_step);
            outgoingAt = m_step->pos();
        }
        m_step->hide();
        // Deletion is deferred because the change may come from a click inside this very step,
        // whose handler is still running.
        m_step->deleteLater();
    }
    StepContext context{*m_flow, m_services, m_onFinish};
    m_step = m_registry->make(now.second, context);
    // The registry may give no step. The host then stays empty and pressReturn() answers false.
    if (m_step) {
        m_step->setParent(m_stepHost);
        m_stepHost->layout()->addWidget(m_step);
        m_step->show();
    }
    wizard::animateStepChange(m_stepHost, m_step, outgoing, outgoingAt, kTourStepChangeMs);
    if (m_chromeVisible) {
        const bool chrome = isChromeStep(now.second);
        // Moving from dayLine to firstVell compares true with true and reports nothing.
        if (chrome != *m_chromeVisible) {
            m_chromeVisible = chrome;
            if (m_onChromeVisibilityChange)
                m_onChromeVisibilityChange(chrome);
        }
    }
}

bool OnboardingView::pressReturn() { return m_step && m_step->triggerPrimary(); }

bool OnboardingView::pressLeft()
{
    if (!m_footer->showsBack())
        return false;
    m_flow->goBack();
    return true;
}

// --- OnboardingWindowController -----------------------------------------------------

OnboardingWindowController::OnboardingWindowController(std::function<void()> onFinish,
                                                       std::function<void(bool)> onChromeVisibilityChange,
                                                       OnboardingServices& services,
                                                       std::shared_ptr<const StepRegistry> registry)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_onFinish(std::move(onFinish))
{
    setObjectName(QStringLiteral("onboardingWindow"));
    setWindowTitle(QString());
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The callback is handed on to the steps and the flow, so it checks that the window still
    // exists before using it.
    QPointer<OnboardingWindowController> self(this);
    m_view = new OnboardingView(
        [self] {
            if (self)
                self->finish();
        },
        std::move(onChromeVisibilityChange), services, std::move(registry), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFixedSize(600, 700);
    // The size is fixed before this, so rect() is final. With 1920 by 1040 available at the
    // origin, (959, 519) minus (299, 349) puts the corner at (660, 170).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Another program that destroys the window (rather than asking it to close) ends the
    // tour as the window manager's close does.
    auto* loss = new NativeWindowLoss(this);
    connect(loss, &NativeWindowLoss::lost, this, [this] {
        log::info(logLifecycle(), QStringLiteral("Onboarding window destroyed from outside"));
        finish();
    });
}

OnboardingWindowController::~OnboardingWindowController() = default;

void OnboardingWindowController::finish()
{
    if (m_finished)
        return;
    // Set before anything else runs, since closing dialogs or calling the owner can lead back
    // here.
    m_finished = true;
    // A folder or vault dialog open in the window closes first, as cancelled. The window
    // itself is freed by its owner once no dialog loop runs.
    dialog_loops::closeDialogsOf(this);
    // Closed or destroyed mid-source, the source goes back as a Skip would.
    m_view->flow().putBackOpenSources();
    // The owner's callback may delete this window, so members are touched afterwards only if the
    // pointer still holds.
    QPointer<OnboardingWindowController> self(this);
    if (m_onFinish)
        m_onFinish();
    if (self) {
        // Without this flag closeEvent() would refuse the close.
        self->m_closing = true;
        self->close();
    }
}

void OnboardingWindowController::closeEvent(QCloseEvent* event)
{
    // Only the finish action closes the wizard. A window manager that keeps a close
    // button on it anyway (openbox), or Alt+F4, asks for that: the user is done with the
    // tour. It is not "Get back to work", so the finale's choices are not applied.
    if (!m_closing) {
        event->ignore();
        // Runs from the event loop, after this close event has been dealt with. With the window as
        // context, the call is dropped if the window is deleted first.
        QTimer::singleShot(0, this, &OnboardingWindowController::finish);
        return;
    }
    QWidget::closeEvent(event);
}

// The keypad's Enter arrives with KeypadModifier and counts as Return; with Shift or Ctrl the key
// goes to the base class. So does a first press that the step has no use for.
void OnboardingWindowController::keyPressEvent(QKeyEvent* event)
{
    // A held Return presses once, not once on every step it reaches.
    if ((event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (event->isAutoRepeat() || m_view->pressReturn())
            return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velled
