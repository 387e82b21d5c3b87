/*
 * Turns items, pauses and sessions into JSON objects and back. The writers leave out optional
 * fields that have no value; the readers return an error text when a required field is unreadable
 * and fall back for the others. A session decodes its subtasks and pauses through decodeList,
 * which keeps a bad element from failing the session. The date form is handed down unchanged to
 * the nested records, and reading must use the form the data was written in, as neither form can
 * be read as the other.
 */
#include "core/Folvin.h"
#include "core/VelledItem.h"

#include <QJsonArray>

namespace velled {

namespace {

// Each key serves both the writer and the reader, so changing its text makes that field unreadable
// in data already saved. For a required field such as "title" the whole item would then fail.
const QString kId = QStringLiteral("id");
const QString kTitle = QStringLiteral("title");
const QString kType = QStringLiteral("type");
const QString kParentFolvinId = QStringLiteral("parentFolvinId");
const QString kOriginFolvinId = QStringLiteral("originFolvinId");
const QString kNote = QStringLiteral("note");
const QString kDone = QStringLiteral("done");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kCompletedAt = QStringLiteral("completedAt");
const QString kExternalId = QStringLiteral("externalId");
const QString kName = QStringLiteral("name");
const QString kStartedAt = QStringLiteral("startedAt");
const QString kEndedAt = QStringLiteral("endedAt");
const QString kColor = QStringLiteral("color");
const QString kSourceRef = QStringLiteral("sourceRef");
const QString kSubtasks = QStringLiteral("subtasks");
const QString kPauses = QStringLiteral("pauses");
const QString kKind = QStringLiteral("kind");

// A missing key, a JSON null and a value of another type all give nothing, while an empty string
// stays a present value.
std::optional<QString> optionalString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

// A list is read as a whole: one element that fails empties it.
template <typename T, typename Decode>
QList<T> decodeList(const QJsonValue& value, Decode decode)
{
    // Covers a missing key too, so a record without the list reads as one with an empty list.
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        auto decoded = decode(element);
        // The error text is dropped along with the elements read so far: of three pauses with an
        // unreadable second one, none is returned and the third is not tried.
        if (!decoded)
            return {};
        out.append(std::move(*decoded));
    }
    return out;
}

} // namespace

// The names must stay equal to those VelledItem::fromJson compares with, since an unknown type
// fails the item.
QString toString(VelledItem::ItemType type)
{
    return type == VelledItem::ItemType::subtask ? QStringLiteral("subtask") : QStringLiteral("pendingTask");
}

QJsonObject VelledItem::toJson(DateForm form) const
{
    QJsonObject o;
    o.insert(kId, uuidString(id));
    o.insert(kTitle, title);
    o.insert(kType, toString(type));
    // Without a value the key is left out instead of written as null; the reader takes both as
    // absent.
    if (parentFolvinId)
        o.insert(kParentFolvinId, uuidString(*parentFolvinId));
    if (originFolvinId)
        o.insert(kOriginFolvinId, uuidString(*originFolvinId));
    if (note)
        o.insert(kNote, *note);
    o.insert(kDone, done);
    o.insert(kCreatedAt, encodeDate(createdAt, form));
    if (completedAt)
        o.insert(kCompletedAt, encodeDate(*completedAt, form));
    if (externalId)
        o.insert(kExternalId, *externalId);
    return o;
}

// Needs a readable id, title and type, and stops at the first that fails. Inside a session, such a
// failure empties the whole subtask list.
std::expected<VelledItem, QString> VelledItem::fromJson(const QJsonValue& value, DateForm form, const QDateTime& now)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("item is not an object"));
    const QJsonObject o = value.toObject();
    VelledItem item;
    // Unlike a session, an item is not given a fresh id when its own cannot be read.
    const auto id = parseUuid(o.value(kId));
    if (!id)
        return std::unexpected(QStringLiteral("item has no readable id"));
    item.id = *id;
    const QJsonValue title = o.value(kTitle);
    if (!title.isString())
        return std::unexpected(QStringLiteral("item has no title"));
    item.title = title.toString();
    // A missing or non-string type equals neither name and so ends in the error branch.
    const QJsonValue type = o.value(kType);
    if (type == QJsonValue(QStringLiteral("subtask")))
        item.type = ItemType::subtask;
    else if (type == QJsonValue(QStringLiteral("pendingTask")))
        item.type = ItemType::pendingTask;
    else
        return std::unexpected(QStringLiteral("item has no readable type"));
    // An unreadable parent or origin id is treated as absent and does not fail the item.
    item.parentFolvinId = parseUuid(o.value(kParentFolvinId));
    item.originFolvinId = parseUuid(o.value(kOriginFolvinId));
    item.note = optionalString(o, kNote);
    const QJsonValue done = o.value(kDone);
    // Only a JSON true counts; 1 or "true" is read as not done.
    item.done = done.isBool() && done.toBool();
    // An unreadable createdAt becomes `now`, but an unreadable completedAt stays empty, even on an
    // item that is done.
    item.createdAt = decodeDate(o.value(kCreatedAt), form).value_or(now);
    item.completedAt = decodeDate(o.value(kCompletedAt), form);
    item.externalId = optionalString(o, kExternalId);
    return item;
}

