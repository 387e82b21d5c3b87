#include "platform/LoginItemManager.h"
#include "files/FileIO.h"
#include "files/Log.h"
#include "files/Paths.h"
#include "support/AsAnyUser.h"
#include "support/FileChecks.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/NameCalls.h"
#include "support/ParamNames.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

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
// Where turning on records what it kept aside, for turning off.
const QString kRecord = QStringLiteral("velled.desktop.kept-aside");

enum class Kind { Absent, Bytes, Folder, LinkToNothing };
enum class After { Kept, Ours, Removed };
struct Outcome {
    After after;
    // The entry as it was is kept aside (as a copy, or moved when it cannot be read).
    bool keptAside;
    // The settings log line; "%1" stands for the name it was kept under.
    QString log;
};
// An entry found under the name, and what turning on and turning off each do with it.
struct EntryCase {
    const char* name;
    Kind kind;
    std::function<QByteArray(const AutostartRig&)> before;
    bool enabledBefore;
    Outcome on, off;
};

QList<EntryCase> entryCases()
{
    const auto bytes = [](const char* text) { return [text](const AutostartRig&) { return QByteArray(text); }; };
    const auto ownWith = [](const char* extra) {
        return [extra](const AutostartRig& rig) { return rig.ownEntry().replace("Icon=velled\n", extra); };
    };
    const auto switchedTo = [](const char* value) {
        return [value](const AutostartRig& rig) {
            return rig.ownEntry().replace("X-GNOME-Autostart-enabled=true", QByteArray("X-GNOME-Autostart-enabled=") + value);
        };
    };
    const QString written = QStringLiteral(" before writing this program's own");
    const QString keptOn = QStringLiteral(": kept as it was in %1") + written;
    const QString leftOff = QStringLiteral(": left as it is");
    const auto starts = [](const char* program) {
        return QStringLiteral("velled.desktop starts %1, not this program").arg(log::priv(QString::fromUtf8(program)));
    };
    const QString notAsWritten =
        QStringLiteral("velled.desktop is not as this program wrote it: kept as it was in %1 before removing it");
    const Outcome ownKept{After::Kept, false, {}};
    const Outcome editedRemoved{After::Removed, true, notAsWritten};
    const auto hidden = [&](bool on) {
        const QString what = QStringLiteral("velled.desktop is hidden");
        return on ? Outcome{After::Ours, true, what + keptOn} : Outcome{After::Kept, false, what + leftOff};
    };
    const auto switchedOff = [&](bool on) {
        const QString what = QStringLiteral("velled.desktop is switched off");
        return on ? Outcome{After::Ours, true, what + keptOn} : Outcome{After::Kept, false, what + leftOff};
    };
    return {
        {"absent", Kind::Absent, {}, false, {After::Ours, false, {}}, {After::Removed, false, {}}},
        {"this program's own", Kind::Bytes, [](const AutostartRig& rig) { return rig.ownEntry(); }, true, ownKept,
         {After::Removed, false, {}}},
        {"this program's own, edited by hand", Kind::Bytes, ownWith("# mine\nX-GNOME-Autostart-Delay=20\n"), true,
         ownKept, editedRemoved},
        {"this program's own with arguments, and an action that starts another", Kind::Bytes,
         [](const AutostartRig& rig) {
             return "[Desktop Entry]\nExec=" + LoginItemManager::execValueFor(rig.program).toUtf8()
                 + " --quiet %u\n[Desktop Action x]\nExec=/usr/bin/true\n";
         },
         true, ownKept, editedRemoved},
        {"this program, its path written with the string escapes", Kind::Bytes,
         [](const AutostartRig& rig) {
             return AutostartRig::entryFor(LoginItemManager::execValueFor(rig.program).replace(u' ', QStringLiteral("\\s")));
         },
         true, ownKept, editedRemoved},
        {"a link to this program", Kind::Bytes,
         [](const AutostartRig& rig) { return AutostartRig::entryFor(LoginItemManager::execValueFor(rig.link)); }, true,
         ownKept, editedRemoved},
        {"this program by its name on the search path", Kind::Bytes, bytes("[Desktop Entry]\nExec=velled\n"), true,
         ownKept, editedRemoved},
        {"this program, switched on as 1", Kind::Bytes, switchedTo("1"), true, ownKept, editedRemoved},
        {"this program, not hidden as 0", Kind::Bytes, ownWith("Hidden=0\n"), true, ownKept, editedRemoved},
        {"another copy of velled", Kind::Bytes,
         [](const AutostartRig&) { return AutostartRig::entryFor(QStringLiteral("/old/place/velled")); }, false,
         {After::Ours, true, starts("/old/place/velled") + keptOn}, {After::Kept, false, starts("/old/place/velled") + leftOff}},
        {"a shell line written by hand", Kind::Bytes,
         bytes("[Desktop Entry]\nType=Application\nName=Velled\nExec=sh -c \"sleep 20; exec velled\"\n"), false,
         {After::Ours, true, starts("sh") + keptOn}, {After::Kept, false, starts("sh") + leftOff}},
        {"another program's name on the search path", Kind::Bytes, bytes("[Desktop Entry]\nExec=true\n"), false,
         {After::Ours, true, starts("true") + keptOn}, {After::Kept, false, starts("true") + leftOff}},
        {"hidden", Kind::Bytes, ownWith("Hidden=true\n"), false, hidden(true), hidden(false)},
        {"hidden as 1", Kind::Bytes, ownWith("Hidden=1\n"), false, hidden(true), hidden(false)},
        {"switched off", Kind::Bytes, switchedTo("false"), false, switchedOff(true), switchedOff(false)},
        {"switched off as 0", Kind::Bytes, switchedTo("0"), false, switchedOff(true), switchedOff(false)},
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
}

// Puts the case's entry under the name; its bytes, for a file.
QByteArray place(const AutostartRig& rig, const EntryCase& c)
{
    switch (c.kind) {
    case Kind::Absent: break;
    case Kind::Bytes: return c.before(rig);
    case Kind::Folder: rig.dir.write(QStringLiteral("autostart/velled.desktop/note"), "mine"); break;
    case Kind::LinkToNothing: EXPECT_TRUE(QFile::link(rig.dir.file(QStringLiteral("gone.desktop")), rig.file)); break;
    }
    return {};
}

void placeBytes(const AutostartRig& rig, const QByteArray& bytes)
{
    rig.dir.write(QStringLiteral("autostart/velled.desktop"), bytes);
}

TEST(LoginItemManager, BringsEachExistingEntryToTheWantedState)
{
    for (const EntryCase& c : entryCases()) {
        for (const bool wanted : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (wanted ? ", on" : ", off"));
            AutostartRig rig;
            const SearchPath path(QFileInfo(rig.program).absolutePath());
            const QByteArray before = place(rig, c);
            if (c.kind == Kind::Bytes)
                placeBytes(rig, before);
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
            EXPECT_EQ(names.removeAll(kRecord) == 1, wanted && outcome.keptAside)
                << "what turning on kept aside is recorded for turning off";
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

// Every name under the folder, one a line, with what it is: a file's mode and bytes, a
// folder's mode, a link's target.
std::string folderState(const QString& folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString what = QStringLiteral("%1 %2").arg(QDir(folder).relativeFilePath(path)).arg(test::modeOf(path), 0, 8);
        if (info.isSymLink())
            what += QStringLiteral(" link to ") + info.symLinkTarget();
        else if (info.isDir())
            what += QStringLiteral(" folder");
        else
            what += QStringLiteral(" file: ") + QString::fromLatin1(test::bytesOf(path).toPercentEncoding());
        lines << what;
    }
    lines.sort();
    return lines.join(u'\n').toStdString();
}

// Turning on keeps the entry it finds aside; turning off, in a later run, puts it back as it
// was: the folder ends as it began.
TEST(LoginItemManager, OnThenOffLeavesTheFolderAsItWas)
{
    enum class Around {
        Alone,
        PrivateMode,     // the entry is readable by its owner only
        CopiedBefore,    // a copy of it is already kept aside, and stays
    };
    for (const EntryCase& c : entryCases()) {
        if (c.enabledBefore || c.kind == Kind::Absent)
            continue;
        for (const Around around : {Around::Alone, Around::PrivateMode, Around::CopiedBefore}) {
            if (around != Around::Alone && c.kind != Kind::Bytes)
                continue;
            SCOPED_TRACE(std::string(c.name) + (around == Around::PrivateMode ? ", mode 0600"
                                                : around == Around::CopiedBefore ? ", a copy already aside"
                                                                                 : ""));
            AutostartRig rig;
            const QByteArray before = place(rig, c);
            if (c.kind == Kind::Bytes)
                placeBytes(rig, before);
            if (around == Around::PrivateMode) {
                ASSERT_TRUE(QFile::setPermissions(rig.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            }
            if (around == Around::CopiedBefore) {
                ASSERT_TRUE(files::copyAside(rig.file, before, QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC)));
            }
            const std::string state = folderState(rig.folder());
            const QStringList names = rig.names();

            ASSERT_TRUE(LoginItemManager(rig.file, rig.program).setEnabled(true));
            QStringList added = rig.names();
            for (const QString& name : names)
                added.removeAll(name);
            added.removeAll(kRecord);
            for (const QString& name : rig.names()) {
                if (name != QStringLiteral("velled.desktop")) {
                    EXPECT_FALSE(name.endsWith(QStringLiteral(".desktop"))) << name.toStdString();
                }
            }
            const QString aside = around == Around::CopiedBefore ? names.filter(kCopyName).value(0) : added.value(0);
            EXPECT_EQ(added.size(), around == Around::CopiedBefore ? 0 : 1) << "no copy is made twice";

            test::LogCapture log;
            LoginItemManager later(rig.file, rig.program);
            ASSERT_TRUE(later.isEnabled());
            EXPECT_TRUE(later.setEnabled(false));
            EXPECT_EQ(folderState(rig.folder()), state);
            EXPECT_EQ(log.messages(QStringLiteral("settings")).join(u'\n').toStdString(),
                      QStringLiteral("velled.desktop: put back as it was from %1").arg(aside).toStdString());
        }
    }
}

// Turning off puts back what turning on kept aside only when the name is free then, or holds
// exactly this program's own entry; what else happened meanwhile stays as it is. A put back
// that failed is tried again by the next turn off.
TEST(LoginItemManager, TurningOffPutsBackOnlyIntoAFreeName)
{
    const QByteArray handWritten = "[Desktop Entry]\nExec=sh -c \"sleep 20; exec velled\"\n";
    const QByteArray other = "[Desktop Entry]\nExec=/usr/bin/other\n";
    // This program by its name on the search path, with a line of the user's.
    const QByteArray editedOwn = "[Desktop Entry]\nExec=velled\nX-GNOME-Autostart-Delay=5\n";
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QString putBack = QStringLiteral("velled.desktop: put back as it was from %1");
    struct Case {
        const char* name;
        std::function<void(const AutostartRig&, const QString& aside)> meanwhile;
        // Stands in for the file system's name calls while turning off.
        files::NameCallHook hook;
        // After turning off: the entry ("" when there is none), the copies' bytes, the record.
        QByteArray entry;
        QList<QByteArray> copies;
        bool recorded;
        // "%1": the copy turning on made; "%2": one turning off made; "%3": the failure.
        QStringList log;
    };
    const Case cases[] = {
        {"nothing", {}, {}, handWritten, {}, false, {putBack}},
        {"this program's own removed by hand", [](const AutostartRig& rig, const QString&) { QFile::remove(rig.file); }, {},
         handWritten, {}, false, {putBack}},
        {"another entry took the name", [&](const AutostartRig& rig, const QString&) { write(rig.file, other); }, {}, other,
         {handWritten}, false,
         {QStringLiteral("velled.desktop starts ") + log::priv(QStringLiteral("/usr/bin/other"))
              + QStringLiteral(", not this program: left as it is"),
          QStringLiteral("velled.desktop holds another entry now: %1 stays aside")}},
        {"this program's own edited by hand", [&](const AutostartRig& rig, const QString&) { write(rig.file, editedOwn); },
         {}, handWritten, {editedOwn}, false,
         {QStringLiteral("velled.desktop is not as this program wrote it: kept as it was in %2 before removing it"), putBack}},
        {"the copy removed",
         [](const AutostartRig& rig, const QString& aside) { QFile::remove(rig.folder() + u'/' + aside); }, {}, {}, {},
         false, {QStringLiteral("velled.desktop: %1 is gone, so there is nothing to put back")}},
        {"the name taken just as it is put back", {},
         [&](files::NameCall call, const QByteArray&, const QByteArray& to) -> std::optional<int> {
             if (call == files::NameCall::renameWithoutReplacing && to.endsWith("/velled.desktop"))
                 write(QFile::decodeName(to), other);
             return std::nullopt;
         },
         other, {handWritten}, false, {QStringLiteral("velled.desktop was taken meanwhile: %1 stays aside")}},
        {"the put back fails", {},
         [](files::NameCall call, const QByteArray&, const QByteArray&) {
             return call == files::NameCall::renameWithoutReplacing ? std::optional(EIO) : std::nullopt;
         },
         {}, {handWritten}, true,
         {QStringLiteral("Login item toggle failed: velled.desktop could not be put back from %1 (%3)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutostartRig rig(QStringLiteral("bin"));
        const SearchPath path(QFileInfo(rig.program).absolutePath());
        placeBytes(rig, handWritten);
        ASSERT_TRUE(QFile::setPermissions(rig.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        ASSERT_TRUE(LoginItemManager(rig.file, rig.program).setEnabled(true));
        const QString aside = rig.names().filter(kCopyName).value(0);
        ASSERT_FALSE(aside.isEmpty());
        if (c.meanwhile)
            c.meanwhile(rig, aside);

        test::LogCapture log;
        {
            const test::NameCallStandIn standIn(c.hook);
            LoginItemManager later(rig.file, rig.program);
            EXPECT_TRUE(later.setEnabled(false));
        }
        EXPECT_EQ(test::bytesOf(rig.file), c.entry.isEmpty() ? QByteArray("<missing>") : c.entry);
        if (c.entry == handWritten) {
            EXPECT_EQ(test::modeOf(rig.file), 0640) << "put back with its own mode";
        }
        QList<QByteArray> copies;
        QString offCopy;
        for (const QString& name : rig.names().filter(kCopyName)) {
            copies << test::bytesOf(rig.folder() + u'/' + name);
            EXPECT_EQ(test::modeOf(rig.folder() + u'/' + name), 0600) << "copies kept aside are private";
            if (name != aside)
                offCopy = name;
        }
        EXPECT_EQ(copies, c.copies);
        EXPECT_EQ(rig.names().contains(kRecord), c.recorded);
        QStringList expected;
        for (QString line : c.log)
            expected << line.replace(QStringLiteral("%1"), aside)
                            .replace(QStringLiteral("%2"), offCopy)
                            .replace(QStringLiteral("%3"), QString::fromLocal8Bit(std::strerror(EIO)));
        EXPECT_EQ(log.messages(QStringLiteral("settings")).join(u'\n').toStdString(), expected.join(u'\n').toStdString());

        // The next turn off, in a later run, puts back what is still recorded, and else
        // changes nothing.
        const std::string state = folderState(rig.folder());
        EXPECT_TRUE(LoginItemManager(rig.file, rig.program).setEnabled(false));
        if (c.recorded) {
            EXPECT_EQ(test::bytesOf(rig.file), handWritten);
            EXPECT_EQ(rig.names(), QStringList{QStringLiteral("velled.desktop")});
        } else {
            EXPECT_EQ(folderState(rig.folder()), state);
        }
    }
}

// A name as it is, links not followed: what a link says, a folder, or a file's mode and
// bytes; "missing" when there is none.
std::string nameState(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t size = ::readlink(native.constData(), target, sizeof target);
        return "link to " + std::string(target, size < 0 ? 0 : size_t(size));
    }
    if (S_ISDIR(st.st_mode))
        return "folder";
    return QStringLiteral("file %1: ").arg(st.st_mode & 07777, 0, 8).toStdString() + test::bytesOf(path).toStdString();
}

// The user's entry kept in a dotfiles folder and linked into the autostart folder.
struct LinkedEntry {
    QString target;
    QByteArray bytes;
    // What the link says: the target's full path, or a path from the autostart folder.
    QString linkText;

    LinkedEntry(const AutostartRig& rig, QByteArray entry, bool relative)
        : target(rig.dir.file(QStringLiteral("dotfiles/autostart/velled.desktop")))
        , bytes(std::move(entry))
        , linkText(relative ? QStringLiteral("../dotfiles/autostart/velled.desktop") : target)
    {
        rig.dir.write(QStringLiteral("dotfiles/autostart/velled.desktop"), bytes);
        EXPECT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        EXPECT_EQ(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(rig.file).constData()), 0);
    }
};

// An entry that is a link (a dotfiles folder's) goes aside as the link and comes back as
// the link, pointing where it pointed; what it points at is never written, copied over or
// removed.
TEST(LoginItemManager, ALinkedEntryIsKeptAsideAndPutBackAsTheLink)
{
    enum class Action { on, off, onThenOff };
    enum class After {
        asBefore,      // the link under the name, nothing beside it
        oursLinkAside, // this program's own under the name; the link aside, recorded
        linkAside,     // the name free; the link aside
    };
    struct Case {
        const char* name;
        std::function<QByteArray(const AutostartRig&)> entry;
        bool relative;
        bool enabledBefore;
        After on, off, onThenOff;
    };
    const auto shellLine = [](const AutostartRig&) {
        return QByteArray("[Desktop Entry]\nExec=sh -c \"sleep 20; exec velled\"\n");
    };
    const Case cases[] = {
        {"a shell line, linked by its full path", shellLine, false, false, After::oursLinkAside, After::asBefore,
         After::asBefore},
        {"a shell line, linked from the autostart folder", shellLine, true, false, After::oursLinkAside,
         After::asBefore, After::asBefore},
        {"this program's own, hidden", [](const AutostartRig& rig) { return rig.ownEntry() + "Hidden=true\n"; }, true,
         false, After::oursLinkAside, After::asBefore, After::asBefore},
        {"this program's own as it writes it", [](const AutostartRig& rig) { return rig.ownEntry(); }, false, true,
         After::asBefore, After::linkAside, After::linkAside},
        {"this program's own, edited by hand",
         [](const AutostartRig& rig) { return rig.ownEntry() + "X-GNOME-Autostart-Delay=20\n"; }, true, true,
         After::asBefore, After::linkAside, After::linkAside},
    };
    for (const Case& c : cases) {
        for (const Action action : {Action::on, Action::off, Action::onThenOff}) {
            SCOPED_TRACE(std::string(c.name) + (action == Action::on ? ", on" : action == Action::off ? ", off" : ", on then off"));
            AutostartRig rig;
            const LinkedEntry linked(rig, c.entry(rig), c.relative);
            const std::string link = "link to " + linked.linkText.toStdString();
            const std::string target = nameState(linked.target);
            ASSERT_EQ(nameState(rig.file), link);
            ASSERT_EQ(LoginItemManager(rig.file, rig.program).isEnabled(), c.enabledBefore);

            test::LogCapture log;
            if (action != Action::off) {
                EXPECT_TRUE(LoginItemManager(rig.file, rig.program).setEnabled(true));
            }
            // Turning off in a later run, as after a restart.
            if (action != Action::on) {
                EXPECT_TRUE(LoginItemManager(rig.file, rig.program).setEnabled(false));
            }

            const After after = action == Action::on ? c.on : action == Action::off ? c.off : c.onThenOff;
            const QStringList names = rig.names();
            const QStringList aside = names.filter(kCopyName);
            switch (after) {
            case After::asBefore:
                EXPECT_EQ(names.join(u' ').toStdString(), "velled.desktop");
                EXPECT_EQ(nameState(rig.file), link);
                break;
            case After::oursLinkAside:
                EXPECT_EQ(nameState(rig.file), "file 644: " + rig.ownEntry().toStdString());
                EXPECT_EQ(aside.size(), 1) << names.join(u' ').toStdString();
                EXPECT_EQ(names.join(u' ').toStdString(),
                          QStringList({QStringLiteral("velled.desktop"), kRecord, aside.value(0)}).join(u' ').toStdString());
                EXPECT_EQ(nameState(rig.folder() + u'/' + aside.value(0)), link);
                break;
            case After::linkAside:
                EXPECT_EQ(aside.size(), 1) << names.join(u' ').toStdString();
                EXPECT_EQ(names.join(u' ').toStdString(), aside.value(0).toStdString());
                EXPECT_EQ(nameState(rig.folder() + u'/' + aside.value(0)), link);
                break;
            }
            EXPECT_EQ(nameState(linked.target), target) << "the linked entry is untouched";
            EXPECT_EQ(log.messages(QStringLiteral("settings")).filter(QStringLiteral("Login item toggle failed")),
                      QStringList());
        }
    }
}

// What turning on kept aside is put back by turning off only while the name has held this
// program's own entry ever since, or been free. A turning on that could not write the entry
// takes back what it kept aside. So an entry the user deleted stays deleted through a later
// on and off; when it was this program's own, the user's entry it stood in for comes back.
TEST(LoginItemManager, AnEntryTheUserDeletedStaysDeleted)
{
    enum class Before { handWritten, linked, copiedAsideAlready };
    const struct {
        const char* name;
        Before before;
        // Else turning on goes through, and this program's own entry is removed by hand.
        bool onFails;
        // Copies of the entry left aside at the end.
        int copiesAfter;
        // The hand-written entry is under the name at the end.
        bool handWrittenBack;
    } cases[] = {
        {"on failed over a hand-written entry", Before::handWritten, true, 0, false},
        {"on failed over a linked entry", Before::linked, true, 0, false},
        {"on failed over an entry with a copy aside already", Before::copiedAsideAlready, true, 1, false},
        {"on over a hand-written entry, this program's own removed by hand", Before::handWritten, false, 0, true},
    };
    const QByteArray handWritten = "[Desktop Entry]\nExec=sh -c \"sleep 20; exec velled\"\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This program's own entry names it by a long path: it is what outgrows the limit.
        AutostartRig rig(QString(150, u'p'));
        std::optional<LinkedEntry> linked;
        if (c.before == Before::linked)
            linked.emplace(rig, handWritten, true);
        else
            placeBytes(rig, handWritten);
        if (c.before == Before::copiedAsideAlready) {
            ASSERT_TRUE(files::copyAside(rig.file, handWritten, QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC)));
        }
        const std::string before = folderState(rig.folder());
        const std::string placed = nameState(rig.file);

        test::LogCapture log;
        if (c.onFails) {
            const test::FileSizeLimit limit(256);
            ASSERT_GT(rig.ownEntry().size(), 256);
            EXPECT_FALSE(LoginItemManager(rig.file, rig.program).setEnabled(true));
        } else {
            ASSERT_TRUE(LoginItemManager(rig.file, rig.program).setEnabled(true));
        }
        if (c.onFails) {
            EXPECT_EQ(folderState(rig.folder()), before) << "the entry as it was, and nothing kept aside for it";
            EXPECT_EQ(log.messages(QStringLiteral("settings")).filter(QStringLiteral("Login item toggle failed")).size(), 1);
        }
        // The user deletes the entry (their own, or this program's).
        EXPECT_EQ(::unlink(QFile::encodeName(rig.file).constData()), 0);

        // Later runs turn on, then off.
        EXPECT_TRUE(LoginItemManager(rig.file, rig.program).setEnabled(true));
        EXPECT_TRUE(LoginItemManager(rig.file, rig.program).setEnabled(false));
        EXPECT_EQ(nameState(rig.file), c.handWrittenBack ? placed : "missing")
            << "the deleted entry came back, or the user's own did not";
        QStringList names = rig.names();
        names.removeAll(QStringLiteral("velled.desktop"));
        EXPECT_EQ(names.filter(kCopyName).join(u' ').toStdString(), names.join(u' ').toStdString())
            << "nothing but copies kept aside";
        EXPECT_EQ(names.size(), c.copiesAfter);
        for (const QString& name : names)
            EXPECT_EQ(test::bytesOf(rig.folder() + u'/' + name), handWritten);
        if (linked) {
            EXPECT_EQ(nameState(linked->target), "file 640: " + handWritten.toStdString());
        }
    }
}

// The user's entry left aside by two failures in a row, with the name free and the record
// still saying that turning off puts it back.
enum class UserEntry { handWritten, linked, linkToNothing };
enum class Strike {
    // Turning on: the entry is moved aside, writing this program's own fails, and so does
    // moving the entry back.
    onFails,
    // Turning off: this program's own goes, and putting the user's entry back fails.
    offFails,
};
// What fails: the disk is full (a write past the limit, and a rename into the name, which
// a full disk answers when the folder needs room), or the folder is read-only.
enum class Cause { fullDisk, readOnlyFolder };
// After the failures: the copy stays aside, or the user deletes it.
enum class Then { copyStays, copyDeleted };

struct StuckCase {
    std::string name;
    UserEntry entry;
    Strike strike;
    Cause cause;
    Then then;
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

QList<StuckCase> stuckCases()
{
    const char* const entries[] = {"HandWritten", "Linked", "LinkToNothing"};
    QList<StuckCase> cases;
    for (const UserEntry entry : {UserEntry::handWritten, UserEntry::linked, UserEntry::linkToNothing}) {
        for (const Strike strike : {Strike::onFails, Strike::offFails}) {
            // A hand-written entry is copied aside, never moved: a failed write leaves it
            // where it is.
            if (entry == UserEntry::handWritten && strike == Strike::onFails)
                continue;
            for (const Cause cause : {Cause::fullDisk, Cause::readOnlyFolder}) {
                // A folder that turns read-only under a turning on also stops its record.
                if (strike == Strike::onFails && cause == Cause::readOnlyFolder)
                    continue;
                for (const Then then : {Then::copyStays, Then::copyDeleted}) {
                    cases << StuckCase{std::string(entries[int(entry)])
                                           + (strike == Strike::onFails ? "_OnFails" : "_OffFails")
                                           + (cause == Cause::fullDisk ? "_DiskFull" : "_FolderReadOnly")
                                           + (then == Then::copyStays ? "_CopyStays" : "_CopyDeleted"),
                                       entry, strike, cause, then};
                }
            }
        }
    }
    return cases;
}

class StuckAside : public testing::TestWithParam<StuckCase> {};

// The entry the user had is never lost and never removed as an older copy, whatever comes
// after (the switch read, turning on again, edits of this program's entry turned off while
// putting back still fails, a restart), and comes back once it can; a record whose copy is
// gone goes.
TEST_P(StuckAside, TheUsersEntryComesBackWhenItCanAndIsNeverRemoved)
{
    const StuckCase& c = GetParam();
    const QByteArray handWritten = "[Desktop Entry]\nExec=sh -c \"sleep 20; exec velled\"\n";
    // This program's own entry names it by a long path: it is what outgrows the limit.
    AutostartRig rig(QString(150, u'p'));
    const QByteArray entryName = QFile::encodeName(rig.file);
    std::optional<LinkedEntry> linked;
    switch (c.entry) {
    case UserEntry::handWritten:
        placeBytes(rig, handWritten);
        ASSERT_TRUE(QFile::setPermissions(rig.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        break;
    case UserEntry::linked: linked.emplace(rig, handWritten, true); break;
    case UserEntry::linkToNothing:
        ASSERT_EQ(::symlink("../dotfiles/gone.desktop", entryName.constData()), 0);
        break;
    }
    const std::string userEntry = nameState(rig.file);
    const std::string target = linked ? nameState(linked->target) : std::string();
    // What the user's entry is kept aside as: the link itself, or a private copy.
    const std::string keptAs =
        c.entry == UserEntry::handWritten ? "file 600: " + handWritten.toStdString() : userEntry;
    const auto manager = [&] { return LoginItemManager(rig.file, rig.program); };
    const auto recorded = [&] { return rig.names().contains(kRecord); };
    // Stands in for the rename into the entry's name (a move back or a put back): it fails
    // as on a full disk, or finds the folder made read-only just before.
    const auto intoTheName = [&](Cause cause) {
        return [&, cause](files::NameCall call, const QByteArray&, const QByteArray& to) -> std::optional<int> {
            if (call != files::NameCall::renameWithoutReplacing || to != entryName)
                return std::nullopt;
            if (cause == Cause::fullDisk)
                return ENOSPC;
            EXPECT_EQ(::chmod(QFile::encodeName(rig.folder()).constData(), 0555), 0);
            return std::nullopt;
        };
    };

    test::LogCapture log;
    if (c.strike == Strike::onFails) {
        const test::FileSizeLimit full(256);
        ASSERT_GT(rig.ownEntry().size(), 256);
        const test::NameCallStandIn moveBack(intoTheName(c.cause));
        EXPECT_FALSE(manager().setEnabled(true));
    } else {
        ASSERT_TRUE(manager().setEnabled(true));
        const test::NameCallStandIn putBack(intoTheName(c.cause));
        // The read-only folder stops root too.
        std::optional<test::AsAnyUser> asAnyUser;
        if (c.cause == Cause::readOnlyFolder)
            asAnyUser.emplace();
        EXPECT_TRUE(manager().setEnabled(false));
    }
    // The folder writable again.
    ASSERT_EQ(::chmod(QFile::encodeName(rig.folder()).constData(), 0755), 0);
    EXPECT_EQ(log.messages(QStringLiteral("settings")).filter(QStringLiteral("Login item toggle failed")).size(),
              c.strike == Strike::onFails ? 2 : 1)
        << log.messages(QStringLiteral("settings")).join(u'\n').toStdString();
    const QStringList copies = rig.names().filter(kCopyName);
    ASSERT_EQ(copies.size(), 1) << rig.names().join(u' ').toStdString();
    const QString stuck = copies.first();
    const QString stuckPath = rig.folder() + u'/' + stuck;
    EXPECT_EQ(nameState(stuckPath), keptAs);
    EXPECT_EQ(nameState(rig.file), "missing");
    EXPECT_TRUE(recorded());
    EXPECT_FALSE(manager().isEnabled()) << "the switch reads off";

    if (c.then == Then::copyDeleted) {
        ASSERT_EQ(::unlink(QFile::encodeName(stuckPath).constData()), 0);
        log.clear();
        EXPECT_TRUE(manager().setEnabled(true));
        EXPECT_FALSE(recorded()) << "a record naming a copy that is gone stays";
        EXPECT_TRUE(log.messages(QStringLiteral("settings"))
                        .contains(QStringLiteral("velled.desktop: %1 is gone, so there is nothing to put back").arg(stuck)))
            << log.messages(QStringLiteral("settings")).join(u'\n').toStdString();
        EXPECT_TRUE(manager().setEnabled(false));
        EXPECT_EQ(rig.names(), QStringList()) << "nothing comes back, nothing is left";
        return;
    }

    // Turning on again, in a later run: this program's own takes the free name, and the
    // user's entry stays recorded for turning off.
    EXPECT_TRUE(manager().setEnabled(true));
    EXPECT_EQ(nameState(rig.file), "file 644: " + rig.ownEntry().toStdString());
    EXPECT_EQ(nameState(stuckPath), keptAs);
    EXPECT_TRUE(recorded()) << "the record of the user's entry was dropped";

    // The user edits this program's entry and turns off, again and again, while putting
    // back still fails: each edit is kept aside, newer than the user's entry.
    for (int n = 1; n <= 4; ++n) {
        placeBytes(rig, rig.ownEntry() + QStringLiteral("X-GNOME-Autostart-Delay=%1\n").arg(n).toUtf8());
        {
            const test::NameCallStandIn putBack(intoTheName(Cause::fullDisk));
            EXPECT_TRUE(manager().setEnabled(false));
        }
        EXPECT_TRUE(manager().setEnabled(true));
    }
    EXPECT_EQ(nameState(stuckPath), keptAs) << "removed as an older copy";
    EXPECT_EQ(rig.names().filter(kCopyName).size(), 4) << "the newest three edits, and the user's entry";

    // Putting back works again: turning off brings the user's entry back as it was.
    log.clear();
    EXPECT_TRUE(manager().setEnabled(false));
    EXPECT_EQ(nameState(rig.file), userEntry);
    EXPECT_EQ(nameState(stuckPath), "missing");
    EXPECT_FALSE(recorded());
    EXPECT_TRUE(log.messages(QStringLiteral("settings"))
                    .contains(QStringLiteral("velled.desktop: put back as it was from %1").arg(stuck)))
        << log.messages(QStringLiteral("settings")).join(u'\n').toStdString();
    if (linked) {
        EXPECT_EQ(nameState(linked->target), target) << "the linked entry is untouched";
    }

    // A restart: the switch reads the user's entry, and turning off leaves it.
    const std::string state = folderState(rig.folder());
    LoginItemManager later(rig.file, rig.program);
    EXPECT_FALSE(later.isEnabled());
    EXPECT_TRUE(later.setEnabled(false));
    EXPECT_EQ(folderState(rig.folder()), state);
}

INSTANTIATE_TEST_SUITE_P(EachEntryAndFailure, StuckAside, testing::ValuesIn(stuckCases()), test::CaseName());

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
