/*
 * Checks how a typed note becomes bullets, from single lines up to the finished text. Parsing
 * gives each non-blank line a level and a trimmed text, the tree builder nests those lines by
 * level, and the dash list writes them out as indented text. The header tests pin down the time
 * stamp put above a note. The cases sit in tables, and the trace names the row that failed.
 */
#include "store/writeback/DoneNoteFormat.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace velled;

namespace {

TEST(DoneNoteFormat, ParsesIndentationByPairsOfSpaces)
{
    // The level is the number of leading spaces halved and rounded down: three spaces give 1, one
    // space gives 0. Counting stops at the first other character, so a tab adds nothing and is
    // trimmed away with the spaces after it. A line with no text left has no value at all, which
    // differs from an empty text at level 0.
    const struct {
        const char* line;
        std::optional<ParsedNoteLine> expected;
    } cases[] = {
        {"Shipped it", ParsedNoteLine{0, "Shipped it"}},
        {"  child", ParsedNoteLine{1, "child"}},
        {"   three spaces", ParsedNoteLine{1, "three spaces"}},
        {"    four spaces", ParsedNoteLine{2, "four spaces"}},
        {" one space", ParsedNoteLine{0, "one space"}},
        {"\ttab", ParsedNoteLine{0, "tab"}},
        {"  \t  tab between", ParsedNoteLine{1, "tab between"}},
        {"- dash kept", ParsedNoteLine{0, "- dash kept"}},
        {"  • bullet kept  ", ParsedNoteLine{1, "• bullet kept"}},
        {"trailing CR\r", ParsedNoteLine{0, "trailing CR"}},
        {"", std::nullopt},
        {"      ", std::nullopt},
        {"\t", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parseNoteLine(QString::fromUtf8(c.line)), c.expected);
    }
}

TEST(DoneNoteFormat, BlankLinesVanish)
{
    // The line of three spaces would be level 1 by its indentation, but it is dropped and leaves
    // no empty bullet between "a" and "b".
    const QList<ParsedNoteLine> lines = parseNoteLines(QStringLiteral("a\n\n   \n  b\n\nc"));
    EXPECT_EQ(lines, (QList<ParsedNoteLine>{{0, "a"}, {1, "b"}, {0, "c"}}));
    EXPECT_TRUE(parseNoteLines(QStringLiteral("\n \n")).isEmpty());
}

// A bullet without children, to keep the expected trees short.
NoteBullet leaf(const char* body)
{
    return NoteBullet{QString::fromUtf8(body), {}};
}

TEST(DoneNoteFormat, BuildsTheBulletTree)
{
    // A line hangs under the nearest line before it with a lower level, and without one it is a
    // root. In 0, 3, 1 the last line skips "x" at level 3 and lands under "a", so both are its
    // children. The size of a jump is not kept in the tree.
    const struct {
        const char* name;
        QList<ParsedNoteLine> lines;
        QList<NoteBullet> roots;
    } cases[] = {
        {"levels 0 1 1 0 2",
         {{0, "a"}, {1, "a1"}, {1, "a2"}, {0, "b"}, {2, "b1"}},
         {NoteBullet{"a", {leaf("a1"), leaf("a2")}}, NoteBullet{"b", {leaf("b1")}}}},
        {"a first line at level 2 is a root", {{2, "deep"}, {0, "top"}}, {leaf("deep"), leaf("top")}},
        {"a jump from 0 to 3 is a child", {{0, "a"}, {3, "x"}, {1, "y"}}, {NoteBullet{"a", {leaf("x"), leaf("y")}}}},
        {"back up one level",
         {{0, "a"}, {1, "b"}, {2, "c"}, {1, "d"}},
         {NoteBullet{"a", {NoteBullet{"b", {leaf("c")}}, leaf("d")}}}},
        {"same level are siblings", {{1, "x"}, {1, "y"}}, {leaf("x"), leaf("y")}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buildBulletTree(c.lines), c.roots);
    }
}

TEST(DoneNoteFormat, DashList)
{
    // Unlike the tree, the text keeps the typed level: "deep" at level 2 directly under "a" is
    // still indented by four spaces. A dash that was typed counts as text and gets another one in
    // front.
    const struct {
        const char* note;
        const char* dashes;
    } cases[] = {
        {"Wrote the draft\n  sent to Anna", "- Wrote the draft\n  - sent to Anna"},
        {"- already dashed", "- - already dashed"},
        {"a\n\n\n    deep\n \nb", "- a\n    - deep\n- b"},
        {"\n  \n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(noteAsDashList(QString::fromUtf8(c.note)), QString::fromUtf8(c.dashes));
    }
}

TEST(DoneNoteFormat, HeaderUsesLocalTime)
{
    // A local time is printed as it is, with hour and minute padded to two digits. In the second
    // case the conversion also moves the date on to the next day.
    EXPECT_EQ(doneNoteHeader(QDateTime(QDate(2026, 12, 13), QTime(9, 5), Qt::LocalTime)),
              QStringLiteral("Velled \u2014 2026-12-13 09:05"));
    // The tests run in Europe/Berlin: a summer UTC moment is two hours later there.
    EXPECT_EQ(doneNoteHeader(QDateTime(QDate(2026, 7, 1), QTime(22, 30), QTimeZone::utc())),
              QStringLiteral("Velled \u2014 2026-07-02 00:30"));
}

} // namespace