QString toString(PauseInterval::Kind kind)
{
    switch (kind) {
    case PauseInterval::Kind::openEnded:
        return QStringLiteral("openEnded");
    case PauseInterval::Kind::rhythmPause:
        return QStringLiteral("rhythmPause");
    case PauseInterval::Kind::sleep:
        return QStringLiteral("sleep");
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new kind is not handled above.
    return {};
}

// The match is exact, case included. A new kind needs its name both here and in toString, or it is
// read back as openEnded.
std::optional<PauseInterval::Kind> pauseKindFromString(QStringView text)
{
    if (text == u"openEnded")
        return PauseInterval::Kind::openEnded;
    if (text == u"rhythmPause")
        return PauseInterval::Kind::rhythmPause;
    if (text == u"sleep")
        return PauseInterval::Kind::sleep;
    return std::nullopt;
}

QJsonObject PauseInterval::toJson(DateForm form) const
{
    QJsonObject o;
    o.insert(kStartedAt, encodeDate(startedAt, form));
    if (endedAt)
        o.insert(kEndedAt, encodeDate(*endedAt, form));
    o.insert(kKind, toString(kind));
    return o;
}

std::expected<PauseInterval, QString> PauseInterval::fromJson(const QJsonValue& value, DateForm form)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("pause is not an object"));
    const QJsonObject o = value.toObject();
    const auto started = decodeDate(o.value(kStartedAt), form);
    if (!started)
        return std::unexpected(QStringLiteral("pause has no readable startedAt"));
    PauseInterval pause;
    pause.startedAt = *started;
    // A missing end and an unreadable one look the same: both leave the pause open, and a session
    // holding it then counts as paused.
    pause.endedAt = decodeDate(o.value(kEndedAt), form);
    const QJsonValue kind = o.value(kKind);
    pause.kind = kind.isString() ? pauseKindFromString(kind.toString()).value_or(Kind::openEnded) : Kind::openEnded;
    return pause;
}

// With pauses ended, open, ended, the result is index 1: a later ended pause does not hide an
// earlier open one. An empty list starts at -1, which the signed index allows, and gives nothing.
std::optional<qsizetype> Folvin::openPauseIndex() const
{
    for (qsizetype i = pauses.size() - 1; i >= 0; --i)
        if (!pauses[i].endedAt)
            return i;
    return std::nullopt;
}

// The pointer leads into `pauses`, so it must not be kept past a change to that list or the life
// of the session. It is null when no pause is open.
const PauseInterval* Folvin::openPause() const
{
    const auto index = openPauseIndex();
    return index ? &pauses[*index] : nullptr;
}

QJsonObject Folvin::toJson(DateForm form) const
{
    QJsonObject o;
    o.insert(kId, uuidString(id));
    o.insert(kName, name);
    o.insert(kStartedAt, encodeDate(startedAt, form));
    if (endedAt)
        o.insert(kEndedAt, encodeDate(*endedAt, form));
    o.insert(kColor, toString(color));
    if (sourceRef)
        o.insert(kSourceRef, sourceRef->toJson());
    // Subtasks and pauses are written even when empty, unlike the optional fields.
    QJsonArray subtaskArray;
    for (const VelledItem& item : subtasks)
        subtaskArray.append(item.toJson(form));
    o.insert(kSubtasks, subtaskArray);
    if (note)
        o.insert(kNote, *note);
    QJsonArray pauseArray;
    for (const PauseInterval& pause : pauses)
        pauseArray.append(pause.toJson(form));
    o.insert(kPauses, pauseArray);
    return o;
}

// Only an unreadable name or start fails the session. `now` is not used for the session's own
// dates; it is passed on to the subtasks.
std::expected<Folvin, QString> Folvin::fromJson(const QJsonValue& value, DateForm form, const QDateTime& now)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("folvin is not an object"));
    const QJsonObject o = value.toObject();
    Folvin f;
    const QJsonValue name = o.value(kName);
    if (!name.isString())
        return std::unexpected(QStringLiteral("folvin has no name"));
    f.name = name.toString();
    const auto started = decodeDate(o.value(kStartedAt), form);
    if (!started)
        return std::unexpected(QStringLiteral("folvin has no readable startedAt"));
    f.startedAt = *started;
    // The fresh id is random, so a session without a readable one gets a different id at each read
    // until it is saved with the one it was given.
    f.id = parseUuid(o.value(kId)).value_or(QUuid::createUuid());
    f.endedAt = decodeDate(o.value(kEndedAt), form);
    const QJsonValue color = o.value(kColor);
    // Two fallbacks lead to amber: a value that is not a string, and a string that names no known
    // colour.
    f.color = color.isString() ? sessionColorFromString(color.toString()).value_or(SessionColor::amber)
                               : SessionColor::amber;
    f.sourceRef = SourceReference::fromJson(o.value(kSourceRef));
    // The captures by reference hold because decodeList calls the lambda only before it returns.
    f.subtasks = decodeList<VelledItem>(o.value(kSubtasks), [&](const QJsonValue& v) {
        return VelledItem::fromJson(v, form, now);
    });
    f.note = optionalString(o, kNote);
    f.pauses = decodeList<PauseInterval>(o.value(kPauses), [&](const QJsonValue& v) {
        return PauseInterval::fromJson(v, form);
    });
    return f;
}

} // namespace velled
