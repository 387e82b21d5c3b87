/*
 * Serves a small in-memory Notion API on a loopback port, so tests can drive a client and then
 * look at what it sent and changed. A request enters through Server, and the handler set in the
 * constructor has State::answer() record it, try the injected answers, check the headers and route
 * it to an endpoint. The reply is then written at once, after a delay, or kept until
 * releaseAnswers(). Endpoints and the public setup methods work on the same maps, so data added by
 * a test and data written by the client mix freely.
 */
#include "FakeNotionServer.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <stdexcept>

namespace velled::test {

namespace {

// A finished reply, kept apart from the responder so that it can be sent now or much later.
struct Answer {
    int status = 200;
    QByteArray body;
};

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The status goes into the HTTP answer and into the body as well, since a client may read either.
Answer error(int status, const QString& code, const QString& message)
{
    return {status, json(QJsonObject{{QStringLiteral("object"), QStringLiteral("error")},
                                     {QStringLiteral("status"), status},
                                     {QStringLiteral("code"), code},
                                     {QStringLiteral("message"), message}})};
}

Answer validation(const QString& message) { return error(400, QStringLiteral("validation_error"), message); }

Answer notFound(const QString& id)
{
    return error(404, QStringLiteral("object_not_found"),
                 QStringLiteral("Could not find block with ID: %1. Make sure the relevant pages and databases are "
                                "shared with your integration.")
                     .arg(id));
}

// Builds the form in which text is answered: a single piece, however many the request had, with
// the same text under text.content and plain_text.
QJsonArray richText(const QString& text)
{
    return QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                  {QStringLiteral("text"), QJsonObject{{QStringLiteral("content"), text}}},
                                  {QStringLiteral("plain_text"), text}}};
}

// The text of a request's rich-text array (the pieces joined).
QString textOf(const QJsonArray& items)
{
    // Pieces "Buy " and "milk" come out as "Buy milk"; a piece without text.content adds nothing.
    QString text;
    for (const QJsonValue& item : items)
        text += item.toObject().value(QStringLiteral("text")).toObject().value(QStringLiteral("content")).toString();
    return text;
}

// Bad request bodies throw this; it becomes the 400 answer.
struct Refusal {
    Answer answer;
};

// Hands each request to one callback together with its socket, which Held needs to tell later
// whether the client is still there.
class Server final : public QAbstractHttpServer {
public:
    std::function<void(const QHttpServerRequest&, QHttpServerResponder&&, QTcpSocket*)> handler;
    // Every connection a request came on, while it lives.
    QList<QPointer<QTcpSocket>> connections;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // A kept-alive connection brings several requests on one socket, so it is listed just
        // once. The QPointer turns null when the socket is destroyed.
        if (!connections.contains(socket))
            connections << QPointer<QTcpSocket>(socket);
        handler(request, makeResponder(request, socket), socket);
        // True tells Qt that the request was taken, so missingHandler() has nothing to do.
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

} // namespace

// Objects are found by id in hashes; the order lists and childIds beside them hold the sequence,
// which a QHash does not keep. Code that adds a page or a block has to update both, or the object
// exists but is not listed.
struct FakeNotionServer::State {
    struct Database {
        QString title;
        // Maps a column's name to its schema; the key named after the column's type holds the
        // settings, such as the options of a status column.
        QJsonObject properties;
        QString edited;
    };
    struct Page {
        // Empty for a page that stands on its own, set for a row of a database.
        std::optional<QString> databaseId;
        QString title;
        QJsonObject properties;
        QString edited;
        bool archived = false;
    };
    // An answer waiting at the gate, and the connection it goes to.
    struct Held {
        // A responder can only be moved; the shared pointer lets Held be copied.
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        std::function<void(QHttpServerResponder&)> respond;
    };
    struct Injected {
        QString pathPart;
        QByteArray method;
        int status;
        QByteArray body;
        // Answers still to be forced; the entry is erased when this reaches zero.
        int remaining;
    };

    FakeNotionServer& owner;
    Server server;
    quint16 port = 0;
    QHash<QString, Database> databases;
    QStringList databaseOrder;
    QHash<QString, Page> pages;
    QStringList pageOrder;
    QHash<QString, Block> blocks;
    // Child ids by parent, which is a page or a block, in display order. Archived children stay
    // listed here and are left out by liveChildren().
    QHash<QString, QStringList> childIds;
    QList<Recorded> requests;
    QList<Injected> injected;
    // Set while answers are held: the text to look for in a request's path. Unset differs from an
    // empty text, which is found in each path.
    std::optional<QString> holding;
    QList<Held> held;
    qint64 clock = 0;

    // Runs while the owner is still being built, so it may keep the reference but not use it.
    explicit State(FakeNotionServer& o) : owner(o) {}

    QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
    QString stamp()
    {
        // Each stamp is one second after the last, whatever the real time; the first is
        // 2023-11-14T22:13:21Z. Edits made in quick succession thus still have a clear order, and
        // the ISO strings sort as the times do.
        return QDateTime::fromSecsSinceEpoch(1'700'000'000 + ++clock, Qt::UTC).toString(Qt::ISODate);
    }

    bool isParent(const QString& id) const { return pages.contains(id) || blocks.contains(id); }

    // ---- objects as the API shows them ----
    QJsonObject pageJson(const QString& id) const
    {
        // On a const QHash, operator[] returns a value; binding it to a const reference keeps that
        // copy alive to the end of the method. An unknown id would give an empty page, so callers
        // pass ids they know to be there.
        const Page& page = pages[id];
        QJsonObject parent = page.databaseId
            ? QJsonObject{{QStringLiteral("type"), QStringLiteral("database_id")},
                          {QStringLiteral("database_id"), *page.databaseId}}
            : QJsonObject{{QStringLiteral("type"), QStringLiteral("workspace")}, {QStringLiteral("workspace"), true}};
        QJsonObject properties = page.properties;
        // A row already has its title among its properties, put there by applyProperties(). A page
        // on its own has it only in the title field, so the property is added here, to the copy
        // alone.
        if (!page.databaseId) {
            properties.insert(QStringLiteral("title"),
                              QJsonObject{{QStringLiteral("id"), QStringLiteral("title")},
                                          {QStringLiteral("type"), QStringLiteral("title")},
                                          {QStringLiteral("title"), richText(page.title)}});
        }
        return QJsonObject{{QStringLiteral("object"), QStringLiteral("page")},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("url"), QStringLiteral("https://www.notion.so/") + QString(id).remove(u'-')},
                           {QStringLiteral("parent"), parent},
                           {QStringLiteral("archived"), page.archived},
                           {QStringLiteral("last_edited_time"), page.edited},
                           {QStringLiteral("properties"), properties}};
    }

