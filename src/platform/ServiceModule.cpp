/*
 * Finds and opens the service module on first use and hands out its table of functions. The
 * candidate paths are tried in order, and the first library whose entry function returns a table
 * of the expected version stays loaded. The outcome is kept for the life of the process, a failure
 * included, so a module installed later is picked up only after a restart.
 */
#include "files/Log.h"
#include "platform/ServiceFactories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

namespace velled {

namespace {

constexpr char kModuleFile[] = "velled-services.so";

QStringList moduleCandidates()
{
    QStringList out;
    // Beside the program in a build, in the library folder once installed.
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!program.isEmpty()) {
        const QDir dir = QFileInfo(program).absoluteDir();
        out << dir.filePath(QString::fromLatin1(kModuleFile))
            << QDir::cleanPath(dir.filePath(QStringLiteral("../lib/velled/") + QString::fromLatin1(kModuleFile)));
    }
#ifdef VELLED_MODULE_BUILD_DIR
    // The tests and benchmarks of a build tree run from folders of their own.
    out << QStringLiteral(VELLED_MODULE_BUILD_DIR "/") + QString::fromLatin1(kModuleFile);
#endif
    out.removeDuplicates();
    return out;
}

const ServiceFactories* openModule()
{
    QStringList failures;
    for (const QString& path : moduleCandidates()) {
        // Skipped without a note, so the logged failures name only files that exist but could not
        // be used.
        if (!QFileInfo::exists(path))
            continue;
        // RTLD_NOW resolves every symbol here, so a library with a missing one fails now and the
        // next candidate gets its turn, instead of failing at a later call.
        void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failures << QString::fromLocal8Bit(::dlerror());
            continue;
        }
        auto entry = reinterpret_cast<ServiceFactoriesEntry>(::dlsym(handle, kServiceFactoriesSymbol));
        const ServiceFactories* table = entry ? entry() : nullptr;
        // The table lies in the module's memory, so it is read before dlclose().
        if (table && table->version == ServiceFactories::kVersion)
            return table; // kept open for the life of the process
        failures << path + QStringLiteral(": not a service module of this version");
        ::dlclose(handle);
    }
    log::error(logLifecycle(), QStringLiteral("service module not found; network requests fail")
                                   + (failures.isEmpty() ? QString() : QStringLiteral(" · ") + failures.join(u"; ")));
    return nullptr;
}

} // namespace

const ServiceFactories* serviceFactories()
{
    // A local static is initialised once even when several threads arrive together; the others
    // wait for the search to end.
    static const ServiceFactories* const table = openModule();
    return table;
}

} // namespace velled
