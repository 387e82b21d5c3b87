#pragma once

#include <QString>

namespace velled::build {

// Set at configure time (CMake cache variables); empty when the feature is off.
QString oauthRelayUrl();
QString usagePingUrl();
QString updateFeedUrl();
QString version();

// Identifier of the program in logs, queue names and the desktop entry.
inline constexpr const char* kAppId = "app.velled.Velled";

} // namespace velled::build
