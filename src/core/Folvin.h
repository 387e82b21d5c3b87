#pragma once

#include "core/JsonDates.h"
#include "core/SessionColor.h"
#include "core/SourceReference.h"
#include "core/VelledItem.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace velled {

struct PauseInterval {
    enum class Kind { openEnded, rhythmPause, sleep };

    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    Kind kind = Kind::openEnded;

    bool isOpen() const { return !endedAt.has_value(); }
    bool operator==(const PauseInterval&) const = default;

    QJsonObject toJson(DateForm form) const;
    // Fails only on a missing or unreadable "startedAt".
    static std::expected<PauseInterval, QString> fromJson(const QJsonValue& value, DateForm form);
};

QString toString(PauseInterval::Kind kind);
std::optional<PauseInterval::Kind> pauseKindFromString(QStringView text);

// One focus session on one task.
struct Folvin {
    QUuid id;
    QString name;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    SessionColor color = SessionColor::amber;
    std::optional<SourceReference> sourceRef;
    QList<VelledItem> subtasks;
    std::optional<QString> note;
    QList<PauseInterval> pauses;

    // The last pause without an end, searching from the end of the list.
    std::optional<qsizetype> openPauseIndex() const;
    const PauseInterval* openPause() const;
    bool isPaused() const { return openPauseIndex().has_value(); }

    bool operator==(const Folvin&) const = default;

    QJsonObject toJson(DateForm form) const;
    // Fails on a missing or unreadable "name" or "startedAt"; everything else falls back
    // (a missing "id" gets a fresh one, an unknown colour is amber, a list with one bad
    // element is read as empty). `now` dates subtasks that lack "createdAt".
    static std::expected<Folvin, QString> fromJson(const QJsonValue& value, DateForm form, const QDateTime& now);
};

} // namespace velled
