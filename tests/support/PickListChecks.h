#pragma once

#include "setup/SourceSetupComponents.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace velled::test {

// The shown pick row of an item.
inline SelectableCard* pickRow(const QWidget* root, const QString& id)
{
    for (SelectableCard* row : allShown<SelectableCard>(root, QStringLiteral("pickRow")))
        if (row->property("itemId").toString() == id)
            return row;
    return nullptr;
}

// Whether the widget lies wholly in the visible part of the scroll area, cut by none of
// the widgets it sits in.
inline bool whollyInSight(const QScrollArea* scroll, const QWidget* widget)
{
    const QWidget* viewport = scroll->viewport();
    QRect shown(QPoint(0, 0), widget->size());
    for (const QWidget* w = widget; w != viewport; w = w->parentWidget()) {
        if (!w->parentWidget())
            return false;
        shown = shown.translated(w->pos()) & w->parentWidget()->rect();
    }
    return shown.size() == widget->size();
}

// Clicks an item's pick row as the user does, where it is on screen, and waits for the
// list rebuilt with the row `ticked`: it must then show the row where it was, wholly in
// sight, with the scroll area at the place it was scrolled to.
inline ::testing::AssertionResult tickKeepsThePlace(const std::function<QWidget*()>& root,
                                                    const std::function<QScrollArea*()>& scroll, const QString& id,
                                                    bool ticked)
{
    // The row the click lands on, once it is shown, enabled and in sight.
    SelectableCard* row = nullptr;
    waitUntil([&] {
        row = pickRow(root(), id);
        return row && row->isEnabled() && scroll() && whollyInSight(scroll(), row);
    });
    if (!row)
        return ::testing::AssertionFailure() << "no row for " << id.toStdString();
    if (!row->isEnabled())
        return ::testing::AssertionFailure() << "the row is disabled";
    if (!whollyInSight(scroll(), row))
        return ::testing::AssertionFailure() << "the row is not in sight before the click";
    const int value = scroll()->verticalScrollBar()->value();
    const int top = row->mapTo(scroll()->viewport(), QPoint(0, 0)).y();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    const auto kept = [&] {
        SelectableCard* now = pickRow(root(), id);
        return now && now != row && now->isSelected() == ticked && scroll()->verticalScrollBar()->value() == value &&
               now->mapTo(scroll()->viewport(), QPoint(0, 0)).y() == top && whollyInSight(scroll(), now);
    };
    if (waitUntil(kept))
        return ::testing::AssertionSuccess();
    SelectableCard* now = pickRow(root(), id);
    return ::testing::AssertionFailure() << "after the click the list is scrolled to "
                                         << scroll()->verticalScrollBar()->value() << " (was " << value << "), the row "
                                         << (now && now->isSelected() == ticked ? "shows" : "does not show")
                                         << " the tick and is "
                                         << (now && whollyInSight(scroll(), now) ? "in sight" : "out of sight");
}

} // namespace velled::test
