#pragma once

// The welcome tour on the launched program: built over a settings file as main() builds
// it, driven under its own event loop as a user's input is, and ended the ways a user,
// another program or the session ends it. The real folder dialogs are driven from
// inside their own loops.
#include "app/AppDelegate.h"

#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "onboarding/OnboardingStore.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/TourWorld.h"
#include "platform/NativeWindowLoss.h"
#include "platform/UnixSignals.h"
#include "support/FakeClock.h"
#include "support/HandEdit.h"
#include "support/InsideDialog.h"
#include "support/Pool.h"
#include "support/TempDir.h"
#include "support/TourDriver.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace velled::launched {

using tour_walk::Source;
using tour_walk::Step;

// How the tour ends: the window destroyed by another program, the window manager's close,
// the session's end (the application's Quit event), SIGTERM, "Quit Velled".
enum class Exit { windowDestroyed, windowClosed, sessionEnd, sigterm, quitFromMenu };

inline const char* exitName(Exit exit)
{
    static const char* names[] = {"WindowDestroyed", "WindowClosed", "SessionEnd", "Sigterm", "QuitFromMenu"};
    return names[int(exit)];
}

// Whether the way out ends the tour with the program running on; the others quit it.
inline bool endsTheTour(Exit exit) { return exit == Exit::windowDestroyed || exit == Exit::windowClosed; }

// The keys of every source as the settings file holds them, one "key=value" line each.
inline std::string sourceLines(const QString& settingsFile)
{
    return tour_walk::keyLines(settingsFile, {Source::notionDatabase(), Source::notionPage(), Source::trello(),
                                              Source::reminders(), Source::obsidian()});
}

// The morning screen answered today: a launch over the file goes straight to the tour.
inline void morningScreenAnswered(const QString& settingsFile)
{
    IniDefaults file(settingsFile);
    file.setValue(DayStartStore::lastShownDateKey, test::FakeClock().now().addSecs(-3600));
    file.sync();
}

// Every key of the settings file with its value, as a launch reads them (the bytes on
// disk now, whatever was read before).
inline QMap<QString, QString> fileValues(const QString& settingsFile)
{
    QMap<QString, QString> values;
    const QMap<QString, QVariant> stored = test::fileValues(settingsFile);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        values.insert(it.key(), it.value().toString());
    return values;
}

// The keys whose value differs between two readings of the file (added and removed too).
inline QStringList changedKeys(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList changed;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()) || after.value(it.key()) != it.value())
            changed << it.key();
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            changed << it.key();
    return changed;
}

// The program launched over a settings file, as main() runs it: SIGTERM reaches it
// through its signal handler, and exitApp ends the event loop (and is recorded). Every key
// it writes to the settings file is recorded too. Without a data folder given, it has one
// of its own. Its tour is driven as a user drives it (TourDriver).
struct Program : tour_walk::TourDriver {
    explicit Program(const QString& settingsFile, const QString& dataDir = {})
        : TourDriver([this] { return window(); })
        , defaults(settingsFile)
    {
        if (dataDir.isEmpty())
            ownData.emplace();
        AppDelegate::Options options;
        options.dataDir = dataDir.isEmpty() ? ownData->path() : dataDir;
        options.systemSounds = false;
        options.systemSleepMonitor = false;
        options.pickerWarmUpMs = -1;
        options.exitApp = [this](int code) {
            exits << code;
            QCoreApplication::exit(code);
        };
        delegate = std::make_unique<AppDelegate>(defaults, clock, options);
        QObject::connect(&signals_, &UnixSignals::terminationRequested, delegate.get(), &AppDelegate::terminate);
        delegate->launch();
    }
    ~Program() { stop(); }

    // What main() does once the event loop has ended; reads still on the pool end first.
    void stop()
    {
        test::drainPool();
        delegate->shutdown();
        defaults.sync();
    }

    OnboardingWindowController* window() const { return delegate->onboardingWindow(); }

    test::RecordedDefaults defaults;
    std::optional<test::TempDir> ownData;
    test::FakeClock clock;
    QList<int> exits;
    UnixSignals signals_;
    std::unique_ptr<AppDelegate> delegate;
};

// Runs `drive` inside the program's own event loop, as a user's input comes: the loop
// ends when the program quits, or after `drive` where the program goes on. A drive that
// hangs ends it too. False when `drive` did not get to its end.
inline bool underItsLoop(const std::function<void()>& drive)
{
    bool drove = false;
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        drive();
        drove = true;
        QCoreApplication::exit(0);
    });
    start.start(0);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(6 * test::kWaitLimitMs);
    QApplication::exec();
    return drove;
}

// Ends the tour the given way. A quit has reached exitApp when this returns.
inline void end(Program& app, Exit exit)
{
    switch (exit) {
    case Exit::windowDestroyed:
        if (auto* loss = app.window()->findChild<NativeWindowLoss*>())
            Q_EMIT loss->lost();
        break;
    case Exit::windowClosed:
        app.window()->close();
        break;
    case Exit::sessionEnd:
        // What the session manager's quit does: the platform sends the application its
        // Quit event.
        QCoreApplication::quit();
        break;
    case Exit::sigterm: {
        const qsizetype before = app.exits.size();
        ::kill(::getpid(), SIGTERM);
        EXPECT_TRUE(test::waitUntil([&] { return app.exits.size() > before; })) << "SIGTERM did not quit";
        break;
    }
    case Exit::quitFromMenu:
        app.delegate->perform(StatusAction::quit);
        break;
    }
}

// Opens `folder` in a folder dialog, nothing selected in it: what its accept button answers.
inline void pointAt(QFileDialog* dialog, const QString& folder)
{
    dialog->setDirectory(folder);
    EXPECT_EQ(dialog->selectedFiles(), QStringList{folder});
}

// The next folder dialog that shows is pointed at `folder` and answered with its "Choose".
inline std::unique_ptr<test::InsideDialog<QFileDialog>> choose(const QString& folder)
{
    return std::make_unique<test::InsideDialog<QFileDialog>>([folder](QFileDialog* dialog) {
        pointAt(dialog, folder);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QPushButton* chooseButton = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        ASSERT_TRUE(chooseButton);
        EXPECT_EQ(chooseButton->text(), QStringLiteral("Choose"));
        chooseButton->click();
    });
}

} // namespace velled::launched