    QJsonObject databaseJson(const QString& id) const
    {
        const Database& database = databases[id];
        return QJsonObject{{QStringLiteral("object"), QStringLiteral("database")},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("title"), richText(database.title)},
                           {QStringLiteral("last_edited_time"), database.edited},
                           {QStringLiteral("properties"), database.properties}};
    }

    // The content sits under a key named after the block's type, so a to_do block has both "type":
    // "to_do" and a "to_do" object.
    QJsonObject blockJson(const Block& block) const
    {
        QJsonObject content{{QStringLiteral("rich_text"), richText(block.text)}};
        if (block.type == u"to_do")
            content.insert(QStringLiteral("checked"), block.checked);
        // Only live children count, so has_children turns false once the last child is deleted.
        return QJsonObject{{QStringLiteral("object"), QStringLiteral("block")},
                           {QStringLiteral("id"), block.id},
                           {QStringLiteral("type"), block.type},
                           {QStringLiteral("has_children"), !liveChildren(block.id).isEmpty()},
                           {QStringLiteral("archived"), block.archived},
                           {block.type, content}};
    }

    QStringList liveChildren(const QString& parentId) const
    {
        QStringList live;
        for (const QString& id : childIds.value(parentId)) {
            if (!blocks[id].archived)
                live.append(id);
        }
        return live;
    }

    // Cuts one page out of the full result. The cursor is the index of the next item: with 250
    // items and a size of 100, the calls start at 0, 100 and 200, and the last one gives a null
    // cursor. The cursor must have gone through cursorOf() first, as toInt() would read a bad one
    // as 0.
    QJsonObject list(const QJsonArray& all, const QString& cursor, int pageSize, const QString& type)
    {
        const int start = cursor.isEmpty() ? 0 : cursor.toInt();
        QJsonArray results;
        for (int i = start; i < all.size() && i < start + pageSize; ++i)
            results.append(all.at(i));
        // Strictly less, so 100 items at a size of 100 do not offer a further, empty page.
        const bool more = start + pageSize < all.size();
        return QJsonObject{{QStringLiteral("object"), QStringLiteral("list")},
                           {QStringLiteral("results"), results},
                           {QStringLiteral("has_more"), more},
                           {QStringLiteral("next_cursor"), more ? QJsonValue(QString::number(start + pageSize))
                                                                : QJsonValue(QJsonValue::Null)},
                           {QStringLiteral("type"), type}};
    }

    // A key absent from a body arrives as undefined and means 100. A value that is no whole number
    // is read as -1 and refused, just as 0 and 101 are.
    static int pageSizeOf(const QJsonValue& value)
    {
        if (value.isUndefined())
            return 100;
        const int size = value.toInt(-1);
        if (size < 1 || size > 100)
            throw Refusal{validation(QStringLiteral("body.page_size should be ≤ 100, instead was %1.")
                                         .arg(value.toVariant().toString()))};
        return size;
    }

    // Checks a cursor against the number of results and gives it back for list(). The end itself
    // is allowed: with 3 results, "3" gives an empty page and "4" is refused. Results are gathered
    // anew for each call, so a cursor is a bare position, and items added or removed between two
    // calls shift what it points to.
    static QString cursorOf(const QString& cursor, qsizetype total)
    {
        if (cursor.isEmpty())
            return cursor;
        bool ok = false;
        const int at = cursor.toInt(&ok);
        if (!ok || at < 0 || at > total)
            throw Refusal{validation(QStringLiteral("start_cursor provided is invalid: %1").arg(cursor))};
        return cursor;
    }

    // ---- the API's limits on a block list in a request ----
    void checkRichText(const QJsonArray& items)
    {
        // The limit holds for each piece and not for their sum, so two pieces of 1500 pass. size()
        // counts UTF-16 units, so a character outside the basic plane, such as most emoji, counts
        // as two.
        for (const QJsonValue& item : items) {
            const QString content =
                item.toObject().value(QStringLiteral("text")).toObject().value(QStringLiteral("content")).toString();
            if (content.size() > 2000)
                throw Refusal{validation(
                    QStringLiteral("body.children[0].rich_text[0].text.content.length should be ≤ `2000`, instead was `%1`.")
                        .arg(content.size()))};
        }
    }

    // Walks the whole tree and creates nothing. The limit of 100 is for each list of siblings, not
    // for the total.
    void checkChildren(const QJsonArray& children, int depth)
    {
        if (children.size() > 100)
            throw Refusal{validation(
                QStringLiteral("body.children.length should be ≤ `100`, instead was `%1`.").arg(children.size()))};
        // The request's own list is depth 0, so blocks may be nested three deep (0, 1 and 2). The
        // test comes before the loop, so even an empty children array at depth 3 is refused.
        if (depth > 2)
            throw Refusal{validation(QStringLiteral("body.children[0].bulleted_list_item.children[0].bulleted_list_item."
                                                    "children should be not present, instead was `[...]`."))};
        for (const QJsonValue& value : children) {
            const QJsonObject child = value.toObject();
            const QString type = child.value(QStringLiteral("type")).toString();
            // The content has to be under the key that the type names: a block of type to_do with
            // only a paragraph object has none and is refused.
            const QJsonObject content = child.value(type).toObject();
            if (type.isEmpty() || content.isEmpty())
                throw Refusal{validation(QStringLiteral("body.children[0] should be a block object."))};
            checkRichText(content.value(QStringLiteral("rich_text")).toArray());
            if (content.contains(QStringLiteral("children")))
                checkChildren(content.value(QStringLiteral("children")).toArray(), depth + 1);
        }
    }

    // Expects JSON that checkChildren() has passed. Puts the block at the given index among its
    // siblings, or at the end if that is negative, then does the same for its nested children in
    // order. Returns the id of the top block only.
    QString createBlock(const QString& parentId, const QJsonObject& json, qsizetype at)
    {
        const QString type = json.value(QStringLiteral("type")).toString();
        const QJsonObject content = json.value(type).toObject();
        Block block{newId(), parentId, type, textOf(content.value(QStringLiteral("rich_text")).toArray()),
                    content.value(QStringLiteral("checked")).toBool(), false};
        blocks.insert(block.id, block);
        // This reference must not be used once the loop below has started: the recursion adds keys
        // to childIds, and a rehash would leave it dangling.
        QStringList& siblings = childIds[parentId];
        siblings.insert(at < 0 ? siblings.size() : at, block.id);
        qsizetype childAt = 0;
        for (const QJsonValue& child : content.value(QStringLiteral("children")).toArray())
            createBlock(block.id, child.toObject(), childAt++);
        return block.id;
    }

    // ---- endpoints ----
    Answer search(const QJsonObject& body)
    {
        // Without a filter the kind is empty and passes both tests below, so databases and pages
        // are searched alike.
        const QString kind = body.value(QStringLiteral("filter")).toObject().value(QStringLiteral("value")).toString();
        const int size = pageSizeOf(body.value(QStringLiteral("page_size")));
        // Lowered on both sides for a match that ignores case; an empty query is found in each
        // title.
        const QString query = body.value(QStringLiteral("query")).toString().toLower();
        QList<QPair<QString, QJsonObject>> found;
        if (kind != u"page") {
            for (const QString& id : databaseOrder) {
                if (databases[id].title.toLower().contains(query))
                    found.append({databases[id].edited, databaseJson(id)});
            }
        }
        if (kind != u"database") {
            for (const QString& id : pageOrder) {
                if (!pages[id].archived && pages[id].title.toLower().contains(query))
                    found.append({pages[id].edited, pageJson(id)});
            }
        }
        // Last edited first. The sort comes before the paging, so that cursors count in the order
        // the client sees.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QJsonArray all;
        for (const auto& item : found)
            all.append(item.second);
        const QString cursor = cursorOf(body.value(QStringLiteral("start_cursor")).toString(), all.size());
        return {200, json(list(all, cursor, size, QStringLiteral("page_or_database")))};
    }

    // Refuses a filter the schema cannot answer, before any row is looked at.
    void checkFilter(const QString& databaseId, const QJsonObject& filter)
    {
        // A group is checked through its parts, to whatever depth, and needs no property of its
        // own.
        for (const QString& group : {QStringLiteral("or"), QStringLiteral("and")}) {
            if (filter.contains(group)) {
                for (const QJsonValue& part : filter.value(group).toArray())
                    checkFilter(databaseId, part.toObject());
                return;
            }
        }
        const QString name = filter.value(QStringLiteral("property")).toString();
        // An unknown name gives an empty object here, and that is how a missing column is told.
        const QJsonObject column = databases[databaseId].properties.value(name).toObject();
        if (column.isEmpty())
            throw Refusal{validation(QStringLiteral("Could not find property with name or id: %1").arg(name))};
        const QString type = column.value(QStringLiteral("type")).toString();
        // The filter's kind has to be the column's own type: a select filter on a status column is
        // refused, though both compare option names.
        for (const QString& kind : {QStringLiteral("status"), QStringLiteral("select"), QStringLiteral("people")}) {
            if (filter.contains(kind) && type != kind)
                throw Refusal{validation(QStringLiteral("database property %1 does not match filter %2").arg(type, kind))};
        }
    }

    // Whether a row passes a filter.
    bool passes(const QString& databaseId, const QString& pageId, const QJsonObject& filter)
    {
        if (filter.contains(QStringLiteral("or"))) {
            bool any = false;
            // The call stands to the left of ||, so each part is evaluated even after one has
            // matched, and a refusal from a later part still comes out. The "and" group below
            // keeps to the same order.
            for (const QJsonValue& part : filter.value(QStringLiteral("or")).toArray())
                any = passes(databaseId, pageId, part.toObject()) || any;
            return any;
        }
        if (filter.contains(QStringLiteral("and"))) {
            bool all = true;
            for (const QJsonValue& part : filter.value(QStringLiteral("and")).toArray())
                all = passes(databaseId, pageId, part.toObject()) && all;
            return all;
        }
        const QString name = filter.value(QStringLiteral("property")).toString();
        const QJsonObject column = databases[databaseId].properties.value(name).toObject();
        if (column.isEmpty())
            throw Refusal{validation(QStringLiteral("Could not find property with name or id: %1").arg(name))};
        const QString type = column.value(QStringLiteral("type")).toString();
        const QJsonObject value = pages[pageId].properties.value(name).toObject();
        for (const QString& kind : {QStringLiteral("status"), QStringLiteral("select")}) {
            if (!filter.contains(kind))
                continue;
            if (type != kind)
                throw Refusal{validation(QStringLiteral("database property %1 does not match filter %2").arg(type, kind))};
            // A row with no value in this column compares as an empty name, so it does not match a
            // named option.
            const QString wanted = filter.value(kind).toObject().value(QStringLiteral("equals")).toString();
            return value.value(kind).toObject().value(QStringLiteral("name")).toString() == wanted;
        }
        if (filter.contains(QStringLiteral("people"))) {
            if (type != u"people")
                throw Refusal{validation(QStringLiteral("database property %1 does not match filter people").arg(type))};
            const QString wanted = filter.value(QStringLiteral("people")).toObject().value(QStringLiteral("contains")).toString();
            // A row can have several people; one with the wanted id is enough.
            for (const QJsonValue& person : value.value(QStringLiteral("people")).toArray()) {
                if (person.toObject().value(QStringLiteral("id")).toString() == wanted)
                    return true;
            }
            return false;
        }
        throw Refusal{validation(QStringLiteral("body.filter should be a property filter."))};
    }

    Answer queryRows(const QString& databaseId, const QJsonObject& body)
    {
        if (!databases.contains(databaseId))
            return notFound(databaseId);
        const int size = pageSizeOf(body.value(QStringLiteral("page_size")));
        const QJsonObject filter = body.value(QStringLiteral("filter")).toObject();
        // Done once before the loop, so a filter on a missing column is refused even when the
        // database has no rows.
        if (!filter.isEmpty())
            checkFilter(databaseId, filter);
        QJsonArray rows;
        for (const QString& id : pageOrder) {
            // A page on its own has an empty databaseId, which differs from each id, so it is
            // passed over here too.
            if (pages[id].databaseId != databaseId || pages[id].archived)
                continue;
            if (filter.isEmpty() || passes(databaseId, id, filter))
                rows.append(pageJson(id));
        }
        const QString cursor = cursorOf(body.value(QStringLiteral("start_cursor")).toString(), rows.size());
        return {200, json(list(rows, cursor, size, QStringLiteral("page_or_database")))};
    }

    Answer blockChildren(const QString& id, const QUrlQuery& query)
    {
        if (!isParent(id))
            return notFound(id);
        // Query items are text: one that is no number becomes 0 here, which pageSizeOf() refuses.
        const int size = pageSizeOf(query.hasQueryItem(QStringLiteral("page_size"))
                                        ? QJsonValue(query.queryItemValue(QStringLiteral("page_size")).toInt())
                                        : QJsonValue());
        QJsonArray all;
        for (const QString& child : liveChildren(id))
            all.append(blockJson(blocks[child]));
        const QString cursor = cursorOf(query.queryItemValue(QStringLiteral("start_cursor")), all.size());
        return {200, json(list(all, cursor, size, QStringLiteral("block")))};
    }

    Answer appendChildren(const QString& id, const QJsonObject& body)
    {
        if (!isParent(id))
            return notFound(id);
        const QJsonArray children = body.value(QStringLiteral("children")).toArray();
        // This check and the one on "after" below come before the first createBlock(), as nothing
        // here would take blocks back after a refusal.
        checkChildren(children, 0);
        // A negative index makes createBlock() append at the end.
        qsizetype at = -1;
        if (body.contains(QStringLiteral("after"))) {
            const QString after = body.value(QStringLiteral("after")).toString();
            // The index counts archived siblings too, as createBlock() inserts into that same full
            // list.
            at = childIds.value(id).indexOf(after);
            if (at < 0)
                throw Refusal{validation(QStringLiteral("Block to insert after is not a child of the parent: %1").arg(after))};
            // One past the named block, and one further after each insertion, so the new blocks
            // keep the request's order: behind index 0, two children land at 1 and 2.
            ++at;
        }
        QJsonArray created;
        for (const QJsonValue& child : children) {
            const QString newBlock = createBlock(id, child.toObject(), at);
            if (at >= 0)
                ++at;
            // Only the top blocks are answered; nested ones show through has_children and are
            // fetched with a call of their own.
            created.append(blockJson(blocks[newBlock]));
        }
        // checkChildren() allows at most 100, so a single page holds them all.
        return {200, json(list(created, QString(), 100, QStringLiteral("block")))};
    }

    Answer updateBlock(const QString& id, const QJsonObject& body)
    {
        // An archived block is answered as if it did not exist, here and in deleteBlock(), so a
        // second delete gets a 404.
        if (!blocks.contains(id) || blocks[id].archived)
            return notFound(id);
        Block& block = blocks[id];
        if (body.contains(QStringLiteral("to_do"))) {
            if (block.type != u"to_do")
                throw Refusal{validation(QStringLiteral("Block type to_do does not match existing %1.").arg(block.type))};
            const QJsonObject todo = body.value(QStringLiteral("to_do")).toObject();
            // Without this test a to_do object that lacks "checked" would clear the mark, as
            // toBool() reads a missing value as false.
            if (todo.contains(QStringLiteral("checked")))
                block.checked = todo.value(QStringLiteral("checked")).toBool();
        }
        return {200, json(blockJson(block))};
    }

    Answer deleteBlock(const QString& id)
    {
        if (!blocks.contains(id) || blocks[id].archived)
            return notFound(id);
        // The block is marked and kept, so block() can still show a test what was deleted. Its id
        // stays in childIds and holds its place there.
        blocks[id].archived = true;
        return {200, json(blockJson(blocks[id]))};
    }

    // Checks property values against the schema and stores them on the row.
    void applyProperties(const QString& databaseId, Page& page, const QJsonObject& values)
    {
        const QJsonObject schema = databases[databaseId].properties;
        // Values are stored one by one as they pass, so a refusal halfway leaves the page partly
        // changed. Callers therefore hand in a page that is not yet in the pages map.
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QJsonObject column = schema.value(it.key()).toObject();
            if (column.isEmpty())
                throw Refusal{validation(QStringLiteral("%1 is not a property that exists.").arg(it.key()))};
            const QString type = column.value(QStringLiteral("type")).toString();
            const QJsonObject value = it.value().toObject();
            if (!value.contains(type))
                throw Refusal{validation(QStringLiteral("%1 is expected to be %2.").arg(it.key(), type))};
            // Built anew instead of kept as sent, so that the stored value has the answer's shape,
            // with id and type taken from the schema.
            QJsonObject stored{{QStringLiteral("id"), column.value(QStringLiteral("id"))}, {QStringLiteral("type"), type}};
            if (type == u"title") {
                const QJsonArray items = value.value(QStringLiteral("title")).toArray();
                checkRichText(items);
                // The title is kept twice: in this field for search(), and among the properties
                // for pageJson().
                page.title = textOf(items);
                stored.insert(QStringLiteral("title"), richText(page.title));
            } else if (type == u"status" || type == u"select") {
                const QString name = value.value(type).toObject().value(QStringLiteral("name")).toString();
                bool known = false;
                // Status and select share one layout, the one addDatabase() builds: the options
                // are under the key of the column's type. The name has to match exactly, case
                // included.
                for (const QJsonValue& option : column.value(type).toObject().value(QStringLiteral("options")).toArray())
                    known = known || option.toObject().value(QStringLiteral("name")).toString() == name;
                if (!known)
                    throw Refusal{validation(QStringLiteral("Invalid status option. Status option \"%1\" does not exist.").arg(name))};
                stored.insert(type, QJsonObject{{QStringLiteral("name"), name}});
            } else if (type == u"people") {
                stored.insert(QStringLiteral("people"), value.value(QStringLiteral("people")));
            }
            // Only columns named in the request are replaced; the row keeps its other values.
            page.properties.insert(it.key(), stored);
        }
    }

    Answer createPage(const QJsonObject& body)
    {
        const QString databaseId =
            body.value(QStringLiteral("parent")).toObject().value(QStringLiteral("database_id")).toString();
        // A parent of another kind has no database_id and ends here too, so this endpoint creates
        // rows only.
        if (!databases.contains(databaseId))
            return notFound(databaseId);
        Page page{databaseId, {}, {}, stamp(), false};
        applyProperties(databaseId, page, body.value(QStringLiteral("properties")).toObject());
        const QString id = newId();
        pages.insert(id, page);
        pageOrder.append(id);
        return {200, json(pageJson(id))};
    }

    Answer updatePage(const QString& id, const QJsonObject& body)
    {
        if (!pages.contains(id) || !pages[id].databaseId)
            return notFound(id);
        // A copy, so that a refusal from applyProperties() leaves the stored row as it was.
        Page page = pages[id];
        applyProperties(*page.databaseId, page, body.value(QStringLiteral("properties")).toObject());
        // The newest stamp so far, which puts the row first among the matches of the next search.
        page.edited = stamp();
        pages.insert(id, page);
        return {200, json(pageJson(id))};
    }

    // Answers as a bot owned by a user. The id is read from the owner at each request, not copied
    // at the start.
    Answer me() const
    {
        return {200, json(QJsonObject{
                         {QStringLiteral("object"), QStringLiteral("user")},
                         {QStringLiteral("id"), QStringLiteral("99999999-8888-7777-6666-555555555555")},
                         {QStringLiteral("type"), QStringLiteral("bot")},
                         {QStringLiteral("bot"),
                          QJsonObject{{QStringLiteral("owner"),
                                       QJsonObject{{QStringLiteral("type"), QStringLiteral("user")},
                                                   {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), owner.userId}}}}}}}})};
    }

    // Picks the endpoint by method, number of parts and fixed words. Ids are not checked in the
    // matching, so an unknown one gets a 404 about the object and not the 400 for a bad URL.
    Answer route(const QByteArray& method, const QStringList& parts, const QJsonObject& body, const QUrlQuery& query)
    {
        // parts: the path below /v1, split at "/".
        if (method == "POST" && parts == QStringList{QStringLiteral("search")})
            return search(body);
        if (method == "GET" && parts == QStringList{QStringLiteral("users"), QStringLiteral("me")})
            return me();
        if (method == "POST" && parts == QStringList{QStringLiteral("pages")})
            return createPage(body);
        if (parts.size() == 2 && parts[0] == u"pages" && method == "PATCH")
            return updatePage(parts[1], body);
        if (parts.size() == 2 && parts[0] == u"databases" && method == "GET")
            return databases.contains(parts[1]) ? Answer{200, json(databaseJson(parts[1]))} : notFound(parts[1]);
        if (parts.size() == 3 && parts[0] == u"databases" && parts[2] == u"query" && method == "POST")
            return queryRows(parts[1], body);
        // Methods other than GET and PATCH fall through to the error at the end, as no later test
        // takes three parts.
        if (parts.size() == 3 && parts[0] == u"blocks" && parts[2] == u"children") {
            if (method == "GET")
                return blockChildren(parts[1], query);
            if (method == "PATCH")
                return appendChildren(parts[1], body);
        }
        if (parts.size() == 2 && parts[0] == u"blocks" && method == "PATCH")
            return updateBlock(parts[1], body);
        if (parts.size() == 2 && parts[0] == u"blocks" && method == "DELETE")
            return deleteBlock(parts[1]);
        return error(400, QStringLiteral("invalid_request_url"), QStringLiteral("Invalid request URL."));
    }

    // The order matters: the request is recorded first, so tests also see the refused ones;
    // injected answers come before the header checks, so they apply whatever token was sent; the
    // endpoint runs last.
    Answer answer(const QHttpServerRequest& request)
    {
        static const QHash<QHttpServerRequest::Method, QByteArray> names{
            {QHttpServerRequest::Method::Get, "GET"},       {QHttpServerRequest::Method::Post, "POST"},
            {QHttpServerRequest::Method::Patch, "PATCH"},   {QHttpServerRequest::Method::Delete, "DELETE"},
            {QHttpServerRequest::Method::Put, "PUT"},
        };
        Recorded record;
        record.method = names.value(request.method(), "OTHER");
        const QString fullPath = request.url().path(QUrl::FullyDecoded);
        // Recorded without the prefix: /v1/pages/x becomes /pages/x. This is the form that
        // failNext(), holdAnswers() and requestsTo() match against.
        record.path = fullPath.startsWith(QStringLiteral("/v1")) ? fullPath.mid(3) : fullPath;
        record.query = request.query();
        // A body that is empty, broken or not an object is recorded as an empty object; broken
        // JSON gets its own answer further down.
        record.body = QJsonDocument::fromJson(request.body()).object();
        // HTTP header names ignore case; lowering them lets the lookups below use one spelling.
        for (const auto& [name, value] : request.headers())
            record.headers.insert(name.toLower(), value);
        requests.append(record);

        // The first entry that fits wins, in the order of the failNext() calls; a later one for
        // the same requests waits until it is used up.
        for (auto it = injected.begin(); it != injected.end(); ++it) {
            if (record.path.contains(it->pathPart) && (it->method.isEmpty() || it->method == record.method)) {
                // A copy, since the entry may be erased before the answer is returned.
                Answer forced{it->status, it->body};
                // Lets a forced body repeat the Authorization header that the client sent.
                forced.body.replace("{authorization}", record.headers.value("authorization"));
                // With 2 remaining, the first match leaves 1 and the second erases the entry. The
                // loop must end after erase(), which makes its iterator invalid; the return sees
                // to that.
                if (--it->remaining <= 0)
                    injected.erase(it);
                return forced;
            }
        }
        if (record.headers.value("authorization") != "Bearer " + owner.token.toUtf8())
            return error(401, QStringLiteral("unauthorized"), QStringLiteral("API token is invalid."));
        if (record.headers.value("notion-version").isEmpty())
            return error(400, QStringLiteral("missing_version"), QStringLiteral("Notion-Version header failed validation."));
        // Tested on the full path, as record.path no longer shows whether the prefix was there.
        if (!fullPath.startsWith(QStringLiteral("/v1/")))
            return error(400, QStringLiteral("invalid_request_url"), QStringLiteral("Invalid request URL."));
        // An empty body passes, since a GET normally has none; only text that does not parse is
        // refused.
        if (!request.body().isEmpty() && QJsonDocument::fromJson(request.body()).isNull())
            return error(400, QStringLiteral("invalid_json"), QStringLiteral("Error parsing JSON body."));
        try {
            // mid(1) drops the leading slash, which would give an empty first part:
            // /blocks/x/children becomes blocks, x and children.
            return route(record.method, record.path.mid(1).split(u'/'), record.body, record.query);
        } catch (const Refusal& refusal) {
            return refusal.answer;
        }
    }
};

