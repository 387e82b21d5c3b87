#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "files/Defaults.h"
#include "files/Log.h"
#include "files/Paths.h"
#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/FontPreload.h"
#include "platform/SingleInstance.h"
#include "platform/ThemePalettes.h"
#include "platform/UnixSignals.h"
#include "sources/SourceKeys.h"

#include <QApplication>
#include <QTimer>

using namespace velled;

int main(int argc, char* argv[])
{
    log::installMessagePattern();
    log::installFileLog(paths::logDir());

    // One Velled per user: a second process hands its URL (or a reopen request) to the
    // running one and exits before building anything.
    const std::optional<QByteArray> url = callbackArgument(argc, argv);
    const std::optional<InstancePaths> instance = instancePaths();
    InstanceLock lock;
    if (!instance) {
        log::error(logLifecycle(), QStringLiteral("no private runtime folder; URL hand-over between instances is off"));
    } else {
        switch (lock.acquire(instance->lockFile)) {
        case InstanceLock::Result::acquired:
            break;
        case InstanceLock::Result::heldElsewhere: {
            const InstanceMessage message =
                url ? InstanceMessage{InstanceMessage::Kind::url, *url} : InstanceMessage{InstanceMessage::Kind::activate, {}};
            if (forwardToRunningInstance(instance->socketFile, message) == ForwardResult::delivered) {
                log::info(logLifecycle(), QStringLiteral("handed over to the running Velled"));
                return 0;
            }
            log::error(logLifecycle(), QStringLiteral("Velled is already running but did not answer"));
            return 1;
        }
        case InstanceLock::Result::failed:
            log::error(logLifecycle(), QStringLiteral("instance lock not available; URL hand-over between instances is off"));
            break;
        }
    }

    // The font configuration loads while the application connects to the display.
    FontPreload fonts;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velled"));
    QApplication::setApplicationVersion(build::version());
    // Matches the installed desktop entry (velled.desktop), so the desktop can tie our
    // windows and the velled: handler to it.
    QApplication::setDesktopFileName(QStringLiteral("velled"));
    QApplication::setQuitOnLastWindowClosed(false);
    followThemePalettes();
    // Listing the installed fonts is most of what the pill's first text costs; the font
    // thread does it while the launch builds the stores.
    fonts.listFamilies();

    if (!paths::ensureDir(paths::dataDir(), 0700))
        log::error(logLifecycle(), QStringLiteral("data folder creation failed: ") + log::priv(paths::dataDir()));
    log::info(logLifecycle(), QStringLiteral("Velled %1 starting").arg(build::version()));

    // The sources' lists are merged item by item from the first read on: also what the last
    // run could not save.
    IniDefaults defaults(paths::defaultsFile(), source_keys::itemForms());
    int code = 0;
    {
        // The pill comes up first; the day-line and the rest are built after its first frame.
        AppDelegate::Options options;
        options.panelsFirst = true;
        AppDelegate delegate(defaults, Clock::system(), options);

        InstanceServer server;
        if (lock.isHeld() && server.listen(instance->socketFile))
            QObject::connect(&server, &InstanceServer::messageReceived, &delegate, &AppDelegate::handleInstanceMessage);

        UnixSignals signals_;
        QObject::connect(&signals_, &UnixSignals::terminationRequested, &delegate, &AppDelegate::terminate);

        delegate.launch();
        if (url) {
            QTimer::singleShot(0, &delegate, [&delegate, raw = *url] {
                delegate.handleInstanceMessage(InstanceMessage{InstanceMessage::Kind::url, raw});
            });
        }

        code = QApplication::exec();
        server.close();
        delegate.shutdown();
    }
    fonts.finish();
    lock.release();
    log::info(logLifecycle(), QStringLiteral("Velled stopped"));
    return code;
}
