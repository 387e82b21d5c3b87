#pragma once

#include "platform/FloatingWindow.h"

#include <QWidget>

namespace velled {

// A floating window whose child widgets fill it, inside a transparent margin.
class FloatingPanel final : public QWidget {
public:
    explicit FloatingPanel(const QString& title, const floating::Options& options = {}, int margin = 0);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_margin;
};

} // namespace velled
