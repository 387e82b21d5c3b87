#pragma once

#include "onboarding/OnboardingServices.h"
#include "sources/trello/TrelloClient.h"

namespace velled {

class NotionApi;
class NotionConnectFlow;
class NotionTokenStore;
class TrelloConnectFlow;
class TrelloTokenStore;

// The Notion token store and connect flow as the connect step reads them.
class NotionSignIn final : public BrowserSignIn {
    Q_OBJECT

public:
    NotionSignIn(NotionTokenStore& tokens, NotionConnectFlow& flow, QObject* parent = nullptr);
    bool isConnected() const override;
    std::optional<QString> accountName() const override;
    std::optional<QString> lastError() const override;
    quint64 start() override;
    void withdraw(quint64 attempt) override;

private:
    NotionTokenStore& m_tokens;
    NotionConnectFlow& m_flow;
};

// The Trello token store and connect flow as the connect step reads them.
class TrelloSignIn final : public BrowserSignIn {
    Q_OBJECT

public:
    TrelloSignIn(TrelloTokenStore& tokens, TrelloConnectFlow& flow, QObject* parent = nullptr);
    bool isConnected() const override;
    std::optional<QString> accountName() const override;
    std::optional<QString> lastError() const override;
    quint64 start() override;
    void withdraw(quint64 attempt) override;

private:
    TrelloTokenStore& m_tokens;
    TrelloConnectFlow& m_flow;
};

// What the pick step lists, loaded through the sources' own clients: every Notion
// database and the 20 pages edited last (newest edit first, as the API orders them),
// and the member's open boards. Nothing is asked while the source has no token.
PickLoader<NotionDatabaseItem> notionDatabaseLoader(NotionApi* api);
PickLoader<NotionPageItem> notionPageLoader(NotionApi* api);
PickLoader<TrelloBoardItem> trelloBoardLoader(TrelloTokenStore* tokens, TrelloEndpoint endpoint);

} // namespace velled
