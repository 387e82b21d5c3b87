// Fuzzes the reader of state.json. What it writes reads back to the same records, the
// running Folvin and the sessions waiting for their day file with every field, and to
// the same text when written again.
#include "StoreFuzz.h"

using namespace velled;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::StoreWorld world;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now = world.clock.now();

    const auto decoded = storefiles::decodeSnapshot(bytes, now);
    if (!decoded)
        return 0;
    const QByteArray written = storefiles::encodeSnapshot(*decoded);
    const auto back = storefiles::decodeSnapshot(written, now);
    check(back.has_value(), "what is written reads back");
    check(back->current == decoded->current, "the running Folvin reads back the same");
    check(back->lastUsedColor == decoded->lastUsedColor, "the colour reads back the same");
    check(back->unlogged == decoded->unlogged, "the sessions waiting for their day file read back the same");
    check(storefiles::encodeSnapshot(*back) == written, "written again, the same text");
    // A running Folvin ends up in a day file: its moments must fit there too.
    if (decoded->current) {
        const auto day = storefiles::decodeFolvins(storefiles::encodeFolvins({*decoded->current}), now);
        check(day.has_value(), "the running Folvin can be written to a day file");
    }
    return 0;
}
