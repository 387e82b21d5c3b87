#pragma once

#include <QImage>
#include <QRect>

#include <memory>

class QWidget;

namespace velled {

// A small area of a window that shows one of a few prepared frames, switched by the
// display server without the window being painted again: a mark that breathes changes
// its frame a few times a second, and each change costs one short message instead of a
// repaint of the window. It lies over the window's own pixels there, takes no input
// (clicks and the pointer reach the window beneath) and moves with the window.
//
// Only on X11; `create` gives nothing elsewhere (and in tests off screen), and the
// caller paints as usual.
class WindowLayer {
public:
    // Over `window`, a top-level widget whose native window exists.
    static std::unique_ptr<WindowLayer> create(QWidget* window);
    virtual ~WindowLayer() = default;

    // Places the layer over `area` (window coordinates) and drops its frames; hidden
    // until a frame is shown.
    virtual void reset(const QRect& area) = 0;
    // A frame to choose from, the size of the area at the window's device pixel ratio:
    // its index, or -1 when it cannot be shown this way.
    virtual int addFrame(const QImage& frame) = 0;
    virtual int frameCount() const = 0;
    // Shows frame `index`, over the window's own pixels.
    virtual void show(int index) = 0;
    // Uncovers the window's own pixels.
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
    // Whether `window` is still the native window the layer lies in (it is made afresh
    // when Qt makes the window's native window afresh).
    virtual bool belongsTo(const QWidget* window) const = 0;
};

} // namespace velled
