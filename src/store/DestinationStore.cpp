/*
 * Turns the configured sources into places where a new task can go, and remembers the one used
 * last. The catalog holds no rows of its own: each call looks names up in the sources again, and
 * only the reminders lists have to be awaited. The store keeps a storage key in the defaults,
 * resolves it through the catalog and checks it against the fetched reminders lists before a
 * picker preselects it. Both classes guard their waits, since either object can be destroyed while
 * a coroutine is suspended.
 */
#include "store/DestinationStore.h"

#include "core/Folvin.h"
#include "core/SourceReferenceForms.h"
#include "files/Defaults.h"
#include "platform/Observable.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/trello/TrelloBoardSources.h"

#include <QCollator>
#include <QPointer>

#include <algorithm>

namespace velled {

namespace {

using Kind = TaskDestination::Kind;

// Names sort case-insensitively in the user's language; equal names keep the
// configuration's order.
template <typename T, typename NameOf>
void sortByName(QList<T>& items, NameOf nameOf)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return collator.compare(nameOf(a), nameOf(b)) < 0; });
}

QString listName(const TrelloBoardSources::BoardConfig& board, const QString& listId)
{
    // A list without a stored name is shown by its id.
    return board.listNames.value(listId, listId);
}

TaskDestination trelloRow(const TrelloBoardSources::BoardConfig& board, const QString& listId)
{
    return TaskDestination::Trello{board.boardId, board.boardName, listId, listName(board, listId)};
}

// The result points into `lists`, so it is valid only while that list lives unchanged.
const ReminderList* findList(const QList<ReminderList>& lists, const QString& id)
{
    const auto it = std::find_if(lists.begin(), lists.end(), [&](const ReminderList& l) { return l.id == id; });
    return it == lists.end() ? nullptr : &*it;
}

} // namespace

// ---- DestinationCatalog ----

DestinationCatalog::DestinationCatalog(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
}

std::optional<QString> DestinationCatalog::connectedVaultName() const
{
    if (!m_sources.obsidianVault.isConnected())
        return std::nullopt;
    return m_sources.obsidianVault.vaultName();
}

std::optional<TaskDestination> DestinationCatalog::trelloDestination(const QString& boardId,
                                                                     const QString& listId) const
{
    const auto board = m_sources.trelloBoards.config(boardId);
    if (!board)
        return std::nullopt;
    // Only the board is checked here. A list that is no longer chosen for the board still gives a
    // row, and validated() is the step that turns it down.
    return trelloRow(*board, listId);
}

std::optional<TaskDestination> DestinationCatalog::fromStorageKey(const QString& key) const
{
    // An unreadable key ends here; below, each kind looks up its payload in its own source, so a
    // key outlives a rename but not the removal of its database, page or board.
    const auto parsed = parseDestinationKey(key);
    if (!parsed)
        return std::nullopt;
    switch (parsed->kind) {
    case Kind::local:
        return TaskDestination{};
    case Kind::notion: {
        const auto config = m_sources.notionDatabases.config(parsed->payload);
        if (!config)
            return std::nullopt;
        return TaskDestination::Notion{parsed->payload, config->databaseName};
    }
    case Kind::notionPage: {
        const auto& pages = m_sources.notionPages.configs();
        const auto it = pages.constFind(parsed->payload);
        if (it == pages.constEnd())
            return std::nullopt;
        return TaskDestination::NotionPage{parsed->payload, it->pageTitle};
    }
    case Kind::reminders:
        // The lists can only be had by waiting, which this synchronous method cannot do, so the
        // identifier passes unchecked. validated() checks it later against fetched lists and fills
        // in the title.
        return TaskDestination::Reminders{parsed->payload, {}};
    case Kind::trello: {
        // The payload holds two ids, board first and list second; one that does not split into a
        // pair gives nothing.
        const auto ids = splitPairId(parsed->payload);
        if (!ids)
            return std::nullopt;
        return trelloDestination(ids->first, ids->second);
    }
    case Kind::obsidianDaily: {
        // The stored name is enough here, as in validated(). availableDestinations() and
        // sameSource() go through connectedVaultName() and so also need a connected vault.
        const auto& name = m_sources.obsidianVault.vaultName();
        if (!name)
            return std::nullopt;
        return TaskDestination::ObsidianDaily{*name};
    }
    }
    return std::nullopt;
}

