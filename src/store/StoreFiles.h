#pragma once

#include "core/Folvin.h"
#include "core/PersistenceHealthMonitor.h"
#include "core/SessionColor.h"
#include "core/VelledItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

class QDateTime;

namespace velled {


// Writes a whole file in one step (hidden "." + name + ".tmp", then rename). Replaceable so
// tests can record every state the disk passes through.
using FileWriter = std::function<std::expected<void, QString>(const QString& path, const QByteArray& bytes)>;

namespace storefiles {

// The program's own writer: writeAtomically with the hidden temporary name, durable.
FileWriter defaultWriter();

// Labels under which failed saves are counted.
inline const QString activeFolvinLabel = QStringLiteral("your active folvin");
inline const QString sessionLogLabel = QStringLiteral("today's session log");
inline const QString pendingTasksLabel = QStringLiteral("your pending tasks");

// Reports the failure from the event loop, after the current work has finished.
void reportLater(PersistenceHealthMonitor* health, const QString& label, const QString& error,
                 PersistenceHealthMonitor::Notice notice = PersistenceHealthMonitor::Notice::firstOfLabel);

// Day files and pending.json: pretty-printed, keys sorted, plain slashes, ISO 8601 dates.
QByteArray encodeFolvins(const QList<Folvin>& folvins);
QByteArray encodeItems(const QList<VelledItem>& items);
// Nothing when the bytes are not strict UTF-8, not a JSON array, or one element does not
// decode. `now` dates subtasks without "createdAt".
std::optional<QList<Folvin>> decodeFolvins(const QByteArray& bytes, const QDateTime& now);
std::optional<QList<VelledItem>> decodeItems(const QByteArray& bytes, const QDateTime& now);

// state.json: the running Folvin, the colour used last, and finished Folvins not yet in
// their day file. Compact JSON, moments as seconds since 2001.
struct Snapshot {
    std::optional<Folvin> current;
    std::optional<SessionColor> lastUsedColor;
    QList<Folvin> unlogged;
};
QByteArray encodeSnapshot(const Snapshot& snapshot);
// Nothing when the bytes are not strict UTF-8 or not a snapshot.
std::optional<Snapshot> decodeSnapshot(const QByteArray& bytes, const QDateTime& now);

// Moves an unreadable file aside and logs it; the error text when that failed too.
std::expected<QString, QString> setAside(const QString& path, const QDateTime& now);

} // namespace storefiles
} // namespace velled
