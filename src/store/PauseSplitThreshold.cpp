/*
 * Picks the pause length by whether the environment variable exists, whatever its value, and
 * caches the first answer for the process.
 */
#include "store/PauseSplitThreshold.h"

#include <QtGlobal>

namespace velled {

std::chrono::seconds readPauseSplitThreshold()
{
    return qEnvironmentVariableIsSet("VELLED_FAST_PAUSE") ? std::chrono::seconds(30) : std::chrono::seconds(1200);
}

std::chrono::seconds pauseSplitThreshold()
{
    static const std::chrono::seconds threshold = readPauseSplitThreshold();
    return threshold;
}

} // namespace velled
