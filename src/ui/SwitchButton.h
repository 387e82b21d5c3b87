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
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void setTint(std::optional<QColor> tint);
    std::optional<QColor> tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_tint;
};

} // namespace velled
