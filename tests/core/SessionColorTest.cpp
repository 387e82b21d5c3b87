/*
 * Pins down the stored names, texts, palette and random choice of session colours, and how the
 * chosen scheme is kept in settings. The first tests are table driven: rows state the expected
 * strings or RGB values and are compared with the conversion functions in both directions. The
 * later ones put a config object on top of a store, in memory or in an INI file, and check what it
 * reads, what it writes and when it signals. Stored strings are a persistent format, so a changed
 * spelling here means settings already on disk stop being recognised.
 */
#include "core/SessionColor.h"
#include "core/SessionColorSchemeConfig.h"
#include "files/Defaults.h"
#include "files/Paths.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <map>

using namespace velled;

namespace {

// Goes through the eight colours both ways, then feeds in near misses. Decoding compares the whole
// string, with no trimming and no case folding, and reports a mismatch as nullopt rather than as
// some default colour.
TEST(SessionColor, StoredStringsDecodeExactlyAndNothingElse)
{
    const std::pair<SessionColor, const char*> colors[] = {
        {SessionColor::petrol, "petrol"}, {SessionColor::sage, "sage"},   {SessionColor::amber, "amber"},
        {SessionColor::mauve, "mauve"},   {SessionColor::sand, "sand"},   {SessionColor::slate, "slate"},
        {SessionColor::bordeaux, "bordeaux"}, {SessionColor::indigo, "indigo"},
    };
    for (const auto& [color, stored] : colors) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(toString(color), QLatin1String(stored));
        EXPECT_EQ(sessionColorFromString(QString::fromLatin1(stored)), color);
    }
    // Covers other case, a trailing and a leading space, the empty string, an unknown name and a
    // number. "0" must fail too, so a numeric enum value is not accepted in place of a name.
    for (const char* text : {"Amber", "AMBER", "amber ", " sage", "", "purple", "0"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sessionColorFromString(QString::fromLatin1(text)), std::nullopt);
    }
}

// The rows are in the same order as allSessionColorSchemes, so this test fixes the order of that
// list as well as the strings. A new scheme needs a row at the matching position.
TEST(SessionColor, SchemeStringsAndTextsFollowTheTable)
{
    const struct {
        SessionColorScheme scheme;
        const char* stored;
        const char* displayName;
    } schemes[] = {
        {SessionColorScheme::calm, "calm", "Calm"},
        {SessionColorScheme::vivid, "vivid", "Vivid"},
        {SessionColorScheme::pastel, "pastel", "Pastel"},
        {SessionColorScheme::botanical, "botanical", "Botanical"},
        {SessionColorScheme::twilight, "twilight", "Twilight"},
        {SessionColorScheme::ocean, "ocean", "Ocean"},
        {SessionColorScheme::sunset, "sunset", "Sunset"},
        {SessionColorScheme::solarized, "solarized", "Solarized"},
        {SessionColorScheme::editorial, "editorial", "Editorial"},
        {SessionColorScheme::nordic, "nordic", "Nordic"},
        {SessionColorScheme::highContrast, "highContrast", "High contrast"},
    };
    // Must be an ASSERT: the loop below indexes allSessionColorSchemes with the row number, so a
    // shorter list would be read past its end if the test went on.
    ASSERT_EQ(std::size(schemes), allSessionColorSchemes.size());
    for (std::size_t i = 0; i < std::size(schemes); ++i) {
        const auto& row = schemes[i];
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(allSessionColorSchemes[i], row.scheme);
        EXPECT_EQ(toString(row.scheme), QLatin1String(row.stored));
        EXPECT_EQ(sessionColorSchemeFromString(QString::fromLatin1(row.stored)), row.scheme);
        EXPECT_EQ(displayName(row.scheme), QLatin1String(row.displayName));
        EXPECT_FALSE(summary(row.scheme).isEmpty());
    }
    // The stored form is camel case and differs from the display name: "highContrast" decodes,
    // while "High contrast", which the user sees, does not. Passing display text to the decoder
    // therefore yields nullopt.
    for (const char* text : {"Calm", "highcontrast", "HighContrast", "high contrast", "High contrast", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sessionColorSchemeFromString(QString::fromLatin1(text)), std::nullopt);
    }
    EXPECT_EQ(summary(SessionColorScheme::calm),
              QStringLiteral("Default — 8 muted earth tones from the original Folvin palette."));
    // The text begins with a space because it is the last sentence of a longer summary, and
    // endsWith checks the separator along with it.
    EXPECT_TRUE(summary(SessionColorScheme::solarized).endsWith(u" Familiar for devs who live in Solarized."));
}

