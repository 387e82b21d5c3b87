/*
 * Turns the bytes of an answer into TrelloClient records or a reason text. A public function
 * passes its decoder to guarded(); parseJson() parses the body, its shape is checked, and small
 * helpers read the fields. A step that fails throws DecodeFailure, which guarded() turns into the
 * error side of Decoded, so callers get a value or a reason and no partly filled record. Keys that
 * no decoder asks for are ignored, so extra fields in an answer do not fail it.
 */
#include "sources/trello/TrelloJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velled::trellojson {

namespace {

// Thrown inside this file only: the first field that does not decode ends the body.
struct DecodeFailure {
    explicit DecodeFailure(QString why) : reason(std::move(why)) {}
    QString reason;
};

// Must not return: the helpers read the value right after their check, and Qt's toString() or
// toBool() would quietly give a default for a wrong type. A card without its short link gives
// "Card.shortLink missing or of the wrong type".
[[noreturn]] void missing(const char* record, const char* field)
{
    throw DecodeFailure(QStringLiteral("%1.%2 missing or of the wrong type")
                                  .arg(QString::fromLatin1(record), QString::fromLatin1(field)));
}

QString requiredString(const QJsonObject& o, const char* record, const char* field)
{
    // An absent key yields an undefined value, which is no string either, so absent, null and
    // wrongly typed fields end alike. An empty string passes.
    const QJsonValue v = o.value(QLatin1String(field));
    if (!v.isString())
        missing(record, field);
    return v.toString();
}

bool requiredBool(const QJsonObject& o, const char* record, const char* field)
{
    const QJsonValue v = o.value(QLatin1String(field));
    if (!v.isBool())
        missing(record, field);
    return v.toBool();
}

double requiredNumber(const QJsonObject& o, const char* record, const char* field)
{
    const QJsonValue v = o.value(QLatin1String(field));
    // Qt counts JSON numbers, whole or not, as doubles, so 16384 and 0.5 both pass; the text
    // "16384" does not.
    if (!v.isDouble())
        missing(record, field);
    return v.toDouble();
}

std::optional<QString> optionalString(const QJsonObject& o, const char* record, const char* field)
{
    const QJsonValue v = o.value(QLatin1String(field));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        missing(record, field);
    return v.toString();
}

QJsonObject asObject(const QJsonValue& v, const char* record)
{
    if (!v.isObject())
        throw DecodeFailure(QStringLiteral("%1 is not an object").arg(QString::fromLatin1(record)));
    return v.toObject();
}

QJsonValue parseJson(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeFailure(error.errorString());
    // What is not an array is wrapped as an object, and the callers refuse the shape they did not
    // expect. An empty body has already failed above as a parse error.
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

template <typename T, typename F>
QList<T> decodeList(const QByteArray& body, F decodeOne)
{
    const QJsonValue value = parseJson(body);
    if (!value.isArray())
        throw DecodeFailure(QStringLiteral("expected a list"));
    QList<T> out;
    // The order of the answer is kept. One item that fails throws out of the loop, so nine good
    // boards and one bad give an error, not nine boards.
    for (const QJsonValue& item : value.toArray())
        out.append(decodeOne(item));
    return out;
}

TrelloClient::Board decodeBoard(const QJsonValue& v)
{
    const QJsonObject o = asObject(v, "Board");
    // The braces fill the record in the order its members are declared, so a reordering there has
    // to be followed here; two swapped strings would still compile. Evaluation runs left to right,
    // so the first bad field is the one named.
    return {requiredString(o, "Board", "id"), requiredString(o, "Board", "name"), requiredString(o, "Board", "url"),
            requiredBool(o, "Board", "closed")};
}

TrelloClient::ListSummary decodeListSummary(const QJsonValue& v)
{
    const QJsonObject o = asObject(v, "ListSummary");
    return {requiredString(o, "ListSummary", "id"), requiredString(o, "ListSummary", "name"),
            requiredBool(o, "ListSummary", "closed"), requiredNumber(o, "ListSummary", "pos")};
}

TrelloClient::Card decodeCard(const QJsonValue& v)
{
    const QJsonObject o = asObject(v, "Card");
    TrelloClient::Card card;
    card.id = requiredString(o, "Card", "id");
    card.shortLink = requiredString(o, "Card", "shortLink");
    card.name = requiredString(o, "Card", "name");
    card.url = requiredString(o, "Card", "url");
    card.idList = requiredString(o, "Card", "idList");
    const QJsonValue members = o.value(QLatin1String("idMembers"));
    // Absent or null leaves idMembers without a value, while [] gives an empty list. A single
    // entry that is not a string fails the card.
    if (!members.isUndefined() && !members.isNull()) {
        if (!members.isArray())
            missing("Card", "idMembers");
        QStringList ids;
        for (const QJsonValue& m : members.toArray()) {
            if (!m.isString())
                missing("Card", "idMembers");
            ids.append(m.toString());
        }
        card.idMembers = ids;
    }
    card.closed = requiredBool(o, "Card", "closed");
    return card;
}

TrelloClient::CheckItem decodeCheckItem(const QJsonValue& v)
{
    const QJsonObject o = asObject(v, "CheckItem");
    return {requiredString(o, "CheckItem", "id"), requiredString(o, "CheckItem", "name"),
            requiredString(o, "CheckItem", "state"), requiredNumber(o, "CheckItem", "pos"),
            optionalString(o, "CheckItem", "idChecklist")};
}

TrelloClient::Checklist decodeChecklist(const QJsonValue& v)
{
    const QJsonObject o = asObject(v, "Checklist");
    TrelloClient::Checklist list;
    list.id = requiredString(o, "Checklist", "id");
    list.name = requiredString(o, "Checklist", "name");
    list.idCard = requiredString(o, "Checklist", "idCard");
    list.pos = requiredNumber(o, "Checklist", "pos");
    const QJsonValue items = o.value(QLatin1String("checkItems"));
    // Unlike idMembers, this array is required, though it may be empty. One bad item fails the
    // checklist and with it a whole list of checklists.
    if (!items.isArray())
        missing("Checklist", "checkItems");
    for (const QJsonValue& item : items.toArray())
        list.checkItems.append(decodeCheckItem(item));
    return list;
}

template <typename T, typename Decode>
Decoded<T> guarded(Decode decode)
{
    // Only DecodeFailure becomes a reason; another exception, such as one for lack of memory,
    // passes through to the caller.
    try {
        return decode();
    } catch (const DecodeFailure& failure) {
        return std::unexpected(failure.reason);
    }
}

} // namespace

Decoded<QList<TrelloClient::Board>> boards(const QByteArray& body)
{
    return guarded<QList<TrelloClient::Board>>([&] { return decodeList<TrelloClient::Board>(body, decodeBoard); });
}

Decoded<QList<TrelloClient::ListSummary>> lists(const QByteArray& body)
{
    return guarded<QList<TrelloClient::ListSummary>>(
        [&] { return decodeList<TrelloClient::ListSummary>(body, decodeListSummary); });
}

Decoded<QList<TrelloClient::Card>> cards(const QByteArray& body)
{
    return guarded<QList<TrelloClient::Card>>([&] { return decodeList<TrelloClient::Card>(body, decodeCard); });
}

Decoded<TrelloClient::Card> card(const QByteArray& body)
{
    // A single record skips decodeList(); an array body is refused by asObject() with "Card is not
    // an object".
    return guarded<TrelloClient::Card>([&] { return decodeCard(parseJson(body)); });
}

Decoded<QList<TrelloClient::Checklist>> checklists(const QByteArray& body)
{
    return guarded<QList<TrelloClient::Checklist>>(
        [&] { return decodeList<TrelloClient::Checklist>(body, decodeChecklist); });
}

Decoded<TrelloClient::Checklist> checklist(const QByteArray& body)
{
    return guarded<TrelloClient::Checklist>([&] { return decodeChecklist(parseJson(body)); });
}

Decoded<TrelloClient::CheckItem> checkItem(const QByteArray& body)
{
    return guarded<TrelloClient::CheckItem>([&] { return decodeCheckItem(parseJson(body)); });
}

Decoded<TrelloClient::MemberSummary> member(const QByteArray& body)
{
    return guarded<TrelloClient::MemberSummary>([&] {
        const QJsonObject o = asObject(parseJson(body), "MemberSummary");
        return TrelloClient::MemberSummary{requiredString(o, "MemberSummary", "id"),
                                           optionalString(o, "MemberSummary", "username"),
                                           optionalString(o, "MemberSummary", "fullName")};
    });
}

Decoded<QString> description(const QByteArray& body)
{
    return guarded<QString>([&] {
        const QJsonObject o = asObject(parseJson(body), "DescOnly");
        // A desc that is absent or null ends as empty text, while one of another type, such as a
        // number, is an error.
        return optionalString(o, "DescOnly", "desc").value_or(QString());
    });
}

} // namespace velled::trellojson