FakeNotionServer::FakeNotionServer()
    : d(std::make_unique<State>(*this))
{
    // Set before listen(), so that no request can find the handler empty. It captures this, so the
    // object has to stay at one address.
    d->server.handler = [this](const QHttpServerRequest& request, QHttpServerResponder&& responder, QTcpSocket* socket) {
        // The request takes effect here, before any hold or delay: a held PATCH has already
        // changed the data, and only the client has not heard of it.
        const Answer reply = d->answer(request);
        // Holds the reply by value, as it may run long after this call has returned.
        auto respond = [reply](QHttpServerResponder& r) {
            r.write(reply.body, {{"Content-Type", "application/json"}},
                    static_cast<QHttpServerResponder::StatusCode>(reply.status));
        };
        // answer() has just appended this request, so last() is the one at hand. Injected answers
        // are held in the same way.
        if (d->holding && d->requests.last().path.contains(*d->holding)) {
            d->held << State::Held{std::make_shared<QHttpServerResponder>(std::move(responder)), socket, respond};
            return;
        }
        if (delayMs <= 0) {
            respond(responder);
            return;
        }
        auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
        // The server is the timer's context, so an answer still waiting when the server is
        // destroyed is not sent. Answers delayed here are not counted by heldAnswers().
        QTimer::singleShot(delayMs, &d->server, [held, respond] { respond(*held); });
    };
    // Port 0 lets the system pick a free port, so several servers can run side by side; a result
    // of 0 means that listening failed.
    d->port = d->server.listen(QHostAddress::LocalHost, 0);
    if (d->port == 0)
        throw std::runtime_error("fake Notion server: no loopback port");
}

