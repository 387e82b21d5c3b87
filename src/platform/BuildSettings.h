#pragma once

#include <QString>

namespace velled::build {

// Set at configure time (CMake cache variables); empty when the feature is off.
// The sign-in relay's address as the program may use it: one the rule below refuses
// counts as none (and is logged once), so nothing offers a sign-in it cannot start.
QString oauthRelayUrl();
// The sign-in comes back through the relay, so its address must be https, or http to
// this machine only. The address (trimmed) when it passes, else empty.
QString acceptedRelayUrl(const QString& address);
// Whether the build names a relay address that the rule above refuses.
bool oauthRelayRefused();
// Why such an address is not used, as the log and the screens say it.
QString refusedRelayReason();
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
