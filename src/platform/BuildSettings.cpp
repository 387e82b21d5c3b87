#include "platform/BuildSettings.h"

#include "BuildSettingsValues.h"

namespace velled::build {

QString oauthRelayUrl() { return QStringLiteral(VELLED_CFG_OAUTH_RELAY_URL).trimmed(); }
QString usagePingUrl() { return QStringLiteral(VELLED_CFG_USAGE_PING_URL).trimmed(); }
QString updateFeedUrl() { return QStringLiteral(VELLED_CFG_UPDATE_FEED_URL).trimmed(); }
QString trelloApiUrl() { return QStringLiteral(VELLED_CFG_TRELLO_API_URL).trimmed(); }
QString trelloApiKey() { return QStringLiteral(VELLED_CFG_TRELLO_API_KEY).trimmed(); }
QString version() { return QStringLiteral(VELLED_VERSION); }
QString buildNumber() { return QStringLiteral(VELLED_CFG_BUILD_NUMBER); }

} // namespace velled::build
