/*
 * Converts Folvins, items and the state snapshot to and from JSON bytes, and holds the shared
 * helpers for writing, setting aside and reporting files. Decoding runs from a strict parse
 * through a check of the outer shape to fromJson for the elements, and one bad element rejects the
 * whole input, so a caller never gets a shortened list that it might save back. Lists use ISO 8601
 * dates and the snapshot uses reference seconds; the encoder and decoder of a pair have to keep
 * the same DateForm.
 */
#include "store/StoreFiles.h"

#include "core/PersistenceHealthMonitor.h"
#include "files/FileIO.h"
#include "files/Log.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace velled::storefiles {

namespace {

const QString kCurrent = QStringLiteral("current");
const QString kLastUsedColor = QStringLiteral("lastUsedColor");
// Finished Folvins not yet in their day file. Readers that do not know the key ignore it.
const QString kUnlogged = QStringLiteral("unlogged");

// Strict UTF-8 and JSON, or nothing.
std::optional<QJsonDocument> parseDocument(const QByteArray& bytes)
{
    // The encoding is checked before parsing, so malformed text is refused whatever the JSON
    // parser would accept.
    if (!files::decodeUtf8(bytes))
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

// An object at the top level gives nothing, while an empty array is valid and decodes to an empty
// list.
std::optional<QJsonArray> parseArray(const QByteArray& bytes)
{
    const auto doc = parseDocument(bytes);
    if (!doc || !doc->isArray())
        return std::nullopt;
    return doc->array();
}

} // namespace

FileWriter defaultWriter()
{
    return [](const QString& path, const QByteArray& bytes) {
        return files::writeAtomically(path, bytes, {.tempName = files::TempName::Hidden});
    };
}

void reportLater(PersistenceHealthMonitor* health, const QString& label, const QString& error,
                 PersistenceHealthMonitor::Notice notice)
{
    if (!health)
        return;
    // The monitor may be destroyed before the queued call runs; the guard is then null and the
    // report is dropped. The strings are captured by value because the caller's references may be
    // gone by that time.
    QPointer<PersistenceHealthMonitor> guard(health);
    QMetaObject::invokeMethod(
        health,
        [guard, label, error, notice] {
            if (guard)
                guard->report(label, error, notice);
        },
        Qt::QueuedConnection);
}

QByteArray encodeFolvins(const QList<Folvin>& folvins)
{
    QJsonArray array;
    for (const Folvin& folvin : folvins)
        array.append(folvin.toJson(DateForm::Iso8601));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray encodeItems(const QList<VelledItem>& items)
{
    QJsonArray array;
    for (const VelledItem& item : items)
        array.append(item.toJson(DateForm::Iso8601));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

std::optional<QList<Folvin>> decodeFolvins(const QByteArray& bytes, const QDateTime& now)
{
    const auto array = parseArray(bytes);
    if (!array)
        return std::nullopt;
    QList<Folvin> out;
    out.reserve(array->size());
    for (const QJsonValue& value : *array) {
        auto folvin = Folvin::fromJson(value, DateForm::Iso8601, now);
        if (!folvin)
            return std::nullopt;
        out.append(std::move(*folvin));
    }
    return out;
}

std::optional<QList<VelledItem>> decodeItems(const QByteArray& bytes, const QDateTime& now)
{
    const auto array = parseArray(bytes);
    if (!array)
        return std::nullopt;
    QList<VelledItem> out;
    out.reserve(array->size());
    for (const QJsonValue& value : *array) {
        auto item = VelledItem::fromJson(value, DateForm::Iso8601, now);
        if (!item)
            return std::nullopt;
        out.append(std::move(*item));
    }
    return out;
}

// Compact, moments as seconds since 2001, and "/" written as "\/" like the encoder the
// file format comes from. A slash can only occur inside strings in compact JSON, so the
// replacement never touches the structure.
QByteArray encodeSnapshot(const Snapshot& snapshot)
{
    QJsonObject o;
    if (snapshot.current)
        o.insert(kCurrent, snapshot.current->toJson(DateForm::ReferenceSeconds));
    if (snapshot.lastUsedColor)
        o.insert(kLastUsedColor, toString(*snapshot.lastUsedColor));
    // An empty list leaves the key out, as the two fields above do when unset, so a snapshot with
    // nothing in it is written as {}.
    if (!snapshot.unlogged.isEmpty()) {
        QJsonArray array;
        for (const Folvin& f : snapshot.unlogged)
            array.append(f.toJson(DateForm::ReferenceSeconds));
        o.insert(kUnlogged, array);
    }
    QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // JSON defines \/ as an escape for a slash, so the parser reads a\/b back as a/b and
    // decodeSnapshot needs no reverse step.
    bytes.replace("/", "\\/");
    return bytes;
}

std::optional<Snapshot> decodeSnapshot(const QByteArray& bytes, const QDateTime& now)
{
    const auto doc = parseDocument(bytes);
    if (!doc || !doc->isObject())
        return std::nullopt;
    const QJsonObject o = doc->object();
    Snapshot snapshot;
    const QJsonValue current = o.value(kCurrent);
    // A missing key and an explicit null both mean that there is no current Folvin; any other
    // value has to decode, or the whole snapshot is refused.
    if (!current.isUndefined() && !current.isNull()) {
        auto folvin = Folvin::fromJson(current, DateForm::ReferenceSeconds, now);
        if (!folvin)
            return std::nullopt;
        snapshot.current = std::move(*folvin);
    }
    const QJsonValue color = o.value(kLastUsedColor);
    if (!color.isUndefined() && !color.isNull()) {
        // A color that is not a string, or a string that sessionColorFromString does not know,
        // refuses the snapshot including its current Folvin; it is not just dropped.
        const auto parsed = color.isString() ? sessionColorFromString(color.toString()) : std::nullopt;
        if (!parsed)
            return std::nullopt;
        snapshot.lastUsedColor = parsed;
    }
    const QJsonValue unlogged = o.value(kUnlogged);
    if (!unlogged.isUndefined() && !unlogged.isNull()) {
        if (!unlogged.isArray())
            return std::nullopt;
        for (const QJsonValue& value : unlogged.toArray()) {
            auto folvin = Folvin::fromJson(value, DateForm::ReferenceSeconds, now);
            if (!folvin)
                return std::nullopt;
            snapshot.unlogged.append(std::move(*folvin));
        }
    }
    // An empty object gets here too and gives a valid snapshot with nothing set.
    return snapshot;
}

// Both outcomes are logged here, but reporting to the health monitor is left to the caller, which
// gets the new path or the error text.
std::expected<QString, QString> setAside(const QString& path, const QDateTime& now)
{
    const QString name = QFileInfo(path).fileName();
    auto moved = files::moveAside(path, now);
    if (moved) {
        log::error(logLifecycle(), QStringLiteral("%1 could not be read; kept as %2")
                                       .arg(name, QFileInfo(*moved).fileName()));
        return moved;
    }
    log::error(logLifecycle(), QStringLiteral("%1 could not be read nor moved aside: %2").arg(name, moved.error()));
    return moved;
}

} // namespace velled::storefiles
