/*
 * Drives the history pane through its widgets: shows it over a temporary folder of day files, then
 * points, clicks and renders, and compares what the list reports. Files are written before a pane
 * is shown, since the first show is what loads them. The clock is fixed, and requests to open a
 * card land in a list on the fixture, where the tests can inspect them. Two of the tests also save
 * pictures beside the test binary.
 */
#include "dayline/history/HistorySettingsView.h"

#include "core/SessionColorSchemeConfig.h"
#include "files/Defaults.h"

#include "support/FakeClock.h"
#include "support/WaitUntil.h"
#include "dayline/history/HistoryFixtures.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace velled {
namespace {

using test::at;
using test::historyFolvin;

class HistoryPaneTest : public testing::Test {
protected:
    std::unique_ptr<HistorySettingsView> makePane()
    {
        // The pane gets the address of colors and a callback that captures this, so it must not
        // outlive the fixture. Each test holds it in a local variable, which is destroyed first.
        auto pane = std::make_unique<HistorySettingsView>(HistorySettingsView::Dependencies{
            .files = DayFileReader(sessions.path(), QTimeZone::systemTimeZone(), true),
            .clock = clock,
            .scheme = &colors,
            .openCard = [this](const WeekMap& map, QDate weekStart) { opened.append({map, weekStart}); },
            .locale = QLocale(QLocale::English, QLocale::UnitedKingdom),
        });
        pane->resize(720, 560);
        return pane;
    }

    test::SessionsFolder sessions;
    test::FakeClock clock{at(2026, 3, 20, 12, 0)};
    MemoryDefaults defaults;
    // Built from defaults, so it must stay declared after it.
    SessionColorSchemeConfig colors{defaults};
    QList<std::pair<WeekMap, QDate>> opened;
};

TEST_F(HistoryPaneTest, EmptyHistoryShowsTheEmptyStateOnFirstShow)
{
    auto pane = makePane();
    // Building the pane reads nothing. The load belongs to the first show and is finished by the
    // time show() returns.
    EXPECT_FALSE(pane->hasLoaded());
    pane->show();
    EXPECT_TRUE(pane->hasLoaded());
    EXPECT_TRUE(pane->emptyState()->isVisible());
    EXPECT_FALSE(pane->progress()->isVisible());
    // findChildren also returns hidden labels, so the loop keeps the visible ones; otherwise the
    // texts could be found without being on screen.
    const QList<QLabel*> labels = pane->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : labels)
        if (l->isVisible())
            texts << l->text();
    EXPECT_TRUE(texts.contains(HistorySettingsView::kEmptyTitle));
    EXPECT_TRUE(texts.contains(HistorySettingsView::kEmptyLine));
}

TEST_F(HistoryPaneTest, WeeksRowsStripesTooltipsAndTheCardButton)
{
    // The name contains markup so that the tooltip check below can tell text kept as written from
    // text that was interpreted or stripped.
    const Folvin mon = historyFolvin("Write the <b>report</b>", at(2026, 3, 16, 9, 0), at(2026, 3, 16, 10, 30), SessionColor::amber);
    const Folvin tue = historyFolvin("Review", at(2026, 3, 17, 14, 0), at(2026, 3, 17, 15, 0));
    const Folvin sat = historyFolvin("Garden", at(2026, 3, 21, 8, 0), at(2026, 3, 21, 9, 0));
    sessions.writeDay(QDate(2026, 3, 16), {mon});
    sessions.writeDay(QDate(2026, 3, 17), {tue});
    sessions.writeDay(QDate(2026, 3, 21), {sat});
    // An older, active week.
    for (int d = 2; d <= 4; ++d)
        sessions.writeDay(QDate(2026, 3, d), {historyFolvin("Old", at(2026, 3, d, 8), at(2026, 3, d, 9))});

    auto pane = makePane();
    pane->show();
    HistoryWeekList* list = pane->list();
    // Index 0 is the week of 16 March and index 1 the week of 2 March. The week between them has
    // no files and gets no row.
    ASSERT_EQ(pane->weeks().size(), 2);
    EXPECT_EQ(pane->weeks()[0].id, QStringLiteral("2026-W12"));
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(pane->emptyState()->isVisible());
    // Monday, Tuesday and Saturday: the weekend does not count towards a card.
    EXPECT_FALSE(list->cardEnabled(0));
    // 2 to 4 March are Monday to Wednesday, which gives the three workdays a card needs.
    EXPECT_TRUE(list->cardEnabled(1));

    // Pointing at Monday's stripe shows the name, as written, and its times above the track.
    const QRectF stripe = list->stripeRect(0, 0, 0);
    // An empty rectangle has no meaningful centre to point at, so the test stops here if the
    // stripe was not laid out.
    ASSERT_FALSE(stripe.isEmpty());
    QTest::mouseMove(list, stripe.center().toPoint());
    ASSERT_EQ(list->hovered(), (HistoryHover{0, 0, 0}));
    EXPECT_EQ(list->tooltipText(), QStringLiteral("Write the <b>report</b> · 09:00 – 10:30"));
    const QRectF tip = list->tooltipRect();
    // The tooltip's centre sits 20 pixels above the track, give or take one for rounding.
    EXPECT_NEAR(tip.center().y(), list->trackRect(0, 0).top() - 20, 1);
    // The tooltip keeps 4 pixels from the track's left edge; the tiny allowance covers
    // floating-point error.
    EXPECT_GE(tip.left(), list->trackRect(0, 0).left() + 4 - 1e-6);
    // Straight onto Tuesday's stripe, then off every stripe.
    QTest::mouseMove(list, list->stripeRect(0, 1, 0).center().toPoint());
    EXPECT_EQ(list->hovered(), (HistoryHover{0, 1, 0}));
    // Two pixels from the left edge is close to 07:00, far from the session at 14:00, so the
    // pointer is on the track but on no stripe.
    QTest::mouseMove(list, QPoint(int(list->trackRect(0, 1).left() + 2), int(list->trackRect(0, 1).center().y())));
    EXPECT_EQ(list->hovered(), std::nullopt);

    // The card button of the active week opens its Monday-to-Friday map.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->cardButtonRect(0).center().toPoint());
    // The disabled button of week 0 is clicked first and must open nothing, so the single entry
    // checked next can come only from week 1.
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(list, Qt::LeftButton, {}, list->cardButtonRect(1).center().toPoint());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].second, QDate(2026, 3, 2));
    // All five workdays are in the map, though just three of them hold sessions.
    EXPECT_EQ(opened[0].first.size(), 5u);
    EXPECT_EQ(WeekAggregator::activeDays(opened[0].first), 3);

    // A picture of the pane beside the test binary, for a look.
    pane->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/history-pane.png"));
}