// Defined here because the unique_ptr needs the complete State to delete it.
FakeNotionServer::~FakeNotionServer() = default;

QUrl FakeNotionServer::apiBase() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(d->port));
}

// The kind serves both as the column's type and as the key of its options; applyProperties() and
// passes() know status and select as such kinds. With an empty statusColumn the database gets only
// Name and Owner, and the options are not used.
QString FakeNotionServer::addDatabase(const QString& title, const QString& statusColumn, const QStringList& options,
                                      const QString& statusKind)
{
    QJsonArray choices;
    for (const QString& option : options)
        choices.append(QJsonObject{{QStringLiteral("id"), d->newId()},
                                   {QStringLiteral("name"), option},
                                   {QStringLiteral("color"), QStringLiteral("default")}});
    QJsonObject properties{
        {QStringLiteral("Name"), QJsonObject{{QStringLiteral("id"), QStringLiteral("title")},
                                             {QStringLiteral("name"), QStringLiteral("Name")},
                                             {QStringLiteral("type"), QStringLiteral("title")},
                                             {QStringLiteral("title"), QJsonObject{}}}},
        {QStringLiteral("Owner"), QJsonObject{{QStringLiteral("id"), QStringLiteral("own")},
                                              {QStringLiteral("name"), QStringLiteral("Owner")},
                                              {QStringLiteral("type"), QStringLiteral("people")},
                                              {QStringLiteral("people"), QJsonObject{}}}},
    };
    if (!statusColumn.isEmpty()) {
        properties.insert(statusColumn, QJsonObject{{QStringLiteral("id"), QStringLiteral("st")},
                                                    {QStringLiteral("name"), statusColumn},
                                                    {QStringLiteral("type"), statusKind},
                                                    {statusKind, QJsonObject{{QStringLiteral("options"), choices}}}});
    }
    const QString id = d->newId();
    d->databases.insert(id, State::Database{title, properties, d->stamp()});
    d->databaseOrder.append(id);
    return id;
}

