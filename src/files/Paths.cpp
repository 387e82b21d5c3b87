/*
 * Works out the program's folders from the XDG environment variables, with fallbacks below the
 * home folder, and creates folders on request. The variables are read again on each call, and
 * building a path does not create it: callers use ensureDir() for that.
 */
#include "files/Paths.h"

#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>

namespace velled::paths {

namespace {

QString xdg(const char* variable, const QString& fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    // The basedir rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(homeDir() + QLatin1Char('/') + fallbackBelowHome);
}

} // namespace

QString homeDir() { return QDir::homePath(); }

QString xdgDataHome() { return xdg("XDG_DATA_HOME", QStringLiteral(".local/share")); }

QString xdgConfigHome() { return xdg("XDG_CONFIG_HOME", QStringLiteral(".config")); }

QString dataDir() { return xdgDataHome() + QStringLiteral("/Velled"); }

QString logDir() { return xdg("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/Velled"); }

QString configDir() { return xdgConfigHome() + QStringLiteral("/Velled"); }

QString defaultsFile() { return configDir() + QStringLiteral("/Velled.conf"); }

QString runtimeDir()
{
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // No fallback here: a relative value gives an empty string, as an unset one does.
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

QString downloadsDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty())
        dir = homeDir() + QStringLiteral("/Downloads");
    return dir;
}

bool ensureDir(const QString& path, int mode)
{
    if (path.isEmpty())
        return false;
    QFileInfo info(path);
    // An existing folder keeps its mode, so a caller that needs it tight sets it itself, as
    // LocalSecretStore does.
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (parent != path && !QFileInfo(parent).isDir() && !ensureDir(parent, mode))
        return false;
    const QByteArray native = QFile::encodeName(path);
    // EEXIST passes because another process may have made the folder meanwhile; the last check
    // then tells a folder from a file of that name.
    if (::mkdir(native.constData(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(path).isDir();
}

} // namespace velled::paths
