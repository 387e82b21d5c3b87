#pragma once

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>


namespace velled {

class TrelloTokenStore;

// Why a Trello request failed. The description is what callers log and show; it never
// holds the key, the token or a URL.
class TrelloError : public std::exception {
public:
    enum class Kind {
        http,      // an answer outside 2xx: status and body text
        decode,    // a 2xx answer that is not the expected JSON
        network,   // no HTTP answer at all
        invalidId, // an id that is not a Trello id; nothing was sent
    };

    static TrelloError http(int status, QString body);
    static TrelloError decode(QString reason);
    static TrelloError network(int networkErrorCode, QString reason);
    static TrelloError invalidId();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    // QNetworkReply::NetworkError of a network failure.
    int networkErrorCode() const { return m_networkCode; }
    const QString& body() const { return m_body; }
    // "Trello API 404: …", "Decode error: …", "Network error: …".
    QString description() const;
    const char* what() const noexcept override;

private:
    TrelloError(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    int m_status = 0;
    int m_networkCode = 0;
    QString m_body;
    mutable QByteArray m_what;
};

// Where the Trello REST API is and under which application key the program calls it.
struct TrelloEndpoint {
    // "https://api.trello.com/1" unless the build says otherwise; tests point it at a
    // local server.
    QUrl baseUrl;
    QString applicationKey;

    // From the build settings.
    static TrelloEndpoint fromBuild();
};

// The program's road to the Trello REST API. A client is a cheap handle: make one for a
// piece of work with the user's token and drop it afterwards; operations under way keep
// what they need. Every operation is one request (the description append two) on the
// GUI thread, and throws TrelloError.
//
// The key and token travel in the Authorization header, never in a URL. Parameters of
// reads go in the query, those of writes in a form-encoded body (a card description can
// be long). Ids placed in a path are checked for shape first. An answer 401 clears the
// token store when the token it holds is still the one the request used, and posts
// "Trello connection lost — reconnect in Sources" once.
//
// Time limits: 15 s without progress, 30 s for a whole request.
class TrelloClient {
public:
    struct Board {
        QString id;
        QString name;
        QString url;
        bool closed = false;
        bool operator==(const Board&) const = default;
    };
    struct ListSummary {
        QString id;
        QString name;
        bool closed = false;
        double pos = 0;
        bool operator==(const ListSummary&) const = default;
    };
    struct Card {
        QString id;
        QString shortLink;
        QString name;
        QString url;
        QString idList;
        std::optional<QStringList> idMembers;
        bool closed = false;
        bool operator==(const Card&) const = default;
    };
    struct CheckItem {
        QString id;
        QString name;
        QString state; // "complete" or "incomplete"
        double pos = 0;
        std::optional<QString> idChecklist;
        bool operator==(const CheckItem&) const = default;
    };
    struct Checklist {
        QString id;
        QString name;
        QString idCard;
        double pos = 0;
        QList<CheckItem> checkItems;
        bool operator==(const Checklist&) const = default;
    };
    struct MemberSummary {
        QString id;
        std::optional<QString> username;
        std::optional<QString> fullName;
        bool operator==(const MemberSummary&) const = default;
    };

    // `tokens` receives the 401 reaction; may be null (then a 401 is only an error).
    TrelloClient(QString token, TrelloEndpoint endpoint, TrelloTokenStore* tokens);

    // The member's open boards.
    QCoro::Task<QList<Board>> boards() const;
    QCoro::Task<QList<ListSummary>> lists(QString boardId) const;
    QCoro::Task<QList<Card>> cards(QString boardId) const;
    QCoro::Task<MemberSummary> me() const;
    QCoro::Task<void> moveCard(QString cardId, QString listId) const;
    QCoro::Task<void> setDueComplete(QString cardId, bool complete) const;
    // Reads the description, then writes it back with "## heading" (when not empty) and
    // the note as a quote appended after a blank line.
    QCoro::Task<void> appendToDescription(QString cardId, QString heading, QString note) const;
    QCoro::Task<QList<Checklist>> checklists(QString cardId) const;
    QCoro::Task<Checklist> createChecklist(QString cardId, QString name) const;
    QCoro::Task<CheckItem> addCheckItem(QString checklistId, QString name) const;
    QCoro::Task<void> setCheckItemState(QString cardId, QString itemId, bool complete) const;
    QCoro::Task<void> deleteCheckItem(QString checklistId, QString itemId) const;
    // Members are sent only when there are any.
    QCoro::Task<Card> createCard(QString listId, QString name, QStringList memberIds = {}) const;

    // The description after appending: the old text, "\n\n" when it was not empty, then
    // the block.
    static QString appendedDescription(const QString& old, const QString& heading, const QString& note);

    using Params = QList<QPair<QString, QString>>;

private:
    struct State;
    QCoro::Task<QByteArray> send(QByteArray method, QString path, Params params) const;

    std::shared_ptr<State> m_state;
};

} // namespace velled
