#include "platform/LoginItemManager.h"
#include "files/Paths.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velled;

namespace {

const QString kBinary = QStringLiteral("/opt/Velled Apps/velled");

QString entryFile() { return paths::xdgConfigHome() + QStringLiteral("/autostart/velled.desktop"); }

void putEntry(const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(entryFile()).absolutePath());
    QFile f(entryFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray entryBytes()
{
    QFile f(entryFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LoginItemManager, ExecValuesFollowTheDesktopEntryQuotingRules)
{
    const struct {
        const char* program;
        const char* exec; // as written in the file
    } cases[] = {
        {"/usr/bin/velled", "/usr/bin/velled"},
        {"/opt/Velled Apps/velled", "\"/opt/Velled Apps/velled\""},
        {"/tmp/100%/velled", "/tmp/100%%/velled"},
        {"/tmp/a$b/velled", "\"/tmp/a\\\\$b/velled\""},
        {"/tmp/back\\slash/velled", "\"/tmp/back\\\\\\\\slash/velled\""},
        {"/tmp/say \"hi\"/`x`/velled", "\"/tmp/say \\\\\"hi\\\\\"/\\\\`x\\\\`/velled\""},
        {"/tmp/new\nline/velled", "\"/tmp/new\\nline/velled\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const QString program = QString::fromUtf8(c.program);
        EXPECT_EQ(LoginItemManager::execValueFor(program), QString::fromUtf8(c.exec));
        EXPECT_EQ(LoginItemManager::programOfExec(QString::fromUtf8(c.exec)), program);
    }
    // Arguments after the program and a shorter escape of "$" are read as well.
    EXPECT_EQ(LoginItemManager::programOfExec(QStringLiteral("\"/opt/a b/velled\" --quiet %u")),
              QStringLiteral("/opt/a b/velled"));
    EXPECT_EQ(LoginItemManager::programOfExec(QStringLiteral("\"/tmp/a\\$b\"")), QStringLiteral("/tmp/a$b"));
    EXPECT_EQ(LoginItemManager::programOfExec(QStringLiteral("\"/unterminated")), std::nullopt);
    EXPECT_EQ(LoginItemManager::programOfExec(QStringLiteral("  ")), std::nullopt);
}

TEST(LoginItemManager, EnablingWritesAnAutostartEntryForTheRunningBinary)
{
    LoginItemManager manager(LoginItemManager::defaultAutostartFile(), kBinary);
    EXPECT_EQ(LoginItemManager::defaultAutostartFile(), entryFile());
    EXPECT_FALSE(manager.isEnabled());

    EXPECT_TRUE(manager.setEnabled(true));
    EXPECT_TRUE(manager.isEnabled());
    EXPECT_EQ(entryBytes(), QByteArray("[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=Velled\n"
                                       "Comment=Keep one task in front of you\n"
                                       "Exec=\"/opt/Velled Apps/velled\"\n"
                                       "Icon=velled\n"
                                       "Terminal=false\n"
                                       "X-GNOME-Autostart-enabled=true\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(entryFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(QDir(QFileInfo(entryFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    EXPECT_TRUE(manager.setEnabled(false));
    EXPECT_FALSE(manager.isEnabled());
    EXPECT_FALSE(QFile::exists(entryFile()));

    // The running binary is the default.
    EXPECT_FALSE(LoginItemManager().isEnabled());
}

TEST(LoginItemManager, BringsEachExistingEntryToTheWantedState)
{
    const QByteArray ours = "[Desktop Entry]\nType=Application\n# edited by hand\nExec=\"/opt/Velled Apps/velled\" --quiet\n";
    const QByteArray hidden = ours + "Hidden=true\n";
    const QByteArray switchedOff = ours + "X-GNOME-Autostart-enabled=false\n";
    const QByteArray otherCopy = "[Desktop Entry]\nType=Application\nExec=/old/place/velled\n";
    const QByteArray otherGroup = "[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=\"/opt/Velled Apps/velled\"\n";
    const QByteArray notText = "[Desktop Entry]\nExec=\xff\xfe\n";
    enum class After { Kept, Ours, Removed };
    const struct {
        const char* name;
        QByteArray before;
        bool wanted;
        bool enabledBefore;
        After after;
    } cases[] = {
        {"ours, on", ours, true, true, After::Kept},
        {"ours, off", ours, false, true, After::Removed},
        {"hidden, on", hidden, true, false, After::Ours},
        {"hidden, off: nothing to do", hidden, false, false, After::Kept},
        {"switched off, on", switchedOff, true, false, After::Ours},
        {"switched off, off", switchedOff, false, false, After::Kept},
        {"another copy, on", otherCopy, true, false, After::Ours},
        {"another copy, off", otherCopy, false, false, After::Removed},
        {"exec in another group, on", otherGroup, true, false, After::Ours},
        {"not UTF-8, on", notText, true, false, After::Ours},
        {"not UTF-8, off", notText, false, false, After::Kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        putEntry(c.before);
        LoginItemManager manager(entryFile(), kBinary);
        EXPECT_EQ(manager.isEnabled(), c.enabledBefore);
        EXPECT_TRUE(manager.setEnabled(c.wanted));
        EXPECT_EQ(manager.isEnabled(), c.wanted);
        switch (c.after) {
        case After::Kept: EXPECT_EQ(entryBytes(), c.before); break;
        case After::Ours: EXPECT_TRUE(entryBytes().contains("Exec=\"/opt/Velled Apps/velled\"\n")); break;
        case After::Removed: EXPECT_FALSE(QFile::exists(entryFile())); break;
        }
    }
}

TEST(LoginItemManager, AFailedRegistrationIsLoggedAndReported)
{
    test::LogCapture log;
    // The autostart folder's place is taken by a file.
    QFile blocker(paths::xdgConfigHome() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LoginItemManager manager(entryFile(), kBinary);
    EXPECT_FALSE(manager.setEnabled(true));
    EXPECT_FALSE(manager.isEnabled());
    const QStringList lines = log.messages(QStringLiteral("settings"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Login item toggle failed: ")));
    EXPECT_EQ(log.entries().at(0).type, QtCriticalMsg);
    // Turning off what is not on succeeds without a word.
    EXPECT_TRUE(manager.setEnabled(false));
    EXPECT_EQ(log.messages(QStringLiteral("settings")).size(), 1);
}

} // namespace
