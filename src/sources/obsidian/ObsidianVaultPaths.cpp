/*
 * Maps note paths to and from a vault in two stages. The first works on the text alone,
 * normalising it and refusing what climbs out; the second asks the file system, following symlinks
 * and testing the result against the vault's real folder. resolveNote runs both, while
 * relativePath and the two clean functions never touch the disk.
 */
#include "sources/obsidian/ObsidianVaultPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace velled::ObsidianVaultPaths {

namespace {

std::optional<QString> realPath(const QString& path)
{
    // With a null buffer realpath allocates the result, which is freed below.
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

bool isInside(const QString& path, const QString& root)
{
    // Adding a slash to "/" would give "//", which no resolved path starts with.
    if (root == u"/")
        return path.startsWith(u'/') && path.size() > 1;
    // The slash keeps "/notes2/a.md" from counting as inside "/notes". The root itself is not
    // inside either.
    return path.startsWith(root + QLatin1Char('/'));
}

std::optional<QString> cleanBelow(const QString& relative)
{
    // A NUL would end the path early in a system call.
    if (relative.contains(QChar(0)) || relative.startsWith(u'/'))
        return std::nullopt;
    const QString clean = QDir::cleanPath(relative);
    // cleanPath folds inner "..", so any that climbs out is left at the front: "a/../../b" becomes
    // "../b". A name such as "..b" passes.
    if (clean == u".." || clean.startsWith(u"../"))
        return std::nullopt;
    return clean == u"." ? QString() : clean;
}

} // namespace

QString relativePath(const QString& notePath, const QString& vaultPath)
{
    const QString note = QDir::cleanPath(notePath);
    const QString vault = QDir::cleanPath(vaultPath);
    const QString prefix = vault == u"/" ? vault : vault + QLatin1Char('/');
    if (note.startsWith(prefix))
        return note.mid(prefix.size());
    return note;
}

std::optional<QString> cleanRelative(const QString& relativePath)
{
    const auto clean = cleanBelow(relativePath);
    // The suffix test is case-sensitive, so "a.MD" is refused.
    if (!clean || clean->isEmpty() || !clean->endsWith(u".md"))
        return std::nullopt;
    return clean;
}

std::optional<QString> cleanRelativeFolder(const QString& relativeFolder)
{
    if (relativeFolder.isEmpty())
        return QString();
    return cleanBelow(relativeFolder);
}

std::optional<QString> canonicalVault(const QString& vaultPath)
{
    if (vaultPath.isEmpty())
        return std::nullopt;
    const auto real = realPath(vaultPath);
    if (!real || !QFileInfo(*real).isDir())
        return std::nullopt;
    return real;
}

std::optional<QString> resolveNote(const QString& vaultPath, const QString& relative)
{
    const auto clean = cleanRelative(relative);
    const auto vault = canonicalVault(vaultPath);
    if (!clean || !vault)
        return std::nullopt;

    // Resolve the longest part of the path that exists; what is missing yet is appended
    // as it stands (it holds no "..").
    QString existing = *vault + QLatin1Char('/') + *clean;
    QString missing;
    for (;;) {
        // For the vault "/v" and "Daily/new.md", where Daily links to "/v/Log" and the note is not
        // there yet, the first try fails and "new.md" moves to missing. The next resolves
        // "/v/Daily" to "/v/Log", giving "/v/Log/new.md".
        if (const auto real = realPath(existing)) {
            const QString resolved = missing.isEmpty() ? *real : *real + QLatin1Char('/') + missing;
            // Tested after resolving, because a link can lead out of the vault or to a file with
            // another ending.
            if (!isInside(resolved, *vault) || !resolved.endsWith(u".md"))
                return std::nullopt;
            return resolved;
        }
        // Only a missing part justifies trying the parent. Other errors, such as denied access or
        // a symlink loop, end the search.
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        const qsizetype slash = existing.lastIndexOf(u'/');
        // Keeps the climb from going above the vault, should its folder vanish after
        // canonicalVault resolved it.
        if (slash <= vault->size() - 1)
            return std::nullopt;
        const QString name = existing.mid(slash + 1);
        missing = missing.isEmpty() ? name : name + QLatin1Char('/') + missing;
        existing = existing.left(slash);
    }
}

} // namespace velled::ObsidianVaultPaths
