#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace velled {

// Another program's top-level window as the window guardian sees it.
struct DesktopWindow {
    // What the window says it is: a normal window, a dialog, something else (docks,
    // menus, tool bars, splash screens), or nothing at all.
    enum class Kind { normal, dialog, other, unknown };

    quint32 id = 0;
    // 0 when the window does not say.
    qint64 pid = 0;
    Kind kind = Kind::unknown;
    bool isFullscreen = false;
    // The outer frame, decorations included, in Qt's global coordinates.
    QRect frame;

    friend bool operator==(const DesktopWindow&, const DesktopWindow&) = default;
};

// The focused window of the desktop.
struct ActiveWindow {
    QRect frame;
    bool isFullscreen = false;

    friend bool operator==(const ActiveWindow&, const ActiveWindow&) = default;
};

// A strip reserved along the top edge of the desktop: window managers keep other
// windows' maximised frames below `bottom` between the two x edges (all in Qt's
// global coordinates, the x range inclusive).
struct TopStrut {
    int bottom = 0;
    int startX = 0;
    int endX = 0;

    friend bool operator==(const TopStrut&, const TopStrut&) = default;
};

// What the program asks of the desktop's window manager: which window is focused and
// whether it fills its screen, other programs' windows and moving them, reserving a
// strip of the screen, and what our own floating windows look like to the pointer.
// Real on X11 (EWMH); elsewhere the null system answers that it cannot.
class WindowSystem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowSystem() override = default;

    // Whether the focused window and its fullscreen state can be read at all.
    virtual bool canTellFullscreen() const = 0;
    // None when no window has the focus or it cannot be read.
    virtual std::optional<ActiveWindow> activeWindow() const = 0;
    // The outer frames of the windows on view that are fullscreen, focused or not.
    virtual QList<QRect> fullscreenWindows() const = 0;

    // A window manager that keeps reserved strips free and moves windows on request.
    virtual bool canManageWindows() const = 0;
    // What is missing when it cannot; empty when it can.
    virtual QString whatIsMissing() const = 0;

    // The managed top-level windows, in the window manager's order.
    virtual QList<DesktopWindow> windows() const = 0;
    // Reports moves and resizes of every managed window while on.
    virtual void setWatchingWindows(bool on) = 0;
    // Asks the window manager to give the window this outer frame.
    virtual void moveResize(quint32 id, const QRect& frame) = 0;

    // Whether a compositing manager runs (translucency and window opacity work).
    virtual bool hasCompositor() const = 0;
    // Reserves the strip for our window, or gives it back with none.
    virtual void setTopStrut(QWidget* window, const std::optional<TopStrut>& strut) = 0;
    // Lets clicks through to whatever lies below the window.
    virtual void setPassThrough(QWidget* window, bool on) = 0;
    // Draws nothing of the window while it stays mapped (and keeps its strut).
    virtual void setShapedAway(QWidget* window, bool on) = 0;

    // The system for the running session: X11 when Qt runs on xcb, else the null one.
    static std::unique_ptr<WindowSystem> create(QObject* parent = nullptr);

Q_SIGNALS:
    void activeWindowChanged();
    // The focused window went in or out of fullscreen, or moved.
    void activeWindowStateChanged();
    void currentDesktopChanged();
    void windowManagerChanged();
    void windowListChanged();
    void windowChanged(quint32 id);
    // Some managed window went in or out of fullscreen, was shown or hidden, or moved
    // while fullscreen.
    void windowStatesChanged();
};

// Where the desktop cannot be asked: nothing is fullscreen, nothing can be moved.
class NullWindowSystem final : public WindowSystem {
    Q_OBJECT
public:
    explicit NullWindowSystem(QString platform, QObject* parent = nullptr)
        : WindowSystem(parent), m_platform(std::move(platform))
    {
    }

    bool canTellFullscreen() const override { return false; }
    std::optional<ActiveWindow> activeWindow() const override { return std::nullopt; }
    QList<QRect> fullscreenWindows() const override { return {}; }
    bool canManageWindows() const override { return false; }
    QString whatIsMissing() const override;
    QList<DesktopWindow> windows() const override { return {}; }
    void setWatchingWindows(bool) override {}
    void moveResize(quint32, const QRect&) override {}
    bool hasCompositor() const override { return false; }
    void setTopStrut(QWidget*, const std::optional<TopStrut>&) override {}
    void setPassThrough(QWidget*, bool) override {}
    void setShapedAway(QWidget*, bool) override {}

private:
    QString m_platform;
};

} // namespace velled
