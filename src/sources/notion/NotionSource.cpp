/*
 * Queries the configured Notion databases and turns their rows into ranked task candidates.
 * candidates() reads the token and owner once, starts one fetchDatabase() per database on a shared
 * client and joins the results. fetchDatabase() asks for rows in the active statuses and passes
 * each to candidateFor(), which applies the typed query and sets the rank. A failed database adds
 * an empty list, so the others still show.
 */
#include "sources/notion/NotionSource.h"

#include "core/SchemaDriftStore.h"
#include "core/SourceReference.h"
#include "sources/notion/NotionApi.h"
#include "sources/notion/NotionClient.h"
#include "sources/notion/NotionTokenStore.h"

#include <vector>

namespace velled {

// `drift` may be null. It is held by a guarded pointer and tested before an entry is recorded.
NotionSource::NotionSource(NotionApi& api, const NotionTodoSources& databases, SchemaDriftStore* drift)
    : TaskSource(sourceids::notion, QStringLiteral("Notion"))
    , m_api(api)
    , m_databases(databases)
    , m_drift(drift)
{
}

QCoro::Task<SourceAuthorizationStatus> NotionSource::authorizationStatus()
{
    co_return m_api.tokens().isConnected() ? SourceAuthorizationStatus::authorized
                                           : SourceAuthorizationStatus::notConfigured;
}

std::optional<TaskCandidate> NotionSource::candidateFor(const NotionPage& page,
                                                        const NotionTodoSources::SourceConfig& config,
                                                        const QStringList& statuses, const QString& preparedQuery)
{
    const std::optional<QString> title = page.titleText();
    if (!title || title->isEmpty())
        return std::nullopt;
    if (!preparedQuery.isEmpty() && !lowerContains(*title, preparedQuery))
        return std::nullopt;
    std::optional<QString> section;
    if (page.properties) {
        const auto it = page.properties->constFind(config.statusPropertyName);
        if (it != page.properties->cend()) {
            // Whichever of the two values the row carries is used, status before select, so
            // config.statusKind is not needed here.
            if (it->statusName)
                section = it->statusName;
            else if (it->selectName)
                section = it->selectName;
        }
    }
    const qsizetype rank = section ? statuses.indexOf(*section) : -1;
    TaskCandidate candidate;
    candidate.externalId = page.id;
    candidate.sourceId = sourceids::notion;
    candidate.title = *title;
    candidate.section = section;
    if (!config.databaseName.isEmpty())
        candidate.originName = config.databaseName;
    candidate.sectionRank = rank < 0 ? unrankedSection : int(rank);
    candidate.parentExternalId = config.databaseId;
    return candidate;
}

QCoro::Task<QList<TaskCandidate>> NotionSource::candidates(QString matching)
{
    const std::optional<QString> token = m_api.tokens().token();
    const std::optional<QString> ownerUserId = m_api.tokens().ownerUserId();
    const NotionTodoSources::Configs configs = m_databases.configs();
    if (!token || configs.isEmpty())
        co_return {};
    const QString query = matching.trimmed().toLower();

    // One client for the call, its queries all under way at once.
    const std::unique_ptr<NotionClient> client = m_api.client(*token);
    std::vector<QCoro::Task<QList<TaskCandidate>>> running;
    for (const NotionTodoSources::SourceConfig& config : configs)
        running.push_back(fetchDatabase(*client, config, ownerUserId, query));
    QList<TaskCandidate> result;
    // Awaited in the order they were started, so rows stay grouped by database in the order of the
    // configs, whichever query ends first.
    for (auto& task : running) {
        auto rows = co_await std::move(task);
        result.append(std::move(rows));
    }
    co_return result;
}

// The config, owner and query are copies that live as long as the coroutine. `client` belongs to
// candidates(), which keeps it until every task has been awaited.
QCoro::Task<QList<TaskCandidate>> NotionSource::fetchDatabase(NotionClient& client,
                                                              NotionTodoSources::SourceConfig config,
                                                              std::optional<QString> ownerUserId, QString preparedQuery)
{
    const QStringList statuses = config.activeStatuses();
    // A local guarded copy, which turns null if the store is destroyed while the query is waiting.
    const QPointer<SchemaDriftStore> drift = m_drift;
    std::optional<QString> ownerProperty;
    // Without ownerOnly both owner values go to the query unset. With it they are passed as held,
    // and either may still be empty.
    if (!config.ownerOnly)
        ownerUserId.reset();
    else
        ownerProperty = config.ownerPropertyName;

    QList<NotionPage> rows;
    std::optional<NotionError> failure;
    try {
        auto query = client.queryDatabase(config.databaseId, config.statusPropertyName, config.statusKind, statuses,
                                          ownerProperty, ownerUserId, 100, 5);
        rows = co_await std::move(query);
    } catch (const NotionError& error) {
        failure = error;
    } catch (...) {
        co_return {};
    }
    if (failure) {
        // Only an HTTP answer can tell something about the database itself; other kinds of
        // failure, such as being offline, are not recorded.
        if (drift && failure->kind() == NotionError::Kind::http) {
            // Starts as the missing-database case and is changed below for a 400. Both cases share
            // one id per database: "notion:abc" for database "abc".
            SchemaDriftStore::Entry entry{QStringLiteral("notion:") + config.databaseId, sourceids::notion,
                                          config.databaseId, config.databaseName, SchemaDriftStore::MissingItem{}};
            if (failure->statusCode() == 404) {
                // Other answers, such as 401, 500 or a 400 whose body lacks the word "property",
                // leave no entry.
                drift->record(entry);
            } else if (failure->statusCode() == 400 && failure->body().contains(QStringLiteral("property"))) {
                entry.kind = SchemaDriftStore::InvalidProperty{config.statusPropertyName};
                drift->record(entry);
            }
        }
        co_return {};
    }

    QList<TaskCandidate> candidates;
    for (const NotionPage& page : rows) {
        // Candidates keep the order of the returned rows: the rank is stored in each but not
        // sorted by here.
        if (auto candidate = candidateFor(page, config, statuses, preparedQuery))
            candidates.append(std::move(*candidate));
    }
    co_return candidates;
}

} // namespace velled
