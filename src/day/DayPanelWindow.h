#pragma once

#include "platform/ScreenGeometry.h"

#include <QWidget>

namespace velled {

// A floating window of the day's panels: frameless, above other windows, kept out of
// the task bar, translucent (the content draws its own rounded card). Placed by a frame
// in screen coordinates (y up), converted once here.
class DayPanelWindow : public QWidget {
    Q_OBJECT
public:
    enum class Input {
        // Takes clicks and, once shown, the keyboard (a picker field types in it).
        Interactive,
        // Never takes focus nor clicks: they reach the window below.
        PassThrough,
    };

    explicit DayPanelWindow(Input input, QWidget* parent = nullptr);

    Input input() const { return m_input; }

    void setScreenFrame(const ScreenRect& frame);
    ScreenRect screenFrame() const;

    // Brings the window up; an interactive one also takes the keyboard.
    void present();

    // The content is a card with these corners filling the window: what the window shows
    // where no compositing manager draws its clear corners.
    void setCardRadius(double radius);

private:
    Input m_input;
};

} // namespace velled
