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
        QPalette under = paletteUnder(widget);
        QPalette own = widget->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            under.setCurrentColorGroup(group);
            for (const auto& [role, color] : colors(under))
                own.setColor(group, role, color);
        }
        if (own != widget->palette())
            widget->setPalette(own);
    });
}

void AppearanceWatch::keepTextColor(QWidget* label, std::function<QColor(const QPalette& under)> color)
{
    keepColors(label, [color = std::move(color)](const QPalette& under) -> Colors {
        return {{QPalette::WindowText, color(under)}};
    });
}

QPalette AppearanceWatch::paletteUnder(const QWidget* widget)
{
    if (!widget)
        return QApplication::palette();
    if (const QWidget* parent = widget->parentWidget(); parent && !widget->isWindow())
        return parent->palette();
    return QApplication::palette(widget);
}

QWidget* AppearanceWatch::widget() const
{
    return static_cast<QWidget*>(parent());
}

void AppearanceWatch::watchParent()
{
    QWidget* under = widget()->isWindow() ? nullptr : widget()->parentWidget();
    if (under == m_parent)
        return;
    if (m_parent)
        m_parent->removeEventFilter(this);
    m_parent = under;
    if (m_parent)
        m_parent->installEventFilter(this);
}

bool AppearanceWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (m_running)
        return false;
    const QEvent::Type type = event->type();
    if (watched == m_parent.data() && watched != parent()) {
        if (type == QEvent::PaletteChange)
            run();
        return false;
    }
    if (watched != parent())
        return false;
    switch (type) {
    case QEvent::ParentChange:
        watchParent();
        run();
        break;
    case QEvent::PaletteChange:
        // The widget's palette is already the new one.
        run();
        break;
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
    case QEvent::ThemeChange:
        // These come before the windows have taken the new palette (Qt hands it to them
        // on a later turn): once more after that, for a look that changed nothing the
        // widget inherits.
        if (!m_queued) {
            m_queued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_queued = false;
                    run();
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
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
