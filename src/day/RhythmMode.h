#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velled {

// The work/break cycle the user chose. The order is the order of every list of modes.
enum class RhythmMode { off, mode25, mode45, mode60, mode90 };

namespace rhythm {

inline constexpr std::array<RhythmMode, 5> allModes{RhythmMode::off, RhythmMode::mode25, RhythmMode::mode45,
                                                    RhythmMode::mode60, RhythmMode::mode90};

// How long an unanswered resume suggestion may outlast the break, and the fallback
// length when the fast-ping variable holds something that is not a usable number.
inline constexpr double resumeGraceSeconds = 120;
inline constexpr double fastPingFallbackSeconds = 30;

QString rawValue(RhythmMode mode);
std::optional<RhythmMode> fromRawValue(const QString& raw);

QString label(RhythmMode mode);
std::optional<int> workMinutes(RhythmMode mode);
std::optional<int> breakMinutes(RhythmMode mode);

// Lengths in seconds. Off has a work length (the plain 15-minute check-in) but no break.
double workLength(RhythmMode mode);
std::optional<double> breakLength(RhythmMode mode);
double resumeSuggestionLimit(RhythmMode mode);

// The lengths in force, with the fast-ping override applied to every mode (off included).
struct Lengths {
    double work = 0;
    std::optional<double> breakLength;
    double resumeLimit = 0;
    bool operator==(const Lengths&) const = default;
};
Lengths lengthsFor(RhythmMode mode, std::optional<double> fastPingOverride);

// VELLED_FAST_PING as a length: absent gives none; a finite positive decimal number
// (the whole text, no surrounding blanks) gives itself; anything else gives 30 s.
std::optional<double> parseFastPing(const QString& value, bool present);
// Read afresh from the environment at every call.
std::optional<double> fastPingOverride();
// Whether the variable is present at all, with any value.
bool fastPingRequested();

} // namespace rhythm
} // namespace velled
