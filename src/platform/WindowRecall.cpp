#include "platform/WindowRecall.h"

#include "files/Log.h"
#include "platform/x11/QtConnection.h"
#include "platform/x11/WindowPresence.h"

#include <QDialog>
#include <QWidget>
#include <QWindow>

namespace velled::window_recall {

namespace {

// Hidden, to be shown again where it stands (a dialog would be centred anew).
void hideInPlace(QWidget* window)
{
    const QRect place = window->geometry();
    window->hide();
    window->setGeometry(place);
}

// The widget keeps its children, its state and its place; only the native window is
// let go, so that showing it again makes a new one.
void renewNativeWindow(QWidget* window)
{
    if (QWindow* handle = window->windowHandle())
        handle->destroy();
    // Qt still counts the widget as shown; hidden, the next show maps the new window.
    hideInPlace(window);
}

// For the log: what the window is, never what it shows.
QString nameOf(const QWidget* window)
{
    return window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                          : window->objectName();
}

} // namespace

void bringBack(QWidget* window, const Options& options)
{
    if (!window)
        return;
    xcb_connection_t* c = x11::qtConnection();
    // A box whose own loop waits for the answer: hiding it would end that loop.
    const bool waitsForAnswer = window->isModal() && qobject_cast<QDialog*>(window);
    if (c && window->testAttribute(Qt::WA_WState_Created) && window->internalWinId() != 0) {
        const auto id = xcb_window_t(window->internalWinId());
        switch (x11::presence(c, id)) {
        case x11::Presence::gone:
            // Such a box ends as cancelled, through its loop's own watch.
            if (waitsForAnswer)
                return;
            log::info(logLifecycle(),
                      QStringLiteral("window destroyed from outside; made anew: %1").arg(nameOf(window)));
            renewNativeWindow(window);
            break;
        case x11::Presence::withdrawn:
            // Shown again below, with every hint a first showing sets; a box waiting for
            // its answer is only mapped again.
            if (waitsForAnswer)
                x11::mapAgain(c, id);
            else if (window->isVisible())
                hideInPlace(window);
            break;
        case x11::Presence::managed:
            break;
        }
    }
    // Qt maps a minimized window again when its state loses the flag.
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isVisible()) {
        if (options.show)
            options.show(window);
        else
            window->show();
    }
    window->raise();
    if (options.activate)
        window->activateWindow();
    if (c && window->internalWinId() != 0)
        x11::present(c, xcb_window_t(window->internalWinId()), options.activate);
}

} // namespace velled::window_recall
