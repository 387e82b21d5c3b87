#include "sources/obsidian/ObsidianVaultDiscovery.h"

#include "files/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace velled::ObsidianVaultDiscovery {

namespace {

QString lastComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return QFileInfo(path).fileName();
}

// Unicode scalar values after canonical normalisation, not the locale's order.
bool byScalarValues(const QString& a, const QString& b)
{
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// "ts" in milliseconds; 0 when it is missing, not a number or beyond a 64-bit count.
qint64 milliseconds(const QJsonValue& ts)
{
    if (!ts.isDouble())
        return 0;
    const double value = std::trunc(ts.toDouble());
    // 2^63 is exact as a double; the largest double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value >= limit || value < -limit)
        return 0;
    return qint64(value);
}

} // namespace

QStringList registryPaths()
{
    const QString home = paths::homeDir();
    return {
        paths::xdgConfigHome() + QStringLiteral("/obsidian/obsidian.json"),
        home + QStringLiteral("/.var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json"),
        home + QStringLiteral("/snap/obsidian/current/.config/obsidian/obsidian.json"),
    };
}

QList<KnownVault> readRegistry(const QString& registryFile)
{
    QFile file(registryFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() > maxRegistryBytes)
        return {};
    // What the file holds, in a buffer of its size; one that grows while it is read is read
    // on up to a byte past the cap, which parseRegistry refuses.
    QByteArray bytes;
    bytes.reserve(qsizetype(file.size()) + 1);
    while (bytes.size() <= maxRegistryBytes) {
        const qsizetype at = bytes.size();
        const qsizetype room = bytes.capacity() > at ? bytes.capacity() - at : std::max<qsizetype>(at, 4096);
        bytes.resize(at + std::min<qsizetype>(room, maxRegistryBytes + 1 - at));
        const qint64 got = file.read(bytes.data() + at, bytes.size() - at);
        bytes.resize(at + std::max<qint64>(got, 0));
        if (got <= 0)
            break;
    }
    return parseRegistry(bytes);
}

QList<KnownVault> parseRegistry(const QByteArray& bytes)
{
    if (bytes.size() > maxRegistryBytes)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return {};
    const QJsonValue vaultsValue = doc.object().value(QStringLiteral("vaults"));
    if (!vaultsValue.isObject())
        return {};
    const QJsonObject vaults = vaultsValue.toObject();
    // One entry of the wrong kind makes the whole list untrustworthy.
    for (auto it = vaults.begin(); it != vaults.end(); ++it) {
        if (!it.value().isObject())
            return {};
    }
    QList<KnownVault> result;
    for (auto it = vaults.begin(); it != vaults.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QJsonValue pathValue = entry.value(QStringLiteral("path"));
        if (!pathValue.isString())
            continue;
        const QString path = pathValue.toString();
        // Only an absolute path that a file URL holds as it is: anything else would send the
        // picker to another folder (the working folder, the root, a path cut at a NUL).
        if (!QDir::isAbsolutePath(path) || path.contains(QChar(0)) || QUrl::fromLocalFile(path).toLocalFile() != path)
            continue;
        const QJsonValue ts = entry.value(QStringLiteral("ts"));
        const QJsonValue open = entry.value(QStringLiteral("open"));
        KnownVault vault;
        vault.id = it.key();
        vault.name = lastComponent(path);
        vault.path = QUrl::fromLocalFile(path);
        vault.lastSeen = QDateTime::fromMSecsSinceEpoch(milliseconds(ts), Qt::UTC);
        vault.isCurrentlyOpen = open.isBool() && open.toBool();
        vault.isInICloud = path.contains(u"/Mobile Documents/iCloud");
        vault.exists = !path.isEmpty() && QFileInfo::exists(path);
        result.append(vault);
    }
    return result;
}

QList<KnownVault> knownVaults() { return knownVaults(registryPaths()); }

QList<KnownVault> knownVaults(const QStringList& registryFiles)
{
    QList<KnownVault> all;
    for (const QString& file : registryFiles)
        all += readRegistry(file);
    std::stable_sort(all.begin(), all.end(), [](const KnownVault& a, const KnownVault& b) {
        if (a.exists != b.exists)
            return a.exists;
        if (a.isCurrentlyOpen != b.isCurrentlyOpen)
            return a.isCurrentlyOpen;
        return a.lastSeen > b.lastSeen;
    });
    // A vault known to two installs is listed once, with its best entry.
    QSet<QString> seen;
    QList<KnownVault> result;
    for (const KnownVault& vault : all) {
        const QString key = QDir::cleanPath(vault.path.toLocalFile());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(vault);
    }
    return result;
}

bool isVault(const QString& folder) { return QFileInfo(folder + QStringLiteral("/.obsidian")).isDir(); }

ValidationResult validate(const QString& folder)
{
    if (isVault(folder))
        return ValidationResult::valid(folder);
    QStringList found;
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(u'.') || !entry.isDir())
            continue;
        if (isVault(entry.filePath()))
            found.append(entry.filePath());
    }
    if (found.isEmpty())
        return ValidationResult::notAVault(folder);
    if (found.size() == 1)
        return ValidationResult::subVault(found.first());
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return byScalarValues(lastComponent(a), lastComponent(b)); });
    return ValidationResult::multipleSubVaults(found);
}

} // namespace velled::ObsidianVaultDiscovery
