#include "platform/BuildSettings.h"

#include "BuildSettingsValues.h"

namespace velled::build {

QString oauthRelayUrl() { return QStringLiteral(VELLED_CFG_OAUTH_RELAY_URL).trimmed(); }
QString usagePingUrl() { return QStringLiteral(VELLED_CFG_USAGE_PING_URL).trimmed(); }
QString updateFeedUrl() { return QStringLiteral(VELLED_CFG_UPDATE_FEED_URL).trimmed(); }
QString version() { return QStringLiteral(VELLED_VERSION); }

} // namespace velled::build
