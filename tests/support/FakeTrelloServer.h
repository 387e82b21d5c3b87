#pragma once

#include "sources/trello/TrelloClient.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace velled::test {

// A Trello-shaped REST server on 127.0.0.1 for tests: boards with lists, cards,
// checklists and a member, the endpoints the client uses under "/1", and a record of
// every request. Answers 401 to any other credentials than its own.
class FakeTrelloServer final : public QAbstractHttpServer {
public:
    static inline const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    static inline const QString token = QStringLiteral("tok3nT0k3n");

    struct Request {
        QString method;
        QString path; // below "/1"
        QList<QPair<QString, QString>> query;
        QList<QPair<QString, QString>> form;
        QByteArray authorization;

        QString param(const QString& name) const;
    };

    struct CheckItem {
        QString id;
        QString name;
        QString state = QStringLiteral("incomplete");
    };
    struct Checklist {
        QString id;
        QString name;
        QString cardId;
        QList<CheckItem> items;
    };
    struct Card {
        QString id;
        QString shortLink;
        QString boardId;
        QString name;
        QString idList;
        QStringList idMembers;
        QString desc;
        bool dueComplete = false;
    };
    struct List {
        QString id;
        QString boardId;
        QString name;
        double pos = 0;
    };

    FakeTrelloServer();

    // Where the client should send its requests.
    TrelloEndpoint endpoint() const;
    quint16 port() const { return m_port; }

    QString memberId = QStringLiteral("mem1");
    QString username = QStringLiteral("ann");
    // Tokens the server accepts.
    QStringList validTokens{token};
    QMap<QString, QString> boards; // id -> name
    QList<List> lists;
    QList<Card> cards;
    QList<Checklist> checklists;

    void addBoard(const QString& id, const QString& name) { boards.insert(id, name); }
    void addList(const QString& id, const QString& boardId, const QString& name, double pos = 0)
    {
        lists.append({id, boardId, name, pos});
    }
    Card& addCard(const QString& id, const QString& shortLink, const QString& boardId, const QString& listId,
                  const QString& name, QStringList members = {});
    Card* card(const QString& idOrShortLink);

    // The next answer to requests whose "METHOD path" starts with the prefix: a status
    // and body instead of the real handling (for every such request while set).
    void failWith(const QString& methodAndPathPrefix, int status, QByteArray body = {});
    void clearFailures() { m_failures.clear(); }
    // Answers to requests whose "METHOD path" starts with the prefix wait this long.
    void delay(const QString& methodAndPathPrefix, int ms) { m_delays.insert(methodAndPathPrefix, ms); }

    QList<Request> requests;
    // "METHOD path" of every request, in arrival order.
    QStringList requestLines() const;
    // The moment (ms since the server started) each answer was sent, by request line.
    QList<QPair<QString, qint64>> answered;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    Answer handle(const Request& request);
    QJsonObject cardJson(const Card& card) const;
    QJsonObject checklistJson(const Checklist& list) const;

    quint16 m_port = 0;
    int m_nextId = 1;
    QList<std::pair<QString, Answer>> m_failures;
    QHash<QString, int> m_delays;
    qint64 m_startMs = 0;
};

} // namespace velled::test
