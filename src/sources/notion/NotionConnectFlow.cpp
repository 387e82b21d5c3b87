/*
 * Runs one browser sign-in at a time, with the waiting attempt held in m_pending. start() fills it
 * with a fresh state before opening the browser, and handleCallback() compares the returned state
 * with it before anything is stored. Only a callback that passes both the state and the token
 * check reaches the token store. Withdrawn states are kept apart from m_pending, so a late
 * callback for one of them cannot disturb a newer attempt.
 */
#include "sources/notion/NotionConnectFlow.h"

#include "files/Defaults.h"
#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/Observable.h"
#include "sources/notion/NotionTokenStore.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace velled {

NotionConnectFlow::NotionConnectFlow(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // Filled in once here, so start() can call openUrl without testing it.
    if (!m_deps.openUrl)
        m_deps.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QUrl NotionConnectFlow::startUrl() const
{
    const QString base = build::acceptedRelayUrl(m_deps.relayBase);
    if (base.isEmpty())
        return {};
    QUrl url(base, QUrl::StrictMode);
    QString path = url.path();
    // A base path of "/relay/" becomes "/relay", which avoids a double slash once the fixed path
    // is added; a bare "/" becomes empty.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/oauth/notion/start"));
    url.setQuery(QString());
    return url;
}

quint64 NotionConnectFlow::start()
{
    QUrl url = startUrl();
    if (url.isEmpty()) {
        m_pending.reset();
        setLastError(notAvailable);
        return 0;
    }
    const QString state = makeOAuthState();
    // The counter is raised before it is stored, so the first attempt is number 1 and 0 stays free
    // to mean that none started.
    m_pending = Pending{state, m_deps.clock.monotonicMs(), ++m_attempts};
    setLastError(std::nullopt);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    m_deps.openUrl(url);
    return m_attempts;
}

void NotionConnectFlow::withdraw(quint64 attempt)
{
    // With attempt 2 waiting, withdraw(1) returns here and changes nothing.
    if (!m_pending || m_pending->number != attempt)
        return;
    // The state must be recorded before the reset destroys it.
    m_withdrawn.add(m_pending->state);
    m_pending.reset();
}

bool NotionConnectFlow::matchesPending(const QMap<QString, QString>& query) const
{
    // An age of exactly 300,000 ms still passes. An expired attempt is not cleared here, so
    // isWaiting() stays true until something else resets it.
    if (!m_pending || m_deps.clock.monotonicMs() - m_pending->startedMs > freshnessMs)
        return false;
    const auto state = query.constFind(QStringLiteral("state"));
    return state != query.cend() && constantTimeEquals(*state, m_pending->state);
}

QCoro::Task<OAuthCallbackOutcome> NotionConnectFlow::handleCallback(const QUrl& url)
{
    if (url.scheme() != u"velled" || url.host() != u"oauth" || url.path() != u"/notion")
        co_return OAuthCallbackOutcome::notForThisFlow();
    const QMap<QString, QString> query = queryParameters(url);
    const bool matches = matchesPending(query);
    // Must come before the mismatch branch below, which would drop a newer waiting attempt and
    // show an error for one the user gave up.
    if (!matches && m_withdrawn.contains(query.value(QStringLiteral("state"))))
        co_return OAuthCallbackOutcome::stateMismatch();

    if (query.contains(QStringLiteral("error"))) {
        // Only the attempt we started may be declined; anything else leaves it waiting.
        if (!matches)
            co_return OAuthCallbackOutcome::stateMismatch();
        const QString reason = query.value(QStringLiteral("error")).left(maxErrorLength);
        m_pending.reset();
        setLastError(declinedPrefix + reason);
        co_return OAuthCallbackOutcome::rejected(reason);
    }
    // Without an error item, a wrong, missing or expired state ends the waiting attempt as well.
    if (!matches) {
        m_pending.reset();
        setLastError(stateMismatchText);
        co_return OAuthCallbackOutcome::stateMismatch();
    }
    const QString token = query.value(QStringLiteral("access_token"));
    if (token.isEmpty()) {
        m_pending.reset();
        setLastError(missingTokenText);
        co_return OAuthCallbackOutcome::malformedCallback();
    }

    // Accepted once: a replay finds no attempt waiting.
    m_pending.reset();
    // Keeps an item that is absent (nullopt) distinct from one that is present but empty.
    const auto item = [&query](const QString& name) -> std::optional<QString> {
        const auto it = query.constFind(name);
        return it == query.cend() ? std::nullopt : std::optional(*it);
    };
    const std::optional<QString> workspaceId = item(QStringLiteral("workspace_id"));
    const std::optional<QString> workspaceName = item(QStringLiteral("workspace_name"));
    const std::optional<QString> ownerUserId = item(QStringLiteral("owner_user_id"));

    // The connection is in place at once and the secret is written behind it, in the
    // secret store's queue: a Disconnect from now on queues its removal after this write,
    // so nothing of the connection comes back, now or after a restart.
    [[maybe_unused]] auto save = m_deps.tokens.saveToken(token);
    m_deps.tokens.setToken(token);
    m_deps.tokens.setWorkspaceId(workspaceId);
    m_deps.tokens.setWorkspaceName(workspaceName);
    m_deps.tokens.setOwnerUserId(ownerUserId);
    setLastError(std::nullopt);
    co_return OAuthCallbackOutcome::success();
}

void NotionConnectFlow::clearLastError() { setLastError(std::nullopt); }

void NotionConnectFlow::disconnectNotion()
{
    m_deps.tokens.clear();
    m_pending.reset();
    setLastError(std::nullopt);
}

void NotionConnectFlow::setLastError(std::optional<QString> text)
{
    // Signals only on a real change; start() clears the text first, so the same failure on a
    // second attempt is announced again.
    if (setIfChanged(m_lastError, std::move(text)))
        emit lastErrorChanged();
}

} // namespace velled
