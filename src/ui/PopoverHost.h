#pragma once

#include "ui/CoalescedCall.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace velled {

// A popover: a frameless window that holds one content widget and sits next to a
// rectangle of another window (the anchor). It closes on a click anywhere outside it
// (in the program's windows, or in another program, which takes the focus away) and on
// Escape. Unlike a Qt popup it never grabs the mouse, so the click that closes it
// still reaches its target. It follows its content's preferred size and its anchor's
// moves, keeping its place at the anchor. After it has closed it deletes itself, so every popover starts afresh.
class PopoverHost : public QWidget {
    Q_OBJECT
public:
    enum class Edge { Below, Above };

    // Takes ownership of `content`.
    explicit PopoverHost(QWidget* content);
    ~PopoverHost() override;

    QWidget* content() const { return m_content; }

    // Shows the popover on the preferred side of `anchorRect` (in `anchor`'s
    // coordinates), centred on it, and gives it the keyboard. When that side lacks room
    // on the screen and the other has it, it goes there.
    void showRelativeTo(QWidget* anchor, const QRect& anchorRect, Edge preferred = Edge::Below);
    // The same for a rectangle that depends on the anchor's size, read again whenever
    // the anchor changes.
    void showRelativeTo(QWidget* anchor, std::function<QRect()> anchorRect, Edge preferred = Edge::Below);
    // Starts closing: aboutToClose at once, closed when it is gone. Idempotent.
    void dismiss();

    bool isOpen() const { return m_open; }
    Edge edge() const { return m_edge; }
    // The visible body in global Qt coordinates (the window less its shadow margin).
    QRect bodyGeometry() const;

    // Clicks in these windows count as inside (a bar that floats with the popover).
    void addCompanionWindow(QWidget* window);
    // Whether a click on this widget stays inside the popover: the popover itself, its
    // companions, and windows opened from them (menus, nested popovers).
    bool containsWidget(const QWidget* widget) const;

    static constexpr int kShadowMargin = 10;
    static constexpr int kAnchorGap = 6;
    static constexpr int kScreenMargin = 4;
    static constexpr double kCornerRadius = 10;

signals:
    void aboutToClose();
    void closed();
    // The window moved or changed size (global Qt coordinates of the body).
    void bodyGeometryChanged(const QRect& body);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void prepareSurface();
    void place();
    void finishClosing();
    void onApplicationStateChanged(Qt::ApplicationState state);

    QWidget* m_content = nullptr;
    QPointer<QWidget> m_anchor;
    std::function<QRect()> m_anchorRect;
    Edge m_preferred = Edge::Below;
    Edge m_edge = Edge::Below;
    QList<QPointer<QWidget>> m_companions;
    QPointer<QVariantAnimation> m_fade;
    bool m_open = false;
    bool m_closing = false;
    bool m_placing = false;
    // Where place() last put the window (global, shadow margin included).
    QPoint m_target;
    // Moves away from m_target that were undone in this opening.
    int m_corrections = 0;
    CoalescedCall m_replace{this, [this] { place(); }};
};

} // namespace velled
