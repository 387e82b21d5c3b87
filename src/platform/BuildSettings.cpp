/*
 * Hands out the values set at configure time, and holds back a relay address that sign-in may not
 * use. The relay address is checked once and the result kept for the life of the process; the
 * other values are returned without a check. A refused address and an absent one both read as
 * empty, so a separate query tells them apart.
 */
#include "platform/BuildSettings.h"

#include "BuildSettingsValues.h"
#include "files/Log.h"
#include "platform/Http.h"

#include <QUrl>

namespace velled::build {

QString acceptedRelayUrl(const QString& address)
{
    const QString trimmed = address.trimmed();
    // Strict mode makes a malformed address invalid where the tolerant default would try to repair
    // it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    if (url.scheme() == u"https" || (url.scheme() == u"http" && isLoopbackHost(url.host())))
        return trimmed;
    return {};
}

QString refusedRelayReason() { return QStringLiteral("isn't one Velled signs in through (https, or http to this machine)"); }

QString oauthRelayUrl()
{
    static const QString accepted = [] {
        const QString configured = QStringLiteral(VELLED_CFG_OAUTH_RELAY_URL).trimmed();
        QString url = acceptedRelayUrl(configured);
        // An empty setting means no relay was configured and stays silent; only a refused one is
        // logged, without quoting the address.
        if (url.isEmpty() && !configured.isEmpty())
            log::error(logOauth(), QStringLiteral("VELLED_OAUTH_RELAY_URL ignored: the address %1; connecting Notion and "
                                                  "Trello is not available")
                                       .arg(refusedRelayReason()));
        return url;
    }();
    return accepted;
}

bool oauthRelayRefused()
{
    return oauthRelayUrl().isEmpty() && !QStringLiteral(VELLED_CFG_OAUTH_RELAY_URL).trimmed().isEmpty();
}

QString usagePingUrl() { return QStringLiteral(VELLED_CFG_USAGE_PING_URL).trimmed(); }
QString updateFeedUrl() { return QStringLiteral(VELLED_CFG_UPDATE_FEED_URL).trimmed(); }
QString trelloApiUrl() { return QStringLiteral(VELLED_CFG_TRELLO_API_URL).trimmed(); }
QString trelloApiKey() { return QStringLiteral(VELLED_CFG_TRELLO_API_KEY).trimmed(); }
QString version() { return QStringLiteral(VELLED_VERSION); }
QString buildNumber() { return QStringLiteral(VELLED_CFG_BUILD_NUMBER); }

} // namespace velled::build
