#pragma once

#include <QLineEdit>

namespace velled {

// The program's single-line text field: no bezel, 13-px text, a faint rounded wash and
// a 0.5-px hairline lying wholly inside its edge. Its size is the text's plus the
// 10 x 8 padding alone.
class VelledInputField : public QLineEdit {
    Q_OBJECT
public:
    explicit VelledInputField(QWidget* parent = nullptr);

    static constexpr double kCornerRadius = 8;
    static constexpr double kHorizontalPadding = 10;
    static constexpr double kVerticalPadding = 8;
    static constexpr double kBorderWidth = 0.5;
    static constexpr double kFillOpacity = 0.04;

    // The opaque ground the field's texts stand on, with the colours of `under`: its wash
    // over what lies under the field.
    QColor groundFor(const QPalette& under) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColours();
};

} // namespace velled
