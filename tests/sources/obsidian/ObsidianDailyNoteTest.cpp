/*
 * Checks how the daily note's settings are read from a vault, how a date format is rendered, and
 * how both combine into a path relative to the vault. Reading never fails: what is missing or
 * malformed becomes the default folder or format. Building the path can fail, and then gives no
 * value.
 */
#include "sources/obsidian/ObsidianDailyNote.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace velled;
namespace D = velled::ObsidianDailyNote;

namespace {

// Each member falls back by itself, so a folder without a format keeps the folder and takes the
// default format. Leading slashes are removed to make the folder relative to the vault, while a
// trailing one is kept: "///x/" becomes "x/".
TEST(ObsidianDailyNoteConfig, FallsBackToDefaultsAndCleansTheFolder)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> file; // nothing: no settings file at all
        D::Config expected;
    };
    const QString ymd = QStringLiteral("YYYY-MM-DD");
    const Case cases[] = {
        {"no file", std::nullopt, {QString(), ymd}},
        {"not json", QByteArray("{folder:"), {QString(), ymd}},
        {"array", QByteArray("[1,2]"), {QString(), ymd}},
        {"both", QByteArray(R"({"folder":"/Journal/Daily","format":"DD.MM.YY","other":1})"),
         {QStringLiteral("Journal/Daily"), QStringLiteral("DD.MM.YY")}},
        {"leading slashes", QByteArray(R"({"folder":"///x/"})"), {QStringLiteral("x/"), ymd}},
        {"wrong types", QByteArray(R"({"folder":5,"format":7})"), {QString(), ymd}},
        // A blank format would name the note ".md": it means the default.
        {"empty format", QByteArray(R"({"format":""})"), {QString(), ymd}},
        {"blank format", QByteArray(R"({"format":"  "})"), {QString(), ymd}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir vault;
        if (c.file)
            vault.write(QStringLiteral(".obsidian/daily-notes.json"), *c.file);
        EXPECT_EQ(D::readConfig(vault.path()), c.expected);
    }
}

TEST(ObsidianDailyNoteFormat, RendersTokensLongestFirstWithoutEscapes)
{
    // Month, day, hour and minute all have a single digit, so padded and unpadded tokens give
    // different text.
    const QDateTime tuesday(QDate(2024, 3, 5), QTime(9, 7), Qt::LocalTime);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // At each position the longest matching token is taken and the rest is read anew: YYYYY is
    // YYYY then Y, giving 2024 twice, and YYY is YY then Y, giving 24 and 2024. Brackets do not
    // protect text, so the D of [Daily] turns into 5. Letters that are no token, such as ss or hh,
    // stay.
    const std::pair<const char*, const char*> cases[] = {
        {"YYYY-MM-DD", "2024-03-05"},
        {"DD.MM.YY", "05.03.24"},
        {"YYYY/MM/YYYY-MM-DD", "2024/03/2024-03-05"},
        {"H:m", "9:7"},
        {"HH:mm", "09:07"},
        {"D/M", "5/3"},
        {"ss hh A", "ss hh A"},
        {"Do", "5o"},
        {"[Daily] YYYY", "[5aily] 2024"},
        {"YYYYY", "20242024"},
        {"YYY", "242024"},
        {"Y", "2024"},
        {"dddd ddd dd", "Tuesday Tue Tu"},
        {"MMMM MMM", "March Mar"},
        {"", ""},
    };
    for (const auto& [format, expected] : cases) {
        SCOPED_TRACE(format);
        EXPECT_EQ(D::formatDate(QString::fromUtf8(format), tuesday, english), QString::fromUtf8(expected));
    }
    // Years below 1000 keep four digits.
    EXPECT_EQ(D::formatDate(QStringLiteral("YYYY YY"), QDateTime(QDate(987, 1, 2), QTime(0, 0)), english),
              QStringLiteral("0987 87"));
}

TEST(ObsidianDailyNotePath, FollowsTheCalendarDayAndStaysInTheVault)
{
    // At 01:30 the calendar day has already turned, whatever the program's day boundary.
    const QDateTime night(QDate(2024, 3, 6), QTime(1, 30), Qt::LocalTime);
    // An empty config still names the note by the default format.
    EXPECT_EQ(D::relativePath({}, night), QStringLiteral("2024-03-06.md"));
    EXPECT_EQ(D::relativePath({QStringLiteral("Journal/Daily/"), QStringLiteral("YYYY/MM/YYYY-MM-DD")}, night),
              QStringLiteral("Journal/Daily/2024/03/2024-03-06.md"));
    EXPECT_EQ(D::relativePath({QStringLiteral("../outside"), D::kDefaultFormat}, night), std::nullopt);
    // The check looks at the resolved path, not just its start: this one begins inside the vault
    // and climbs out with the second "..". A ".." that stays inside is folded away, as in the last
    // case.
    EXPECT_EQ(D::relativePath({QStringLiteral("a/../../b"), D::kDefaultFormat}, night), std::nullopt);
    EXPECT_EQ(D::relativePath({QString(), QStringLiteral("../../YYYY")}, night), std::nullopt);
    EXPECT_EQ(D::relativePath({QStringLiteral("a/./b/.."), D::kDefaultFormat}, night),
              QStringLiteral("a/2024-03-06.md"));
}

} // namespace
