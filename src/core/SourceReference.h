#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace velled {

// The five source ids, in the order the picker asks the sources. Day files, pending tasks
// and settings hold them, so they stay as the first versions wrote them: the reminders
// folder's id reads "apple-reminders".
namespace sourceids {
inline const QString reminders = QStringLiteral("apple-reminders");
inline const QString notion = QStringLiteral("notion");
inline const QString notionPage = QStringLiteral("notion-page");
inline const QString trello = QStringLiteral("trello");
inline const QString obsidian = QStringLiteral("obsidian");
} // namespace sourceids

// Where a task lives in its source.
struct SourceReference {
    QString sourceId;
    QString externalId;
    std::optional<QString> parentExternalId;

    bool operator==(const SourceReference&) const = default;

    QJsonObject toJson() const;
    // Nothing when "sourceId" or "externalId" is missing or not a string.
    static std::optional<SourceReference> fromJson(const QJsonValue& value);
};

size_t qHash(const SourceReference& ref, size_t seed = 0) noexcept;

} // namespace velled
