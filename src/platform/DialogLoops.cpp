#include "platform/DialogLoops.h"

#include "files/Log.h"
#include "platform/NativeWindowLoss.h"

#include <QApplication>
#include <QList>

#include <algorithm>

namespace velled::dialog_loops {

namespace {

int g_running = 0;
QList<QPointer<QObject>> g_toFree;

} // namespace

std::optional<int> exec(QDialog* dialog)
{
    if (!dialog)
        return std::nullopt;
    QPointer<QDialog> alive(dialog);
    // Another program may destroy the dialog's window rather than ask it to close: the loop
    // would then run on with nothing on screen. It ends as cancelled, with what it opened.
    QPointer<NativeWindowLoss> loss = new NativeWindowLoss(dialog);
    QObject::connect(loss, &NativeWindowLoss::lost, dialog, [dialog] {
        log::info(logLifecycle(), QStringLiteral("dialog window destroyed from outside; closed as cancelled"));
        closeDialogsOf(dialog);
        dialog->reject();
    });
    ++g_running;
    const int result = dialog->exec();
    delete loss.data();
    if (--g_running == 0) {
        // Posted from here, the deletes run once the caller is back in its own loop.
        const QList<QPointer<QObject>> due = std::exchange(g_toFree, {});
        for (const QPointer<QObject>& object : due)
            if (object)
                object->deleteLater();
    }
    if (!alive)
        return std::nullopt;
    return result;
}

int running() { return g_running; }

void closeDialogsOf(QWidget* window)
{
    if (!window)
        return;
    struct Found {
        int depth;
        QPointer<QDialog> dialog;
    };
    QList<Found> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (!dialog || dialog == window || !dialog->isVisible())
            continue;
        int depth = 0;
        bool belongs = false;
        for (QWidget* up = dialog->parentWidget(); up; up = up->parentWidget()) {
            ++depth;
            belongs = belongs || up == window;
        }
        if (belongs)
            found << Found{depth, dialog};
    }
    // A dialog opened from another one closes before it: its loop is the inner one.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.depth > b.depth; });
    for (const Found& f : std::as_const(found)) {
        if (!f.dialog)
            continue;
        if (f.dialog->testAttribute(Qt::WA_DeleteOnClose)) {
            f.dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            freeWhenNoLoop(f.dialog);
        }
        f.dialog->reject();
    }
}

void freeWhenNoLoop(QObject* object)
{
    if (!object)
        return;
    if (g_running == 0)
        object->deleteLater();
    else
        g_toFree << QPointer<QObject>(object);
}

} // namespace velled::dialog_loops
