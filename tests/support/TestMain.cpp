// Test main: every XDG folder, HOME included, points at a fresh temporary folder for
// each test, so no test reads or writes the real home. The secret service is cut off
// (no session bus), the time zone is pinned to one with daylight saving. With
// VELLED_TEST_DESKTOP=gtk-dark the program runs under the GTK platform theme with
// Adwaita:dark, on an Xvfb of its own (GTK opens a display even offscreen); with
// VELLED_TEST_DESKTOP=qt6ct under qt6ct's platform theme, with settings of its own.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "platform/ThemePalettes.h"
#include "support/Qt6ctDesktop.h"
#include "support/Xvfb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

void pointXdgAt(const QString& root)
{
    const struct {
        const char* name;
        const char* sub;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& f : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(f.sub);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(f.name, QFile::encodeName(path));
    }
    // Qt keeps its own settings (a file dialog's last folder) at a path it fixes once per
    // process: the current test's home, which goes with the test.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, root + QStringLiteral("/home/.config"));
}

class FreshHome : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        m_dir = std::make_unique<QTemporaryDir>();
        pointXdgAt(m_dir->path());
        if (velled::test::onQt6ctDesktop())
            velled::test::shareQt6ctFolder();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        qunsetenv("VELLED_DAY_BOUNDARY_HOUR");
        m_dir.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void startGtkDarkDesktop()
{
    const int display = velled::test::startXvfb();
    if (display < 0) {
        std::fprintf(stderr, "Xvfb could not be started: the GTK desktop is not there\n");
        return;
    }
    std::atexit(velled::test::stopXvfb);
    qputenv("DISPLAY", ":" + QByteArray::number(display));
    qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
    qputenv("GTK_THEME", "Adwaita:dark");
    // GTK probes OpenGL when it opens the display, through a GLX library it loads and
    // unloads again: what that probe keeps can no longer be told from a leak. Nothing
    // here draws through GTK, so it need not probe.
    qputenv("GDK_GL", "disable");
}

} // namespace

int main(int argc, char** argv)
{
    static QTemporaryDir processHome;
    pointXdgAt(processHome.path());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    if (qEnvironmentVariableIsEmpty("VELLED_TEST_KEEP_TZ")) {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    testing::InitGoogleTest(&argc, argv);
    if (qgetenv("VELLED_TEST_DESKTOP") == "gtk-dark" && !testing::GTEST_FLAG(list_tests))
        startGtkDarkDesktop();
    const bool qt6ct = velled::test::onQt6ctDesktop() && !testing::GTEST_FLAG(list_tests);
    if (qt6ct)
        velled::test::prepareQt6ctDesktop();
    QApplication app(argc, argv);
    if (qt6ct)
        velled::test::takeQt6ctTheme();
    QApplication::setApplicationName(QStringLiteral("VelledTests"));
    QApplication::setQuitOnLastWindowClosed(false);
    // As the program does.
    velled::followThemePalettes();
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHome);
    return RUN_ALL_TESTS();
}
