#pragma once

#include "day/RhythmMode.h"

#include <QAbstractButton>

#include <functional>

class QVBoxLayout;

namespace velled {

class RhythmModeStore;

// One rhythm mode as a clickable row: radio circle, label, and the detail on the right,
// over a faint tint when selected. The whole rounded row takes the click.
class RhythmModeRow final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kRadioSide = 14;
    static constexpr double kRadioDot = 7;
    static constexpr double kPadH = 10;
    static constexpr double kPadV = 8;
    static constexpr double kSpacing = 10;
    static constexpr double kRadius = 7;

    explicit RhythmModeRow(RhythmMode mode, QWidget* parent = nullptr);

    RhythmMode mode() const { return m_mode; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // "standard awareness check-in" for off; "25 min focus · 5 min break" for the others.
    static QString detailText(RhythmMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    RhythmMode m_mode;
    bool m_selected = false;
};

// The five mode rows in their fixed order, one apart, following the store's mode.
// A click reports the row's mode; what it does is the owner's business.
class RhythmModeList final : public QWidget {
    Q_OBJECT
public:
    RhythmModeList(RhythmModeStore& modes, std::function<void(RhythmMode)> onClick, QWidget* parent = nullptr);

    QList<RhythmModeRow*> rows() const { return m_rows; }
    RhythmModeRow* row(RhythmMode mode) const;

private:
    void select(RhythmMode mode);

    QList<RhythmModeRow*> m_rows;
};

} // namespace velled
