// The script that installs the desktop entry and registers the velled: handler, run on
// temporary XDG folders.
#include "platform/LoginItemManager.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

struct Installed {
    // Stays -1 when the script does not start or finish in time, so that a run without a result
    // cannot pass for exit code 0.
    int exitCode = -1;
    QByteArray output;
};

// HOME and the XDG folders all point into the temporary home, so the script neither reads nor
// changes the desktop settings of whoever runs the tests.
Installed install(const QString& program, const velled::test::TempDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), home.file(QStringLiteral("system")));
    QProcess process;
    process.setProcessEnvironment(env);
    // Error output is merged in, so the failure message below shows it too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VELLED_PACKAGING_DIR "/install-desktop-entry"), {program});
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), process.readAll()};
}

QString execLine(const QByteArray& desktopFile)
{
    for (const QByteArray& line : desktopFile.split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

} // namespace

TEST(DesktopEntry, InstallsTheEntryAndIconAndRegistersTheHandler)
{
    struct Case {
        const char* name;
        QString program;
        QString exec;
    };
    // Two layers of escaping meet here. Quoting turns $ into \$, and the desktop file's own string
    // rule doubles that backslash, giving \\$; a single backslash ends up as four. A percent sign
    // is doubled because a lone one starts a field code such as %u.
    const Case cases[] = {
        {"a plain path", QStringLiteral("/opt/velled/bin/velled"), QStringLiteral("/opt/velled/bin/velled %u")},
        {"spaces and a percent sign", QStringLiteral("/home/a b/100% build/velled"),
         QStringLiteral("\"/home/a b/100%% build/velled\" %u")},
        {"characters the shell would read", QStringLiteral("/tmp/x$y`z\"q\\w/velled"),
         QStringLiteral("\"/tmp/x\\\\$y\\\\`z\\\\\"q\\\\\\\\w/velled\" %u")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velled::test::TempDir home;
        const Installed result = install(c.program, home);
        ASSERT_EQ(result.exitCode, 0) << result.output.constData();

        const QByteArray entry = home.read(QStringLiteral("data/applications/velled.desktop"));
        EXPECT_EQ(execLine(entry), c.exec);
        // Dropping the last three characters, " %u", leaves the quoted program, which must decode
        // to the path the script was given.
        EXPECT_EQ(velled::LoginItemManager::programOfExec(c.exec.chopped(3)), c.program) << "the entry starts this program";
        EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/velled;"));
        EXPECT_TRUE(home.exists(QStringLiteral("data/icons/hicolor/scalable/apps/velled.svg")));

        // The default handler is checked only where xdg-mime is installed.
        if (!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
            const QByteArray mimeapps = home.read(QStringLiteral("config/mimeapps.list"));
            EXPECT_TRUE(mimeapps.contains("x-scheme-handler/velled=velled.desktop")) << mimeapps.constData();
        }
    }
}

TEST(DesktopEntry, RefusesAPathWithALineBreak)
{
    velled::test::TempDir home;
    // Written out as it is, this path would put a second Exec line into the entry, so the script
    // must fail and leave no entry behind.
    const Installed result = install(QStringLiteral("/tmp/a\nExec=evil"), home);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(home.exists(QStringLiteral("data/applications/velled.desktop")));
}
