// Fuzzes the reader of the note app's vault registry: every vault it offers names an
// absolute folder and a time seen, and the list sorts and merges without fault.
#include "FuzzCheck.h"

#include "sources/obsidian/ObsidianVaultDiscovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

using namespace velled;
using velled::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Read from a file, as the picker reads the registry; the list comes sorted and merged.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("obsidian.json"));
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "registry file opens");
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QList<ObsidianVaultDiscovery::KnownVault> vaults = ObsidianVaultDiscovery::knownVaults({path});
    for (const auto& vault : vaults) {
        check(QDir::isAbsolutePath(vault.path.toLocalFile()), "a vault's path is an absolute folder path");
        check(vault.lastSeen.isValid(), "a vault's time seen is a moment");
    }
    return 0;
}
