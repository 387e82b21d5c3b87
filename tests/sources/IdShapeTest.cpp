/*
 * Table-driven checks that isNotionId and isTrelloId accept well-formed ids and turn down text
 * holding path, query or escape characters, which would change the meaning of a URL.
 */
#include "sources/notion/NotionId.h"
#include "sources/trello/TrelloId.h"

#include <QString>

#include <gtest/gtest.h>

using namespace velled;

namespace {

TEST(IdShape, NotionIdsAreThirtyTwoHexDigitsWithOptionalDashes)
{
    // The slash and space rows still hold 32 hex digits, so counting digits while skipping other
    // characters would wrongly pass them. The row ending in g has the right length and fails on
    // that one character.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"0f3a9c1e2b4d4e6f8a0b1c2d3e4f5a6b", true},
        {"0F3A9C1E-2B4D-4E6F-8A0B-1C2D3E4F5A6B", true},
        {"0f3a9c1e2b4d4e6f8a0b1c2d3e4f5a6", false},   // 31 digits
        {"0f3a9c1e2b4d4e6f8a0b1c2d3e4f5a6b7", false}, // 33 digits
        {"0f3a9c1e2b4d4e6f8a0b1c2d3e4f5a6g", false},
        {"0f3a9c1e/2b4d4e6f8a0b1c2d3e4f5a6b", false},
        {"../0f3a9c1e2b4d4e6f8a0b1c2d3e4f5a", false},
        {"0f3a9c1e2b4d4e6f8a0b1c2d3e4f5a6b?x=1", false},
        {"0f3a9c1e 2b4d4e6f8a0b1c2d3e4f5a6b", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ doesn't stop the loop, so the trace tells which row failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isNotionId(QString::fromUtf8(c.text)), c.valid);
    }
    // Fullwidth digits are digits to Unicode, not to a URL.
    EXPECT_FALSE(isNotionId(QString(32, QChar(0xFF11))));
}

TEST(IdShape, TrelloIdsAreAsciiLettersAndDigits)
{
    // No length is fixed here: 24 and 8 characters both pass. Unlike Notion ids, a dash is
    // refused.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"5f8e7d6c5b4a39281706f5e4", true},
        {"aBc123XY", true},
        {"", false},
        {"5f8e7d6c/5b4a", false},
        {"..", false},
        {"abc%2F", false},
        {"abc def", false},
        {"abc-def", false},
        {"äbc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Decoding as UTF-8 makes ä a single letter outside ASCII, which a Unicode-aware letter
        // test would let through.
        EXPECT_EQ(isTrelloId(QString::fromUtf8(c.text)), c.valid);
    }
}

} // namespace
