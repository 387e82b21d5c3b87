#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace velled {

// An on/off switch without a label: a small painted track and knob. The track is filled
// with the tint when on, the palette's highlight while none is set.
class SwitchButton final : public QAbstractButton {
    Q_OBJECT

public:
    // The regular switch is 32 by 18; the mini one, for a row of small print, 26 by 15.
    enum class ControlSize { regular, mini };

    explicit SwitchButton(QWidget* parent = nullptr);
    void setControlSize(ControlSize size);
    ControlSize controlSize() const { return m_size; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void setTint(std::optional<QColor> tint);
    std::optional<QColor> tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_tint;
    ControlSize m_size = ControlSize::regular;
};

} // namespace velled
