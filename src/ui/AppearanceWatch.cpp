/*
 * Keeps a widget's colours in step with the palette beneath it by running a callback at once and
 * again when that palette, the widget's own or its parent changes. Each watch is a child object of
 * its widget: it dies with it, and rerunWithin finds it by searching descendants. keepTextColor
 * builds on keepColors, which builds on follow.
 */
#include "ui/AppearanceWatch.h"

#include <QApplication>
#include <QEvent>

namespace velled {

AppearanceWatch::AppearanceWatch(QWidget* widget, std::function<void()> apply)
    : QObject(widget)
    , m_apply(std::move(apply))
{
    widget->installEventFilter(this);
    watchParent();
    run();
}

void AppearanceWatch::follow(QWidget* widget, std::function<void()> apply)
{
    if (widget && apply)
        new AppearanceWatch(widget, std::move(apply));
}

void AppearanceWatch::keepColors(QWidget* widget, std::function<Colors(const QPalette& under)> colors)
{
    follow(widget, [widget, colors = std::move(colors)] {
        // Colours are derived from the palette below, not the widget's own, so earlier results do
        // not feed into new ones.
        QPalette under = paletteUnder(widget);
        QPalette own = widget->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            under.setCurrentColorGroup(group);
            for (const auto& [role, color] : colors(under))
                own.setColor(group, role, color);
        }
        // Setting an equal palette is skipped to spare needless change events.
        if (own != widget->palette())
            widget->setPalette(own);
    });
}

void AppearanceWatch::keepTextColor(QWidget* label, std::function<QColor(const QPalette& under)> color)
{
    keepColors(label, [label, color = std::move(color)](const QPalette& under) -> Colors {
        return {{QPalette::WindowText, Palette::readableText(color(under), label, under)}};
    });
}

void AppearanceWatch::rerunWithin(QWidget* surface)
{
    if (!surface)
        return;
    for (QObject* child : surface->findChildren<QObject*>())
        if (auto* watch = dynamic_cast<AppearanceWatch*>(child))
            watch->run();
}

QPalette AppearanceWatch::paletteUnder(const QWidget* widget)
{
    if (!widget)
        return QApplication::palette();
    if (const QWidget* parent = widget->parentWidget(); parent && !widget->isWindow())
        return parent->palette();
    // A window has nothing beneath it, so the application's palette for its class stands in.
    return QApplication::palette(widget);
}

QWidget* AppearanceWatch::widget() const
{
    return static_cast<QWidget*>(parent());
}

void AppearanceWatch::watchParent()
{
    // After a reparent the filter has to move from the old parent to the new one; a window watches
    // no parent.
    QWidget* under = widget()->isWindow() ? nullptr : widget()->parentWidget();
    if (under == m_parent)
        return;
    if (m_parent)
        m_parent->removeEventFilter(this);
    m_parent = under;
    if (m_parent)
        m_parent->installEventFilter(this);
}

// Qt hands a new palette (the desktop's, or one set on a window; a style or a platform
// theme changes it too) down from each window, a change at a time: once it reaches the
// widget or what it sits on, the colours are worked out again.
bool AppearanceWatch::eventFilter(QObject* watched, QEvent* event)
{
    // The callback may set the widget's palette, which sends PaletteChange straight back here;
    // without this check run() would recurse.
    if (m_running)
        return false;
    if (watched == parent()) {
        if (event->type() == QEvent::ParentChange)
            watchParent();
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
            run();
    } else if (watched == m_parent.data() && event->type() == QEvent::PaletteChange) {
        run();
    }
    return false;
}

void AppearanceWatch::run()
{
    m_running = true;
    m_apply();
    m_running = false;
}

} // namespace velled
