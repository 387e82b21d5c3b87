// The Notion source's wiring: connection, task sources, write-back, subgoal preload and
// the connect flow's callbacks. Part of AppDelegate.
#include "app/AppNotionSource.h"

#include "app/AppDelegate.h"
#include "core/SourceReference.h"
#include "picker/SubgoalPreload.h"
#include "platform/BuildSettings.h"
#include "sources/notion/NotionApi.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionPagesSource.h"
#include "sources/notion/NotionSource.h"
#include "sources/notion/NotionTokenStore.h"
#include "store/writeback/NotionWriteBack.h"
#include "store/writeback/WriteBackDispatch.h"

namespace velled {

namespace {

// A coroutine of its own, not a capturing lambda: its arguments live in its frame.
QCoro::Task<QList<PreloadedSubgoal>> notionSubgoals(QPointer<NotionApi> api, QString id)
{
    QList<PreloadedSubgoal> subgoals;
    if (!api)
        co_return subgoals;
    auto read = api->openTodosUnder(std::move(id));
    const auto todos = co_await std::move(read);
    for (const auto& todo : todos)
        subgoals.append(PreloadedSubgoal{todo.text, todo.blockId});
    co_return subgoals;
}

} // namespace

AppNotion::AppNotion() = default;
AppNotion::~AppNotion() = default;

void AppDelegate::buildNotion()
{
    auto notion = std::make_unique<AppNotion>();
    notion->tokens = std::make_unique<NotionTokenStore>(m_defaults, *m_secrets);
    notion->api = std::make_unique<NotionApi>(*notion->tokens, m_clock, m_feedback.get(), NotionApi::apiBaseFromEnvironment());
    notion->flow = std::make_unique<NotionConnectFlow>(NotionConnectFlow::Dependencies{
        .tokens = *notion->tokens,
        .defaults = m_defaults,
        .clock = m_clock,
        .relayBase = build::oauthRelayUrl(),
        .openUrl = {},
    });
    notion->databases = std::make_unique<NotionSource>(*notion->api, *m_notionDatabases, m_drift.get());
    notion->pages = std::make_unique<NotionPagesSource>(*notion->api, *m_notionPages);
    notion->writeBack = std::make_unique<NotionWriteBack>(*notion->api, *m_notionDatabases, m_dispatch->results());

    // The picker asks reminders, the Notion databases, the Notion pages, Trello, Obsidian.
    qsizetype at = 0;
    while (at < m_taskSources.size() && m_taskSources.at(at)->id() == sourceids::reminders)
        ++at;
    m_taskSources.insert(at, notion->pages.get());
    m_taskSources.insert(at, notion->databases.get());

    WriteBackDispatch::Writers writers = m_dispatch->writers();
    writers.notionDatabase = notion->writeBack.get();
    writers.notionPages = notion->writeBack.get();
    m_dispatch->setWriters(writers);

    QPointer<NotionApi> api(notion->api.get());
    m_preloader->notion = [api](QString id) { return notionSubgoals(api, std::move(id)); };
    if (!m_notionFlow)
        m_notionFlow = notion->flow.get();

    // The connection is there as soon as the secret store answers.
    [[maybe_unused]] auto loading = notion->tokens->load();
    m_notion = std::move(notion);
}

void AppDelegate::resetNotion()
{
    if (!m_notion)
        return;
    if (m_notionFlow == m_notion->flow.get())
        m_notionFlow = nullptr;
    m_taskSources.removeAll(m_notion->databases.get());
    m_taskSources.removeAll(m_notion->pages.get());
    m_notion.reset();
}

} // namespace velled
