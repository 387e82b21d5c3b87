// Dialogs run in loops of their own inside a window that is asked to go meanwhile: its
// dialogs close first, innermost first, as cancelled, and the window is freed only once
// the last dialog loop has ended. Real dialogs under the offscreen platform.
#include "platform/DialogLoops.h"

#include "platform/NativeWindowLoss.h"
#include "support/InsideDialog.h"
#include "support/WaitUntil.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace velled {
namespace {

TEST(DialogLoops, AWindowLetGoInsideNestedDialogsGoesAfterTheLastLoopEnds)
{
    // With no loop running, the object goes on the next turn.
    QPointer<QObject> loose = new QObject;
    dialog_loops::freeWhenNoLoop(loose);
    test::flushDeletes();
    EXPECT_TRUE(loose.isNull());

    QPointer<QWidget> window = new QWidget;
    window->show();
    const auto elsewhere = std::make_unique<QWidget>();
    QStringList closed;
    // A dialog opened from the window, and one opened from that dialog.
    dialog_loops::Modal<QDialog> outer(new QDialog(window));
    QObject::connect(outer.get(), &QDialog::finished, [&] { closed << QStringLiteral("outer"); });
    QPointer<QDialog> sheet;
    QPointer<QDialog> unrelated;
    std::optional<int> innerResult;
    bool windowStoodAfterInner = false;
    bool sheetStoodAfterInner = false;
    int loopsAfterInner = -1;

    test::InsideDialog<QDialog> inOuter([&](QDialog*) {
        dialog_loops::Modal<QDialog> inner(new QDialog(outer.get()));
        QObject::connect(inner.get(), &QDialog::finished, [&] { closed << QStringLiteral("inner"); });
        test::InsideDialog<QDialog> inInner([&](QDialog*) {
            // A window-modal sheet on the window that deletes itself on close, and a dialog of
            // another window.
            sheet = new QDialog(window);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            sheet->open();
            unrelated = new QDialog(elsewhere.get());
            unrelated->show();
            EXPECT_EQ(dialog_loops::running(), 2);
            // What the window's end does from inside the inner loop.
            dialog_loops::closeDialogsOf(window);
            dialog_loops::freeWhenNoLoop(window);
        });
        innerResult = inner.get() ? dialog_loops::exec(inner.get()) : std::nullopt;
        test::flushDeletes();
        windowStoodAfterInner = !window.isNull();
        sheetStoodAfterInner = !sheet.isNull();
        loopsAfterInner = dialog_loops::running();
    });
    const std::optional<int> outerResult = dialog_loops::exec(outer.get());

    EXPECT_TRUE(inOuter.acted());
    EXPECT_EQ(closed, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")})) << "innermost first";
    EXPECT_EQ(innerResult, std::optional<int>(QDialog::Rejected));
    EXPECT_EQ(outerResult, std::optional<int>(QDialog::Rejected));
    EXPECT_TRUE(windowStoodAfterInner) << "freed while the outer loop still ran";
    EXPECT_TRUE(sheetStoodAfterInner) << "the sheet freed while the outer loop still ran";
    EXPECT_EQ(loopsAfterInner, 1);
    EXPECT_EQ(dialog_loops::running(), 0);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(unrelated);
    EXPECT_TRUE(unrelated->isVisible()) << "a dialog of another window stays";
    EXPECT_TRUE(test::waitUntil([&] { return window.isNull() && sheet.isNull(); }));
}

// Another program destroys a running dialog's own window while a dialog it opened runs: both
// end as cancelled, the inner one first, and nothing else closes.
TEST(DialogLoops, ADialogWhoseWindowIsDestroyedFromOutsideEndsAsCancelled)
{
    QWidget window;
    window.show();
    dialog_loops::Modal<QDialog> outer(new QDialog(&window));
    QStringList closed;
    QObject::connect(outer.get(), &QDialog::finished, [&] { closed << QStringLiteral("outer"); });
    std::optional<int> innerResult;
    bool outerWatched = false;
    test::InsideDialog<QDialog> inOuter([&](QDialog*) {
        auto* loss = outer->findChild<NativeWindowLoss*>();
        outerWatched = loss != nullptr;
        dialog_loops::Modal<QDialog> inner(new QDialog(outer.get()));
        QObject::connect(inner.get(), &QDialog::finished, [&] { closed << QStringLiteral("inner"); });
        test::InsideDialog<QDialog> inInner([&](QDialog*) {
            if (loss)
                Q_EMIT loss->lost();
        });
        innerResult = dialog_loops::exec(inner.get());
        EXPECT_TRUE(inInner.acted());
        EXPECT_FALSE(inInner.closedByTest()) << "the inner dialog stayed open";
    });
    const std::optional<int> outerResult = dialog_loops::exec(outer.get());

    EXPECT_TRUE(outerWatched) << "nothing watches the dialog's window";
    EXPECT_FALSE(inOuter.closedByTest()) << "the dialog stayed open";
    EXPECT_EQ(closed, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
    EXPECT_EQ(innerResult, std::optional<int>(QDialog::Rejected));
    EXPECT_EQ(outerResult, std::optional<int>(QDialog::Rejected));
    EXPECT_TRUE(window.isVisible());
    // The watch goes with the run: a dialog run again is watched once.
    EXPECT_EQ(outer->findChildren<NativeWindowLoss*>().size(), 0);
    EXPECT_EQ(dialog_loops::running(), 0);
}

TEST(DialogLoops, ADialogGoneWithItsParentAnswersNothing)
{
    QPointer<QWidget> parent = new QWidget;
    parent->show();
    std::optional<int> result = 42;
    {
        dialog_loops::Modal<QDialog> dialog(new QDialog(parent));
        test::InsideDialog<QDialog> inside([&](QDialog*) { delete parent.data(); });
        result = dialog_loops::exec(dialog.get());
        EXPECT_TRUE(inside.acted());
        EXPECT_FALSE(dialog.get());
    }
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(dialog_loops::running(), 0);
}

} // namespace
} // namespace velled
