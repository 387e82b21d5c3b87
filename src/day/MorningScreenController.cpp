/*
 * Runs the morning screen from showing to answer. show builds the panel on first use, places it
 * and brings it up; the view's buttons and picker come back through callbacks to the handle
 * methods, which record the answer in the stores and then hide the panel. The panel is kept after
 * hiding and used again. m_isPanelVisible makes show and hide harmless to repeat and pairs the
 * visibility notices.
 */
#include "day/MorningScreenController.h"

#include "day/DayPanelWindow.h"
#include "day/DayStartStore.h"
#include "day/MorningScreenView.h"
#include "files/Log.h"
#include "store/FolvinStore.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velled {

MorningScreenController::MorningScreenController(Dependencies deps, QObject* parent)
    : QObject(parent),
      m_store(deps.store),
      m_days(deps.days),
      m_clock(deps.clock),
      m_screens(std::move(deps.screens)),
      m_makePicker(std::move(deps.makePicker)),
      m_onVisibilityChange(std::move(deps.onVisibilityChange)),
      m_openScheduleSettings(std::move(deps.openScheduleSettings))
{
}

void MorningScreenController::buildPanel()
{
    // show, panel and view all come through here, so whichever runs first builds the panel and the
    // others reuse it.
    if (m_panel)
        return;
    m_panel = std::make_unique<DayPanelWindow>(DayPanelWindow::Input::Interactive);
    m_panel->setObjectName(QStringLiteral("morningScreenPanel"));
    m_panel->setWindowTitle(QStringLiteral("Good morning"));
    m_panel->setCardRadius(MorningScreenView::kCornerRadius);

    // The view reaches back weakly: an answer that arrives after the controller is gone
    // does nothing.
    QPointer<MorningScreenController> self(this);
    MorningScreenView::Callbacks callbacks{
        .onTaskPicked = [self](const MorningScreenPick& pick) { if (self) self->handleTaskPicked(pick); },
        .onPlanMyDay = [self] { if (self) self->handlePlanMyDay(); },
        .onNotWorkingToday = [self] { if (self) self->handleNotWorkingToday(); },
        .onMore = [self] { if (self) self->handleMore(); },
        .onDismiss = [self] { if (self) self->handleDismiss(); },
    };
    // The panel is the view's parent and deletes it, so m_view is a plain pointer that lives as
    // long as m_panel.
    m_view = new MorningScreenView(m_clock, m_makePicker, std::move(callbacks), m_panel.get());
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The layout has no margins, so at this size the view's card fills the whole window.
    m_panel->resize(MorningScreenView::kWidth, MorningScreenView::kHeight);
}

DayPanelWindow* MorningScreenController::panel()
{
    buildPanel();
    return m_panel.get();
}

MorningScreenView* MorningScreenController::view()
{
    buildPanel();
    return m_view;
}

// Defined here because the unique_ptr needs the full DayPanelWindow type to delete it, and the
// header only declares the name.
MorningScreenController::~MorningScreenController() = default;

void MorningScreenController::show()
{
    if (m_isPanelVisible)
        return;
    // Set before the callback, so a show called from inside it returns at once.
    m_isPanelVisible = true;
    if (m_onVisibilityChange)
        m_onVisibilityChange(true);

    buildPanel();
    // Without a target screen the panel still comes up, at whatever place it has.
    if (const auto screen = m_screens.targetScreen ? m_screens.targetScreen() : std::nullopt) {
        // In coordinates with y up, maxY is the top edge, so a missing menu bar function means a
        // bar of no height.
        const double menuBarBottom = m_screens.menuBarBottomY ? m_screens.menuBarBottomY(*screen) : screen->frame.maxY();
        m_panel->setScreenFrame(DayPanelPlacement::morningScreenFrame(*screen, menuBarBottom));
    }
    m_panel->present();
    log::notice(logLifecycle(), QStringLiteral("MorningScreenController: shown"));
}

void MorningScreenController::hide()
{
    if (!m_isPanelVisible)
        return;
    m_isPanelVisible = false;
    m_panel->hide();
    if (m_onVisibilityChange)
        m_onVisibilityChange(false);
}

void MorningScreenController::startFolvin(const QString& name, const std::optional<SourceReference>& sourceRef)
{
    // A Folvin left running from before (a long sleep, a restored session) is ended and
    // logged rather than dropped; with none running this is a plain start.
    m_store.switchTo(name, sourceRef);
}

void MorningScreenController::handleTaskPicked(const MorningScreenPick& pick)
{
    // The pending entry is used up by the pick, so the task does not stay on the list while it
    // runs.
    if (pick.consumePendingId)
        m_store.removePendingTask(*pick.consumePendingId);
    startFolvin(pick.name, pick.sourceRef);
    m_days.markActive();
    hide();
}

void MorningScreenController::handlePlanMyDay()
{
    startFolvin(kPlanMyDayName, std::nullopt);
    m_days.markActive();
    hide();
}

void MorningScreenController::handleNotWorkingToday()
{
    // Off is recorded without touching the session store: nothing is started or ended.
    m_days.markOff();
    hide();
}

void MorningScreenController::handleMore()
{
    // No answer is recorded: the day stays open for the next launch or long wake.
    hide();
    // Opened after hiding, since the panel floats above other windows and would cover the
    // settings.
    if (m_openScheduleSettings)
        m_openScheduleSettings();
}

void MorningScreenController::handleDismiss()
{
    // Stamps the last-shown date, so the screen stays away for the rest of this velled-day, though
    // the day itself may remain open.
    m_days.markDismissed();
    hide();
}

} // namespace velled
