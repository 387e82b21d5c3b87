#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace velled::test {

// Runs the deferred deletes of views that rebuilt themselves.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The visible child of `root` with that object name (rebuilt views keep their old,
// hidden content until the next turn).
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

// Clicks the visible button with that name; false when there is none.
inline bool click(const QWidget* root, const QString& name)
{
    QAbstractButton* button = shown<QAbstractButton>(root, name);
    if (!button || !button->isEnabled())
        return false;
    button->click();
    flushDeletes();
    return true;
}

} // namespace velled::test
