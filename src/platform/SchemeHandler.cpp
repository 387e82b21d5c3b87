/*
 * Finds the program the desktop has set for mailto: links and opens a link through xdg-open.
 * openMailLink() has defaultHandler() search on a pool thread and starts xdg-open only when a
 * program was found. The search reads the mimeapps.list files by importance and asks Lookup
 * whether a named entry is installed and can be started; entries that declare the type themselves
 * come last. The program found serves as the condition and for the log, while xdg-open itself
 * chooses what it starts.
 */
#include "platform/SchemeHandler.h"

#include "files/Log.h"
#include "files/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroProcess>

namespace velled {

namespace {

// Group → key → value of a desktop-entry style file ("[Group]", "Key=Value", "#" comments).
using KeyFile = QHash<QString, QHash<QString, QString>>;

// A file that cannot be opened or is not valid UTF-8 gives an empty result, just like one that
// says nothing. A group that appears twice is merged, and of two equal keys the later line wins.
KeyFile readKeyFile(const QString& path)
{
    KeyFile groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    // Small files; a larger one is no desktop entry.
    const QByteArray bytes = file.read(1 << 20);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return groups;
    QString group;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2).toString();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Drops lines without "=", lines with nothing before it and lines ahead of the first
        // group.
        if (equals <= 0 || group.isEmpty())
            continue;
        // Only the first "=" splits, so "Exec=app --x=1" keeps "app --x=1" as its value.
        groups[group].insert(line.left(equals).trimmed().toString(), line.mid(equals + 1).trimmed().toString());
    }
    return groups;
}

QStringList idsOf(const QString& value)
{
    QStringList ids;
    for (const QString& id : value.split(u';', Qt::SkipEmptyParts)) {
        if (const QString trimmed = id.trimmed(); !trimmed.isEmpty())
            ids.append(trimmed);
    }
    return ids;
}

// Relative folders are ignored. When no absolute one is left, because the variable is unset, empty
// or all relative, the fallback is used.
QStringList splitDirs(const QByteArray& value, const QStringList& fallback)
{
    QStringList dirs;
    for (const QString& dir : QFile::decodeName(value).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            dirs.append(dir);
    }
    return dirs.isEmpty() ? fallback : dirs;
}

// The user's own folder comes first, so an entry there hides the system's entry of the same id.
QStringList applicationFolders(const XdgSearchPaths& paths)
{
    QStringList folders;
    if (!paths.dataHome.isEmpty())
        folders.append(paths.dataHome + QStringLiteral("/applications"));
    for (const QString& dir : paths.dataDirs)
        folders.append(dir + QStringLiteral("/applications"));
    return folders;
}

// The mimeapps.list files from the most important to the least.
QStringList mimeAppsLists(const XdgSearchPaths& paths)
{
    // The folder outweighs the file name: with a desktop "x", the user's x-mimeapps.list comes
    // first, then the user's mimeapps.list, and only then x-mimeapps.list of the next folder.
    QStringList folders;
    if (!paths.configHome.isEmpty())
        folders.append(paths.configHome);
    folders += paths.configDirs;
    folders += applicationFolders(paths);
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& desktop : paths.desktops)
            files.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

// "vendor-app.desktop" may live at vendor/app.desktop.
QString findEntryIn(const QString& folder, const QString& id)
{
    const QString direct = folder + u'/' + id;
    if (QFileInfo(direct).isFile())
        return direct;
    // Tries each dash as a folder border and recurses into the rest: "a-b-c.desktop" is looked for
    // as a/b-c.desktop, then a/b/c.desktop, then a-b/c.desktop. Only folders that exist are
    // entered.
    for (qsizetype dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1)) {
        const QString sub = folder + u'/' + id.left(dash);
        if (QFileInfo(sub).isDir()) {
            if (QString found = findEntryIn(sub, id.mid(dash + 1)); !found.isEmpty())
                return found;
        }
    }
    return {};
}

