// The day-line's strip under a real window manager: the work area it publishes leaves
// the strip free only while "Reserve space for day-line" is on, and follows the tour's
// answer and the setting at once.
#include "app/AppDelegate.h"
#include "dayline/TimelinePanelController.h"
#include "onboarding/DayLineStep.h"
#include "onboarding/OnboardingWindow.h"
#include "settings/GeneralSettingsView.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsScaffold.h"
#include "settings/SettingsWindow.h"
#include "support/WidgetFinder.h"
#include "support/AppShell.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velled;
using namespace velled::test;

namespace {

// The whole 1280x800 screen, or all of it below the 14-point strip under the 24-point
// fallback menu bar.
const std::vector<quint32> kWholeScreen{0, 0, 1280, 800};
const std::vector<quint32> kBelowTheStrip{0, 38, 1280, 762};

struct FirstLaunch : AppShell {
    FirstLaunch() : AppShell(/*onboarded=*/false) {}

    OnboardingView* view() { return delegate->onboardingWindow()->view(); }
    void pressReturn()
    {
        QTest::keyClick(view()->window(), Qt::Key_Return);
        flushDeletes();
    }
};

std::string describe(const std::vector<quint32>& values)
{
    std::string out;
    for (const quint32 v : values)
        out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

// The current desktop's work area as the window manager publishes it.
std::vector<quint32> workArea(X11Peer& peer)
{
    std::vector<quint32> all = peer.cardinals(peer.root, peer.atom("_NET_WORKAREA"));
    all.resize(std::min<size_t>(all.size(), 4));
    return all;
}

TEST(DayLineReserveOpenbox, TheToursAnswerAndTheSettingChangeTheWorkAreaAtOnce)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    const struct {
        const char* answer;
        std::vector<quint32> area;
    } cases[] = {{"notNow", kWholeScreen}, {"enable", kBelowTheStrip}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // A new process reads the work area afresh; here the next launch shares this one's
        // screens, so it waits until Qt has heard that the last case gave the strip back.
        ASSERT_TRUE(waitUntil([&] {
            return workArea(peer) == kWholeScreen
                && QGuiApplication::primaryScreen()->availableGeometry() == QRect(0, 0, 1280, 800);
        }));
        FirstLaunch app;
        app.pressReturn(); // Begin
        app.pressReturn(); // Continue
        ASSERT_TRUE(click(app.view()->currentStepView(), QStringLiteral("onItsOwn")));
        ASSERT_EQ(app.view()->flow().currentStep(), OnboardingFlow::Step::dayLine);

        // The strip shows, and nothing is reserved before the user answers.
        QWidget* strip = app.delegate->timeline()->panel();
        ASSERT_TRUE(waitUntil([&] { return strip->isVisible() && peer.geometry(xcb_window_t(strip->winId())).isValid(); }));
        EXPECT_EQ(workArea(peer), kWholeScreen);
        app.clock.advance(DayLineStep::reserveCardDelay);
        flushDeletes();
        ASSERT_TRUE(click(app.view()->currentStepView(), QString::fromLatin1(c.answer)));
        EXPECT_TRUE(waitUntil([&] { return workArea(peer) == c.area; })) << describe(workArea(peer));

        // The setting turns it over, and back.
        app.delegate->showSettingsSection(SettingsSection::general);
        QWidget* settings = app.delegate->settingsWindow()->window();
        ASSERT_TRUE(settings);
        GeneralSettingsView* general = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (general = settings->findChild<GeneralSettingsView*>()) != nullptr; }));
        const bool on = c.area == kBelowTheStrip;
        EXPECT_EQ(general->reserveRow()->toggle()->isChecked(), on);
        general->reserveRow()->toggle()->click();
        EXPECT_TRUE(waitUntil([&] { return workArea(peer) == (on ? kWholeScreen : kBelowTheStrip); }))
            << describe(workArea(peer));
        general->reserveRow()->toggle()->click();
        EXPECT_TRUE(waitUntil([&] { return workArea(peer) == c.area; })) << describe(workArea(peer));
    }
}

} // namespace
