// The pill as the user leaves it most of the day: a Folvin running with the rhythm on,
// the pill and the subtasks list on screen, nobody touching anything. bench/pill_idle.sh
// runs it for minutes and reads what it costs. Runs until killed, or for the number of
// seconds given as its first argument. PILL_NO_ANIM=1 stops the breathing and
// PILL_RHYTHM_OFF=1 the rhythm's outline, to see what each costs; PILL_DIAGNOSTICS=1 runs
// self-diagnostics (watchdog, memory monitor, the pill's call counters) as the program does;
// PILL_WITH_DAYLINE=1 shows the day-line beside it (bench/dayline_idle.sh compares the two).
#include "core/SessionColorSchemeConfig.h"
#include "day/RhythmModeStore.h"
#include "day/RhythmStateStore.h"
#include "dayline/TimelinePanelController.h"
#include "diagnostics/Diagnostics.h"
#include "files/Defaults.h"
#include "pill/PillPanelController.h"
#include "pill/PillPositionStore.h"
#include "pill/SubtasksPanelController.h"
#include "platform/Clock.h"
#include "platform/FullscreenStateMonitor.h"
#include "platform/ScreenInfo.h"
#include "platform/WindowSystem.h"
#include "store/FolvinStore.h"
#include "store/WorkPhaseRhythm.h"
#include "ui/Animations.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace velled;

namespace {

class Rhythm final : public WorkPhaseRhythm {
public:
    Rhythm(RhythmModeStore& modes, RhythmStateStore& state) : m_modes(modes), m_state(state) {}
    bool isOff() const override { return m_modes.mode() == RhythmMode::off; }
    void setWorkPhaseStart(std::optional<QDateTime> start) override { m_state.setWorkPhaseStart(start); }
    void startWorkPhaseIfIdle() override { m_state.startWorkPhaseIfIdle(); }
    void restartWorkPhase() override { m_state.restartWorkPhase(); }

private:
    RhythmModeStore& m_modes;
    RhythmStateStore& m_state;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PILL_NO_ANIM"))
        velled::Animations::setEnabled(false);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir data;
    Clock& clock = Clock::system();
    MemoryDefaults defaults;

    RhythmModeStore modes(defaults);
    modes.setMode(qEnvironmentVariableIsSet("PILL_RHYTHM_OFF") ? RhythmMode::off : RhythmMode::mode25);
    FolvinStore* storePtr = nullptr;
    RhythmStateStore rhythmState(modes, clock, [&storePtr] { return storePtr && storePtr->current().has_value(); });
    Rhythm rhythm(modes, rhythmState);
    FolvinStore store({.dataDir = data.path(), .clock = clock, .defaults = defaults, .rhythm = &rhythm});
    storePtr = &store;
    store.start(QStringLiteral("Write the quarterly report"));
    store.addSubtask(QStringLiteral("Collect the numbers"));
    store.addSubtask(QStringLiteral("Draft the summary"));

    std::unique_ptr<Diagnostics> diagnostics;
    std::function<void(const QString&, int)> instrumentHit;
    if (qEnvironmentVariableIsSet("PILL_DIAGNOSTICS")) {
        diagnostics = std::make_unique<Diagnostics>(Diagnostics::Dependencies{.clock = clock, .logFolder = data.path()});
        diagnostics->start();
        instrumentHit = [instrument = &diagnostics->instrument()](const QString& path, int threshold) {
            instrument->hit(path, threshold);
        };
    }

    QtScreens screens;
    PillPositionStore positions(defaults);
    PillPanelController pill({.store = store,
                              .rhythmModes = modes,
                              .rhythmState = rhythmState,
                              .positions = positions,
                              .clock = clock,
                              .screens = screens,
                              .instrumentHit = instrumentHit});
    SubtasksPanelController subtasks(store, defaults, clock, screens);
    pill.orderFront();

    std::unique_ptr<WindowSystem> windows;
    std::unique_ptr<FullscreenStateMonitor> fullscreen;
    std::unique_ptr<SessionColorSchemeConfig> colors;
    std::unique_ptr<TimelinePanelController> dayLine;
    if (qEnvironmentVariableIsSet("PILL_WITH_DAYLINE")) {
        windows = WindowSystem::create();
        fullscreen = std::make_unique<FullscreenStateMonitor>(*windows, clock);
        colors = std::make_unique<SessionColorSchemeConfig>(defaults);
        dayLine = std::make_unique<TimelinePanelController>(TimelinePanelController::Dependencies{
            .store = store,
            .colors = *colors,
            .clock = clock,
            .screens = screens,
            .windows = *windows,
            .fullscreen = fullscreen.get(),
        });
        dayLine->orderFront();
    }

    if (argc > 1) {
        const int seconds = QString::fromLocal8Bit(argv[1]).toInt();
        if (seconds > 0)
            QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    }
    std::printf("pill shown\n");
    std::fflush(stdout);
    return app.exec();
}
