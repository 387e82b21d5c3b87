/*
 * Builds task candidates from Notion pages and narrows them to the typed text. candidates() takes
 * the page set from the stored configs plus, in workspace mode, a search, starts one fetchPage()
 * per page and joins the rows. Pages are turned into rows without the query, so one cached list
 * can serve later queries through filterCandidates(). fetchPage() reports failure as flags instead
 * of throwing, which lets candidates() tell a partial list from a complete lack of network.
 */
#include "sources/notion/NotionPagesSource.h"

#include "core/SourceError.h"
#include "core/SourceReference.h"
#include "sources/notion/NotionApi.h"
#include "sources/notion/NotionClient.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTokenStore.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace velled {

// Outcome of one page read. `offline` is set only together with `failed`, and a failed read leaves
// `candidates` empty.
struct NotionPagesSource::PageResult {
    QList<TaskCandidate> candidates;
    bool failed = false;
    bool offline = false;
};

NotionPagesSource::NotionPagesSource(NotionApi& api, const NotionPagesSources& pages)
    : TaskSource(sourceids::notionPage, QStringLiteral("Notion Pages"))
    , m_api(api)
    , m_pages(pages)
{
}

QCoro::Task<SourceAuthorizationStatus> NotionPagesSource::authorizationStatus()
{
    co_return m_api.tokens().isConnected() ? SourceAuthorizationStatus::authorized
                                           : SourceAuthorizationStatus::notConfigured;
}

QString NotionPagesSource::cacheKey(bool workspaceMode, QStringList pageIds)
{
    // Sorting makes the key depend on the set of pages and not on their order: ids b and a with
    // workspace mode off give "ws-|a,b".
    std::sort(pageIds.begin(), pageIds.end());
    return (workspaceMode ? QStringLiteral("ws+|") : QStringLiteral("ws-|")) + pageIds.join(u',');
}

QList<TaskCandidate> NotionPagesSource::buildCandidates(const QList<NotionBlock>& blocks, const QString& pageId,
                                                        const QString& pageTitle, const QString& preparedQuery)
{
    QList<TaskCandidate> candidates;
    // The heading in force, carried from block to block. For heading "Work", to-do A, blank
    // heading, to-do B, A gets section "Work" and B gets the page title.
    std::optional<QString> section;
    for (const NotionBlock& block : blocks) {
        if (!block.type)
            continue;
        // A level 2 heading replaces a level 1 heading instead of nesting under it. Other block
        // types, heading_3 included, leave the section as it is.
        if (*block.type == u"heading_1" || *block.type == u"heading_2") {
            const std::optional<QString> heading = block.headingText();
            section = heading && !heading->trimmed().isEmpty() ? std::optional(heading->trimmed()) : std::nullopt;
            continue;
        }
        // A to-do without a checked value counts as unticked.
        if (*block.type != u"to_do" || block.checked.value_or(false))
            continue;
        const QString text = joinRichText(block.todoText).trimmed();
        if (text.isEmpty() || (!preparedQuery.isEmpty() && !lowerContains(text, preparedQuery)))
            continue;
        TaskCandidate candidate;
        candidate.externalId = block.id;
        candidate.sourceId = sourceids::notionPage;
        candidate.title = text;
        candidate.section = section.value_or(pageTitle);
        candidate.originName = pageTitle;
        candidate.sectionRank = 0;
        candidate.parentExternalId = pageId;
        candidates.append(std::move(candidate));
    }
    return candidates;
}

// Looks at titles only, so a query that matches just a section or page name finds nothing. The
// order of the rows is kept.
QList<TaskCandidate> NotionPagesSource::filterCandidates(const QString& preparedQuery,
                                                         const QList<TaskCandidate>& candidates)
{
    if (preparedQuery.isEmpty())
        return candidates;
    QList<TaskCandidate> matching;
    for (const TaskCandidate& candidate : candidates) {
        if (lowerContains(candidate.title, preparedQuery))
            matching.append(candidate);
    }
    return matching;
}

