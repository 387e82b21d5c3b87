// The login item on the launched program, over an autostart entry the user wrote by hand:
// Settings → General "Start at Login" and the tour's last switch. Real files in the test's
// own home, real windows under the offscreen platform.
#include "app/AppDelegate.h"
#include "app/StatusMenuModel.h"

#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "files/Log.h"
#include "files/Paths.h"
#include "onboarding/DayLineStep.h"
#include "onboarding/OnboardingFlow.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/WizardStep.h"
#include "platform/LoginItemManager.h"
#include "settings/GeneralSettingsView.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsScaffold.h"
#include "settings/SettingsWindow.h"
#include "support/AppShell.h"
#include "support/FakeClock.h"
#include "support/FileChecks.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"
#include "ui/Animations.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;

namespace {

const QByteArray kHandWritten = "[Desktop Entry]\nType=Application\nName=Velled\nExec=sh -c \"sleep 20; exec velled\"\n";

QString autostartFolder() { return paths::xdgConfigHome() + QStringLiteral("/autostart"); }
QString entryFile() { return autostartFolder() + QStringLiteral("/velled.desktop"); }

void writeEntry(const QByteArray& bytes)
{
    QDir().mkpath(autostartFolder());
    QFile f(entryFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every name in the autostart folder with its mode and bytes.
std::string folderState()
{
    QStringList lines;
    for (const QString& name : test::filesIn(autostartFolder())) {
        const QString path = autostartFolder() + u'/' + name;
        lines << QStringLiteral("%1 %2: ").arg(name).arg(test::modeOf(path), 0, 8)
                + QString::fromLatin1(test::bytesOf(path).toPercentEncoding());
    }
    return lines.join(u'\n').toStdString();
}

QStringList copiesAside()
{
    return test::filesIn(autostartFolder()).filter(QRegularExpression(QStringLiteral("^velled\\.desktop\\.unreadable-")));
}

QString startsSh() { return QStringLiteral("velled.desktop starts %1, not this program").arg(log::priv(QStringLiteral("sh"))); }

// The control is on screen and takes a click.
bool ready(const QWidget* control) { return control && control->isVisible() && control->isEnabled(); }

struct AnimationsOff {
    AnimationsOff() { Animations::setEnabled(false); }
};

// The launched program, animations off before it starts.
struct Launched : AnimationsOff, test::AppShell {
    explicit Launched(bool tourSeen) : test::AppShell(tourSeen) {}
};

// Settings → General, opened from the status menu: its "Start at Login" switch once it
// takes a click, or nothing.
QAbstractButton* startAtLoginSwitch(Launched& app)
{
    app.delegate->perform(StatusAction::openSettings);
    app.delegate->settingsNavigation()->setSelection(SettingsSection::general);
    GeneralSettingsView* pane = nullptr;
    const bool shown = test::waitUntil([&] {
        SettingsView* view = app.delegate->settingsWindow()->view();
        pane = view ? qobject_cast<GeneralSettingsView*>(view->pane()) : nullptr;
        return pane && ready(pane->loginRow()->toggle());
    });
    return shown ? pane->loginRow()->toggle() : nullptr;
}

} // namespace

TEST(LoginItemEndToEnd, StartAtLoginShowsAHandWrittenEntryAsOffAndPutsItBack)
{
    const struct {
        const char* name;
        QByteArray entry;
        QString what; // as the log says it
    } cases[] = {
        {"a shell line", kHandWritten, startsSh()},
        {"this program's own, switched off as 0",
         "[Desktop Entry]\nExec=" + LoginItemManager::execValueFor(QCoreApplication::applicationFilePath()).toUtf8()
             + "\nX-GNOME-Autostart-enabled=0\n",
         QStringLiteral("velled.desktop is switched off")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(autostartFolder()).removeRecursively();
        writeEntry(c.entry);
        const std::string before = folderState();
        test::LogCapture log;
        Launched app(/*tourSeen=*/true);
        QAbstractButton* toggle = startAtLoginSwitch(app);
        ASSERT_TRUE(toggle);

        // Velled's own entry is not there (or is switched off): the switch is off and the
        // user's entry stays.
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_EQ(folderState(), before);

        // On: the user's entry is kept aside first, then Velled writes its own.
        toggle->click();
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_TRUE(LoginItemManager().isEnabled());
        const QStringList copies = copiesAside();
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(test::bytesOf(autostartFolder() + u'/' + copies[0]), c.entry);
        const QString kept = QStringLiteral(": kept as it was in %1 before writing this program's own").arg(copies[0]);
        EXPECT_TRUE(log.contains(QStringLiteral("settings"), c.what + kept));

        // Off: Velled's own goes and the user's comes back as it was.
        ASSERT_TRUE(test::waitUntil([&] { return ready(toggle); }));
        toggle->click();
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_EQ(folderState(), before);
        EXPECT_TRUE(log.contains(QStringLiteral("settings"),
                                 QStringLiteral("velled.desktop: put back as it was from %1").arg(copies[0])));
    }
}

TEST(LoginItemEndToEnd, TheTourLeavesAHandWrittenEntryAloneWhenItsSwitchIsOff)
{
    for (const bool switchOn : {false, true}) {
        SCOPED_TRACE(switchOn ? "switch left on" : "switch turned off");
        QDir(autostartFolder()).removeRecursively();
        writeEntry(kHandWritten);
        test::LogCapture log;
        Launched app(/*tourSeen=*/false);
        OnboardingWindowController* window = app.delegate->onboardingWindow();
        ASSERT_TRUE(window);
        OnboardingView* view = window->view();
        // Return presses the step's primary button, once it is there to take it.
        const auto returnKey = [&] {
            ASSERT_TRUE(test::waitUntil([&] { return ready(view->currentStepView()->primaryButton()); }));
            QTest::keyClick(window, Qt::Key_Return);
            test::flushDeletes();
        };
        returnKey();
        returnKey();
        QAbstractButton* button = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            button = test::shown<QAbstractButton>(view->currentStepView(), QStringLiteral("onItsOwn"));
            return ready(button);
        }));
        button->click();
        test::flushDeletes();
        ASSERT_EQ(view->flow().currentStep(), OnboardingFlow::Step::dayLine);
        app.clock.advance(DayLineStep::reserveCardDelay);
        ASSERT_TRUE(test::waitUntil([&] {
            button = test::shown<QAbstractButton>(view->currentStepView(), QStringLiteral("notNow"));
            return ready(button);
        }));
        button->click();
        ASSERT_TRUE(test::waitUntil([&] {
            button = test::shown<QAbstractButton>(view->footer(), QStringLiteral("skip"));
            return ready(button);
        }));
        button->click();
        test::flushDeletes();
        ASSERT_EQ(view->flow().currentStep(), OnboardingFlow::Step::finale);

        if (!switchOn) {
            ASSERT_TRUE(test::waitUntil([&] {
                button = test::shown<QAbstractButton>(view->currentStepView(), QStringLiteral("launchAtLogin"));
                return ready(button);
            }));
            button->click();
            ASSERT_FALSE(view->flow().launchAtLogin());
        }
        returnKey(); // "Get back to work"
        ASSERT_TRUE(test::waitUntil([&] { return !app.delegate->onboardingWindow(); }));

        if (!switchOn) {
            EXPECT_EQ(test::bytesOf(entryFile()), kHandWritten);
            EXPECT_EQ(copiesAside(), QStringList());
            EXPECT_TRUE(log.contains(QStringLiteral("settings"), startsSh() + QStringLiteral(": left as it is")));
        } else {
            EXPECT_TRUE(LoginItemManager().isEnabled());
            const QStringList copies = copiesAside();
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(test::bytesOf(autostartFolder() + u'/' + copies[0]), kHandWritten);

            // The settings' switch turns off what the tour turned on, and the user's entry
            // comes back.
            QAbstractButton* toggle = startAtLoginSwitch(app);
            ASSERT_TRUE(toggle);
            ASSERT_TRUE(toggle->isChecked());
            toggle->click();
            EXPECT_FALSE(toggle->isChecked());
            EXPECT_EQ(test::filesIn(autostartFolder()), QStringList{QStringLiteral("velled.desktop")});
            EXPECT_EQ(test::bytesOf(entryFile()), kHandWritten);
        }
    }
}
