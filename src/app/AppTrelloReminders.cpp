/*
 * Builds the reminders and Trello objects in order of dependence and connects them to the rest of
 * the program. The constructor makes the stores first, then the task sources and the connect flow
 * that work on them. The write-backs follow in plugWriters, because they need the dispatch's
 * results. What is handed out are borrowed pointers, references and callbacks, while ownership
 * stays here. The asynchronous reads can outlast the call that started them, so the code after
 * each wait uses only what is sure to be alive.
 */
#include "app/AppTrelloReminders.h"

#include "files/Log.h"
#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "sources/reminders/RemindersStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "sources/trello/TrelloClient.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloSource.h"
#include "sources/trello/TrelloTokenStore.h"
#include "sources/trello/TrelloWriteQueue.h"
#include "store/writeback/RemindersWriteBack.h"
#include "store/writeback/TrelloWriteBack.h"
#include "store/writeback/WriteBackDispatch.h"

#include <QDesktopServices>
#include <QPointer>
#include <QThreadPool>

namespace velled {

// The objects behind the references in deps must outlive this one. The reminders config comes
// first, since the store takes its folder from it and the source takes both.
AppTrelloReminders::AppTrelloReminders(Dependencies deps)
    : m_deps(deps)
{
    m_remindersConfig = std::make_unique<VdirRemindersConfig>(deps.settings);
    m_remindersStore = std::make_unique<RemindersStore>(m_remindersConfig->folder());
    m_reminders = std::make_unique<VdirRemindersSource>(*m_remindersStore, *m_remindersConfig, deps.clock);
    // A folder chosen in the settings takes effect at once.
    QObject::connect(m_remindersConfig.get(), &VdirRemindersConfig::folderChanged, m_reminders.get(),
                     [store = m_remindersStore.get(), config = m_remindersConfig.get(), source = m_reminders.get()] {
                         // The store must have the new folder before the source announces the
                         // change, or a listener that reads again at once would get the old one.
                         store->setFolder(config->folder());
                         source->notifyAuthChanged();
                     });

    // Made before the Trello source and the connect flow, which both take it by reference.
    m_trelloTokens = std::make_unique<TrelloTokenStore>(deps.secrets, deps.defaults, deps.feedback);
    // The token arrives from the keyring in the background; until then Trello reads as
    // not connected.
    [[maybe_unused]] auto loading = m_trelloTokens->load();
    m_trelloQueue = std::make_unique<TrelloWriteQueue>();
    const TrelloEndpoint endpoint = TrelloEndpoint::fromBuild();
    m_trello = std::make_unique<TrelloSource>(*m_trelloTokens, deps.trelloBoards, deps.drift, endpoint);
    m_trelloConnect = std::make_unique<TrelloConnectFlow>(TrelloConnectFlow::Dependencies{
        .tokens = *m_trelloTokens,
        .secrets = deps.secrets,
        .clock = deps.clock,
        .endpoint = endpoint,
        .relayBase = build::oauthRelayUrl(),
        .openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); },
    });
}

// Members are destroyed only after this body, so the wait ends before the first store goes. The
// pool is the global one: work queued by other parts of the program is waited for too.
AppTrelloReminders::~AppTrelloReminders()
{
    // Reads and writes started on the pool use the stores below.
    QThreadPool::globalInstance()->waitForDone();
}

void AppTrelloReminders::addTaskSources(QList<TaskSource*>& sources, TaskSource* before) const
{
    sources.prepend(m_reminders.get());
    // Looked up after the prepend, which moves every entry by one. With [A, B] and B as "before",
    // the list becomes [reminders, A, B], the index is 2, and the result is [reminders, A, Trello,
    // B]. A "before" that is not in the list puts Trello last.
    const qsizetype at = sources.indexOf(before);
    sources.insert(at < 0 ? sources.size() : at, m_trello.get());
}

