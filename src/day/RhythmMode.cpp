/*
 * Answers questions about a rhythm mode from one constant table and reads the fast-ping length
 * from the environment. A 0 in the minute columns comes out as nullopt, so callers can tell a
 * missing length from a real one. lengthsFor joins the two halves: an override, when given,
 * replaces the table's lengths for whatever mode is passed.
 */
#include "day/RhythmMode.h"

#include <charconv>
#include <cmath>

namespace velled::rhythm {

namespace {

// Seconds stand beside the minutes because off has no work minutes yet still a length of 900 s. In
// the other rows they have to equal workMinutes times 60, which is kept by hand.
struct ModeInfo {
    RhythmMode mode;
    const char16_t* raw;
    const char16_t* label;
    int workMinutes; // 0: none
    int breakMinutes;
    double workSeconds;
};

// RhythmModeStore saves the raw texts and matches them exactly, so changing one makes a mode saved
// under the old text read as off.
constexpr ModeInfo infos[] = {
    {RhythmMode::off, u"off", u"Off", 0, 0, 900},
    {RhythmMode::mode25, u"mode25", u"25 / 5", 25, 5, 1500},
    {RhythmMode::mode45, u"mode45", u"45 / 10", 45, 10, 2700},
    {RhythmMode::mode60, u"mode60", u"60 / 10", 60, 10, 3600},
    {RhythmMode::mode90, u"mode90", u"90 / 15", 90, 15, 5400},
};

const ModeInfo& info(RhythmMode mode)
{
    for (const ModeInfo& i : infos)
        if (i.mode == mode)
            return i;
    // A value outside the table is treated as off.
    return infos[0];
}

} // namespace

QString rawValue(RhythmMode mode) { return QString::fromUtf16(info(mode).raw); }

std::optional<RhythmMode> fromRawValue(const QString& raw)
{
    for (const ModeInfo& i : infos)
        if (raw == QStringView(i.raw))
            return i.mode;
    return std::nullopt;
}

QString label(RhythmMode mode) { return QString::fromUtf16(info(mode).label); }

std::optional<int> workMinutes(RhythmMode mode)
{
    const int m = info(mode).workMinutes;
    return m ? std::optional<int>(m) : std::nullopt;
}

std::optional<int> breakMinutes(RhythmMode mode)
{
    const int m = info(mode).breakMinutes;
    return m ? std::optional<int>(m) : std::nullopt;
}

double workLength(RhythmMode mode) { return info(mode).workSeconds; }

std::optional<double> breakLength(RhythmMode mode)
{
    const int m = info(mode).breakMinutes;
    return m ? std::optional<double>(m * 60.0) : std::nullopt;
}

// Off has no break, so its limit is the grace alone, 120 s; mode25 gives 300 + 120 = 420 s.
double resumeSuggestionLimit(RhythmMode mode) { return breakLength(mode).value_or(0) + resumeGraceSeconds; }

Lengths lengthsFor(RhythmMode mode, std::optional<double> fastPingOverride)
{
    // An override of 30 gives work 30, break 30 and limit 150, so even off has a break here.
    if (fastPingOverride)
        return {*fastPingOverride, *fastPingOverride, *fastPingOverride + resumeGraceSeconds};
    return {workLength(mode), breakLength(mode), resumeSuggestionLimit(mode)};
}

std::optional<double> parseFastPing(const QString& value, bool present)
{
    if (!present)
        return std::nullopt;
    // from_chars rejects blanks and trailing characters (a non-Latin-1 character
    // becomes "?", which fails too) but takes no "+" of its own.
    const QByteArray text = value.toLatin1();
    if (text.isEmpty())
        return fastPingFallbackSeconds;
    const char* first = text.constData();
    const char* last = first + text.size();
    // "+5" is read as 5, while "+", "++5" and "+-5" keep their first plus and fail below.
    if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    double parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    // "10s" parses as 10 but stops before the end, so it is turned down; from_chars also takes
    // "inf" and "nan", which isfinite catches.
    if (error != std::errc() || end != last || !std::isfinite(parsed) || parsed <= 0)
        return fastPingFallbackSeconds;
    return parsed;
}

std::optional<double> fastPingOverride()
{
    return parseFastPing(qEnvironmentVariable("VELLED_FAST_PING"), fastPingRequested());
}

bool fastPingRequested() { return qEnvironmentVariableIsSet("VELLED_FAST_PING"); }

} // namespace velled::rhythm
