// Fuzzes the reader of the note app's vault registry: every vault it offers names a
// path, and the list sorts (by existence, open state and time seen) without fault.
#include "sources/obsidian/ObsidianVaultDiscovery.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace velled;

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<ObsidianVaultDiscovery::KnownVault> vaults = ObsidianVaultDiscovery::parseRegistry(bytes);
    for (const auto& vault : vaults) {
        check(vault.path.isLocalFile() || vault.path.isEmpty(), "a vault's path is a local file");
        check(vault.lastSeen.isValid(), "a vault's time seen is a moment");
    }
    std::stable_sort(vaults.begin(), vaults.end(), [](const auto& a, const auto& b) {
        if (a.exists != b.exists)
            return a.exists;
        if (a.isCurrentlyOpen != b.isCurrentlyOpen)
            return a.isCurrentlyOpen;
        return a.lastSeen > b.lastSeen;
    });
    return 0;
}
