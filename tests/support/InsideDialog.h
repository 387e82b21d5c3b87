#pragma once

#include "support/WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace velled::test {

// Acting inside a modal dialog's own loop. exec() gives the test nothing back until the
// dialog closes, so the test says beforehand what to do once the dialog is there: from
// then on, the first dialog of type T that shows (and was not shown already) gets
// `act`, run inside its loop. Should it still show the wait limit after that, it is
// rejected here so the test ends, and closedByTest() says so.
template <typename T>
class InsideDialog {
public:
    explicit InsideDialog(std::function<void(T*)> act) : m_act(std::move(act))
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<T*>(top); dialog && dialog->isVisible())
                m_earlier << dialog;
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start();
    }

    bool acted() const { return m_acted; }
    bool closedByTest() const { return m_closedByTest; }
    // The dialog acted on, while it lives.
    T* dialog() const { return m_dialog.data(); }

private:
    void poll()
    {
        if (!m_acted) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<T*>(top);
                if (!dialog || !dialog->isVisible() || m_earlier.contains(dialog))
                    continue;
                m_acted = true;
                m_dialog = dialog;
                m_since.start();
                m_act(dialog);
                return;
            }
            return;
        }
        if (!m_dialog || !m_dialog->isVisible()) {
            m_timer.stop();
        } else if (m_since.elapsed() > kWaitLimitMs) {
            m_closedByTest = true;
            m_timer.stop();
            m_dialog->reject();
        }
    }

    std::function<void(T*)> m_act;
    QList<QPointer<T>> m_earlier;
    QPointer<T> m_dialog;
    QTimer m_timer;
    QElapsedTimer m_since;
    bool m_acted = false;
    bool m_closedByTest = false;
};

} // namespace velled::test
