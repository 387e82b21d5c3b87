#pragma once

#include "ui/Palette.h"

#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace velled {

// Colours a view works out once from the desktop's (a label's own text colour, a field's,
// a picture drawn in the text colour) are worked out again whenever the palette it
// inherits changes while the view is open: the desktop switching between light and dark
// (by its palette, its style or its platform theme), its window taking another palette.
class AppearanceWatch final : public QObject {
public:
    using Colors = QList<std::pair<QPalette::ColorRole, QColor>>;

    // Calls `apply` now and after every such change to `widget`, for as long as it lives.
    // A palette `apply` sets on `widget` itself does not call it again.
    static void follow(QWidget* widget, std::function<void()> apply);

    // Keeps roles of `widget`'s own palette at the colours `colors` works out from the
    // palette the widget sits on (see paletteUnder), in each colour group: an inactive or
    // disabled window keeps the style's look for them.
    static void keepColors(QWidget* widget, std::function<Colors(const QPalette& under)> colors);
    // The same for a label's text colour, moved where it would not read on the ground it
    // stands on (Palette::readableText).
    static void keepTextColor(QWidget* label, std::function<QColor(const QPalette& under)> color);

    // Works the colours out again in every widget inside `surface` that keeps some: what
    // they stand on changed (widgets made elsewhere came into a surface of ours).
    static void rerunWithin(QWidget* surface);

    // The palette `widget` inherits: its parent's, or the application's for a window. What
    // the widget set in its own palette does not mislead a reading of the appearance.
    static QPalette paletteUnder(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppearanceWatch(QWidget* widget, std::function<void()> apply);
    QWidget* widget() const;
    void watchParent();
    void run();

    std::function<void()> m_apply;
    // What the widget sits on: a widget with a style sheet of its own is not handed its
    // parent's palette changes.
    QPointer<QWidget> m_parent;
    bool m_running = false;
};

} // namespace velled