TEST(SessionColor, PaletteIsIndexedBySchemeThenColour)
{
    // First and last column of every row, plus the amber of calm: a shifted row or
    // swapped axes shows up here.
    const struct {
        SessionColorScheme scheme;
        SessionColor color;
        // Plain 24-bit RGB with no alpha byte. A function that returned 0xFFC89058 for the amber
        // of calm would fail against 0xC89058.
        quint32 rgb;
    } cases[] = {
        {SessionColorScheme::calm, SessionColor::amber, 0xC89058},
        {SessionColorScheme::calm, SessionColor::petrol, 0x5A8A8C},
        {SessionColorScheme::calm, SessionColor::indigo, 0x7D8ACC},
        {SessionColorScheme::vivid, SessionColor::petrol, 0x3FA0A4},
        {SessionColorScheme::vivid, SessionColor::indigo, 0x6878DC},
        {SessionColorScheme::pastel, SessionColor::petrol, 0x9CB8B9},
        {SessionColorScheme::pastel, SessionColor::indigo, 0xB0B8DC},
        {SessionColorScheme::botanical, SessionColor::petrol, 0x5E837B},
        {SessionColorScheme::botanical, SessionColor::indigo, 0x8A9AB3},
        {SessionColorScheme::twilight, SessionColor::petrol, 0x64818A},
        {SessionColorScheme::twilight, SessionColor::indigo, 0x8B8DBA},
        {SessionColorScheme::ocean, SessionColor::petrol, 0x1F5F70},
        {SessionColorScheme::ocean, SessionColor::indigo, 0x2C4470},
        {SessionColorScheme::sunset, SessionColor::petrol, 0x4F668A},
        {SessionColorScheme::sunset, SessionColor::indigo, 0x5B4A85},
        {SessionColorScheme::solarized, SessionColor::petrol, 0x2AA198},
        {SessionColorScheme::solarized, SessionColor::bordeaux, 0xDC322F},
        {SessionColorScheme::solarized, SessionColor::indigo, 0xD33682},
        {SessionColorScheme::editorial, SessionColor::petrol, 0x3D5C5F},
        {SessionColorScheme::editorial, SessionColor::indigo, 0x384568},
        {SessionColorScheme::nordic, SessionColor::petrol, 0x6E8688},
        {SessionColorScheme::nordic, SessionColor::indigo, 0x7C95A8},
        {SessionColorScheme::highContrast, SessionColor::petrol, 0x008B8B},
        {SessionColorScheme::highContrast, SessionColor::indigo, 0x3050C8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(toString(c.scheme) + u'/' + toString(c.color)));
        // rgbHex takes the colour first and the scheme second, the reverse of the order in the
        // rows.
        EXPECT_EQ(rgbHex(c.color, c.scheme), c.rgb);
    }
}

// Draws many colours for no exclusion and then for each colour excluded in turn, and compares the
// counts. It guards against the shortcut of drawing from all eight and moving on to the next
// colour on a hit, which would favour that neighbour.
TEST(SessionColor, RandomDrawSkipsTheExcludedColourAndSpreadsEvenly)
{
    // The fixed seed makes the counts repeat from run to run, so the bounds below cannot fail by
    // chance on one run and pass on the next.
    QRandomGenerator random(20260310);
    std::vector<std::optional<SessionColor>> exclusions{std::nullopt};
    exclusions.insert(exclusions.end(), allSessionColors.begin(), allSessionColors.end());
    for (const auto& excluded : exclusions) {
        SCOPED_TRACE(excluded ? qPrintable(toString(*excluded)) : "none");
        // Draws scale with the number of colours left, 8000 for eight and 7000 for seven, so the
        // expected count per colour is 1000 in both cases and one pair of bounds fits.
        const int candidates = excluded ? 7 : 8;
        const int draws = 1000 * candidates;
        std::map<SessionColor, int> counts;
        for (int i = 0; i < draws; ++i)
            ++counts[randomSessionColor(excluded, random)];
        for (SessionColor color : allSessionColors) {
            SCOPED_TRACE(qPrintable(toString(color)));
            // A nullopt exclusion compares unequal to every colour, so in the "none" round all
            // eight take the else branch. Reading counts[color] for a colour that was not drawn
            // inserts a zero, which is what the check for the excluded one relies on.
            if (color == excluded) {
                EXPECT_EQ(counts[color], 0);
            } else {
                // About 1000 each; a neighbour that inherits the excluded colour's share gets 2000.
                EXPECT_GT(counts[color], 850);
                // With 1000 expected, the standard deviation is about 30 (for seven colours, the
                // root of 7000 × 1/7 × 6/7), so a margin of 150 is five deviations wide, yet far
                // below the 2000 of a skewed draw.
                EXPECT_LT(counts[color], 1150);
            }
        }
    }
}

