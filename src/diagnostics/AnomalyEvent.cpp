/*
 * Converts an anomaly event to one line of JSON and back. Both directions share the kind names
 * from one switch. Reading is strict: a missing or wrongly typed field, an unknown kind or a date
 * in another form yields nothing rather than a partly filled event. Extra keys in the object are
 * ignored.
 */
#include "diagnostics/AnomalyEvent.h"

#include "core/JsonDates.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velled {

QString AnomalyEvent::kindText(Kind kind)
{
    switch (kind) {
    case Kind::memorySpike:
        return QStringLiteral("memorySpike");
    case Kind::hotPathBurst:
        return QStringLiteral("hotPathBurst");
    case Kind::mainThreadHang:
        return QStringLiteral("mainThreadHang");
    }
    return {};
}

std::optional<AnomalyEvent::Kind> AnomalyEvent::kindFromText(const QString& text)
{
    // Searching through the writer's own names keeps the spellings in one place. A new kind must
    // also join this list, or its lines could be written but not read back.
    for (Kind kind : {Kind::memorySpike, Kind::hotPathBurst, Kind::mainThreadHang}) {
        if (kindText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QByteArray AnomalyEvent::toJsonLine() const
{
    QJsonObject meta;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        meta.insert(it.key(), it.value());
    const QJsonObject object{
        {QStringLiteral("id"), uuidString(id)},
        {QStringLiteral("kind"), kindText(kind)},
        {QStringLiteral("date"), toIso8601(date)},
        {QStringLiteral("message"), message},
        {QStringLiteral("metadata"), meta},
    };
    // Compact output has no line breaks, and those inside strings are escaped, so the event stays
    // on one line. The caller has to add the line end.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AnomalyEvent> AnomalyEvent::fromJsonLine(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const std::optional<QUuid> id = parseUuid(object.value(QStringLiteral("id")));
    const QJsonValue kindValue = object.value(QStringLiteral("kind"));
    const std::optional<Kind> kind = kindValue.isString() ? kindFromText(kindValue.toString()) : std::nullopt;
    const QJsonValue dateValue = object.value(QStringLiteral("date"));
    const QJsonValue messageValue = object.value(QStringLiteral("message"));
    const QJsonValue metaValue = object.value(QStringLiteral("metadata"));
    // Types are checked first because toString() on a non-string value returns an empty string
    // instead of failing.
    if (!id || !kind || !dateValue.isString() || !messageValue.isString() || !metaValue.isObject())
        return std::nullopt;

    // Exactly the written form: no fraction, no offset other than Z.
    const QString dateText = dateValue.toString();
    // The size test comes first so that indexes 10 and 19 exist. "2024-05-01T08:30:00Z" has 20
    // characters and passes; adding ".5" makes 22 and fails.
    if (dateText.size() != 20 || dateText[10] != u'T' || dateText[19] != u'Z')
        return std::nullopt;
    const std::optional<QDateTime> date = fromIso8601(dateText);
    if (!date)
        return std::nullopt;

    AnomalyEvent event;
    event.id = *id;
    event.kind = *kind;
    event.date = *date;
    event.message = messageValue.toString();
    const QJsonObject meta = metaValue.toObject();
    for (auto it = meta.constBegin(); it != meta.constEnd(); ++it) {
        // One non-string value, such as a bare 3, rejects the whole line; an empty metadata object
        // is accepted.
        if (!it.value().isString())
            return std::nullopt;
        event.metadata.insert(it.key(), it.value().toString());
    }
    return event;
}

} // namespace velled
