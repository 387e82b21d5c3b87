#pragma once

#include "platform/WindowSystem.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace velled::test {

// A desktop held in memory: a focused window, a window list that the test edits, and
// a record of every move, strut and shape asked for.
class FakeWindowSystem final : public WindowSystem {
public:
    struct Move {
        quint32 id;
        QRect frame;
        friend bool operator==(const Move&, const Move&) = default;
    };

    bool tellsFullscreen = true;
    bool manages = true;
    bool compositor = true;
    std::optional<ActiveWindow> active;
    QList<DesktopWindow> list;
    bool watching = false;
    QList<Move> moves;
    QHash<const QWidget*, std::optional<TopStrut>> struts;
    QHash<const QWidget*, bool> passThrough;
    QHash<const QWidget*, bool> shapedAway;

    bool canTellFullscreen() const override { return tellsFullscreen; }
    std::optional<ActiveWindow> activeWindow() const override { return active; }
    // Every window of the list is on view.
    QList<QRect> fullscreenWindows() const override
    {
        QList<QRect> frames;
        for (const DesktopWindow& w : list) {
            if (w.isFullscreen)
                frames.append(w.frame);
        }
        return frames;
    }
    bool canManageWindows() const override { return manages; }
    QString whatIsMissing() const override
    {
        return manages ? QString() : QStringLiteral("No window manager that follows the EWMH standard is running.");
    }
    QList<DesktopWindow> windows() const override { return list; }
    void setWatchingWindows(bool on) override { watching = on; }
    void moveResize(quint32 id, const QRect& frame) override
    {
        moves.append({id, frame});
        // The window manager obeys.
        for (DesktopWindow& w : list) {
            if (w.id == id)
                w.frame = frame;
        }
    }
    bool hasCompositor() const override { return compositor; }
    void setTopStrut(QWidget* window, const std::optional<TopStrut>& strut) override { struts[window] = strut; }
    void setPassThrough(QWidget* window, bool on) override { passThrough[window] = on; }
    void setShapedAway(QWidget* window, bool on) override { shapedAway[window] = on; }

    // The focused window changes.
    void focus(std::optional<ActiveWindow> window)
    {
        active = window;
        Q_EMIT activeWindowChanged();
    }
    void setManages(bool on)
    {
        manages = on;
        Q_EMIT windowManagerChanged();
    }
    // A window appears or changes, as the window manager would report it.
    void put(const DesktopWindow& window)
    {
        for (DesktopWindow& w : list) {
            if (w.id == window.id) {
                w = window;
                Q_EMIT windowChanged(window.id);
                Q_EMIT windowStatesChanged();
                return;
            }
        }
        list.append(window);
        Q_EMIT windowListChanged();
    }
};

} // namespace velled::test
