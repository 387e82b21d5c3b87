#include "platform/LoginItemManager.h"
#include "files/FileIO.h"
#include "files/Log.h"
#include "files/Paths.h"
#include "support/FileChecks.h"
#include "support/LogCapture.h"
#include "support/NameCalls.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>

using namespace velled;

namespace {

const QString kBinary = QStringLiteral("/opt/Velled Apps/velled");

QString entryFile() { return paths::xdgConfigHome() + QStringLiteral("/autostart/velled.desktop"); }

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

// An autostart folder of its own with a program in it ("Velled Apps/velled" unless told),
// a link to it and the folder that holds it to put on the search path.
struct AutostartRig {
    test::TempDir dir;
    QString program;
    QString link = dir.file(QStringLiteral("links/velled"));
    QString file = dir.file(QStringLiteral("autostart/velled.desktop"));

    explicit AutostartRig(const QString& programFolder = QStringLiteral("Velled Apps"))
        : program(dir.file(programFolder + QStringLiteral("/velled")))
    {
        dir.write(programFolder + QStringLiteral("/velled"), "#!/bin/sh\n");
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(dir.file(QStringLiteral("links")));
        QFile::link(program, link);
        QDir().mkpath(dir.file(QStringLiteral("autostart")));
    }
    QString folder() const { return dir.file(QStringLiteral("autostart")); }
    // Every name in the folder, links to nothing included.
    QStringList names() const
    {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // What this program writes for itself.
    QByteArray ownEntry() const { return entryFor(LoginItemManager::execValueFor(program)); }
    static QByteArray entryFor(const QString& exec)
    {
        return QStringLiteral("[Desktop Entry]\nType=Application\nName=Velled\nComment=Keep one task in front of you\n"
                              "Exec=%1\nIcon=velled\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
            .arg(exec)
            .toUtf8();
    }
};

// What the program writes for itself it reads back as its own, whatever its path holds:
// turning on again keeps nothing aside.
TEST(LoginItemManager, ReadsItsOwnEntryBackWhateverThePathHolds)
{
    const char* const folders[] = {
        "back\\slash", "a\\sb", "trailing\\", "Velled Apps", "say \"hi\"", "it's", "a$b `c`", "100%", "tab\there",
    };
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        AutostartRig rig(QString::fromUtf8(folder));
        test::LogCapture log;
        ASSERT_TRUE(LoginItemManager(rig.file, rig.program).setEnabled(true));
        EXPECT_EQ(test::bytesOf(rig.file), rig.ownEntry());
        LoginItemManager later(rig.file, rig.program);
        EXPECT_TRUE(later.isEnabled());
        EXPECT_TRUE(later.setEnabled(true));
        EXPECT_EQ(rig.names(), QStringList{QStringLiteral("velled.desktop")}) << "nothing kept aside";
        EXPECT_TRUE(later.setEnabled(false));
        EXPECT_EQ(rig.names(), QStringList());
        EXPECT_EQ(log.messages(QStringLiteral("settings")), QStringList());
    }
}

// Puts the folder first on the search path while it lives.
class SearchPath {
public:
    explicit SearchPath(const QString& folder) : m_old(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(folder) + ':' + m_old);
    }
    ~SearchPath() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

const QRegularExpression kCopyName(QStringLiteral("^velled\\.desktop\\.unreadable-\\d{8}T\\d{6}Z(-\\d+)?$"));

TEST(LoginItemManager, BringsEachExistingEntryToTheWantedState)
{
    enum class Kind { Absent, Bytes, Folder, LinkToNothing };
    enum class After { Kept, Ours, Removed };
    struct Outcome {
        After after;
        // The entry as it was is kept aside (as a copy, or moved when it cannot be read).
        bool keptAside;
        // The settings log line; "%1" stands for the name it was kept under.
        QString log;
    };
    struct Case {
        const char* name;
        Kind kind;
        std::function<QByteArray(const AutostartRig&)> before;
        bool enabledBefore;
        Outcome on, off;
    };
    const auto bytes = [](const char* text) { return [text](const AutostartRig&) { return QByteArray(text); }; };
    const auto ownWith = [](const char* extra) {
        return [extra](const AutostartRig& rig) { return rig.ownEntry().replace("Icon=velled\n", extra); };
    };
    const QString written = QStringLiteral(" before writing this program's own");
    const QString keptOn = QStringLiteral(": kept as it was in %1") + written;
    const QString leftOff = QStringLiteral(": left as it is");
    const auto starts = [](const char* program) {
        return QStringLiteral("velled.desktop starts %1, not this program").arg(log::priv(QString::fromUtf8(program)));
    };
    const QString notAsWritten =
        QStringLiteral("velled.desktop is not as this program wrote it: kept as it was in %1 before removing it");
    const Case cases[] = {
        {"absent", Kind::Absent, {}, false, {After::Ours, false, {}}, {After::Removed, false, {}}},
        {"this program's own", Kind::Bytes, [](const AutostartRig& rig) { return rig.ownEntry(); }, true,
         {After::Kept, false, {}}, {After::Removed, false, {}}},
        {"this program's own, edited by hand", Kind::Bytes, ownWith("# mine\nX-GNOME-Autostart-Delay=20\n"), true,
         {After::Kept, false, {}}, {After::Removed, true, notAsWritten}},
        {"this program's own with arguments, and an action that starts another", Kind::Bytes,
         [](const AutostartRig& rig) {
             return "[Desktop Entry]\nExec=" + LoginItemManager::execValueFor(rig.program).toUtf8()
                 + " --quiet %u\n[Desktop Action x]\nExec=/usr/bin/true\n";
         },
         true, {After::Kept, false, {}}, {After::Removed, true, notAsWritten}},
        {"a link to this program", Kind::Bytes,
         [](const AutostartRig& rig) { return AutostartRig::entryFor(LoginItemManager::execValueFor(rig.link)); }, true,
         {After::Kept, false, {}}, {After::Removed, true, notAsWritten}},
        {"this program by its name on the search path", Kind::Bytes, bytes("[Desktop Entry]\nExec=velled\n"), true,
         {After::Kept, false, {}}, {After::Removed, true, notAsWritten}},
        {"another copy of velled", Kind::Bytes,
         [](const AutostartRig&) { return AutostartRig::entryFor(QStringLiteral("/old/place/velled")); }, false,
         {After::Ours, true, starts("/old/place/velled") + keptOn}, {After::Kept, false, starts("/old/place/velled") + leftOff}},
        {"a shell line written by hand", Kind::Bytes,
         bytes("[Desktop Entry]\nType=Application\nName=Velled\nExec=sh -c \"sleep 20; exec velled\"\n"), false,
         {After::Ours, true, starts("sh") + keptOn}, {After::Kept, false, starts("sh") + leftOff}},
        {"another program's name on the search path", Kind::Bytes, bytes("[Desktop Entry]\nExec=true\n"), false,
         {After::Ours, true, starts("true") + keptOn}, {After::Kept, false, starts("true") + leftOff}},
        {"hidden", Kind::Bytes, ownWith("Hidden=true\n"), false,
         {After::Ours, true, QStringLiteral("velled.desktop is hidden") + keptOn},
         {After::Kept, false, QStringLiteral("velled.desktop is hidden") + leftOff}},
        {"switched off", Kind::Bytes,
         [](const AutostartRig& rig) {
             return rig.ownEntry().replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false");
         },
         false, {After::Ours, true, QStringLiteral("velled.desktop is switched off") + keptOn},
         {After::Kept, false, QStringLiteral("velled.desktop is switched off") + leftOff}},
        {"this program, switched on as 1", Kind::Bytes,
         [](const AutostartRig& rig) {
             return rig.ownEntry().replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=1");
         },
         true, {After::Kept, false, {}}, {After::Removed, true, notAsWritten}},
        {"this program, not hidden as 0", Kind::Bytes, ownWith("Hidden=0\n"), true, {After::Kept, false, {}},
         {After::Removed, true, notAsWritten}},
        {"hidden as 1", Kind::Bytes, ownWith("Hidden=1\n"), false,
         {After::Ours, true, QStringLiteral("velled.desktop is hidden") + keptOn},
         {After::Kept, false, QStringLiteral("velled.desktop is hidden") + leftOff}},
        {"switched off as 0", Kind::Bytes,
         [](const AutostartRig& rig) {
             return rig.ownEntry().replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=0");
         },
         false, {After::Ours, true, QStringLiteral("velled.desktop is switched off") + keptOn},
         {After::Kept, false, QStringLiteral("velled.desktop is switched off") + leftOff}},
        {"exec only in another group", Kind::Bytes,
         [](const AutostartRig& rig) {
             return "[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec="
                 + LoginItemManager::execValueFor(rig.program).toUtf8() + "\n";
         },
         false, {After::Ours, true, QStringLiteral("velled.desktop names no program to start") + keptOn},
         {After::Kept, false, QStringLiteral("velled.desktop names no program to start") + leftOff}},
        {"not UTF-8", Kind::Bytes, bytes("[Desktop Entry]\nExec=\xff\xfe\n"), false,
         {After::Ours, true, QStringLiteral("velled.desktop is not text") + keptOn},
         {After::Kept, false, QStringLiteral("velled.desktop is not text") + leftOff}},
        {"unreadable: a folder in its place", Kind::Folder, {}, false,
         {After::Ours, true, QStringLiteral("velled.desktop is not a file: moved aside as %1") + written},
         {After::Kept, false, QStringLiteral("velled.desktop is not a file") + leftOff}},
        {"unreadable: a link to nothing", Kind::LinkToNothing, {}, false,
         {After::Ours, true, QStringLiteral("velled.desktop is a link to nothing: moved aside as %1") + written},
         {After::Kept, false, QStringLiteral("velled.desktop is a link to nothing") + leftOff}},
    };
    for (const Case& c : cases) {
        for (const bool wanted : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (wanted ? ", on" : ", off"));
            AutostartRig rig;
            const SearchPath path(QFileInfo(rig.program).absolutePath());
            QByteArray before;
            switch (c.kind) {
            case Kind::Absent: break;
            case Kind::Bytes:
                before = c.before(rig);
                rig.dir.write(QStringLiteral("autostart/velled.desktop"), before);
                break;
            case Kind::Folder:
                QDir().mkpath(rig.file);
                rig.dir.write(QStringLiteral("autostart/velled.desktop/note"), "mine");
                break;
            case Kind::LinkToNothing: ASSERT_TRUE(QFile::link(rig.dir.file(QStringLiteral("gone.desktop")), rig.file)); break;
            }
            LoginItemManager manager(rig.file, rig.program);
            ASSERT_EQ(manager.isEnabled(), c.enabledBefore) << "what the switch shows before";

            test::LogCapture log;
            EXPECT_TRUE(manager.setEnabled(wanted));
            EXPECT_EQ(manager.isEnabled(), wanted) << "what the switch shows after";
            const Outcome& outcome = wanted ? c.on : c.off;

            QStringList names = rig.names();
            const QStringList copies = names.filter(kCopyName);
            ASSERT_EQ(copies.size(), outcome.keptAside ? 1 : 0) << names.join(u' ').toStdString();
            names.removeAll(QStringLiteral("velled.desktop"));
            EXPECT_EQ(names, copies) << "nothing else is left in the folder";
            const QString copy = copies.value(0);
            if (outcome.keptAside) {
                const QString kept = rig.folder() + u'/' + copy;
                switch (c.kind) {
                case Kind::Bytes: EXPECT_EQ(test::bytesOf(kept), before); break;
                case Kind::Folder: EXPECT_EQ(test::bytesOf(kept + QStringLiteral("/note")), "mine"); break;
                case Kind::LinkToNothing: EXPECT_TRUE(QFileInfo(kept).isSymLink()); break;
                case Kind::Absent: ADD_FAILURE(); break;
                }
            }
            switch (outcome.after) {
            case After::Ours: EXPECT_EQ(test::bytesOf(rig.file), rig.ownEntry()); break;
            case After::Removed: EXPECT_FALSE(QFileInfo(rig.file).exists() || QFileInfo(rig.file).isSymLink()); break;
            case After::Kept:
                switch (c.kind) {
                case Kind::Bytes: EXPECT_EQ(test::bytesOf(rig.file), before); break;
                case Kind::Folder: EXPECT_EQ(test::bytesOf(rig.file + QStringLiteral("/note")), "mine"); break;
                case Kind::LinkToNothing: EXPECT_TRUE(QFileInfo(rig.file).isSymLink()); break;
                case Kind::Absent: ADD_FAILURE(); break;
                }
                break;
            }
            const QStringList expected = outcome.log.isEmpty() ? QStringList() : QStringList{outcome.log.arg(copy)};
            EXPECT_EQ(log.messages(QStringLiteral("settings")), expected);
        }
    }
}

// A copy that cannot be made keeps the entry as it is: nothing is written over or removed,
// and the answer says the entry is not as asked.
TEST(LoginItemManager, AnEntryThatCannotBeKeptAsideIsLeftAsItIs)
{
    const test::NameCallStandIn failing([](files::NameCall, const QByteArray&, const QByteArray&) { return EIO; });
    const QString failed = QStringLiteral("Login item toggle failed: velled.desktop %1; it could not be kept aside (%2), so "
                                          "it is left as it is");
    const QString eio = QString::fromLocal8Bit(std::strerror(EIO));
    const struct {
        const char* name;
        bool wanted;
        QByteArray before;
        bool enabledAfter;
        QString log;
    } cases[] = {
        {"on over a shell line", true, "[Desktop Entry]\nExec=sh -c \"sleep 20; exec velled\"\n", false,
         failed.arg(QStringLiteral("starts %1, not this program").arg(log::priv(QStringLiteral("sh"))), eio)},
        {"off over this program's own, edited by hand", false, "[Desktop Entry]\nExec=/usr/bin/velled --quiet\n", true,
         failed.arg(QStringLiteral("is not as this program wrote it"), eio)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString file = dir.write(QStringLiteral("autostart/velled.desktop"), c.before);
        LoginItemManager manager(file, QStringLiteral("/usr/bin/velled"));
        test::LogCapture log;
        EXPECT_FALSE(manager.setEnabled(c.wanted));
        EXPECT_EQ(manager.isEnabled(), c.enabledAfter);
        EXPECT_EQ(test::bytesOf(file), c.before);
        EXPECT_EQ(test::filesIn(dir.file(QStringLiteral("autostart"))), QStringList{QStringLiteral("velled.desktop")});
        EXPECT_EQ(log.messages(QStringLiteral("settings")), QStringList{c.log});
        EXPECT_EQ(log.entries().value(0).type, QtCriticalMsg);
    }
}

// Turning on over hand-written entries again and again keeps one copy of each content and
// only the newest few.
TEST(LoginItemManager, CopiesKeptAsideAreFewAndNeverRepeated)
{
    test::TempDir dir;
    const QString file = dir.file(QStringLiteral("autostart/velled.desktop"));
    LoginItemManager manager(file, QStringLiteral("/usr/bin/velled"));
    const auto handWritten = [](int n) {
        return QStringLiteral("[Desktop Entry]\nExec=sh -c \"sleep %1; exec velled\"\n").arg(n).toUtf8();
    };
    const auto copies = [&] {
        QList<QByteArray> kept;
        for (const QString& name : test::filesIn(dir.file(QStringLiteral("autostart"))).filter(kCopyName))
            kept << test::bytesOf(dir.file(QStringLiteral("autostart/") + name));
        return kept;
    };
    for (const int n : {1, 2, 1, 3, 4}) {
        dir.write(QStringLiteral("autostart/velled.desktop"), handWritten(n));
        ASSERT_TRUE(manager.setEnabled(true));
    }
    // 1 again found its copy; 4 pushed the oldest (1) out.
    QList<QByteArray> kept = copies();
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (QList<QByteArray>{handWritten(2), handWritten(3), handWritten(4)}));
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