TEST_F(HistoryPaneTest, AScrollBarShowsOnlyWhenThereIsSomethingToScroll)
{
    // Each case adds weeks to the ones before it.
    const struct {
        const char* name;
        int weeks;
        bool scrollBar;
    } cases[] = {{"no history", 0, false}, {"one week", 1, false}, {"a year of weeks", 52, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting starts again at 0, so the files of earlier cases are overwritten rather than
        // added to: the last case ends with 52 weeks, not 53.
        for (int week = 0; week < c.weeks; ++week) {
            const QDate monday = QDate(2026, 3, 16).addDays(-7 * week);
            sessions.writeDay(monday, {historyFolvin("Day", monday.startOfDay().addSecs(9 * 3600),
                                                     monday.startOfDay().addSecs(10 * 3600))});
        }
        auto pane = makePane();
        pane->show();
        ASSERT_EQ(pane->weeks().size(), c.weeks);
        QScrollArea* scroll = pane->scrollArea();
        // Once laid out (the view spans the pane), a bar shows exactly when there is a range
        // to scroll.
        QScrollBar* bar = scroll->verticalScrollBar();
        // The conditions must hold together in one poll. A hidden bar before layout would satisfy
        // the short cases too early, and the size may be right before the scroll range is.
        EXPECT_TRUE(test::waitUntil([&] {
            return scroll->size() == pane->size() && bar->isVisible() == c.scrollBar && (bar->maximum() > 0) == c.scrollBar;
        })) << "shown " << bar->isVisible() << ", range " << bar->maximum();
        pane->grab().save(QCoreApplication::applicationDirPath() +
                          QStringLiteral("/history-pane-%1-weeks.png").arg(c.weeks));
    }
}

TEST_F(HistoryPaneTest, OnlyTheWeeksInViewArePainted)
{
    // Two years of weekdays.
    QDate day(2025, 1, 1);
    // Runs from 1 January 2025 to 30 December 2026 without weekends, which touches 105 ISO weeks.
    while (day < QDate(2026, 12, 31)) {
        if (day.dayOfWeek() <= 5)
            sessions.writeDay(day, {historyFolvin("Day", day.startOfDay().addSecs(9 * 3600), day.startOfDay().addSecs(10 * 3600))});
        day = day.addDays(1);
    }
    auto pane = makePane();
    pane->show();
    HistoryWeekList* list = pane->list();
    ASSERT_GT(pane->weeks().size(), 100);
    QImage view(list->width(), 560, QImage::Format_ARGB32_Premultiplied);
    // The region limits painting to the top 560 pixels, the height the pane was given, though the
    // list itself is far taller.
    list->render(&view, QPoint(), QRegion(0, 0, list->width(), 560));
    ASSERT_FALSE(list->lastPaintedWeeks().empty());
    // Painting the whole list would report over a hundred weeks here. The first one painted must
    // be index 0, the newest.
    EXPECT_LE(list->lastPaintedWeeks().size(), 4u);
    EXPECT_EQ(list->lastPaintedWeeks().front(), 0);
}

} // namespace
} // namespace velled
