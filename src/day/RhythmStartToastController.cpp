/*
 * Runs the toast through one reused panel window and one card that is replaced on each show. A
 * show swaps the card, places the panel on the target screen, brings it up at full opacity and
 * starts a countdown on the clock; when that ends, the fade lowers the window's opacity to zero
 * and hides the panel. A show that finds a screen stops a fade still running.
 */
#include "day/RhythmStartToastController.h"

#include "day/DayPanelWindow.h"
#include "ui/Animations.h"

#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velled {

RhythmStartToastController::RhythmStartToastController(Clock& clock, PanelScreens screens, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_screens(std::move(screens)),
      m_panel(std::make_unique<DayPanelWindow>(DayPanelWindow::Input::PassThrough))
{
    m_panel->setObjectName(QStringLiteral("rhythmToastPanel"));
    m_panel->setCardRadius(RhythmStartToastView::kCornerRadius);
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // This first card gives the layout a widget from the start, so a show can always swap the old
    // card for the new one.
    m_view = new RhythmStartToastView(RhythmToastKind::ended(), m_panel.get());
    layout->addWidget(m_view);
    m_panel->resize(260, 56);
}

RhythmStartToastController::~RhythmStartToastController() = default;

void RhythmStartToastController::show(const RhythmToastKind& kind)
{
    m_dismiss.cancel();

    // A fresh card, so its entrance runs again.
    auto* view = new RhythmStartToastView(kind, m_panel.get());
    // The layout hands back the old card's item; it is ours to delete.
    delete m_panel->layout()->replaceWidget(m_view, view);
    // The swap only takes the old card out of the layout. It is still a child of the panel and
    // would stay there along with the new one.
    delete m_view;
    m_view = view;

    // Calling an empty std::function throws, so a missing screen function is treated as having no
    // screen.
    const auto screen = m_screens.targetScreen ? m_screens.targetScreen() : std::nullopt;
    if (!screen)
        return;
    const double menuBarBottom = m_screens.menuBarBottomY ? m_screens.menuBarBottomY(*screen) : screen->frame.maxY();
    m_panel->setScreenFrame(DayPanelPlacement::rhythmToastFrame(*screen, menuBarBottom));

    // A fade still running is overtaken: the new card stays up for its own three seconds.
    if (m_fade) {
        // Stopping an animation part way does not emit finished, so the clean-up in that handler
        // does not run and the fade is deleted here.
        m_fade->stop();
        m_fade->deleteLater();
    }
    m_panel->setWindowOpacity(1.0);
    m_panel->present();
    m_view->show();

    m_dismiss = m_clock.after(kVisibleFor, this, [this] { fadeOut(); });
}

QVariantAnimation* RhythmStartToastController::fade() const
{
    return m_fade.data();
}

void RhythmStartToastController::fadeOut()
{
    if (m_fade) {
        m_fade->stop();
        m_fade->deleteLater();
    }
    auto* fade = new QVariantAnimation(this);
    // Starts from the present opacity, so a second call during a fade goes on from, say, 0.4
    // without a jump back to 1. It still takes the full duration.
    fade->setStartValue(m_panel->windowOpacity());
    fade->setEndValue(0.0);
    fade->setDuration(kFadeMs);
    QEasingCurve easeIn(QEasingCurve::BezierSpline);
    easeIn.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    fade->setEasingCurve(easeIn);
    connect(fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_panel->setWindowOpacity(v.toDouble()); });
    connect(fade, &QAbstractAnimation::finished, this, [this, fade] {
        fade->deleteLater();
        // A show during the fade set the alpha back: that card stays up.
        if (m_panel->windowOpacity() == 0.0) {
            // Hidden before the opacity goes back to 1; the other order could flash the finished
            // card at full strength.
            m_panel->hide();
            m_panel->setWindowOpacity(1.0);
        }
    });
    // The QPointer turns null by itself once the fade is deleted, so a later show does not touch a
    // dead animation.
    m_fade = fade;
    Animations::start(fade);
}

} // namespace velled
