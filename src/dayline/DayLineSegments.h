#pragma once

#include "core/Folvin.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <chrono>
#include <optional>

namespace velled {

// A stretch of the day-line as fractions of its window (0 at 07:00, 1 at 22:00),
// start < end.
struct StripeSegment {
    double start = 0;
    double end = 0;

    friend bool operator==(const StripeSegment&, const StripeSegment&) = default;
};

// The day-line's fixed window, 07:00 to 22:00 of the local day, and where a Folvin's
// worked pieces and the present moment fall on it. Days are calendar days of `zone`.
namespace dayline {

constexpr int kWindowStartMinute = 7 * 60;
constexpr int kWindowMinutes = 15 * 60;

// The pieces of the Folvin on the day of `day`, earliest first: cut at finished pauses at
// least `splitThreshold` long, ending at `now` (or at the open pause's start) while it
// runs, clamped to the window; pieces that cross midnight are left out.
QList<StripeSegment> buildStripeSegments(const Folvin& folvin, const QDateTime& day, const QDateTime& now,
                                         std::chrono::seconds splitThreshold,
                                         const QTimeZone& zone = QTimeZone::systemTimeZone());
// The same with the process's split threshold.
QList<StripeSegment> buildStripeSegments(const Folvin& folvin, const QDateTime& day, const QDateTime& now,
                                         const QTimeZone& zone = QTimeZone::systemTimeZone());

// Where `now` lies on the window; none outside it or on another day than `day`.
std::optional<double> nowFraction(const QDateTime& now, const QDateTime& day,
                                  const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace dayline
} // namespace velled