bool isExecutable(const QString& program)
{
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// A program that can be started: an application entry that is not hidden (deleted),
// whose TryExec program exists, with something to run.
bool isLaunchable(const KeyFile& entry)
{
    const auto group = entry.constFind(QStringLiteral("Desktop Entry"));
    if (group == entry.constEnd())
        return false;
    const auto value = [&](const char* key) { return group->value(QLatin1String(key)); };
    if (value("Type") != QStringLiteral("Application") || value("Hidden") == QStringLiteral("true"))
        return false;
    if (const QString tryExec = value("TryExec"); !tryExec.isEmpty() && !isExecutable(tryExec))
        return false;
    // An entry started over D-Bus may do without a command line.
    return !value("Exec").isEmpty() || value("DBusActivatable") == QStringLiteral("true");
}

// Serves one search. It remembers the answer for an id, "not installed" included, because several
// lists may name the same program and each look reads the disk.
class Lookup {
public:
    explicit Lookup(const XdgSearchPaths& paths) : m_folders(applicationFolders(paths)) {}

    // The entry that the id names: the first found in the folders' order hides the others.
    std::optional<DesktopHandler> installed(const QString& id)
    {
        if (const auto known = m_installed.constFind(id); known != m_installed.constEnd())
            return *known;
        std::optional<DesktopHandler> handler;
        for (const QString& folder : m_folders) {
            const QString path = findEntryIn(folder, id);
            if (path.isEmpty())
                continue;
            // The first folder that has the id decides, whether its entry can be started or not.
            // So a user's copy with Hidden=true switches the system's program off.
            if (isLaunchable(readKeyFile(path)))
                handler = DesktopHandler{id, path};
            break;
        }
        m_installed.insert(id, handler);
        return handler;
    }

    // Every entry that lists the type itself, folder by folder.
    QStringList declaring(const QString& mimeType) const
    {
        QStringList ids;
        QSet<QString> seen;
        for (const QString& folder : m_folders) {
            QStringList found;
            QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // The reverse of findEntryIn(): vendor/app.desktop becomes "vendor-app.desktop".
                const QString id = QDir(folder).relativeFilePath(path).replace(u'/', u'-');
                if (seen.contains(id))
                    continue;
                // Noted even when the entry does not list the type, so it still hides the same id
                // in later folders.
                seen.insert(id);
                const KeyFile entry = readKeyFile(path);
                const QString types = entry.value(QStringLiteral("Desktop Entry")).value(QStringLiteral("MimeType"));
                if (idsOf(types).contains(mimeType))
                    found.append(id);
            }
            // The iterator promises no order; sorting within a folder makes the choice repeatable,
            // while the folders keep their rank.
            found.sort();
            ids += found;
        }
        return ids;
    }

private:
    QStringList m_folders;
    QHash<QString, std::optional<DesktopHandler>> m_installed;
};

} // namespace

