#pragma once

#include "core/TaskSource.h"
#include "sources/notion/NotionTodoSources.h"

#include <QPointer>

#include <limits>

namespace velled {

class NotionApi;
class NotionClient;
class SchemaDriftStore;
struct NotionPage;

// The Notion database mode: each configured database offers its rows whose status is
// one of its active statuses (and, with "only mine", whose owner is the connected user).
// Databases are queried together; one that fails gives no rows, and a missing database
// (404) or an unusable status column (400 naming a property) becomes a drift entry.
// Never throws.
class NotionSource final : public TaskSource {
public:
    static constexpr int unrankedSection = std::numeric_limits<int>::max();

    NotionSource(NotionApi& api, const NotionTodoSources& databases, SchemaDriftStore* drift);

    QCoro::Task<SourceAuthorizationStatus> authorizationStatus() override;
    QCoro::Task<QList<TaskCandidate>> candidates(QString matching) override;

    // The candidate of one returned row; nothing for a row without a title or one that
    // does not contain the prepared (trimmed, lower-cased) query.
    static std::optional<TaskCandidate> candidateFor(const NotionPage& page,
                                                     const NotionTodoSources::SourceConfig& config,
                                                     const QStringList& statuses, const QString& preparedQuery);

private:
    QCoro::Task<QList<TaskCandidate>> fetchDatabase(NotionClient& client, NotionTodoSources::SourceConfig config,
                                                    std::optional<QString> ownerUserId, QString preparedQuery);

    NotionApi& m_api;
    const NotionTodoSources& m_databases;
    QPointer<SchemaDriftStore> m_drift;
};

} // namespace velled
