#include "store/StoreFiles.h"

#include "core/PersistenceHealthMonitor.h"
#include "platform/FileIO.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace velled::storefiles {

namespace {

std::optional<QJsonArray> parseArray(const QByteArray& bytes)
{
    if (!files::decodeUtf8(bytes))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

} // namespace

FileWriter defaultWriter()
{
    return [](const QString& path, const QByteArray& bytes) {
        return files::writeAtomically(path, bytes, {.tempName = files::TempName::Hidden});
    };
}

void reportLater(PersistenceHealthMonitor* health, const QString& label, const QString& error)
{
    if (!health)
        return;
    QPointer<PersistenceHealthMonitor> guard(health);
    QMetaObject::invokeMethod(
        health,
        [guard, label, error] {
            if (guard)
                guard->report(label, error);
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
