// The weekly card and the History pane: the card window, its once-a-week offer at the
// moments the store, the pings and the pill's gestures signal, the status menu's
// "Show this week's card…", the card-dump start-up hook, and the History pane for the
// settings window to mount.
#include "app/AppDelegate.h"

#include "app/DebugHooks.h"
#include "core/SessionColorSchemeConfig.h"
#include "dayline/card/AchievementCardWindowController.h"
#include "dayline/history/HistorySettingsView.h"
#include "platform/FileManagerReveal.h"
#include "platform/ScreenInfo.h"
#include "store/DailyLog.h"
#include "store/FolvinStore.h"
#include "ui/ScreenPlacement.h"

#include <QTimer>

namespace velled {

void AppDelegate::buildWeeklyCard()
{
    // The card follows the scheme the user picked, through the day-line's config, the one
    // the Settings change.
    QPointer<AppDelegate> self(this);
    m_cardWindow = std::make_unique<AchievementCardWindowController>(AchievementCardWindowController::Dependencies{
        .defaults = m_defaults,
        .clock = m_clock,
        .days = *m_days,
        .loadCurrentWeek =
            [self](const QDateTime& now) {
                return self && self->m_store ? WeekAggregator::loadWeek(now, true, *self->m_store, now) : WeekMap{};
            },
        .scheme = m_colors.get(),
        .targetScreen =
            [self]() -> std::optional<ScreenInfo> {
            return self && self->m_screens ? ScreenPlacement::targetScreen(*self->m_screens) : std::nullopt;
        },
        .reveal = [](const QString& path) { FileManagerReveal::reveal(path); },
        .zone = m_store->log().timeZone(),
        .downloadsFolder = {},
        .forceDue = qEnvironmentVariableIsSet("VELLED_FORCE_CARD_TRIGGER"),
    });
    connect(this, &AppDelegate::weeklyCardTriggered, m_cardWindow.get(),
            &AchievementCardWindowController::autoTriggerIfDue);

    if (DebugHookSwitches::fromEnvironment().dumpRealCard) {
        QTimer::singleShot(500, this, [this] {
            if (!m_store || !m_cardWindow)
                return;
            const QDateTime now = m_clock.now();
            const WeekMap map = WeekAggregator::loadWeek(now, true, *m_store, now);
            const QDate weekStart = WeekAggregator::weekStartDay(WeekAggregator::dayOf(now, m_store->log().timeZone()));
            dumpRealAchievementCards(WeekAggregator::activeDays(map), [&](const QString& style) {
                const auto parsed = achievementCardStyleFromRaw(style);
                return parsed ? m_cardWindow->exportCard(map, weekStart, *parsed, AchievementCardFormat::sticker)
                              : std::nullopt;
            });
        });
    }
}

void AppDelegate::showThisWeeksCard()
{
    if (!m_store || !m_cardWindow)
        return;
    // No activity test here: the user asked for it.
    const QDateTime now = m_clock.now();
    m_cardWindow->show(WeekAggregator::loadWeek(now, true, *m_store, now),
                       WeekAggregator::weekStartDay(WeekAggregator::dayOf(now, m_store->log().timeZone())),
                       /*activate=*/true);
}

HistorySettingsView* AppDelegate::makeHistoryPane(QWidget* parent)
{
    if (!m_store)
        return nullptr;
    QPointer<AchievementCardWindowController> cards(m_cardWindow.get());
    return new HistorySettingsView(
        HistorySettingsView::Dependencies{
            .files = DayFileReader(*m_store, /*logSkipped=*/true),
            .clock = m_clock,
            .scheme = m_colors.get(),
            .openCard =
                [cards](const WeekMap& map, QDate weekStart) {
                    if (cards)
                        cards->show(map, weekStart, /*activate=*/true);
                },
        },
        parent);
}

} // namespace velled
