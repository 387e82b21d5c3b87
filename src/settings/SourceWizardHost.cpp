/*
 * Runs an OnboardingFlow inside a settings pane. Each changed signal of the flow reaches the
 * footer, which moves its dots and redraws its counter, and route(), which swaps the old step view
 * for a new one from the registry. The flow's end, the close button, the left arrow and a step
 * outside the settings set all lead to close(), which runs the callback once and stops further
 * routing. The flow's onTerminate hook is set when the host is shown and cleared when it hides or
 * is destroyed.
 */
#include "settings/SourceWizardHost.h"

#include "files/Log.h"
#include "onboarding/OnboardingServices.h"
#include "ui/Animations.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimer>

namespace velled {

using Step = OnboardingFlow::Step;

bool isSettingsWizardStep(Step step)
{
    switch (step) {
    case Step::notionMode:
    case Step::connectSource:
    case Step::pickDatabase:
    case Step::markDoing:
    case Step::markDone:
    case Step::pickTimeWindow:
    case Step::sourceComplete:
        return true;
    // A step added to the enum counts as foreign to the settings wizards until it is listed above.
    default:
        return false;
    }
}

// --- SettingsWizardFooter ---------------------------------------------------------------

namespace {

constexpr int kHostFooterHeight = 56;
// Every step change of a settings wizard eases out over this long.
constexpr int kHostStepChangeMs = 250;

} // namespace

SettingsWizardFooter::SettingsWizardFooter(OnboardingFlow& flow, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_flow(flow), m_dots(new StepDotsMotion(flow.currentStepIndex(), this))
{
    setObjectName(QStringLiteral("settingsWizardFooter"));
    setFixedHeight(kHostFooterHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);
    auto* close = wizard::quietButton(QStringLiteral("← Close"), 12.5, this);
    close->setObjectName(QStringLiteral("wizardClose"));
    close->setFixedWidth(80);
    connect(close, &QAbstractButton::clicked, this, [onClose] {
        // Calling an empty std::function throws, so a footer made without a callback needs this
        // test.
        if (onClose)
            onClose();
    });
    row->addWidget(close, 0, Qt::AlignVCenter | Qt::AlignLeft);
    row->addStretch(1);
    connect(&m_flow, &OnboardingFlow::changed, this, [this] {
        m_dots->moveTo(m_flow.currentStepIndex());
        update();
    });
    // While the dots move, only their own area is repainted. toAlignedRect rounds outward, so
    // fractional edges are covered too.
    connect(m_dots, &StepDotsMotion::changed, this, [this] { update(dotsRect().toAlignedRect()); });
}

QRectF SettingsWizardFooter::dotsRect() const
{
    // The width is worked out anew from the current step count, which keeps the row centred when
    // the flow's steps change: 60 wide dots in a 400 wide footer start at (400 - 60) / 2 = 170.
    const double w = wizard::stepDotsWidth(dotCount());
    return {(width() - w) / 2, (height() - wizard::stepDotsHeight) / 2, w, wizard::stepDotsHeight};
}

qsizetype SettingsWizardFooter::dotCount() const { return m_flow.steps().size(); }

QString SettingsWizardFooter::counterText() const
{
    // The index counts from 0, so index 2 of 5 steps reads "3 / 5".
    return QStringLiteral("%1 / %2").arg(m_flow.currentStepIndex() + 1).arg(dotCount());
}

void SettingsWizardFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), wizard::paper());
    p.fillRect(QRectF(0, 0, width(), 1), wizard::borderLine());

    wizard::paintStepDots(p, dotsRect().topLeft(), dotCount(), *m_dots);
    p.setFont(Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced));
    p.setPen(wizard::tertiaryText());
    // The box is as wide as the close button and keeps the same 18 margin, so the two mirror each
    // other: at width 400 it spans 302 to 382.
    p.drawText(QRectF(width() - 18 - 80, 0, 80, height()), Qt::AlignRight | Qt::AlignVCenter, counterText());
}

// --- SourceWizardHost -------------------------------------------------------------------

