#pragma once

#include "core/TaskSource.h"
#include "sources/notion/NotionModels.h"

#include <QStringList>

namespace velled {

class NotionApi;
class NotionClient;
class NotionPagesSources;

// The Notion pages mode: the unticked top-level to-dos of the picked pages (and, in
// workspace mode, of the 15 most recently edited pages), each under the heading above
// it. The built list is kept for 60 s, so typing only filters it; a list that some read
// failed to complete is not kept. When every read (the workspace search and the pages)
// failed for lack of network the call throws networkUnavailable; other failures give
// fewer rows.
class NotionPagesSource final : public TaskSource {
public:
    NotionPagesSource(NotionApi& api, const NotionPagesSources& pages);

    QCoro::Task<SourceAuthorizationStatus> authorizationStatus() override;
    QCoro::Task<QList<TaskCandidate>> candidates(QString matching) override;

    // "ws+|" or "ws-|" followed by the page ids, sorted and joined by commas.
    static QString cacheKey(bool workspaceMode, QStringList pageIds);
    static QList<TaskCandidate> buildCandidates(const QList<NotionBlock>& blocks, const QString& pageId,
                                                const QString& pageTitle, const QString& preparedQuery);
    static QList<TaskCandidate> filterCandidates(const QString& preparedQuery, const QList<TaskCandidate>& candidates);

private:
    struct PageResult;
    static QCoro::Task<PageResult> fetchPage(NotionClient& client, QString pageId, QString pageTitle);

    NotionApi& m_api;
    const NotionPagesSources& m_pages;
};

} // namespace velled
