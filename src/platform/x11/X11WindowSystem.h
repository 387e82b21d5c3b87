#pragma once

#include "platform/WindowSystem.h"

#include <QSet>

#include <array>

#include <memory>

struct xcb_connection_t;
class QSocketNotifier;

namespace velled {

struct X11Atoms;

// The desktop through EWMH on a connection of its own to the X server: the focused
// window and its fullscreen state (watched through property events on the root
// window and on that window), the managed windows with their fullscreen states and
// moves (watched on every window of _NET_CLIENT_LIST), our strip's
// _NET_WM_STRUT_PARTIAL, and SHAPE regions of our windows.
class X11WindowSystem final : public WindowSystem {
    Q_OBJECT
public:
    // None when the display cannot be opened; null `display` means $DISPLAY.
    static std::unique_ptr<X11WindowSystem> connect(QObject* parent = nullptr, const char* display = nullptr);
    ~X11WindowSystem() override;

    bool canTellFullscreen() const override { return true; }
    std::optional<ActiveWindow> activeWindow() const override;
    QList<QRect> fullscreenWindows() const override;
    bool canManageWindows() const override { return m_missing.isEmpty(); }
    QString whatIsMissing() const override { return m_missing; }
    QList<DesktopWindow> windows() const override;
    void setWatchingWindows(bool on) override;
    void moveResize(quint32 id, const QRect& frame) override;
    bool hasCompositor() const override;
    void setTopStrut(QWidget* window, const std::optional<TopStrut>& strut) override;
    void setPassThrough(QWidget* window, bool on) override;
    void setShapedAway(QWidget* window, bool on) override;

    // The twelve values of _NET_WM_STRUT_PARTIAL for a top strut, in native pixels.
    static std::array<quint32, 12> strutPartialValues(const TopStrut& strut, double devicePixelRatio);

private:
    X11WindowSystem(xcb_connection_t* connection, int screen, QObject* parent);

    void pump();
    void pumpQueued();
    void requestPump() const;
    void handle(const void* event);
    void followActiveWindow();
    void updateWatchedWindows();
    void selectEvents(quint32 window);
    void checkWindowManager();
    std::optional<QRect> nativeFrame(quint32 window) const;
    bool isFullscreenWindow(quint32 window) const;
    QRect toLogical(const QRect& native) const;
    QRect toNative(const QRect& logical) const;
    double ratio() const;
    void setShape(QWidget* window, int kind, bool empty);

    xcb_connection_t* m_c = nullptr;
    std::unique_ptr<X11Atoms> m_atoms;
    int m_screen = 0;
    quint32 m_root = 0;
    QSocketNotifier* m_notifier = nullptr;
    quint32 m_active = 0;
    bool m_watching = false;
    // The window manager's clients, whose states and moves are watched.
    QSet<quint32> m_clients;
    // Those of them reporting moves to the window guardian.
    QSet<quint32> m_watched;
    // Those found fullscreen by the last look: their moves can change a screen's state.
    mutable QSet<quint32> m_fullscreen;
    QString m_missing;
    mutable bool m_pumpQueued = false;
};

} // namespace velled
