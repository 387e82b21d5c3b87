#pragma once

#include "platform/OAuthCallback.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velled {

class Clock;
class Defaults;
class NotionTokenStore;

// Connects Notion through the maker's OAuth relay: start() opens the relay's start
// address with a fresh state in the browser; the relay returns on
// velled://oauth/notion with that state and the token, which handleCallback() checks
// (state first, constant-time, at most 300 s old) and stores. lastError() is the one
// line the views show after a failed attempt; it is plain text.
class NotionConnectFlow final : public QObject, public OAuthCallbackHandler {
    Q_OBJECT

public:
    static inline const QString notAvailable = QStringLiteral("Connecting Notion is not available in this build.");
    static inline const QString stateMismatchText = QStringLiteral("OAuth state mismatch — try Connect again.");
    static inline const QString missingTokenText = QStringLiteral("OAuth callback missing token.");
    static inline const QString declinedPrefix = QStringLiteral("Notion declined: ");
    static constexpr qint64 freshnessMs = 300'000;
    static constexpr qsizetype maxErrorLength = 200;

    struct Dependencies {
        NotionTokenStore& tokens;
        Defaults& defaults;
        Clock& clock;
        // The relay's base address; empty when this build has none. One that is not https
        // or http to this machine counts as none.
        QString relayBase;
        // Opens an address in the default browser; QDesktopServices when not set.
        std::function<bool(const QUrl&)> openUrl;
    };

    explicit NotionConnectFlow(Dependencies deps, QObject* parent = nullptr);

    // The relay's start address ("/oauth/notion/start"), or an empty URL without a relay.
    QUrl startUrl() const;
    // Begins an attempt; any earlier one is forgotten. Without a relay it only sets
    // lastError to notAvailable and opens nothing. Returns the attempt's number (0 when none
    // started).
    quint64 start();
    // The attempt, while it still waits, is given up: its callback, when it comes, is
    // ignored without a word, and a later attempt is left alone.
    void withdraw(quint64 attempt);
    QCoro::Task<OAuthCallbackOutcome> handleCallback(const QUrl& url) override;

    const std::optional<QString>& lastError() const { return m_lastError; }
    void clearLastError();
    bool isWaiting() const { return m_pending.has_value(); }
    // The settings pane's Disconnect: clears the connection, the attempt and the message.
    void disconnectNotion();

signals:
    void lastErrorChanged();

private:
    struct Pending {
        QString state;
        qint64 startedMs = 0;
        quint64 number = 0;
    };
    bool matchesPending(const QMap<QString, QString>& query) const;
    void setLastError(std::optional<QString> text);

    Dependencies m_deps;
    std::optional<Pending> m_pending;
    std::optional<QString> m_lastError;
    quint64 m_attempts = 0;
    WithdrawnStates m_withdrawn;
};

} // namespace velled
