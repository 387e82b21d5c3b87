/*
 * Renders the weekly card in each style and format and checks the picture against the layout it
 * was drawn from. A fixed week supplies the sessions; WeeklyCard::layout gives rows and marks, and
 * pixels of the rendered image are compared at those positions, so a layout and a painter that
 * disagree fail here. The export tests then write the PNG through the user's Downloads setting,
 * over an older file, into a folder still to be made, and to a path that cannot be a folder.
 */
#include "dayline/card/CardExport.h"

#include "dayline/history/HistoryFixtures.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

namespace velled {
namespace {

using test::at;
using test::historyFolvin;

// Three active days, one late evening that stretches the scale, one overnight session.
WeekMap renderFixtureWeek()
{
    // Tuesday is present with an empty list, while the weekend has no entry at all.
    return {
        {WeekdayKey::monday,
         {historyFolvin("Write", at(2026, 3, 9, 8, 30), at(2026, 3, 9, 10, 0), SessionColor::petrol),
          historyFolvin("Review", at(2026, 3, 9, 13, 0), at(2026, 3, 9, 15, 30), SessionColor::amber)}},
        {WeekdayKey::tuesday, {}},
        {WeekdayKey::wednesday,
         {historyFolvin("Plan", at(2026, 3, 11, 9, 0), at(2026, 3, 11, 12, 0), SessionColor::sage),
          historyFolvin("Late", at(2026, 3, 11, 19, 0), at(2026, 3, 11, 21, 30), SessionColor::mauve)}},
        {WeekdayKey::thursday, {historyFolvin("Night", at(2026, 3, 12, 23, 0), at(2026, 3, 13, 1, 0))}},
        {WeekdayKey::friday, {historyFolvin("Ship", at(2026, 3, 13, 7, 0), at(2026, 3, 13, 11, 0), SessionColor::indigo)}},
    };
}

// The week start has to be the Monday of the fixture week; now is Friday evening, after the last
// session has ended.
WeeklyCardContent renderContent(AchievementCardStyle style, AchievementCardFormat format)
{
    WeeklyCardContent content;
    content.folvinsByWeekday = renderFixtureWeek();
    content.weekStart = QDate(2026, 3, 9);
    content.style = style;
    content.format = format;
    content.now = at(2026, 3, 13, 18, 0);
    return content;
}

// Sums the differences of the three channels, from 0 for equal colours to 3 for black against
// white. Alpha is ignored, so a transparent background has to be tested by its alpha instead.
double cardDistance(QColor a, QColor b)
{
    return std::abs(a.redF() - b.redF()) + std::abs(a.greenF() - b.greenF()) + std::abs(a.blueF() - b.blueF());
}

// Every style in both formats, saved beside the test binary for a look (not committed).
TEST(CardRender, EveryStyleAndFormatDrawsItsMarksInsideTheirRows)
{
    const QString out = QCoreApplication::applicationDirPath() + QStringLiteral("/card-renders");
    QDir().mkpath(out);
    for (AchievementCardFormat format : allAchievementCardFormats) {
        for (AchievementCardStyle style : allAchievementCardStyles) {
            // Names the combination in each failure message, since a single test runs them all.
            SCOPED_TRACE((rawValue(style) + QLatin1Char('-') + rawValue(format)).toStdString());
            const WeeklyCardContent content = renderContent(style, format);
            const QImage image = CardExport::render(content);
            ASSERT_EQ(image.size(), cardSize(format).toSize());
            ASSERT_TRUE(image.hasAlphaChannel());
            image.save(out + QLatin1Char('/') + CardExport::fileName(content.weekStart, style, format));

            const WeeklyCard::Layout layout = WeeklyCard::layout(content);
            // The late session ends at 21:30, and 21 * 60 + 30 = 1290 minutes, so the scale
            // stretches that far.
            EXPECT_EQ(layout.windowEndMinutes, 1290);
            // The rows stack inside the card, above the footer.
            for (size_t i = 0; i < layout.rows.size(); ++i) {
                const auto& row = layout.rows[i];
                EXPECT_TRUE(QRectF(QPointF(0, 0), layout.size).contains(row.row));
                if (i > 0) {
                    // Strictly greater: rows may neither overlap nor touch.
                    EXPECT_GT(row.row.top(), layout.rows[i - 1].row.bottom());
                }
            }
            EXPECT_GT(layout.annotation.top(), layout.rows.back().row.bottom());
            EXPECT_LE(layout.wordmark.bottom(), layout.size.height());

            int marks = 0;
            const QColor background = CardPalette::background(style);
            for (const auto& row : layout.rows) {
                for (const CardMark& m : row.marks) {
                    ++marks;
                    const QRectF drawnAt = WeeklyCard::markRect(layout, row, m, style);
                    EXPECT_TRUE(row.row.contains(drawnAt)) << "mark outside its row";
                    // The small slack takes up floating-point error when a mark ends exactly at
                    // the edge of the bar.
                    EXPECT_GE(drawnAt.left(), row.bar.left() - 1e-9);
                    EXPECT_LE(drawnAt.right(), row.bar.right() + 1e-9);
                    // Where the layout puts a mark, the picture shows its colour over the paper.
                    const double a = WeeklyCard::markOpacity(style);
                    // Usually the mark's colour is mixed with the card background by the style's
                    // opacity. On a transparent card there is nothing to mix with, so the mark's
                    // own colour is expected.
                    const QColor expected = background.alpha() == 0
                        ? m.color
                        : QColor::fromRgbF(float(m.color.redF() * a + background.redF() * (1 - a)),
                                           float(m.color.greenF() * a + background.greenF() * (1 - a)),
                                           float(m.color.blueF() * a + background.blueF() * (1 - a)));
                    // The centre is sampled because antialiased edges would mix in the background.
                    const QColor drawn = image.pixelColor(drawnAt.center().toPoint());
                    EXPECT_LT(cardDistance(drawn, expected), 0.12)
                        << "mark at " << drawnAt.center().x() << "," << drawnAt.center().y() << " drawn "
                        << drawn.name().toStdString() << " expected " << expected.name().toStdString();
                }
            }
            // Monday 2, Wednesday 2, Friday 1; the overnight Thursday session lies outside the scale.
            EXPECT_EQ(marks, 5);

            // Nearly nothing drawn shows as a picture that is almost all background.
            int differing = 0;
            // Every third pixel in both directions looks at one in nine, which is enough to tell a
            // drawn card from a blank one.
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3) {
                    const QColor c = image.pixelColor(x, y);
                    // On a transparent card anything with alpha counts as drawn; on the others a
                    // colour must clearly differ from the background.
                    if (background.alpha() == 0 ? c.alpha() > 0 : cardDistance(c, background) > 0.1)
                        ++differing;
                }
            EXPECT_GT(differing, 1000);
            // The corner is fully opaque on the filled styles, so the background reaches the edges
            // of the image.
            EXPECT_EQ(image.pixelColor(2, 2).alpha(), style == AchievementCardStyle::transparent ? 0 : 255);
        }
    }
}

TEST(CardRender, RowsHiddenBeforeTheyAppearAndAnEmptyWeekStillRenders)
{
    WeeklyCardContent empty = renderContent(AchievementCardStyle::minimalistMono, AchievementCardFormat::sticker);
    // Even the weekday keys are gone now, so the layout has to manage without any entry.
    empty.folvinsByWeekday.clear();
    const WeeklyCard::Layout layout = WeeklyCard::layout(empty);
    // With no sessions the scale ends at 20:00, or 1200 minutes.
    EXPECT_EQ(layout.windowEndMinutes, 1200);
    EXPECT_FALSE(layout.axis.isEmpty());
    EXPECT_FALSE(CardExport::render(empty).isNull());

    const WeeklyCardContent week = renderContent(AchievementCardStyle::classic, AchievementCardFormat::sticker);
    QImage hidden(cardSize(week.format).toSize(), QImage::Format_ARGB32_Premultiplied);
    hidden.fill(Qt::transparent);
    {
        // The block ends the painter before the image is read; pixels should not be read while it
        // is still active.
        QPainter p(&hidden);
        // One progress value for each of the five weekday rows; at 0.0 a row has not begun to
        // appear.
        WeeklyCard::paint(p, week, std::vector<double>(5, 0.0));
    }
    const WeeklyCard::Layout weekLayout = WeeklyCard::layout(week);
    const auto& monday = weekLayout.rows[0];
    const CardMark& first = monday.marks.front();
    // A mark's x is relative to the left edge of its bar, so the bar's position is added to get a
    // point on the card.
    const QPoint centre = QPointF(monday.bar.left() + first.x + first.width / 2, monday.bar.center().y()).toPoint();
    // Only the background may show at the spot where Monday's first mark would be.
    EXPECT_LT(cardDistance(hidden.pixelColor(centre), CardPalette::background(week.style)), 0.02);
}

class CardExportTest : public testing::Test {
protected:
    WeeklyCardContent content = renderContent(AchievementCardStyle::transparent, AchievementCardFormat::story);
};

TEST_F(CardExportTest, WritesIntoTheXdgDownloadsFolderAndReplacesAnOlderFile)
{
    // The user's Downloads folder as the XDG user dirs name it.
    const QString home = QDir::homePath();
    // XDG_CONFIG_HOME must point to an existing folder that can be written to, since QFile creates
    // the file but not its parents.
    QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    dirs.close();
    EXPECT_EQ(CardExport::downloadsFolder(), home + QStringLiteral("/Fetched"));

    // Monday 9 March 2026 starts ISO week 11, which gives the W11 in the name.
    const QString expected = home + QStringLiteral("/Fetched/velled-week-2026-W11-transparent-story.png");
    QDir().mkpath(home + QStringLiteral("/Fetched"));
    QFile old(expected);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content is not a PNG, so reading an image back below proves that the file was
    // replaced.
    old.write("old");
    old.close();

    test::LogCapture logs;
    const std::optional<QString> path = CardExport::exportPng(content);
    ASSERT_EQ(path, expected);
    EXPECT_TRUE(logs.messages().isEmpty());
    QImageReader reader(expected);
    const QImage png = reader.read();
    ASSERT_FALSE(png.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(png.size(), QSize(1080, 1920));
    EXPECT_TRUE(png.hasAlphaChannel());
    // The transparency must survive the trip through the PNG encoder, not just exist in memory.
    EXPECT_EQ(png.pixelColor(2, 2).alpha(), 0);
    // Nothing else left behind: no temporary file.
    EXPECT_EQ(QDir(home + QStringLiteral("/Fetched")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(CardExportTest, AMissingFolderIsMadeAndAnUnwritableOneFailsWithTheLogLine)
{
    test::TempDir dir;
    // Two levels are missing, so the export has to create the parent folder as well.
    const QString missing = dir.file(QStringLiteral("a/b"));
    EXPECT_TRUE(CardExport::exportPng(content, missing).has_value());

    // A "folder" that is a file cannot hold the card, whoever runs the test.
    const QString notAFolder = dir.write(QStringLiteral("Downloads"), "a file");
    // Capturing starts after the successful export, so the message found can only belong to the
    // failing one.
    test::LogCapture logs;
    EXPECT_EQ(CardExport::exportPng(content, notAFolder), std::nullopt);
    EXPECT_TRUE(logs.anyContains(QStringLiteral("achievement card write failed: ")));
    // The failed export must leave what stood in its way unchanged.
    EXPECT_EQ(dir.read(QStringLiteral("Downloads")), QByteArray("a file"));
}

} // namespace
} // namespace velled
