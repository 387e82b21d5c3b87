#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace velled {

class Defaults;
class LocalSecretStore;
class WriteFeedbackStore;

// The program's one Trello connection: the user token (kept as the secret
// "trelloAccessToken") and the connected account's name and member id (user defaults,
// read from them at every use). Observers hear only real changes, whoever made them.
class TrelloTokenStore final : public QObject {
    Q_OBJECT

public:
    static inline const QString secretKey = QStringLiteral("trelloAccessToken");
    static inline const QString handleKey = QStringLiteral("Velled.Trello.handle");
    static inline const QString userIdKey = QStringLiteral("Velled.Trello.userId");
    static inline const QString connectionLost = QStringLiteral("Trello connection lost — reconnect in Sources");

    TrelloTokenStore(LocalSecretStore& secrets, Defaults& defaults, WriteFeedbackStore& feedback,
                     QObject* parent = nullptr);

    // Reads the stored connection (the identity at once, the token from the keyring or
    // its file). A token set meanwhile by the connect flow wins.
    QCoro::Task<void> load();

    const std::optional<QString>& token() const { return m_token; }
    std::optional<QString> handle() const;
    std::optional<QString> userId() const;
    bool isConnected() const { return m_token && !m_token->isEmpty(); }

    // In memory only; the connect flow has written the secret.
    void setToken(const std::optional<QString>& token);
    // Saved; an empty value is none.
    void setIdentity(const std::optional<QString>& handle, const std::optional<QString>& userId);
    // Forgets the connection: the secret, the identity, the token.
    void clear();

    // A request made with `tokenUsed` was answered 401: a still-current token is
    // cleared and the notice posted; an older one changes nothing.
    void handleUnauthorized(const QString& tokenUsed);

signals:
    void tokenChanged();
    void handleChanged();
    void userIdChanged();

private:
    void refresh();

    LocalSecretStore& m_secrets;
    Defaults& m_defaults;
    WriteFeedbackStore& m_feedback;
    std::optional<QString> m_token;
    // What observers were last told.
    std::optional<QString> m_handle;
    std::optional<QString> m_userId;
    bool m_tokenSetSinceLoad = false;
};

} // namespace velled
