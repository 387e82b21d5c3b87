// About's "Show the welcome tour again?" box and the quit question "Wrap up before you go?"
// on the launched program under its own event loop, the real boxes driven from inside
// their own loops, the settings in a file. Each box runs as one of the dialog loops: what
// is let go while it shows (its pane, the settings window) closes it as cancelled first and
// is freed only after its loop; a quit that comes while it shows quits, and the box's
// answer neither undoes that nor acts as the user's.
#include "app/LaunchedTour.h"

#include "app/StatusMenuModel.h"
#include "platform/DialogLoops.h"
#include "settings/AboutSettingsView.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "store/FolvinStore.h"
#include "support/LogCapture.h"

#include <QMessageBox>
#include <QTest>

#include <optional>

using namespace velled;

namespace {

using namespace launched;

// The settings file of a user past the tour, the morning screen answered today.
struct PastTheTour {
    test::TempDir config;
    QString settingsFile = config.file(QStringLiteral("Velled.conf"));

    PastTheTour()
    {
        morningScreenAnswered(settingsFile);
        IniDefaults file(settingsFile);
        file.setValue(OnboardingStore::completedKey, true);
        file.sync();
    }
    bool tourCompleted() const { return IniDefaults(settingsFile).boolValue(OnboardingStore::completedKey).value_or(false); }
};

// What another program destroying the box's own window (XDestroyWindow) comes to.
void destroyFromOutside(QMessageBox* box)
{
    auto* loss = box->findChild<NativeWindowLoss*>();
    ASSERT_TRUE(loss) << "nothing watches the box's window";
    Q_EMIT loss->lost();
}

// Clicks the box's button of that text.
void press(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// A box's loop and what goes around it: how many dialog loops ran inside it, and whether
// the box still showed when each watched object went.
struct LoopWatch {
    QObject watching;
    std::optional<int> loopsInTheBox;
    QPointer<QMessageBox> box;
    struct Gone {
        std::optional<int> loops;
        std::optional<bool> boxShowing;
    };
    QMap<QString, Gone> gone;

    void watch(QObject* object, const QString& name)
    {
        QObject::connect(object, &QObject::destroyed, &watching, [this, name] {
            gone[name] = Gone{dialog_loops::running(), box && box->isVisible()};
        });
    }
    void entered(QMessageBox* shown)
    {
        box = shown;
        loopsInTheBox = dialog_loops::running();
    }
};

// --- About's box ----------------------------------------------------------------------------

// What happens while the box shows: the user answers it, the Sources pane replaces About's
// (the menu's "open Sources" of a write error), the settings window closes, or the program
// quits.
enum class AboutWay { showTour, cancel, paneReplaced, windowClosed, boxDestroyed, sessionEnd, sigterm, quitFromMenu };

std::string aboutName(AboutWay way)
{
    static const char* names[] = {"ShowTour",     "Cancel",     "PaneReplaced", "WindowClosed",
                                  "BoxDestroyed", "SessionEnd", "Sigterm",      "QuitFromMenu"};
    return names[int(way)];
}

void PrintTo(AboutWay way, std::ostream* os) { *os << aboutName(way); }

bool quits(AboutWay way) { return way == AboutWay::sessionEnd || way == AboutWay::sigterm || way == AboutWay::quitFromMenu; }

class AboutBox : public testing::TestWithParam<AboutWay> {};

TEST_P(AboutBox, RunsAsADialogLoopAndNothingGoesUnderIt)
{
    const AboutWay way = GetParam();
    PastTheTour disk;
    LoopWatch loop;
    bool tourShown = false;
    {
        Program app(disk.settingsFile);
        ASSERT_FALSE(app.window()) << "the tour came up";
        const auto drive = [&] {
            app.delegate->showSettingsSection(SettingsSection::about);
            QWidget* window = app.delegate->settingsWindow()->window();
            ASSERT_TRUE(window);
            auto* pane = window->findChild<AboutSettingsView*>();
            ASSERT_TRUE(pane);
            loop.watch(window, QStringLiteral("window"));
            loop.watch(pane, QStringLiteral("pane"));
            test::InsideDialog<QMessageBox> inBox([&](QMessageBox* box) {
                loop.entered(box);
                EXPECT_EQ(box->text(), QStringLiteral("Show the welcome tour again?"));
                switch (way) {
                case AboutWay::showTour: press(box, QStringLiteral("Show tour")); break;
                case AboutWay::cancel: QTest::keyClick(box, Qt::Key_Escape); break;
                case AboutWay::paneReplaced: app.delegate->perform(StatusAction::openSourcesFromError); break;
                case AboutWay::windowClosed: app.delegate->settingsWindow()->close(); break;
                case AboutWay::boxDestroyed: destroyFromOutside(box); break;
                case AboutWay::sessionEnd: end(app, Exit::sessionEnd); break;
                case AboutWay::sigterm: end(app, Exit::sigterm); break;
                case AboutWay::quitFromMenu: end(app, Exit::quitFromMenu); break;
                }
            });
            pane->resetButton()->click();
            EXPECT_TRUE(inBox.acted()) << "the box never showed";
            EXPECT_FALSE(inBox.closedByTest()) << "the box stayed open";
            tourShown = app.window() != nullptr;
        };
        ASSERT_TRUE(underItsLoop(drive)) << "the test did not end";
        EXPECT_EQ(app.exits, quits(way) ? QList<int>{0} : QList<int>{}) << "quit through exitApp";
        if (way == AboutWay::paneReplaced || way == AboutWay::windowClosed || way == AboutWay::showTour) {
            const QString goes = way == AboutWay::paneReplaced ? QStringLiteral("pane") : QStringLiteral("window");
            EXPECT_TRUE(test::waitUntil([&] { return loop.gone.contains(goes); })) << goes.toStdString() << " stayed";
        }
    }
    EXPECT_EQ(loop.loopsInTheBox, std::optional(1)) << "the box's loop is not one of the dialog loops";
    EXPECT_FALSE(loop.box) << "the box outlived its run";
    for (const QString& name : {QStringLiteral("pane"), QStringLiteral("window")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(loop.gone.contains(name));
        EXPECT_EQ(loop.gone[name].loops, std::optional(0)) << "freed while a dialog loop ran";
        EXPECT_EQ(loop.gone[name].boxShowing, std::optional(false)) << "freed under the open box";
    }
    // Only "Show tour" shows the tour again.
    EXPECT_EQ(tourShown, way == AboutWay::showTour);
    EXPECT_EQ(disk.tourCompleted(), way != AboutWay::showTour);
}

INSTANTIATE_TEST_SUITE_P(EachWayOut, AboutBox,
                         testing::Values(AboutWay::showTour, AboutWay::cancel, AboutWay::paneReplaced,
                                         AboutWay::windowClosed, AboutWay::boxDestroyed, AboutWay::sessionEnd,
                                         AboutWay::sigterm, AboutWay::quitFromMenu),
                         [](const testing::TestParamInfo<AboutWay>& info) { return aboutName(info.param); });

// --- The quit question ----------------------------------------------------------------------

// What happens while the question shows: one of its three answers (Return, the "Just quit"
// button, Escape), its window destroyed by another program (a cancel), the session's end,
// SIGTERM, or "Quit Velled" chosen again and then "Cancel".
enum class QuitWay { endTheDay, justQuit, cancel, boxDestroyed, sessionEnd, sigterm, quitAgainThenCancel };

std::string quitName(QuitWay way)
{
    static const char* names[] = {"ReturnEndsTheDay", "JustQuit", "EscapeCancels", "BoxDestroyedCancels",
                                  "SessionEnd",       "Sigterm",  "QuitFromMenuAgainThenCancel"};
    return names[int(way)];
}

void PrintTo(QuitWay way, std::ostream* os) { *os << quitName(way); }

class QuitAlert : public testing::TestWithParam<QuitWay> {};

TEST_P(QuitAlert, RunsAsADialogLoopAndKeepsItsAnswerRules)
{
    const QuitWay way = GetParam();
    PastTheTour disk;
    LoopWatch loop;
    bool secondQuestion = false;
    test::LogCapture log;
    Program app(disk.settingsFile);
    FolvinStore& store = *app.delegate->store();
    store.start(QStringLiteral("Write report"));
    ASSERT_TRUE(store.current());
    const auto drive = [&] {
        test::InsideDialog<QMessageBox> inBox([&](QMessageBox* box) {
            loop.entered(box);
            EXPECT_EQ(box->text(), QStringLiteral("Wrap up before you go?"));
            switch (way) {
            case QuitWay::endTheDay: QTest::keyClick(box, Qt::Key_Return); break;
            case QuitWay::justQuit: press(box, QStringLiteral("Just quit")); break;
            case QuitWay::cancel: QTest::keyClick(box, Qt::Key_Escape); break;
            case QuitWay::boxDestroyed: destroyFromOutside(box); break;
            case QuitWay::sessionEnd: end(app, Exit::sessionEnd); break;
            case QuitWay::sigterm: end(app, Exit::sigterm); break;
            case QuitWay::quitAgainThenCancel: {
                // A second question, should one come, is closed here.
                test::InsideDialog<QMessageBox> another([&](QMessageBox* second) {
                    secondQuestion = true;
                    second->reject();
                });
                end(app, Exit::quitFromMenu);
                EXPECT_TRUE(box->isVisible()) << "the open question went";
                press(box, QStringLiteral("Cancel"));
                break;
            }
            }
        });
        end(app, Exit::quitFromMenu);
        EXPECT_TRUE(inBox.acted()) << "the question never showed";
        EXPECT_FALSE(inBox.closedByTest()) << "the question stayed open";
    };
    ASSERT_TRUE(underItsLoop(drive)) << "the test did not end";

    EXPECT_EQ(loop.loopsInTheBox, std::optional(1)) << "the question's loop is not one of the dialog loops";
    EXPECT_FALSE(secondQuestion) << "asked twice";
    const bool quit = way == QuitWay::justQuit || way == QuitWay::sessionEnd || way == QuitWay::sigterm;
    EXPECT_EQ(app.exits, quit ? QList<int>{0} : QList<int>{});
    // The answer's line, once; none when the program quit meanwhile.
    const QString said[] = {
        QStringLiteral("quit requested: user chose 'End the day' — staying running"),
        QStringLiteral("quit requested: user chose 'Just quit' — terminating"),
        QStringLiteral("quit requested: user cancelled — staying running"),
    };
    QStringList answers;
    for (const QString& line : log.messages(QStringLiteral("lifecycle")))
        if (line.startsWith(QStringLiteral("quit requested:")))
            answers << line;
    const QStringList expected = way == QuitWay::endTheDay ? QStringList{said[0]}
        : way == QuitWay::justQuit                         ? QStringList{said[1]}
        : way == QuitWay::cancel || way == QuitWay::boxDestroyed || way == QuitWay::quitAgainThenCancel
            ? QStringList{said[2]}
            : QStringList{};
    EXPECT_EQ(answers, expected);
    // Only "End the day" finishes the Folvin and ends the day.
    EXPECT_EQ(store.current().has_value(), way != QuitWay::endTheDay);
    app.clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(store.dayDone(), way == QuitWay::endTheDay);
}

INSTANTIATE_TEST_SUITE_P(EachAnswerAndWayOut, QuitAlert,
                         testing::Values(QuitWay::endTheDay, QuitWay::justQuit, QuitWay::cancel,
                                         QuitWay::boxDestroyed, QuitWay::sessionEnd, QuitWay::sigterm,
                                         QuitWay::quitAgainThenCancel),
                         [](const testing::TestParamInfo<QuitWay>& info) { return quitName(info.param); });

} // namespace