XdgSearchPaths XdgSearchPaths::fromEnvironment()
{
    XdgSearchPaths dirs;
    dirs.configHome = paths::xdgConfigHome();
    dirs.configDirs = splitDirs(qgetenv("XDG_CONFIG_DIRS"), {QStringLiteral("/etc/xdg")});
    dirs.dataHome = paths::xdgDataHome();
    dirs.dataDirs =
        splitDirs(qgetenv("XDG_DATA_DIRS"), {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    // The desktop's own lists carry its name in lower case, so "X:Y" leads to x-mimeapps.list and
    // then y-mimeapps.list.
    for (const QString& desktop : QString::fromUtf8(qgetenv("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
        dirs.desktops.append(desktop.toLower());
    return dirs;
}

// Asks three sources in turn: the default programs, the added ones, then the entries' own claims.
// A named program that is missing or cannot be started is passed over for the next.
std::optional<DesktopHandler> defaultHandler(const QString& mimeType, const XdgSearchPaths& paths)
{
    Lookup lookup(paths);
    QList<KeyFile> lists;
    for (const QString& file : mimeAppsLists(paths))
        lists.append(readKeyFile(file));

    // The first installed program that a group of the lists names. A removal holds in
    // its own file and in every less important one.
    QSet<QString> removed;
    const auto firstNamed = [&](const QString& group) -> std::optional<DesktopHandler> {
        // Each pass starts empty. Removals left from an earlier pass would reach up from a less
        // important list to a more important one.
        removed.clear();
        for (const KeyFile& list : lists) {
            // Taken before the names of the same file, so a program that is both removed and named
            // there is out.
            for (const QString& id : idsOf(list.value(QStringLiteral("Removed Associations")).value(mimeType)))
                removed.insert(id);
            for (const QString& id : idsOf(list.value(group).value(mimeType))) {
                if (removed.contains(id))
                    continue;
                if (auto handler = lookup.installed(id))
                    return handler;
            }
        }
        return std::nullopt;
    };
    if (auto handler = firstNamed(QStringLiteral("Default Applications")))
        return handler;
    if (auto handler = firstNamed(QStringLiteral("Added Associations")))
        return handler;
    // Then a program whose own entry names the type, unless a list removed it.
    for (const QString& id : lookup.declaring(mimeType)) {
        // The set is complete by now: the pass before found nothing, so it went through all lists.
        if (removed.contains(id))
            continue;
        if (auto handler = lookup.installed(id))
            return handler;
    }
    return std::nullopt;
}

// The URL comes by value because the coroutine runs on after the caller's own may be gone. The
// grace applies to the start and again to the end, so 5 s can mean a wait of nearly 10 s after the
// search.
QCoro::Task<bool> openMailLink(QUrl url, std::chrono::milliseconds grace)
{
    const XdgSearchPaths paths = XdgSearchPaths::fromEnvironment();
    // The search reads many small files, so it runs off the calling thread, with its own copy of
    // the paths.
    QFuture<std::optional<DesktopHandler>> finding =
        QtConcurrent::run([paths] { return defaultHandler(QStringLiteral("x-scheme-handler/mailto"), paths); });
    const std::optional<DesktopHandler> handler = co_await finding;
    if (!handler) {
        log::info(logDiagnostics(), QStringLiteral("mail: the desktop names no program for mailto: links"));
        co_return false;
    }

    // Parented to the application, so it never outlives it; without pipes, so a mail
    // program that keeps running writes to nothing that closes under it.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(QStringLiteral("xdg-open"));
    // The encoded link is plain ASCII, so Latin-1 loses nothing. It goes as a single argument with
    // no shell before xdg-open, so nothing in it is split or expanded on the way.
    opener->setArguments({QString::fromLatin1(url.toEncoded())});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->start();
    // The waits run on this wrapper, so it lives as long as they do.
    auto watched = qCoro(opener);
    auto starting = watched.waitForStarted(grace);
    if (co_await std::move(starting)) {
        auto finishing = watched.waitForFinished(grace);
        co_await std::move(finishing);
    }

    // Running past the grace counts as success. Destroying a QProcess kills its program, so the
    // object is deleted only once that has finished.
    if (opener->state() != QProcess::NotRunning) {
        // Some desktops' opener waits for the program it started: it runs, so it took the link.
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        log::info(logDiagnostics(), QStringLiteral("mail: %1 is opening the draft").arg(handler->id));
        co_return true;
    }
    // The start error has to be asked for too: a process that never ran still reports a normal
    // exit with code 0.
    const bool opened = opener->error() != QProcess::FailedToStart && opener->exitStatus() == QProcess::NormalExit
                        && opener->exitCode() == 0;
    if (opened)
        log::info(logDiagnostics(), QStringLiteral("mail: %1 opened the draft").arg(handler->id));
    else
        log::error(logDiagnostics(), QStringLiteral("mail: opening %1 failed: %2")
                                       .arg(handler->id,
                                            opener->error() == QProcess::FailedToStart
                                                ? QStringLiteral("xdg-open is missing")
                                                : QStringLiteral("exit code %1").arg(opener->exitCode())));
    // Deletion waits for the event loop, as the wrapper above still refers to the process until
    // the coroutine ends.
    opener->deleteLater();
    co_return opened;
}

} // namespace velled