// Replaces the columns only: rows keep the values they were stored with, while later writes are
// checked against the new columns.
void FakeNotionServer::setSchema(const QString& databaseId, const QJsonObject& properties)
{
    d->databases[databaseId].properties = properties;
}

QJsonObject FakeNotionServer::schema(const QString& databaseId) const
{
    return d->databases.value(databaseId).properties;
}

// The rows stay in the pages map, so rowsOf() still lists them.
void FakeNotionServer::removeDatabase(const QString& databaseId)
{
    d->databases.remove(databaseId);
    d->databaseOrder.removeAll(databaseId);
}

// Builds the values as a client would send them and passes them through applyProperties(), so a
// test's rows obey the schema too. The schema must have a column called Name. A status that is no
// option throws a Refusal, which is not caught here.
QString FakeNotionServer::addRow(const QString& databaseId, const QString& title, const QString& status,
                                 const QStringList& ownerIds)
{
    State::Page page{databaseId, {}, {}, d->stamp(), false};
    QJsonObject values{{QStringLiteral("Name"), QJsonObject{{QStringLiteral("title"), richText(title)}}}};
    const QJsonObject schema = d->databases[databaseId].properties;
    // The status goes into each status or select column, so it has to be an option of them all;
    // the owners go into each people column.
    for (auto it = schema.begin(); it != schema.end(); ++it) {
        const QString type = it.value().toObject().value(QStringLiteral("type")).toString();
        if ((type == u"status" || type == u"select") && !status.isEmpty())
            values.insert(it.key(), QJsonObject{{type, QJsonObject{{QStringLiteral("name"), status}}}});
        if (type == u"people" && !ownerIds.isEmpty()) {
            QJsonArray people;
            for (const QString& owner : ownerIds)
                people.append(QJsonObject{{QStringLiteral("object"), QStringLiteral("user")}, {QStringLiteral("id"), owner}});
            values.insert(it.key(), QJsonObject{{QStringLiteral("people"), people}});
        }
    }
    d->applyProperties(databaseId, page, values);
    const QString id = d->newId();
    d->pages.insert(id, page);
    d->pageOrder.append(id);
    return id;
}