// Loading falls back to calm for a missing, misspelt or empty value, and must do so without
// repairing the store. What was there before the config was built is still there afterwards, even
// if it could not be read.
TEST(SessionColorSchemeConfig, LoadsOnlyAnExactStoredStringAndLeavesTheStoreAlone)
{
    const struct {
        std::optional<QString> stored;
        SessionColorScheme expected;
    } cases[] = {
        {std::nullopt, SessionColorScheme::calm},
        {QStringLiteral("vivid"), SessionColorScheme::vivid},
        {QStringLiteral("highContrast"), SessionColorScheme::highContrast},
        {QStringLiteral("Vivid"), SessionColorScheme::calm},
        {QStringLiteral("highcontrast"), SessionColorScheme::calm},
        {QStringLiteral(" ocean"), SessionColorScheme::calm},
        {QString(), SessionColorScheme::calm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? qPrintable(u'"' + *c.stored + u'"') : "absent");
        MemoryDefaults defaults;
        // An absent key and a stored empty string are separate cases: nullopt skips the write,
        // while QString() does create the key.
        if (c.stored)
            defaults.setValue(SessionColorSchemeConfig::defaultsKey, *c.stored);
        SessionColorSchemeConfig config(defaults);
        EXPECT_EQ(config.scheme(), c.expected);
        // Fails if the constructor writes its fallback back to the store, which would turn
        // "absent" into an explicit choice of calm.
        EXPECT_EQ(defaults.contains(SessionColorSchemeConfig::defaultsKey), c.stored.has_value());
        if (c.stored) {
            EXPECT_EQ(defaults.stringValue(SessionColorSchemeConfig::defaultsKey), *c.stored);
        }
    }
}

// Follows one scheme from setScheme through the signal to the file and back. It needs a defaults
// file without a scheme key at the start, because the first step expects calm to be the current
// value and the key to be missing.
TEST(SessionColorSchemeConfig, PickingStoresThenAnnouncesOnlyRealChanges)
{
    const QString file = paths::defaultsFile();
    {
        IniDefaults defaults(file);
        SessionColorSchemeConfig config(defaults);
        QList<std::optional<QString>> storedAtSignal;
        // Reads the store while the signal is being delivered, not afterwards. The recorded value
        // thus shows whether setScheme had already stored the new scheme when it told its
        // listeners.
        QObject::connect(&config, &SessionColorSchemeConfig::schemeChanged, [&] {
            storedAtSignal.append(defaults.stringValue(SessionColorSchemeConfig::defaultsKey));
        });

        // Calm is already in effect through the fallback, so picking it is no change: no signal,
        // and the key stays absent.
        config.setScheme(SessionColorScheme::calm);
        EXPECT_TRUE(storedAtSignal.isEmpty());
        EXPECT_FALSE(defaults.contains(SessionColorSchemeConfig::defaultsKey));

        config.setScheme(SessionColorScheme::highContrast);
        EXPECT_EQ(config.scheme(), SessionColorScheme::highContrast);
        EXPECT_EQ(storedAtSignal, (QList<std::optional<QString>>{QStringLiteral("highContrast")}));

        // Picking the same scheme again must not signal a second time, so the list keeps its
        // single entry.
        config.setScheme(SessionColorScheme::highContrast);
        EXPECT_EQ(storedAtSignal.size(), 1);
    }
    // The first store and config went out of scope with the block above, so the scheme read here
    // can only have come through the file.
    IniDefaults reopened(file);
    EXPECT_EQ(SessionColorSchemeConfig(reopened).scheme(), SessionColorScheme::highContrast);
}

} // namespace