SourceWizardHost::SourceWizardHost(std::unique_ptr<OnboardingFlow> flow, std::function<void()> onClose,
                                   OnboardingServices& services, std::shared_ptr<const StepRegistry> registry,
                                   QWidget* parent)
    : QWidget(parent)
    , m_flow(flow.release())
    , m_onClose(std::move(onClose))
    , m_services(services)
    , m_registry(std::move(registry))
{
    setObjectName(QStringLiteral("sourceWizardHost"));
    // The host owns the flow: its step views (child widgets) go before it.
    m_flow->setParent(this);
    setMinimumHeight(360);
    // The wizard draws light whatever the desktop's appearance.
    setPalette(Palette::lightSurface());
    setAutoFillBackground(true);

    // The filter holds its own share of the registry and does not capture the host. It is in place
    // before the first route() below.
    const std::shared_ptr<const StepRegistry> offered = m_registry;
    m_flow->setOfferedSteps([offered](Step step) { return offered->offers(step); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stepHost = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(m_stepHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stepHost, 1);
    m_footer = new SettingsWizardFooter(*m_flow, [this] { close(); }, this);
    column->addWidget(m_footer);

    // The left arrow is "← Close" wherever the focus is in the window (opening a card
    // focuses the pane, a click on a blank spot the scroll area), before a focused button,
    // list or scroll area takes it to move. A text field claims it first for its cursor.
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Left), this);
    closeKey->setContext(Qt::WindowShortcut);
    connect(closeKey, &QShortcut::activated, this, &SourceWizardHost::close);

    // route() uses the step area and the footer, so both must exist by now. The direct call shows
    // the first step, which no signal has announced to the host.
    connect(m_flow, &OnboardingFlow::changed, this, &SourceWizardHost::route);
    route();
}

// The hook goes first, so the flow cannot call into a host being torn down. The current view is
// then deleted by hand, because left to Qt's child cleanup the flow, which became a child earlier,
// could go before a view that still refers to it.
SourceWizardHost::~SourceWizardHost()
{
    m_flow->onTerminate = nullptr;
    delete m_step.data();
}

void SourceWizardHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<SourceWizardHost> self(this);
    m_flow->onTerminate = [self] {
        if (self)
            self->close();
    };
}

void SourceWizardHost::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A flow that outlives the screen can no longer close the host.
    m_flow->onTerminate = nullptr;
}

void SourceWizardHost::close()
{
    if (m_closed)
        return;
    // Set before the callback runs, so a close() reached from inside it returns at once.
    m_closed = true;
    if (m_onClose)
        m_onClose();
}

void SourceWizardHost::route()
{
    if (m_closed)
        return;
    const std::pair<qint64, Step> now{m_flow->currentStepIndex(), m_flow->currentStep()};
    // Index and step are compared together. A change that leaves both alone keeps the current
    // view, while the same step at another index gets a fresh one.
    if (m_shown == now)
        return;
    m_shown = now;
    // The zero timer defers the close to the event loop, since route() may be running inside the
    // constructor or a signal of the flow, where the callback could drop objects still in use.
    if (!isSettingsWizardStep(now.second)) {
        // Not a step of a settings wizard: close rather than show an empty page.
        QTimer::singleShot(0, this, &SourceWizardHost::close);
        return;
    }
    log::info(logSettings(), QStringLiteral("settings wizard step %1 (%2)").arg(OnboardingFlow::stepName(now.second)).arg(now.first));
    QPixmap outgoing;
    QPoint outgoingAt;
    if (m_step) {
        if (Animations::enabled() && m_step->isVisible()) {
            // Taken before hide(), while the view is still on screen. Without animations, or with
            // a hidden view, the picture stays null.
            outgoing = Animations::snapshot(m_step);
            outgoingAt = m_step->pos();
        }
        m_step->hide();
        // The old view may itself have caused this change from one of its own handlers, so it must
        // outlive the current call.
        m_step->deleteLater();
    }
    StepContext context{*m_flow, m_services, [this] { close(); }};
    m_step = m_registry->make(now.second, context);
    if (m_step) {
        m_step->setParent(m_stepHost);
        m_stepHost->layout()->addWidget(m_step);
        m_step->show();
    }
    wizard::animateStepChange(m_stepHost, m_step, outgoing, outgoingAt, kHostStepChangeMs);
    m_footer->update();
}

bool SourceWizardHost::pressReturn() { return m_step && m_step->triggerPrimary(); }

void SourceWizardHost::keyPressEvent(QKeyEvent* event)
{
    // The Enter key of the number pad arrives with KeypadModifier, hence the second allowed value.
    // Other combinations, and a Return the step did not take, go on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) && pressReturn())
        return;
    QWidget::keyPressEvent(event);
}

} // namespace velled
