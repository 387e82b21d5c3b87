/*
 * Translates colours and schemes into stored names, display texts and RGB values by using the enum
 * value as an index into constant tables, and finds the enum for a stored name by searching those
 * same tables. Nothing but position ties the enums to the tables, so a reordering or insertion in
 * one has to be made in the others too. No state is kept between calls; the random draw advances
 * the generator its caller passes in.
 */
#include "core/SessionColor.h"

#include <QRandomGenerator>

#include <random>

namespace velled {

namespace {

// Must follow the order of SessionColor: amber has value 2 and is element 2 here. These texts are
// also what is stored, so after a rename sessionColorFromString no longer recognises names saved
// earlier.
constexpr std::array<const char*, 8> colorNames{
    "petrol", "sage", "amber", "mauve", "sand", "slate", "bordeaux", "indigo",
};

// Only `stored` takes part in reading a scheme back; the other two texts can be reworded without
// touching saved settings.
struct SchemeText {
    const char* stored;
    const char* displayName;
    const char* summary;
};

constexpr std::array<SchemeText, 11> schemeTexts{{
    {"calm", "Calm", "Default — 8 muted earth tones from the original Folvin palette."},
    {"vivid", "Vivid", "Same hues, higher saturation. Stripes pop more against light backgrounds."},
    {"pastel", "Pastel", "Softer, lighter — best paired with bold day-line chromes."},
    {"botanical", "Botanical",
     "Plant-inspired calm — sage, terracotta, dusty mauve, stone. Earthy and grounded."},
    {"twilight", "Twilight", "Dusky tones — deep blues, soft purples, gentle pinks. Quiet evening palette."},
    {"ocean", "Ocean", "Coastal — deep ocean blues, kelp green, coral, beach sand. Cool and serene."},
    {"sunset", "Sunset", "Golden hour — peach, dusty rose, plum, twilight blue. Warm and romantic."},
    {"solarized", "Solarized",
     "Borrowed from Solarized, the terminal palette its author published for everyone to use. "
     "Familiar for devs who live in Solarized."},
    {"editorial", "Editorial",
     "Magazine-print sophistication — ochre, ink navy, deep burgundy, graphite. For designers and writers."},
    {"nordic", "Nordic", "Scandinavian hygge — dusty teal, warm wood, oat, muted burgundy. Minimalist warmth."},
    {"highContrast", "High contrast", "Bold, near-pure colors. Best for busy wallpapers."},
}};

// Rows follow the scheme order, columns the colour order.
constexpr quint32 palette[11][8] = {
    {0x5A8A8C, 0x94A78D, 0xC89058, 0xA888A4, 0xC8AA75, 0x7886A0, 0xA55C6C, 0x7D8ACC}, // calm
    {0x3FA0A4, 0x78B36C, 0xE89534, 0xB86CB8, 0xE8B650, 0x5E72A8, 0xC24E64, 0x6878DC}, // vivid
    {0x9CB8B9, 0xBFD0BB, 0xE0BC95, 0xC9B5C7, 0xE2D2A8, 0xABB5C5, 0xCAA0AB, 0xB0B8DC}, // pastel
    {0x5E837B, 0xA0B59A, 0xC39078, 0xA09190, 0xC4B68C, 0x8F8E89, 0xA57C7A, 0x8A9AB3}, // botanical
    {0x64818A, 0x8AA09A, 0xC99587, 0xB49AB6, 0xC3A399, 0x8492A6, 0x9B788C, 0x8B8DBA}, // twilight
    {0x1F5F70, 0x5A8C72, 0xC8946A, 0xB89498, 0xD5BC85, 0x586E94, 0xB85850, 0x2C4470}, // ocean
    {0x4F668A, 0x9CA582, 0xE29760, 0xC9809A, 0xEDB585, 0x7470A2, 0xB05568, 0x5B4A85}, // sunset
    {0x2AA198, 0x859900, 0xB58900, 0x6C71C4, 0xCB4B16, 0x268BD2, 0xDC322F, 0xD33682}, // solarized
    {0x3D5C5F, 0x7B7C4A, 0xB08A3E, 0x876977, 0xC9B98A, 0x4C525C, 0x763042, 0x384568}, // editorial
    {0x6E8688, 0xA5AC95, 0xC49870, 0xA28F94, 0xD4C5A8, 0x86877F, 0x955A60, 0x7C95A8}, // nordic
    {0x008B8B, 0x4FBF60, 0xFF8C00, 0xC040C0, 0xF5C500, 0x607080, 0xCC0033, 0x3050C8}, // highContrast
};

// The index is not checked, so `scheme` has to be one of the declared enumerators.
const SchemeText& textOf(SessionColorScheme scheme) { return schemeTexts[std::size_t(scheme)]; }

} // namespace

QString toString(SessionColor color) { return QString::fromLatin1(colorNames[std::size_t(color)]); }

std::optional<SessionColor> sessionColorFromString(QStringView text)
{
    for (SessionColor color : allSessionColors) {
        if (text == QLatin1StringView(colorNames[std::size_t(color)]))
            return color;
    }
    return std::nullopt;
}

SessionColor randomSessionColor(std::optional<SessionColor> excluding, QRandomGenerator& random)
{
    // The allowed colours are packed at the front and `count` marks where they end. Excluding sage
    // leaves seven, with amber moved up to index 1, and the draw runs over 0 to 6.
    std::array<SessionColor, 8> candidates{};
    std::size_t count = 0;
    for (SessionColor color : allSessionColors) {
        // Without an exclusion this comparison is true for every colour, because a value never
        // equals an empty optional, and all eight stay in.
        if (color != excluding)
            candidates[count++] = color;
    }
    // The standard distribution rejects out-of-range draws, so every candidate is equally likely.
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    return candidates[pick(random)];
}

QString toString(SessionColorScheme scheme) { return QString::fromLatin1(textOf(scheme).stored); }

std::optional<SessionColorScheme> sessionColorSchemeFromString(QStringView text)
{
    for (SessionColorScheme scheme : allSessionColorSchemes) {
        if (text == QLatin1StringView(textOf(scheme).stored))
            return scheme;
    }
    return std::nullopt;
}

QString displayName(SessionColorScheme scheme) { return QString::fromUtf8(textOf(scheme).displayName); }

// The summaries contain em dashes, which fromLatin1 would turn into several wrong characters,
// hence UTF-8 here.
QString summary(SessionColorScheme scheme) { return QString::fromUtf8(textOf(scheme).summary); }

quint32 rgbHex(SessionColor color, SessionColorScheme scheme)
{
    // Scheme picks the row and colour the column: mauve in ocean is palette[5][3], 0xB89498.
    return palette[std::size_t(scheme)][std::size_t(color)];
}

} // namespace velled
