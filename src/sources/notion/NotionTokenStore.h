#pragma once

#include "files/LocalSecretStore.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace velled {

class Defaults;

// The Notion connection of the one user: the access token (in the secret store: the
// system keyring, or the 0600 file as fallback) and the workspace id, workspace name and
// owner user id (in the user defaults). The single place that says whether Notion is
// connected. Setting the token changes memory only; whoever must keep it writes the
// secret.
//
// The identifiers are read from the settings at every use, and setting one saves it; their
// signals tell every change, whoever made it. The token arrives when load() has read the
// secret store. A token set or cleared meanwhile wins over what load() finds.
class NotionTokenStore final : public QObject {
    Q_OBJECT

public:
    static inline const QString secretKey = QStringLiteral("notionAccessToken");
    static inline const QString workspaceIdKey = QStringLiteral("Velled.Notion.workspaceId");
    static inline const QString workspaceNameKey = QStringLiteral("Velled.Notion.workspaceName");
    static inline const QString ownerUserIdKey = QStringLiteral("Velled.Notion.ownerUserId");

    NotionTokenStore(Defaults& defaults, LocalSecretStore secrets, QObject* parent = nullptr);

    // Reads the token from the secret store, trimmed (an empty one stays empty).
    QCoro::Task<void> load();
    bool isLoaded() const { return m_loaded; }

    const std::optional<QString>& token() const { return m_token; }
    std::optional<QString> workspaceId() const;
    std::optional<QString> workspaceName() const;
    std::optional<QString> ownerUserId() const;
    // A token is present and not empty.
    bool isConnected() const { return m_token && !m_token->isEmpty(); }

    void setToken(std::optional<QString> token);
    void setWorkspaceId(std::optional<QString> value);
    void setWorkspaceName(std::optional<QString> value);
    void setOwnerUserId(std::optional<QString> value);

    // Writes the token to the secret store; a failure is logged without the token and
    // otherwise ignored: the token stays in memory for this run.
    QCoro::Task<void> saveToken(QString token);

    // Disconnects: removes the secret and the three keys, then empties every field.
    void clear();
    // The reaction to a 401: clears only while the stored token is still the one the
    // request used. True when it cleared.
    bool clearIfCurrent(const QString& usedToken);

    LocalSecretStore secrets() const { return m_secrets; }

signals:
    void tokenChanged();
    void workspaceIdChanged();
    void workspaceNameChanged();
    void ownerUserIdChanged();
    void loaded();
    // After every clear(), also of a store that was not connected.
    void cleared();

private:
    void refresh();
    void store(const QString& key, const std::optional<QString>& value);

    Defaults& m_defaults;
    LocalSecretStore m_secrets;
    std::optional<QString> m_token;
    // What observers were last told.
    std::optional<QString> m_workspaceId;
    std::optional<QString> m_workspaceName;
    std::optional<QString> m_ownerUserId;
    bool m_loaded = false;
    // Bumped by every token change, so a slow load never overwrites a newer token.
    quint64 m_tokenGeneration = 0;
};

} // namespace velled