QString FakeNotionServer::addPage(const QString& title)
{
    const QString id = d->newId();
    d->pages.insert(id, State::Page{std::nullopt, title, {}, d->stamp(), false});
    d->pageOrder.append(id);
    return id;
}

// Appends behind the existing children and does not check the parent, which should be an id from
// addPage() or an earlier addBlock() for the API to list the block.
QString FakeNotionServer::addBlock(const QString& parentId, const QString& type, const QString& text, bool checked)
{
    const Block block{d->newId(), parentId, type, text, checked, false};
    d->blocks.insert(block.id, block);
    d->childIds[parentId].append(block.id);
    return block.id;
}

// Gives copies of the live children, one level deep; a child's own id leads further down.
QList<FakeNotionServer::Block> FakeNotionServer::children(const QString& parentId) const
{
    QList<Block> live;
    for (const QString& id : d->liveChildren(parentId))
        live.append(d->blocks.value(id));
    return live;
}

// Finds archived blocks too, so a test can tell a deleted block from one that never was.
std::optional<FakeNotionServer::Block> FakeNotionServer::block(const QString& id) const
{
    if (!d->blocks.contains(id))
        return std::nullopt;
    return d->blocks.value(id);
}

QJsonObject FakeNotionServer::rowProperties(const QString& pageId) const
{
    return d->pages.value(pageId).properties;
}

