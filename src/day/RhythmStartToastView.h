#pragma once

#include "day/RhythmMode.h"

#include <QWidget>

#include <algorithm>
#include <optional>

class QVariantAnimation;

namespace velled {

// What the rhythm toast says: a rhythm started (with its mode) or the rhythm ended.
struct RhythmToastKind {
    // None: ended.
    std::optional<RhythmMode> startedMode;

    static RhythmToastKind started(RhythmMode mode) { return {mode}; }
    static RhythmToastKind ended() { return {}; }
    // What a pick in the rhythm picker announces: off ends the rhythm.
    static RhythmToastKind forPick(RhythmMode mode) { return mode == RhythmMode::off ? ended() : started(mode); }

    bool isStarted() const { return startedMode.has_value(); }
    // "Rhythm 45 / 10 started" or "Rhythm ended".
    QString title() const;
    // "See your progress in the pill" when started; empty when ended.
    QString subtitle() const;

    bool operator==(const RhythmToastKind&) const = default;
};

// The toast's card: the metronome, the title and (for a start) the subtitle, in a
// rounded card that grows from 85 % to full size while it fades in. A new card is built
// for every showing, so the entrance always runs.
class RhythmStartToastView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 60;

    explicit RhythmStartToastView(const RhythmToastKind& kind, QWidget* parent = nullptr);

    const RhythmToastKind& kind() const { return m_kind; }
    // 0 when built, 1 once the entrance has settled (a spring, so it may pass 1 on the way).
    double entrance() const { return m_entrance; }
    // Scale and opacity of the card at the current point of its entrance.
    double scale() const { return 0.85 + 0.15 * m_entrance; }
    // The card fills the view with these corners.
    static constexpr double kCornerRadius = 10;
    double opacity() const { return std::clamp(m_entrance, 0.0, 1.0); }

    // Colour of the metronome: amber for a start, grey for the end.
    static QColor glyphColor(const RhythmToastKind& kind);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    RhythmToastKind m_kind;
    double m_entrance = 0;
    bool m_entranceStarted = false;
};

} // namespace velled