void AppTrelloReminders::plugWriters(WriteBackDispatch& dispatch)
{
    m_remindersWriteBack = std::make_unique<RemindersWriteBack>(*m_reminders, dispatch.results());
    // Starts from the writers already set and changes two fields, so handing the whole set back
    // keeps the others. The dispatch gets plain pointers and must not use them after this object
    // is gone.
    WriteBackDispatch::Writers writers = dispatch.writers();
    writers.reminders = m_remindersWriteBack.get();
    m_trelloWriteBack = std::make_unique<TrelloWriteBack>(*m_trelloTokens, m_deps.trelloBoards, *m_trelloQueue,
                                                          TrelloEndpoint::fromBuild(), dispatch.results());
    writers.trello = m_trelloWriteBack.get();
    dispatch.setWriters(writers);
}

QCoro::Task<QList<ReminderList>> AppTrelloReminders::reminderLists()
{
    auto read = m_reminders->reminderLists();
    // Nothing after this wait touches a member, so the rest works on local data alone.
    const QList<VdirRemindersSource::ReminderList> lists = co_await std::move(read);
    QList<ReminderList> out;
    for (const auto& list : lists)
        out.append({list.id, list.title, list.isDefault});
    co_return out;
}

void AppTrelloReminders::logSourceState() const
{
    // The pointers are parameters, not captures. Parameters are copied into the coroutine's frame,
    // while captures would vanish with the temporary lambda at the end of this statement.
    [[maybe_unused]] auto logging = [](QPointer<VdirRemindersSource> source,
                                       QPointer<VdirRemindersConfig> config) -> QCoro::Task<void> {
        auto asking = source->authorizationStatus();
        const SourceAuthorizationStatus status = co_await std::move(asking);
        // Either object may have been destroyed while the status was being read.
        if (!source || !config)
            co_return;
        // The access is the folder's own: say what of it gave the status.
        QString folder;
        switch (status) {
        case SourceAuthorizationStatus::notConfigured:
        case SourceAuthorizationStatus::notDetermined:
            folder = config->isUserDisabled() ? QStringLiteral("switched off") : QStringLiteral("no folder chosen");
            break;
        case SourceAuthorizationStatus::denied:
            folder = QStringLiteral("folder missing or unreadable");
            break;
        case SourceAuthorizationStatus::restricted:
            folder = QStringLiteral("folder read-only");
            break;
        case SourceAuthorizationStatus::authorized:
            folder = QStringLiteral("folder readable and writable");
            break;
        }
        log::info(logLifecycle(),
                  QStringLiteral("VdirRemindersSource initialized · auth: %1 (%2)").arg(toString(status), folder));
    }(m_reminders.get(), m_remindersConfig.get());
}

ReminderFileLookup AppTrelloReminders::reminderFileLookup() const
{
    // The lookup asks the store on each call, so it follows a changed folder. It must not be
    // called after this object is destroyed.
    RemindersStore* store = m_remindersStore.get();
    return [store](const QString& uid) { return store->fileForUid(uid); };
}

OAuthCallbackHandler* AppTrelloReminders::trelloCallbacks() const { return m_trelloConnect.get(); }

SourceSubgoalPreloader::Reader AppTrelloReminders::trelloSubgoals() const
{
    QPointer<TrelloTokenStore> tokens(m_trelloTokens.get());
    return [tokens](QString cardId) -> QCoro::Task<QList<PreloadedSubgoal>> {
        // The token is read on each call, so a reader made before Trello was connected works
        // afterwards. Without a card, a store or a token the answer is an empty list.
        if (cardId.isEmpty() || !tokens || !tokens->token())
            co_return {};
        const TrelloClient client(*tokens->token(), TrelloEndpoint::fromBuild(), tokens.data());
        auto read = TrelloWriteBack::openCheckItems(client, cardId);
        // The client lives in the coroutine's frame until the read ends. The captured token
        // pointer belongs to the lambda object, which may be gone by now, so it is not used past
        // this point.
        const auto items = co_await std::move(read);
        QList<PreloadedSubgoal> out;
        for (const auto& [text, externalId] : items)
            out.append({text, externalId});
        co_return out;
    };
}

} // namespace velled
