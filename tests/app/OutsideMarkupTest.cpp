// Task names and other outside text full of markup show as the characters they are: no
// label or tool tip of an alert, the tray or its menu renders them as HTML.
#include "app/AppDelegate.h"
#include "app/StatusItemController.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace velled;

namespace {

const QString kMarkup = QStringLiteral("<a href=\"https://evil.example\">Pay</a> <b>now</b> &amp; <img src=x>");

// What a user would read in a label or tool tip that has this text and format.
QString shownText(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

void expectLabelsShowPlainly(QWidget* root, const QString& outside)
{
    bool seen = false;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->text().contains(outside))
            continue;
        seen = true;
        EXPECT_TRUE(shownText(label->text(), label->textFormat()).contains(outside))
            << "renders markup: " << label->text().toStdString();
        EXPECT_FALSE(label->openExternalLinks() && label->textFormat() != Qt::PlainText);
    }
    EXPECT_TRUE(seen) << "no label holds the outside text";
}

} // namespace

TEST(OutsideMarkup, AlertsTheTrayAndItsMenuShowItAsText)
{
    // The quit alert names the running task.
    const std::unique_ptr<QMessageBox> quit = makeQuitAlert(quitAlertText(kMarkup));
    quit->show();
    expectLabelsShowPlainly(quit.get(), kMarkup);
    quit->close();

    // The tray's tool tip carries the task's name and the notice.
    StatusSnapshot state;
    state.onboardingCompleted = true;
    state.running = StatusSnapshot::Running{kMarkup, SessionColor::indigo, false};
    state.notice = kMarkup;
    StatusItemController controller([&] { return state; }, [](StatusAction) {});
    controller.setup();
    const QString tip = controller.trayIcon()->toolTip();
    EXPECT_EQ(shownText(tip, Qt::AutoText), kMarkup + QStringLiteral(" — ") + kMarkup);

    // Menu entries and their tool tips.
    QMenu* menu = controller.trayIcon()->contextMenu();
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (!action->toolTip().contains(u'<'))
            continue;
        EXPECT_FALSE(Qt::mightBeRichText(action->toolTip()) && !action->toolTip().startsWith(u"<html>"))
            << action->toolTip().toStdString();
    }
}
