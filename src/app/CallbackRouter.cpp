/*
 * Takes the raw bytes of a callback URL, checks them and offers the URL to the connect flows in
 * turn. checkCallbackUrl decides from the text alone, without any flow, and its verdict steers
 * routeCallback: a refused or foreign address ends there, an accepted one goes to Notion first and
 * then to Trello. Refusal reasons are fixed texts, so they can be logged as they are.
 */
#include "app/CallbackRouter.h"

#include "files/FileIO.h"
#include "files/Log.h"

#include <QSet>

namespace velled {

namespace {

// The URL stays empty for failures found before the scheme is known to be ours. Later failures
// pass it on, and routeCallback takes a URL that is set as the sign to log it and bring the
// program forward.
CallbackCheck refuse(QString reason, QUrl url = {})
{
    CallbackCheck check;
    check.verdict = CallbackCheck::Verdict::refused;
    check.reason = std::move(reason);
    check.url = std::move(url);
    return check;
}

// Covers the codes below 0x20, line breaks among them, and 0x7f. Empty text has none.
bool hasControlCharacters(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Error texts from a callback go into the log as one short line.
QString forLog(const QString& text)
{
    // Cut first, so at most 200 UTF-16 units are gone through. Each control character becomes one
    // space, so a carriage return with a line feed leaves two.
    QString line = text.left(200);
    for (QChar& c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    }
    return line;
}

QString orQuestionMark(const QString& text) { return text.isEmpty() ? QStringLiteral("?") : text; }

} // namespace

CallbackCheck checkCallbackUrl(const QByteArray& raw)
{
    // The size is tested before any decoding, so an oversized argument costs nothing more. Exactly
    // 8192 bytes still pass.
    if (raw.size() > kMaxCallbackUrlBytes)
        return refuse(QStringLiteral("too long"));
    const std::optional<QString> text = files::decodeUtf8(raw);
    if (!text)
        return refuse(QStringLiteral("not valid UTF-8"));
    if (text->isEmpty() || hasControlCharacters(*text))
        return refuse(QStringLiteral("not a URL"));
    // Strict mode rejects malformed text, where QUrl's tolerant default would try to repair it.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return refuse(QStringLiteral("not a URL"));
    if (url.scheme() != u"velled")
        return refuse(QStringLiteral("wrong scheme"));

    const QString path = url.path(QUrl::FullyEncoded);
    if (url.host() != u"oauth" || !url.userInfo().isEmpty() || url.port() != -1
        || (path != u"/notion" && path != u"/trello")) {
        CallbackCheck check;
        check.verdict = CallbackCheck::Verdict::notForAnyFlow;
        check.url = url;
        return check;
    }

    QSet<QByteArray> keys;
    bool hasState = false;
    // Read as the flows read it ("+" is a space): a blank state is none.
    for (const QueryItem& item : queryItems(url)) {
        const QByteArray value = item.value.value_or(QByteArray());
        // Only names are tested for control characters. A value may still hold a line break, which
        // is why forLog cleans an error text before it is logged.
        if (!files::decodeUtf8(item.name) || !files::decodeUtf8(value) || hasControlCharacters(QString::fromUtf8(item.name)))
            return refuse(QStringLiteral("not valid UTF-8"), url);
        // With "state=a&state=b" a flow would have to pick one of the two, so a repeated name
        // refuses the whole URL.
        if (keys.contains(item.name))
            return refuse(QStringLiteral("repeated parameter"), url);
        keys.insert(item.name);
        if (item.name == "state")
            hasState = !value.trimmed().isEmpty();
    }
    if (!hasState)
        return refuse(QStringLiteral("missing state"), url);

    // Accepted means that a state is present, not that it is the right one; a flow reports a wrong
    // one as stateMismatch.
    CallbackCheck check;
    check.verdict = CallbackCheck::Verdict::accepted;
    check.url = url;
    return check;
}

QCoro::Task<CallbackRouteResult> routeCallback(QByteArray raw, OAuthCallbackHandler* notion,
                                               OAuthCallbackHandler* trello)
{
    using Kind = OAuthCallbackOutcome::Kind;
    CallbackRouteResult result;
    const CallbackCheck check = checkCallbackUrl(raw);
    if (!check.url.isEmpty()) {
        result.activate = true;
        // Scheme, host and path are private like the query: they can carry the user's data.
        log::info(logLifecycle(), QStringLiteral("URL received: %1://%2%3")
                                      .arg(log::priv(orQuestionMark(check.url.scheme())),
                                           log::priv(orQuestionMark(check.url.host())), log::priv(check.url.path())));
    }
    if (check.verdict == CallbackCheck::Verdict::refused) {
        log::info(logLifecycle(), QStringLiteral("callback URL refused: ") + check.reason);
        co_return result;
    }
    if (check.verdict == CallbackCheck::Verdict::notForAnyFlow) {
        result.route = CallbackRouteResult::Route::notForAnyFlow;
        log::debug(logOauth(), QStringLiteral("OAuth: URL not for any flow"));
        co_return result;
    }

    const QUrl url = check.url;
    // Plain statements around co_await: GCC 12 miscompiles it inside a conditional expression.
    result.outcome = OAuthCallbackOutcome::notForThisFlow();
    if (notion)
        result.outcome = co_await notion->handleCallback(url);
    // Any other answer, a failure included, means the URL was Notion's, so Trello is not asked.
    if (result.outcome.kind != Kind::notForThisFlow) {
        result.route = CallbackRouteResult::Route::notion;
        switch (result.outcome.kind) {
        case Kind::success: log::info(logOauth(), QStringLiteral("Notion OAuth: success")); break;
        case Kind::stateMismatch: log::error(logOauth(), QStringLiteral("Notion OAuth: state mismatch")); break;
        case Kind::malformedCallback: log::error(logOauth(), QStringLiteral("Notion OAuth: malformed callback")); break;
        case Kind::rejected: log::error(logOauth(), QStringLiteral("Notion OAuth: rejected")); break;
        // Cannot occur inside this branch; listed so that the switch names each kind.
        case Kind::notForThisFlow: break;
        }
        co_return result;
    }

    if (trello)
        result.outcome = co_await trello->handleCallback(url);
    // Without a Trello flow the outcome is still Notion's "not for this flow", which gives
    // notForAnyFlow here.
    result.route = result.outcome.kind == Kind::notForThisFlow ? CallbackRouteResult::Route::notForAnyFlow
                                                               : CallbackRouteResult::Route::trello;
    switch (result.outcome.kind) {
    case Kind::success: log::info(logOauth(), QStringLiteral("Trello OAuth: success")); break;
    case Kind::stateMismatch: log::error(logOauth(), QStringLiteral("Trello OAuth: state mismatch")); break;
    case Kind::malformedCallback: log::error(logOauth(), QStringLiteral("Trello OAuth: malformed callback")); break;
    case Kind::rejected:
        log::error(logOauth(), QStringLiteral("Trello OAuth: rejected — ") + forLog(result.outcome.reason));
        break;
    case Kind::notForThisFlow: log::debug(logOauth(), QStringLiteral("OAuth: URL not for any flow")); break;
    }
    co_return result;
}

} // namespace velled
