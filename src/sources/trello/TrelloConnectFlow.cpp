/*
 * Runs the sign-in from the program's side: start() makes a pending attempt with a random state
 * and sends the browser to the relay, and handleCallback() ties the returning link to that attempt
 * by state and age. A match hands the token to the token store at once, while the write to the
 * secret store and the identity fetch go on in the background. m_pending holds at most one
 * attempt, and states given up through withdraw() are kept apart so that their late callbacks
 * change nothing.
 */
#include "sources/trello/TrelloConnectFlow.h"

#include "files/LocalSecretStore.h"
#include "files/Log.h"
#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/Observable.h"
#include "sources/trello/TrelloTokenStore.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace velled {

namespace {

// Outside text shown in the error line: at most 200 characters.
QString shortened(const QString& text)
{
    constexpr qsizetype kMax = 200;
    return text.size() > kMax ? text.left(kMax) : text;
}

} // namespace

TrelloConnectFlow::TrelloConnectFlow(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

QString TrelloConnectFlow::newState()
{
    return makeOAuthState();
}

bool TrelloConnectFlow::constantTimeEquals(const QString& a, const QString& b)
{
    return velled::constantTimeEquals(a, b);
}

std::optional<QUrl> TrelloConnectFlow::relayStartUrl(const QString& relayBase, const QString& state)
{
    const QString base = build::acceptedRelayUrl(relayBase);
    if (base.isEmpty())
        return std::nullopt;
    QUrl url(base, QUrl::StrictMode);
    QString path = url.path();
    // Trailing slashes are cut so that the joined path has single ones: a base path "/base//"
    // becomes "/base" and then "/base/oauth/trello/start".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/oauth/trello/start"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    url.setFragment(QString());
    return url;
}

void TrelloConnectFlow::setLastError(const std::optional<QString>& error)
{
    if (setIfChanged(m_lastError, error))
        emit lastErrorChanged();
}

void TrelloConnectFlow::clearLastError() { setLastError(std::nullopt); }

void TrelloConnectFlow::reset()
{
    m_pending.reset();
    setLastError(std::nullopt);
}

quint64 TrelloConnectFlow::start()
{
    const QString state = newState();
    const std::optional<QUrl> url = relayStartUrl(m_deps.relayBase, state);
    if (m_deps.endpoint.applicationKey.isEmpty()) {
        m_pending.reset();
        setLastError(noKeyText);
        log::error(logOauth(), QStringLiteral("Trello connect: no Trello application key in this build"));
        return 0;
    }
    if (!url) {
        m_pending.reset();
        setLastError(noRelayText);
        log::error(logOauth(), QStringLiteral("Trello connect: no OAuth relay in this build"));
        return 0;
    }
    // Counting up before use makes the first attempt 1, which keeps 0 free as the answer for no
    // attempt.
    m_pending = Pending{state, m_deps.clock.monotonicMs(), ++m_attempts};
    setLastError(std::nullopt);
    log::info(logOauth(), QStringLiteral("Trello connect: waiting for the relay"));
    // A browser that did not open is only logged; the attempt stays pending and its number is
    // still returned, so the caller can withdraw it.
    if (!m_deps.openUrl || !m_deps.openUrl(*url))
        log::error(logOauth(), QStringLiteral("Trello connect: no browser opened the relay"));
    return m_attempts;
}

void TrelloConnectFlow::withdraw(quint64 attempt)
{
    if (!m_pending || m_pending->number != attempt)
        return;
    m_withdrawn.add(m_pending->state);
    m_pending.reset();
}

QCoro::Task<OAuthCallbackOutcome> TrelloConnectFlow::handleCallback(const QUrl& url)
{
    if (url.scheme() != u"velled" || url.host() != u"oauth" || url.path() != u"/trello")
        co_return OAuthCallbackOutcome::notForThisFlow();
    const QMap<QString, QString> items = queryParameters(url);

    const auto stateMatches = [&] {
        if (!m_pending || !items.contains(QStringLiteral("state")))
            return false;
        // The age comes from the monotonic clock, so a change of the system time neither extends
        // nor ends an attempt. Started at 1,000, a callback at 301,000 is 300,000 old and still
        // passes; at 301,001 it fails.
        if (m_deps.clock.monotonicMs() - m_pending->startedMs > maxAgeMs)
            return false;
        return constantTimeEquals(items.value(QStringLiteral("state")), m_pending->state);
    };
    const bool matches = stateMatches();
    // This stands before the branches below because the mismatch branch drops m_pending and sets
    // an error: without it, the late callback of a withdrawn attempt would end a newer one.
    if (!matches && m_withdrawn.contains(items.value(QStringLiteral("state"))))
        co_return OAuthCallbackOutcome::stateMismatch();

    if (items.contains(QStringLiteral("error"))) {
        const QString reason = shortened(items.value(QStringLiteral("error")));
        // A refusal counts only for the attempt it answers; anything else could be a
        // page trying to cancel the user's sign-in.
        if (!matches)
            co_return OAuthCallbackOutcome::stateMismatch();
        m_pending.reset();
        setLastError(declinedPrefix + reason);
        co_return OAuthCallbackOutcome::rejected(reason);
    }
    if (!matches) {
        m_pending.reset();
        setLastError(stateMismatchText);
        co_return OAuthCallbackOutcome::stateMismatch();
    }
    const QString token = items.value(QStringLiteral("access_token")).trimmed();
    if (token.isEmpty()) {
        m_pending.reset();
        setLastError(missingTokenText);
        co_return OAuthCallbackOutcome::malformedCallback();
    }

    // The secret is written in the background (the keyring may ask the user); a failed
    // write leaves the connection for this run only.
    [[maybe_unused]] auto write = [](LocalSecretStore secrets, QString value) -> QCoro::Task<void> {
        // The lambda captures nothing and takes its values as parameters, since those are kept in
        // the coroutine's frame while the closure itself is gone once this statement ends.
        try {
            auto writing = secrets.write(value, TrelloTokenStore::secretKey);
            co_await std::move(writing);
        } catch (...) {
            log::error(logOauth(), QStringLiteral("Trello token could not be stored; connected for this run only"));
        }
    }(m_deps.secrets, token);
    // The store must hold the token before fetchIdentity() runs, because that keeps its result
    // only if the store still has the same token. Clearing m_pending then makes the state good for
    // one callback.
    m_deps.tokens.setToken(token);
    m_pending.reset();
    setLastError(std::nullopt);
    [[maybe_unused]] auto identity = fetchIdentity(token);
    co_return OAuthCallbackOutcome::success();
}

QCoro::Task<void> TrelloConnectFlow::fetchIdentity(QString token)
{
    // The flow and the store may be destroyed while the request runs, so after the co_await both
    // are reached only through these guards and no member is touched directly.
    QPointer<TrelloConnectFlow> self(this);
    QPointer<TrelloTokenStore> tokens(&m_deps.tokens);
    const TrelloClient client(token, m_deps.endpoint, tokens.data());
    std::optional<TrelloClient::MemberSummary> member;
    try {
        auto me = client.me();
        member = co_await std::move(me);
    } catch (const std::exception& e) {
        log::error(logOauth(), QStringLiteral("Trello identity fetch failed: %1").arg(QString::fromUtf8(e.what())));
    }
    // A fetch for a token that was replaced or cleared meanwhile changes nothing.
    if (member && tokens && tokens->token() == token)
        tokens->setIdentity(member->username, member->id);
    if (self)
        emit self->identityFetched();
}

} // namespace velled
