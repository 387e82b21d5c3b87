/*
 * Converts a reference to JSON and back under the same three keys, and hashes it for use in Qt
 * containers. An absent parent is written as no key at all.
 */
#include "core/SourceReference.h"

#include <QJsonValue>

namespace velled {

QJsonObject SourceReference::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("sourceId"), sourceId);
    o.insert(QStringLiteral("externalId"), externalId);
    if (parentExternalId)
        o.insert(QStringLiteral("parentExternalId"), *parentExternalId);
    return o;
}

std::optional<SourceReference> SourceReference::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue source = o.value(QStringLiteral("sourceId"));
    const QJsonValue external = o.value(QStringLiteral("externalId"));
    if (!source.isString() || !external.isString())
        return std::nullopt;
    SourceReference ref{source.toString(), external.toString(), std::nullopt};
    const QJsonValue parent = o.value(QStringLiteral("parentExternalId"));
    // A parent of the wrong type is treated as absent and does not reject the reference.
    if (parent.isString())
        ref.parentExternalId = parent.toString();
    return ref;
}

size_t qHash(const SourceReference& ref, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, ref.sourceId);
    seed = combine(seed, ref.externalId);
    // Hashing the presence flag lets an absent parent and an empty one differ, as they do under
    // operator==.
    seed = combine(seed, ref.parentExternalId.has_value());
    if (ref.parentExternalId)
        seed = combine(seed, *ref.parentExternalId);
    return seed;
}

} // namespace velled
