#pragma once

#include "platform/OAuthCallback.h"
#include "sources/trello/TrelloClient.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velled {

class Clock;
class LocalSecretStore;
class TrelloTokenStore;

// Connects the user's Trello account through the maker's OAuth relay: start() opens the
// relay in the browser with a fresh random state; the relay returns the browser to
// "velled://oauth/trello?state=…&access_token=…" (or "error=…"). A callback whose state
// matches a pending attempt younger than 300 s stores the token; the account's identity
// is fetched afterwards. Without a relay in this build the flow says so and opens
// nothing. GUI thread only.
class TrelloConnectFlow final : public QObject, public OAuthCallbackHandler {
    Q_OBJECT

public:
    // How long an attempt waits for its callback; one millisecond more fails it.
    static constexpr qint64 maxAgeMs = 300'000;
    static inline const QString stateMismatchText = QStringLiteral("OAuth state mismatch — try Connect again.");
    static inline const QString missingTokenText = QStringLiteral("OAuth callback missing token.");
    static inline const QString declinedPrefix = QStringLiteral("Trello declined: ");
    static inline const QString noRelayText =
        QStringLiteral("Trello can't be connected from this build: it has no sign-in relay.");
    static inline const QString noKeyText =
        QStringLiteral("Trello can't be connected from this build: it has no Trello application key.");

    struct Dependencies {
        TrelloTokenStore& tokens;
        LocalSecretStore& secrets;
        Clock& clock;
        TrelloEndpoint endpoint;
        // The relay's base address; empty when the build has none. One that is not https
        // or http to this machine counts as none.
        QString relayBase;
        // Opens a URL in the user's browser; false when nothing opened it.
        std::function<bool(const QUrl&)> openUrl;
    };

    explicit TrelloConnectFlow(Dependencies deps, QObject* parent = nullptr);

    // Begins an attempt and returns its number (0 when none could start).
    quint64 start();
    // The attempt, while it still waits, is given up: its callback, when it comes, is
    // ignored without a word, and a later attempt is left alone.
    void withdraw(quint64 attempt);
    void clearLastError();
    // Abandons a waiting attempt and its error (the settings' disconnect).
    void reset();
    const std::optional<QString>& lastError() const { return m_lastError; }
    bool isWaiting() const { return m_pending.has_value(); }

    QCoro::Task<OAuthCallbackOutcome> handleCallback(const QUrl& url) override;

    // The start address for a state: relay base + "/oauth/trello/start?state=…"; none for a
    // relay address the program may not use.
    static std::optional<QUrl> relayStartUrl(const QString& relayBase, const QString& state);
    // 64 lower-case hex digits from the system's secure random source.
    static QString newState();
    static bool constantTimeEquals(const QString& a, const QString& b);

signals:
    void lastErrorChanged();
    // The identity fetch after a connection ended (whatever its outcome).
    void identityFetched();

private:
    struct Pending {
        QString state;
        // The clock's monotonic milliseconds when the attempt started.
        qint64 startedMs = 0;
        quint64 number = 0;
    };
    void setLastError(const std::optional<QString>& error);
    QCoro::Task<void> fetchIdentity(QString token);

    Dependencies m_deps;
    std::optional<Pending> m_pending;
    std::optional<QString> m_lastError;
    quint64 m_attempts = 0;
    WithdrawnStates m_withdrawn;
};

} // namespace velled
