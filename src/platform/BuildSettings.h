#pragma once

#include <QString>

namespace velled::build {

// Set at configure time (CMake cache variables); empty when the feature is off.
QString oauthRelayUrl();
QString usagePingUrl();
QString updateFeedUrl();
// The Trello REST API ("https://api.trello.com/1" by default) and the program's
// application key there (public by Trello's design, but set per build, not in the source).
QString trelloApiUrl();
QString trelloApiKey();
QString version();
// The packager's build number; empty when none was given.
QString buildNumber();

// Identifier of the program in logs, queue names and the desktop entry.
inline constexpr const char* kAppId = "app.velled.Velled";

} // namespace velled::build
