#pragma once

#include "platform/BrandLogo.h"

#include <QWidget>

namespace velled {

// One brand mark as a square of the given side (device-independent pixels).
class BrandLogoView : public QWidget {
    Q_OBJECT
public:
    BrandLogoView(BrandLogo logo, qreal size, QWidget* parent = nullptr);

    BrandLogo logo() const { return m_logo; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrandLogo m_logo;
    qreal m_size;
};

} // namespace velled
