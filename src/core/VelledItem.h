#pragma once

#include "core/JsonDates.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace velled {

// A subtask of a Folvin or a pending task.
struct VelledItem {
    enum class ItemType { subtask, pendingTask };

    QUuid id;
    QString title;
    ItemType type = ItemType::subtask;
    std::optional<QUuid> parentFolvinId;
    std::optional<QUuid> originFolvinId;
    std::optional<QString> note;
    bool done = false;
    QDateTime createdAt;
    std::optional<QDateTime> completedAt;
    std::optional<QString> externalId;

    bool operator==(const VelledItem&) const = default;

    QJsonObject toJson(DateForm form) const;
    // Fails on a missing or unreadable "id", "title" or "type"; a missing "createdAt"
    // becomes `now`; every other key falls back silently.
    static std::expected<VelledItem, QString> fromJson(const QJsonValue& value, DateForm form, const QDateTime& now);
};

QString toString(VelledItem::ItemType type);

} // namespace velled
