#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace velled {

// One anomaly a detector saw. The JSON form is one line of the anomaly log.
struct AnomalyEvent {
    enum class Kind { memorySpike, hotPathBurst, mainThreadHang };

    QUuid id;
    Kind kind = Kind::memorySpike;
    QDateTime date;
    QString message;
    QMap<QString, QString> metadata;

    static QString kindText(Kind kind);
    static std::optional<Kind> kindFromText(const QString& text);

    // Compact JSON without a line end: id upper case, date in UTC with whole seconds.
    QByteArray toJsonLine() const;
    // Nothing unless all five keys are there, the kind is known, the date is exactly
    // "yyyy-MM-ddTHH:mm:ssZ" and every metadata value is a string.
    static std::optional<AnomalyEvent> fromJsonLine(const QByteArray& line);

    bool operator==(const AnomalyEvent&) const = default;
};

} // namespace velled
