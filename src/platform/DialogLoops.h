#pragma once

#include <QDialog>
#include <QPointer>

#include <optional>

namespace velled::dialog_loops {

// A dialog run with exec() turns an event loop of its own, and Qt runs a deleteLater
// posted inside that loop in that loop: a window freed that way would take the dialog,
// and the code waiting on it, away from under the loop. So a dialog that can outlive
// its window's wish to go is made on the heap and run here, the window closes its
// dialogs first (as cancelled), and the window itself is freed once no loop runs.

// Runs a dialog made on the heap modally and returns its result; nothing when the
// dialog went meanwhile (with its parent). Counts as a running loop while it runs.
std::optional<int> exec(QDialog* dialog);

// How many dialog loops run now.
int running();

// Rejects every shown dialog that belongs to `window` (its chain of parents reaches
// it), innermost first, as a cancel would. One that deletes itself on close is freed
// instead once no loop runs.
void closeDialogsOf(QWidget* window);

// Frees the object once no dialog loop runs: deleteLater now when none does, else when
// the last one ends.
void freeWhenNoLoop(QObject* object);

// A dialog made on the heap for one modal run: deleted with the holder, unless it went
// with its parent before.
template <typename Dialog>
class Modal {
public:
    explicit Modal(Dialog* dialog) : m_dialog(dialog) {}
    ~Modal() { delete m_dialog.data(); }
    Modal(const Modal&) = delete;
    Modal& operator=(const Modal&) = delete;

    Dialog* get() const { return m_dialog.data(); }
    Dialog* operator->() const { return m_dialog.data(); }
    // Whether it ran to an accept; false when cancelled, closed with its window or gone.
    bool accepted() { return m_dialog && dialog_loops::exec(m_dialog.data()) == QDialog::Accepted; }

private:
    QPointer<Dialog> m_dialog;
};

} // namespace velled::dialog_loops