QCoro::Task<QList<ReminderList>> DestinationCatalog::reminderLists()
{
    if (!m_sources.reminders)
        co_return QList<ReminderList>{};
    try {
        // Awaited inside the try block, so an exception thrown during the wait is caught as well
        // as one thrown by the call itself.
        co_return co_await m_sources.reminders->reminderLists();
    } catch (...) {
        // The query promises not to throw; if it does, there are simply no lists to offer.
        co_return QList<ReminderList>{};
    }
}

QCoro::Task<QList<TaskDestination>> DestinationCatalog::availableDestinations()
{
    // The local destination comes first and needs no source, so the result has at least one row
    // even with nothing configured.
    QList<TaskDestination> result{TaskDestination{}};

    QList<NotionTodoSources::SourceConfig> databases = m_sources.notionDatabases.configs().values();
    sortByName(databases, [](const auto& c) { return c.databaseName; });
    for (const auto& db : databases)
        result.append(TaskDestination::Notion{db.databaseId, db.databaseName});

    QList<NotionPagesSources::PageConfig> pages = m_sources.notionPages.configs().values();
    sortByName(pages, [](const auto& p) { return p.pageTitle; });
    for (const auto& page : pages)
        result.append(TaskDestination::NotionPage{page.pageId, page.pageTitle});

    QPointer<DestinationCatalog> self(this);
    const QList<ReminderList> lists = co_await reminderLists();
    // m_sources went away with the catalog, so the vault and the boards can no longer be read; the
    // rows gathered so far are returned.
    if (!self)
        co_return result;
    for (const ReminderList& list : lists)
        result.append(TaskDestination::Reminders{list.id, list.title});

    if (const auto vaultName = connectedVaultName())
        result.append(TaskDestination::ObsidianDaily{*vaultName});

    QList<TrelloBoardSources::BoardConfig> boards = m_sources.trelloBoards.configs().values();
    sortByName(boards, [](const auto& b) { return b.boardName; });
    for (const auto& board : boards) {
        // A board without a working list gets an empty id here, which adds no row of its own.
        const QString working = board.workingListId.value_or(QString());
        if (!working.isEmpty())
            result.append(trelloRow(board, working));
        for (const QString& listId : board.nextListIds) {
            // A list that is both working and next is offered once, in the working place: working
            // B with next lists A and B gives B, then A.
            if (listId != working)
                result.append(trelloRow(board, listId));
        }
    }
    co_return result;
}

TaskDestination DestinationCatalog::validated(const TaskDestination& destination,
                                              const QList<ReminderList>& reminderLists) const
{
    // Each branch returns only when its target is found. A failed lookup, like a destination that
    // was local to begin with, falls through to the local one at the end.
    if (const auto* d = destination.as<TaskDestination::Notion>()) {
        if (const auto config = m_sources.notionDatabases.config(d->databaseId))
            return TaskDestination::Notion{d->databaseId, config->databaseName};
    } else if (const auto* d = destination.as<TaskDestination::NotionPage>()) {
        const auto& pages = m_sources.notionPages.configs();
        const auto it = pages.constFind(d->pageId);
        if (it != pages.constEnd())
            return TaskDestination::NotionPage{d->pageId, it->pageTitle};
    } else if (const auto* d = destination.as<TaskDestination::Reminders>()) {
        if (const ReminderList* list = findList(reminderLists, d->listIdentifier))
            return TaskDestination::Reminders{list->id, list->title};
    } else if (const auto* d = destination.as<TaskDestination::Trello>()) {
        if (const auto board = m_sources.trelloBoards.config(d->boardId)) {
            // Being on a configured board is not enough: the list must still be the working list
            // or one of the next lists, the same lists that availableDestinations() offers.
            if (board->nextListIds.contains(d->listId) || board->workingListId == d->listId)
                return trelloRow(*board, d->listId);
        }
    } else if (destination.as<TaskDestination::ObsidianDaily>()) {
        // Only the name is asked here, not whether the vault is connected.
        if (const auto& name = m_sources.obsidianVault.vaultName())
            return TaskDestination::ObsidianDaily{*name};
    }
    return TaskDestination{};
}

