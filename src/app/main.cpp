#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UnixSignals.h"

#include <QApplication>

using namespace velled;

int main(int argc, char* argv[])
{
    log::installMessagePattern();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velled"));
    QApplication::setApplicationVersion(build::version());
    QApplication::setDesktopFileName(QString::fromLatin1(build::kAppId));
    QApplication::setQuitOnLastWindowClosed(false);

    if (!paths::ensureDir(paths::dataDir(), 0700))
        log::error(logLifecycle(), QStringLiteral("data folder creation failed: ") + log::priv(paths::dataDir()));

    UnixSignals signals_;
    QObject::connect(&signals_, &UnixSignals::terminationRequested, &app, [](int number) {
        log::notice(logLifecycle(), QStringLiteral("termination requested (signal %1)").arg(number));
        QApplication::quit();
    });

    log::info(logLifecycle(), QStringLiteral("Velled %1 starting").arg(build::version()));
    const int code = QApplication::exec();
    log::info(logLifecycle(), QStringLiteral("Velled stopped"));
    return code;
}
