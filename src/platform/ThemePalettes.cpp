#include "platform/ThemePalettes.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace velled {

namespace {

class ThemePalettes final : public QObject {
public:
    static QPointer<ThemePalettes>& instance()
    {
        static QPointer<ThemePalettes> self;
        return self;
    }

    ThemePalettes()
        : QObject(QCoreApplication::instance())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    // The widget took a ThemeChange just before, and its palette is now the application's
    // as the theme hands it: the same roles set, to the same colours (those it leaves
    // unset the widget takes from what it had).
    bool settingThemePalette(const QWidget* widget) const
    {
        if (!widget || m_before.widget != widget)
            return false;
        const QPalette& now = widget->palette();
        const QPalette& application = QApplication::palette();
        return now.resolveMask() == application.resolveMask() && application.resolve(now) == now;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::ThemeChange && type != QEvent::PaletteChange) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::ThemeChange) {
            m_before = {widget, widget->palette(), widget->palette().resolveMask()};
            // The theme sets its palette straight after; a ThemeChange of Qt's own is left
            // behind by the next turn of the event loop.
            if (!m_forgetQueued) {
                m_forgetQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_forgetQueued = false;
                        m_before = {};
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }
        if (m_before.widget != widget)
            return false;
        const bool theme = settingThemePalette(widget);
        const Before before = std::exchange(m_before, {});
        if (!theme)
            return false;
        QPalette own = before.palette;
        own.setResolveMask(before.ownRoles);
        widget->setPalette(own);
        return false;
    }

private:
    // The palette of the widget that last took a ThemeChange, and the roles it had set.
    struct Before {
        QPointer<QWidget> widget;
        QPalette palette;
        QPalette::ResolveMask ownRoles = 0;
    };
    Before m_before;
    bool m_forgetQueued = false;
};

} // namespace

void followThemePalettes()
{
    QPointer<ThemePalettes>& filter = ThemePalettes::instance();
    if (!filter && QCoreApplication::instance())
        filter = new ThemePalettes;
}

bool takingBackThemePalette(const QWidget* widget)
{
    const QPointer<ThemePalettes>& filter = ThemePalettes::instance();
    return filter && filter->settingThemePalette(widget);
}

} // namespace velled
