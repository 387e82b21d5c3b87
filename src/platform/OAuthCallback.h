#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include <QCoroTask>

class QUrl;

namespace velled {

// What a connect flow made of a callback URL offered to it.
struct OAuthCallbackOutcome {
    enum class Kind { success, stateMismatch, malformedCallback, notForThisFlow, rejected };

    Kind kind = Kind::notForThisFlow;
    // The error text the callback delivered; only for `rejected`.
    QString reason;

    static OAuthCallbackOutcome success() { return {Kind::success, {}}; }
    static OAuthCallbackOutcome stateMismatch() { return {Kind::stateMismatch, {}}; }
    static OAuthCallbackOutcome malformedCallback() { return {Kind::malformedCallback, {}}; }
    static OAuthCallbackOutcome notForThisFlow() { return {Kind::notForThisFlow, {}}; }
    static OAuthCallbackOutcome rejected(QString reason) { return {Kind::rejected, std::move(reason)}; }

    bool operator==(const OAuthCallbackOutcome&) const = default;
};

// A connect flow that takes the callbacks returning on the "velled" URL scheme. The
// application offers each callback to the Notion flow first, then to the Trello flow;
// a flow answers `notForThisFlow` for a URL that is not its own. The URL reaching a
// flow has already passed the shell's checks (scheme, host, path, size, "state").
class OAuthCallbackHandler {
public:
    virtual ~OAuthCallbackHandler() = default;
    virtual QCoro::Task<OAuthCallbackOutcome> handleCallback(const QUrl& url) = 0;
};

// Shared by the connect flows.
// 32 bytes of the system's secure random generator as 64 lower-case hex digits.
QString makeOAuthState();
// One item of a callback's query, form-decoded ("+" is a space, "%2B" a plus), as bytes:
// the shell checks them before anything reads them as text. A bare name has no value.
struct QueryItem {
    QByteArray name;
    std::optional<QByteArray> value;
};
// The items of the URL's query in their order: the one reading of a callback's values,
// for the shell's checks and the flows alike.
QList<QueryItem> queryItems(const QUrl& url);
// The query items of a URL as text; a bare name without "=" is skipped and a later item
// of the same name replaces an earlier one.
QMap<QString, QString> queryParameters(const QUrl& url);
// Equality of the UTF-8 bytes, in a time that does not depend on where they differ.
bool constantTimeEquals(const QString& a, const QString& b);

// The states of the last few attempts given up: their callbacks, when they come, are
// ignored without a word.
class WithdrawnStates {
public:
    void add(const QString& state);
    bool contains(const QString& state) const;

private:
    QStringList m_states;
};

} // namespace velled