// The id and title are taken by value because the coroutine outlives the call that starts it.
// `client` is only borrowed: the caller must keep it alive until the task has ended.
QCoro::Task<NotionPagesSource::PageResult> NotionPagesSource::fetchPage(NotionClient& client, QString pageId,
                                                                         QString pageTitle)
{
    PageResult result;
    try {
        auto read = client.blockChildren(pageId, 5);
        const QList<NotionBlock> blocks = co_await std::move(read);
        // The query is left empty on purpose: these rows may be cached and must suit any later
        // query.
        result.candidates = buildCandidates(blocks, pageId, pageTitle, QString());
    } catch (const NotionError& error) {
        result.failed = true;
        result.offline = error.isOffline();
    } catch (...) {
        // Counts as failed but not as offline, so one such error is enough to keep candidates()
        // from reporting a missing network.
        result.failed = true;
    }
    co_return result;
}

QCoro::Task<QList<TaskCandidate>> NotionPagesSource::candidates(QString matching)
{
    // Copied before the first wait, so the same token opens the client and is compared again
    // before the list is stored.
    const std::optional<QString> token = m_api.tokens().token();
    const auto configs = m_pages.configs();
    const bool workspaceMode = m_pages.workspaceMode();
    if (!token || (configs.isEmpty() && !workspaceMode))
        co_return {};
    const QString query = matching.trimmed().toLower();
    // Made from the picked pages only, since the lookup comes before the search. Pages found by
    // the search are part of the cached list but not of its key.
    const QString key = cacheKey(workspaceMode, configs.keys());
    if (const auto cached = m_api.pageCache().lookup(key))
        co_return filterCandidates(query, *cached);

    // The API object may be destroyed while this coroutine waits, so after the first co_await it
    // is reached through this guarded pointer and not through m_api.
    QPointer<NotionApi> api(&m_api);
    const std::unique_ptr<NotionClient> client = m_api.client(*token);
    auto pages = configs;
    bool incomplete = false;
    // Every read made (the search and each page) and those that failed for lack of network.
    qsizetype reads = 0;
    // Compared with `reads` at the end. A search and three pages make 4 reads: 4 offline failures
    // throw, while 3 still return what the remaining read gave.
    qsizetype offline = 0;
    if (workspaceMode) {
        QList<NotionPage> found;
        ++reads;
        try {
            auto search = client->searchPages(QString(), 15);
            found = co_await std::move(search);
        } catch (const NotionError& error) {
            incomplete = true;
            offline += error.isOffline() ? 1 : 0;
        } catch (...) {
            incomplete = true;
        }
        for (const NotionPage& page : found) {
            // A picked page that the search finds too is read once and keeps its stored title.
            if (pages.contains(page.id))
                continue;
            const std::optional<QString> title = page.titleText();
            pages.insert(page.id, {page.id, title && !title->isEmpty() ? *title : QStringLiteral("Untitled page")});
        }
    }

    // QCoro tasks start when they are created, so the page reads are all under way before the
    // first one is awaited.
    std::vector<QCoro::Task<PageResult>> running;
    for (const auto& page : pages)
        running.push_back(fetchPage(*client, page.pageId, page.pageTitle));
    QList<TaskCandidate> result;
    reads += qsizetype(running.size());
    // Awaited in the order of the map, so rows come out by page id whichever read ends first.
    for (auto& task : running) {
        PageResult page = co_await std::move(task);
        incomplete = incomplete || page.failed;
        offline += page.offline ? 1 : 0;
        result.append(std::move(page.candidates));
    }
    // Nothing could be read for lack of network: that is not an empty list.
    if (reads > 0 && offline == reads)
        throw SourceError::networkUnavailable();
    // Kept only when complete, and only for the connection it was read with.
    if (api && !incomplete && api->tokens().token() == token)
        api->pageCache().store(key, result);
    co_return filterCandidates(query, result);
}

} // namespace velled
