/*
 * Turns a Folvin's times into fractions of the day-line's window. The stripes are found in two
 * passes: first the run is cut at long pauses in real time, then each piece is checked against the
 * day and mapped onto the window. Stripes are clamped to the window's edges, while the present
 * moment yields nothing outside them.
 */
#include "dayline/DayLineSegments.h"

#include "store/PauseSplitThreshold.h"

#include <algorithm>

namespace velled::dayline {

namespace {

// Minutes since 07:00 of the instant's clock time; fractions of a second count not.
double dayLineMinutesIntoWindow(const QDateTime& t, const QTimeZone& zone)
{
    const QTime clock = t.toTimeZone(zone).time();
    // Works from the clock reading, not from elapsed time, so a daylight-saving change does not
    // shift the scale. 08:30:30 gives 510.5 - 420 = 90.5; times before the window come out
    // negative.
    return clock.hour() * 60.0 + clock.minute() + clock.second() / 60.0 - kWindowStartMinute;
}

double dayLineClampedFraction(const QDateTime& t, const QTimeZone& zone)
{
    const double m = dayLineMinutesIntoWindow(t, zone);
    if (m < 0)
        return 0;
    if (m > kWindowMinutes)
        return 1;
    return m / kWindowMinutes;
}

bool dayLineSameDay(const QDateTime& a, const QDateTime& b, const QTimeZone& zone)
{
    return a.toTimeZone(zone).date() == b.toTimeZone(zone).date();
}

} // namespace

QList<StripeSegment> buildStripeSegments(const Folvin& folvin, const QDateTime& day, const QDateTime& now,
                                         std::chrono::seconds splitThreshold, const QTimeZone& zone)
{
    // A recorded end wins over an open pause, and an open pause over the present, so a paused
    // Folvin's last piece stops growing.
    QDateTime end;
    if (folvin.endedAt)
        end = *folvin.endedAt;
    else if (const PauseInterval* open = folvin.openPause())
        end = open->startedAt;
    else
        end = now;

    QList<const PauseInterval*> splitting;
    for (const PauseInterval& p : folvin.pauses) {
        // A pause exactly as long as the threshold splits. Shorter ones stay inside a piece, and
        // an open one is not a cut.
        if (p.endedAt && p.startedAt.secsTo(*p.endedAt) >= splitThreshold.count())
            splitting.append(&p);
    }
    // The walk below moves only forward and stops at the first pause past the end, so it needs the
    // pauses in order of start.
    std::stable_sort(splitting.begin(), splitting.end(),
                     [](const PauseInterval* a, const PauseInterval* b) { return a->startedAt < b->startedAt; });

    // A run from 09:00 to 12:00 with a splitting pause from 10:00 to 10:30 gives two pieces, which
    // map to about 0.133 to 0.2 and 0.233 to 0.333.
    QList<std::pair<QDateTime, QDateTime>> pieces;
    QDateTime cursor = folvin.startedAt;
    for (const PauseInterval* p : std::as_const(splitting)) {
        if (p->startedAt <= cursor)
            continue;
        if (p->startedAt >= end)
            break;
        pieces.append({cursor, p->startedAt});
        cursor = *p->endedAt;
    }
    // A pause may finish at or after the end; then no last piece is left to add.
    if (cursor < end)
        pieces.append({cursor, end});

    QList<StripeSegment> out;
    for (const auto& [from, to] : std::as_const(pieces)) {
        if (!dayLineSameDay(from, day, zone) || !dayLineSameDay(to, day, zone))
            continue;
        const double a = dayLineClampedFraction(from, zone);
        const double b = dayLineClampedFraction(to, zone);
        // A piece wholly outside the window clamps to equal ends, such as 0 and 0 for 05:00 to
        // 06:30, and is dropped.
        if (a < b)
            out.append({a, b});
    }
    return out;
}

QList<StripeSegment> buildStripeSegments(const Folvin& folvin, const QDateTime& day, const QDateTime& now,
                                         const QTimeZone& zone)
{
    return buildStripeSegments(folvin, day, now, pauseSplitThreshold(), zone);
}

std::optional<double> nowFraction(const QDateTime& now, const QDateTime& day, const QTimeZone& zone)
{
    if (!dayLineSameDay(now, day, zone))
        return std::nullopt;
    const double m = dayLineMinutesIntoWindow(now, zone);
    // Both edges count as inside: 22:00:00 gives exactly 1, and one second later gives none.
    if (m < 0 || m > kWindowMinutes)
        return std::nullopt;
    return m / kWindowMinutes;
}

} // namespace velled::dayline
