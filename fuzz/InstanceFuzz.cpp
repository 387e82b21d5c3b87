// Fuzzes the hand-over message between two "velled" processes, read as the running
// instance reads it: in pieces as they arrive. A frame is complete only as a whole
// (every shorter piece is incomplete) and reads back to the same bytes; an invalid start
// stays invalid whatever follows.
#include "FuzzCheck.h"

#include "platform/SingleInstance.h"

#include <cstdint>

using namespace velled;
using velled::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the size of the pieces the bytes arrive in.
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    InstanceMessage whole;
    const FrameStatus status = decodeInstanceMessage(bytes, &whole);
    if (status == FrameStatus::complete) {
        check(encodeInstanceMessage(whole) == bytes, "a complete frame reads back to its bytes");
        check(whole.url.size() <= kMaxInstancePayload, "the payload keeps to its limit");
    }

    // As the server reads: append a piece, look again, stop once it is not incomplete.
    QByteArray buffer;
    FrameStatus seen = FrameStatus::incomplete;
    InstanceMessage message;
    for (qsizetype at = 0; at < bytes.size() && seen == FrameStatus::incomplete; at += piece) {
        buffer.append(bytes.mid(at, piece));
        seen = decodeInstanceMessage(buffer, &message);
    }
    if (seen == FrameStatus::complete) {
        check(buffer == bytes.left(buffer.size()), "the frame is the front of the bytes");
        check(bytes.size() == buffer.size() ? status == FrameStatus::complete : status == FrameStatus::invalid,
              "read whole, the bytes give the same frame or too many bytes");
        check(encodeInstanceMessage(message) == buffer, "the frame read in pieces reads back to its bytes");
    } else if (seen == FrameStatus::invalid) {
        check(status == FrameStatus::invalid, "an invalid start stays invalid");
    } else {
        check(status == FrameStatus::incomplete, "bytes that never complete a frame are incomplete");
    }
    return 0;
}
