#pragma once

#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace velled::test {

// Finding a control by its object name, and acting on it as a user does: only once it is
// shown and enabled. The acting helpers wait for that by the clock (up to kWaitLimitMs), so
// a control that a view shows after its own query answers is met when it is there; they
// return false when it never comes. A test that asserts a control is absent or disabled
// asks `usable()` or `clickNow()`, which look once and never wait.

// The visible child of `root` with that name (rebuilt views keep their old, hidden content
// until the next turn). Looks once.
template <typename T = QWidget>
T* shown(const QWidget* root, const QString& name)
{
    for (T* child : root->findChildren<T*>(name)) {
        if (child->isVisibleTo(root))
            return child;
    }
    return nullptr;
}

template <typename T = QWidget>
QList<T*> allShown(const QWidget* root, const QString& name)
{
    QList<T*> out;
    for (T* child : root->findChildren<T*>(name)) {
        if (child->isVisibleTo(root))
            out << child;
    }
    return out;
}

// The visible child with that name when it is also enabled, as things stand now; nullptr
// otherwise. Looks once: for asserting that a control cannot be used.
template <typename T = QWidget>
T* usable(const QWidget* root, const QString& name)
{
    T* child = shown<T>(root, name);
    return child && child->isEnabled() ? child : nullptr;
}

// Waits until the child with that name is shown and enabled, and returns it; nullptr when it
// is not within the limit, or when `root` goes meanwhile.
template <typename T = QWidget>
T* waitUsable(const QWidget* root, const QString& name)
{
    const QPointer<const QWidget> guard(root);
    T* found = nullptr;
    waitUntil([&] { return !guard || (found = usable<T>(guard, name)); });
    return guard ? found : nullptr;
}

// Waits until one of the shown, enabled children with that name meets `which`, and returns
// it (e.g. the row of one id among rows of the same name); nullptr when none does in time.
template <typename T = QWidget, typename Which>
T* waitUsableWhere(const QWidget* root, const QString& name, Which which)
{
    const QPointer<const QWidget> guard(root);
    T* found = nullptr;
    waitUntil([&] {
        if (!guard)
            return true;
        for (T* child : allShown<T>(guard, name)) {
            if (child->isEnabled() && which(child)) {
                found = child;
                return true;
            }
        }
        return false;
    });
    return guard ? found : nullptr;
}

// Clicks the button with that name once it is shown and enabled; false when it is not
// within the limit.
inline bool click(const QWidget* root, const QString& name)
{
    QAbstractButton* button = waitUsable<QAbstractButton>(root, name);
    if (!button)
        return false;
    button->click();
    flushDeletes();
    return true;
}

// Clicks the first shown, enabled button with that name that meets `which` (e.g. the row
// of one id among rows of the same name) once there is one; false when there is none
// within the limit.
template <typename Which>
bool clickWhere(const QWidget* root, const QString& name, Which which)
{
    QAbstractButton* button = waitUsableWhere<QAbstractButton>(root, name, which);
    if (!button)
        return false;
    button->click();
    flushDeletes();
    return true;
}

// Clicks the button with that name only if it is shown and enabled now; false (and nothing
// clicked) otherwise. Never waits: for asserting that a press has nothing to act on.
inline bool clickNow(const QWidget* root, const QString& name)
{
    QAbstractButton* button = usable<QAbstractButton>(root, name);
    if (!button)
        return false;
    button->click();
    flushDeletes();
    return true;
}

// Types `text` into the field with that name once it is shown and enabled; false when it
// is not within the limit.
inline bool typeInto(const QWidget* root, const QString& name, const QString& text)
{
    QWidget* field = waitUsable(root, name);
    if (!field)
        return false;
    QTest::keyClicks(field, text);
    flushDeletes();
    return true;
}

// Presses a key on the widget with that name once it is shown and enabled; false when it is
// not within the limit.
inline bool pressKey(const QWidget* root, const QString& name, Qt::Key key,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = waitUsable(root, name);
    if (!target)
        return false;
    QTest::keyClick(target, key, modifiers);
    flushDeletes();
    return true;
}

} // namespace velled::test
