#pragma once

// Checks on the texts a view shows, for the tests of views built from the style kit's
// text widgets (link the picker and setup libraries to use it).
#include "picker/PickerWidgets.h"
#include "setup/TextBlock.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QStringList>
#include <QWidget>

namespace velled::test {

// Every text a user can read in `root` now: wrapped and one-line texts, labels, button
// titles, tool tips and list rows.
inline QStringList shownTexts(const QWidget* root)
{
    QStringList texts;
    const auto add = [&texts](const QString& text) {
        if (!text.trimmed().isEmpty())
            texts << text;
    };
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root))
            continue;
        add(w->toolTip());
        if (const auto* line = qobject_cast<const TextLine*>(w))
            add(line->text());
        else if (const auto* block = qobject_cast<const TextBlock*>(w))
            add(block->text());
        else if (const auto* label = qobject_cast<const QLabel*>(w))
            add(label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            add(button->text());
        else if (const auto* list = qobject_cast<const QListWidget*>(w))
            for (int row = 0; row < list->count(); ++row)
                add(list->item(row)->text());
    }
    return texts;
}

// The texts in `root` that are given less height than their lines need, or (for a
// label that never cuts its text) less width: each named with what it got and needs.
inline QStringList clippedTexts(const QWidget* root)
{
    QStringList clipped;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root))
            continue;
        QString text;
        int needed = 0;
        int neededWidth = 0;
        if (const auto* line = qobject_cast<const TextLine*>(w)) {
            text = line->text();
            needed = line->hasHeightForWidth() ? line->heightForWidth(line->width()) : line->sizeHint().height();
        } else if (const auto* block = qobject_cast<const TextBlock*>(w)) {
            text = block->text();
            needed = block->hasHeightForWidth() ? block->heightForWidth(block->width()) : block->sizeHint().height();
        } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
            text = label->text();
            if (label->wordWrap()) {
                needed = label->heightForWidth(label->width());
            } else {
                needed = label->sizeHint().height();
                neededWidth = label->sizeHint().width();
            }
        } else {
            continue;
        }
        if (w->height() < needed || w->width() < neededWidth)
            clipped << QStringLiteral("\"%1\": %2x%3, needs %4x%5")
                           .arg(text.left(60))
                           .arg(w->width())
                           .arg(w->height())
                           .arg(neededWidth)
                           .arg(needed);
    }
    return clipped;
}

namespace detail {

inline bool laysOut(const QLayout* layout, const QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (const QLayout* inner = item->layout(); inner && laysOut(inner, widget))
            return true;
    }
    return false;
}

} // namespace detail

// Pairs of widgets placed by the same layout whose rectangles overlap (a squeezed layout
// draws one over the other); widgets laid over others on purpose are not in a layout.
inline QStringList overlappingNeighbours(const QWidget* root)
{
    QStringList overlaps;
    QList<const QWidget*> parents{root};
    for (const QWidget* w : root->findChildren<QWidget*>())
        parents << w;
    for (const QWidget* parent : parents) {
        const QLayout* layout = parent->layout();
        if (!layout || (parent != root && !parent->isVisibleTo(root)))
            continue;
        QList<const QWidget*> placed;
        for (const QObject* child : parent->children()) {
            const auto* w = qobject_cast<const QWidget*>(child);
            if (w && !w->isWindow() && w->isVisibleTo(root) && detail::laysOut(layout, w))
                placed << w;
        }
        for (qsizetype a = 0; a < placed.size(); ++a)
            for (qsizetype b = a + 1; b < placed.size(); ++b)
                if (placed[a]->geometry().intersects(placed[b]->geometry()))
                    overlaps << QStringLiteral("%1 %2 and %3 %4")
                                    .arg(QString::fromLatin1(placed[a]->metaObject()->className()),
                                         placed[a]->objectName(),
                                         QString::fromLatin1(placed[b]->metaObject()->className()),
                                         placed[b]->objectName());
    }
    return overlaps;
}

} // namespace velled::test