std::optional<TaskDestination> DestinationCatalog::sameSource(const Folvin& folvin,
                                                              const QList<ReminderList>& reminderLists) const
{
    // The parent id names the container of the Folvin's task, such as its database or board.
    // Without it there is no place to put a sibling, and the caller gets nothing rather than the
    // local destination.
    if (!folvin.sourceRef || !folvin.sourceRef->parentExternalId)
        return std::nullopt;
    const QString& sourceId = folvin.sourceRef->sourceId;
    const QString& parentId = *folvin.sourceRef->parentExternalId;

    if (sourceId == sourceids::notion) {
        if (const auto config = m_sources.notionDatabases.config(parentId))
            return TaskDestination::Notion{parentId, config->databaseName};
    } else if (sourceId == sourceids::notionPage) {
        const auto& pages = m_sources.notionPages.configs();
        const auto it = pages.constFind(parentId);
        if (it != pages.constEnd())
            return TaskDestination::NotionPage{parentId, it->pageTitle};
    } else if (sourceId == sourceids::reminders) {
        if (const ReminderList* list = findList(reminderLists, parentId))
            return TaskDestination::Reminders{parentId, list->title};
    } else if (sourceId == sourceids::trello) {
        const auto board = m_sources.trelloBoards.config(parentId);
        // The new task goes to the board's first next list, whichever list the card itself is in;
        // a board with no next lists chosen gives nothing.
        if (board && !board->nextListIds.isEmpty())
            return trelloRow(*board, board->nextListIds.first());
    } else if (sourceId == sourceids::obsidian) {
        if (const auto vaultName = connectedVaultName())
            return TaskDestination::ObsidianDaily{*vaultName};
    }
    return std::nullopt;
}

// ---- DestinationStore ----

DestinationStore::DestinationStore(Defaults& defaults, DestinationCatalog& catalog, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_catalog(catalog)
    , m_announced(lastDestination())
{
    // m_announced was filled in the initializer list, so the first notice is compared with the
    // value at construction, and writing an equal destination again signals nobody.
    m_defaults.follow(this, {lastDestinationKey}, [this] {
        if (setIfChanged(m_announced, lastDestination()))
            emit lastDestinationChanged();
    });
}

TaskDestination DestinationStore::lastDestination() const
{
    const auto stored = m_defaults.stringValue(lastDestinationKey);
    // No key and a key that no longer resolves look the same from here; loadChoices() therefore
    // asks the defaults itself to tell them apart.
    return stored ? m_catalog.fromStorageKey(*stored).value_or(TaskDestination{}) : TaskDestination{};
}

void DestinationStore::remember(const TaskDestination& destination)
{
    m_defaults.setValue(lastDestinationKey, destination.storageKey());
}

TaskDestination DestinationStore::validatedLastDestination(const QList<ReminderList>& reminderLists) const
{
    return m_catalog.validated(lastDestination(), reminderLists);
}

QCoro::Task<DestinationChoices> DestinationStore::loadChoices()
{
    QPointer<DestinationStore> self(this);
    QPointer<DestinationCatalog> catalog(&m_catalog);
    DestinationChoices choices;
    choices.offered = co_await m_catalog.availableDestinations();
    // Both objects are needed after each wait: the store for the defaults, the catalog for the
    // lookups. If either is gone, the choices are returned as far as they were filled, with the
    // local destination preselected.
    if (!self || !catalog)
        co_return choices;
    // The offered rows do not carry the ReminderList values that validation needs, so the lists
    // are asked for a second time.
    const QList<ReminderList> lists = co_await m_catalog.reminderLists();
    if (!self || !catalog)
        co_return choices;

    // The key's presence decides, not its target: a stored key whose database was removed
    // preselects local, while a user with no key gets the first offered source.
    if (m_defaults.stringValue(lastDestinationKey)) {
        choices.preselected = validatedLastDestination(lists);
    } else {
        const auto firstSource = std::find_if(choices.offered.begin(), choices.offered.end(),
                                              [](const TaskDestination& d) { return !d.isLocal(); });
        // With only the local row on offer, `preselected` keeps its default.
        if (firstSource != choices.offered.end())
            choices.preselected = *firstSource;
    }
    co_return choices;
}

} // namespace velled
