#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace velled::test {

// A Notion-shaped HTTP server on 127.0.0.1 for tests and benchmarks. It keeps databases
// (with schemas), pages (rows of a database or free-standing) and block trees, answers
// the endpoints the client uses with the API's shapes, pages results with cursors, and
// refuses what the public API refuses: a wrong token (401), an unknown id (404), more
// than 100 children in one request, a text item over 2,000 characters, more than two
// levels of nesting, an unknown property or a filter of the wrong kind (400), all with
// Notion's error bodies. Every request is recorded, in arrival order.
class FakeNotionServer {
public:
    struct Recorded {
        QByteArray method;
        QString path; // below /v1, e.g. "/blocks/<id>/children"
        QUrlQuery query;
        QJsonObject body;
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };

    struct Block {
        QString id;
        QString parentId;
        QString type;
        QString text;
        bool checked = false;
        bool archived = false;
    };

    FakeNotionServer();
    ~FakeNotionServer();
    FakeNotionServer(const FakeNotionServer&) = delete;
    FakeNotionServer& operator=(const FakeNotionServer&) = delete;

    // http://127.0.0.1:<port>/v1
    QUrl apiBase() const;

    // The one token the server accepts.
    QString token = QStringLiteral("secret_fake_token");
    // The user behind the token (owner of the integration's bot).
    QString userId = QStringLiteral("11111111-2222-3333-4444-555555555555");
    // Every answer waits this long (requests still overlap).
    int delayMs = 0;

    // ---- content ----
    // A database with a title column "Name", and `statusColumn` of `statusKind`
    // ("status" or "select") with the options, plus a people column "Owner".
    QString addDatabase(const QString& title, const QString& statusColumn = QStringLiteral("Status"),
                        const QStringList& options = {QStringLiteral("Not started"), QStringLiteral("In progress"),
                                                      QStringLiteral("Done")},
                        const QString& statusKind = QStringLiteral("status"));
    // Replaces a database's schema (renaming a column, say).
    void setSchema(const QString& databaseId, const QJsonObject& properties);
    QJsonObject schema(const QString& databaseId) const;
    void removeDatabase(const QString& databaseId);
    // A row; its status column carries `status` (nothing when empty).
    QString addRow(const QString& databaseId, const QString& title, const QString& status,
                   const QStringList& ownerIds = {});
    // A free-standing page.
    QString addPage(const QString& title);
    // A child block at the end of `parentId`'s children: "to_do", "heading_1",
    // "heading_2", "heading_3", "paragraph", "bulleted_list_item".
    QString addBlock(const QString& parentId, const QString& type, const QString& text, bool checked = false);

    // ---- inspection ----
    QList<Block> children(const QString& parentId) const;
    std::optional<Block> block(const QString& id) const;
    // A row's property values as the API sends them.
    QJsonObject rowProperties(const QString& pageId) const;
    QStringList rowsOf(const QString& databaseId) const;
    const QList<Recorded>& requests() const;
    QList<Recorded> requestsTo(const QByteArray& method, const QString& pathStart = {}) const;
    void clearRequests();

    // ---- failures ----
    // The next `times` requests whose path contains `pathPart` (and, when given, with
    // this method) get this status and body instead of their answer. "{authorization}"
    // in the body becomes the request's Authorization header, as an answer that echoes
    // the credentials.
    void failNext(const QString& pathPart, int status, const QByteArray& body = {}, int times = 1,
                  const QByteArray& method = {});

    // ---- holding answers ----
    // Answers to requests whose path contains `pathPart` wait at a gate until
    // releaseAnswers(): the request is recorded and answered at once, but its answer goes
    // out only then, so a test says when a request is answered instead of guessing a delay.
    void holdAnswers(const QString& pathPart);
    // Opens the gate: every held answer goes out to its connection where that still
    // stands, and later requests are answered at once. Returns how many went out.
    int releaseAnswers();
    // Answers waiting at the gate.
    int heldAnswers() const;
    // Connections a client still holds open to the server.
    int openConnections() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace velled::test
