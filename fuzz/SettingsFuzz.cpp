// Fuzzes the settings file's reader. What it reads, written again, reads back to the same
// values and refuses nothing; and where it reads the whole file as written, it reads what
// QSettings reads from the same file, and so from that file without its final line break.
#include "SettingsChecks.h"

#include <QCoreApplication>

#include <cstdint>

using namespace velled;
using velled::fuzz::check;
using velled::fuzz::checkSame;
using velled::fuzz::checkSameAsQt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "velled_settings_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size > size_t(ini::kMaxFileBytes))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const ini::Parsed parsed = ini::parse(bytes);

    // Never write what the reader refuses; what is written reads back the same.
    const QByteArray once = ini::write(parsed.values);
    const ini::Parsed again = ini::parse(once);
    check(again.readAsWritten(), "what is written is read whole, without refusal");
    check(again.values.keys() == parsed.values.keys(), "what is written reads back to the same keys");
    for (auto it = again.values.cbegin(); it != again.values.cend(); ++it)
        checkSame(it.key(), parsed.values.value(it.key()), it.value(), "what is written reads back the same");

    // Qt would read a refused value (and ask for gigabytes), even one a later line replaces;
    // and it reads lines ours leaves out (control bytes) or turns Latin-1 into U+FFFD.
    if (parsed.readAsWritten())
        checkSameAsQt(bytes, parsed);
    // The same file as an editor saves it, without its final line break: its last line is
    // read like any other, as QSettings reads it.
    const qsizetype lastBreak = bytes.endsWith("\r\n") ? 2 : bytes.endsWith('\n') || bytes.endsWith('\r') ? 1 : 0;
    if (lastBreak > 0) {
        const QByteArray unbroken = bytes.chopped(lastBreak);
        const ini::Parsed parsedUnbroken = ini::parse(unbroken);
        if (parsedUnbroken.readAsWritten())
            checkSameAsQt(unbroken, parsedUnbroken);
    }
    return 0;
}