// Lists rows in the order they were added, without the archived check that queryRows() makes.
QStringList FakeNotionServer::rowsOf(const QString& databaseId) const
{
    QStringList rows;
    for (const QString& id : d->pageOrder) {
        if (d->pages[id].databaseId == databaseId)
            rows.append(id);
    }
    return rows;
}

// The live list and not a snapshot: it grows with each request, and clearRequests() empties it.
const QList<FakeNotionServer::Recorded>& FakeNotionServer::requests() const { return d->requests; }

// The path is matched from its start and without /v1, so "/blocks" also finds /blocks/x/children.
QList<FakeNotionServer::Recorded> FakeNotionServer::requestsTo(const QByteArray& method, const QString& pathStart) const
{
    QList<Recorded> matching;
    for (const Recorded& request : d->requests) {
        if (request.method == method && request.path.startsWith(pathStart))
            matching.append(request);
    }
    return matching;
}

void FakeNotionServer::clearRequests() { d->requests.clear(); }

// Works on requests that come from now on. A second call replaces the text, while answers already
// held stay held.
void FakeNotionServer::holdAnswers(const QString& pathPart) { d->holding = pathPart; }

int FakeNotionServer::releaseAnswers()
{
    // The gate opens and the list is emptied before the first write, so requests that follow are
    // answered normally and the loop's list cannot change under it.
    d->holding.reset();
    int sent = 0;
    for (const State::Held& held : std::exchange(d->held, {})) {
        // A client that went meanwhile left nothing to answer to.
        if (!held.socket || held.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        held.respond(*held.responder);
        // Counts answers handed to a connected client; the others are dropped with the list.
        ++sent;
    }
    return sent;
}

int FakeNotionServer::heldAnswers() const { return int(d->held.size()); }

int FakeNotionServer::openConnections() const
{
    int open = 0;
    // as_const keeps the loop from detaching the list. Destroyed sockets are null entries here and
    // count as nothing.
    for (const QPointer<QTcpSocket>& socket : std::as_const(d->server.connections))
        open += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

// Forces the answer for the next matching requests, as many as times says. The endpoint does not
// run for them, so the stored data stays unchanged; an empty method matches each one.
void FakeNotionServer::failNext(const QString& pathPart, int status, const QByteArray& body, int times,
                                const QByteArray& method)
{
    d->injected.append(State::Injected{pathPart, method, status, body, times});
}

} // namespace velled::test
