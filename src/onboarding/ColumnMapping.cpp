/*
 * Maps the columns of a Trello board or Notion database to what the user works on now and where
 * finished tasks go. ColumnLoader fetches the columns of the flow's current item; the apply
 * functions put them into the flow's mark-doing state, with guesses on a first mapping or the
 * saved choices when remapping. The questions and rows are derived from that state, and
 * continueFromDone() turns it into a stored configuration before moving to the next item. A load
 * key naming the item ties the state to it: columns count as loaded while loadedForKey equals the
 * current key.
 */
#include "onboarding/ColumnMapping.h"

#include "sources/SourceSettings.h"

#include "onboarding/LoadFailureText.h"

#include "sources/notion/NotionApi.h"
#include "sources/notion/NotionClient.h"
#include "sources/notion/NotionModels.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloTokenStore.h"

#include <exception>

namespace velled {

namespace column_mapping {

namespace {

using Kind = OnboardingFlow::SourceKind::Kind;

// Gives nothing for an index outside the list, as when the flow stands past its last item: with
// two items, index 2 gives no id.
template <typename T>
std::optional<QString> idAt(const QList<T>& items, qint64 index)
{
    if (index < 0 || index >= items.size())
        return std::nullopt;
    return items.at(index).id;
}

// When remapping, choices saved earlier must survive a load; otherwise each load starts from fresh
// guesses.
bool isRemapping(const OnboardingFlow& flow) { return std::holds_alternative<OnboardingReconfigureSource>(flow.mode()); }

QString sourceName(const OnboardingFlow::SourceKind& source)
{
    // Both Notion kinds share a name, so a database and a page source in one run read "Notion →
    // Notion" in the chain. Without a default case the compiler can warn when a new kind has no
    // name.
    switch (source.kind) {
    case Kind::notionDatabase:
    case Kind::notionPage: return QStringLiteral("Notion");
    case Kind::trello: return QStringLiteral("Trello");
    case Kind::reminders: return QStringLiteral("Reminders");
    case Kind::obsidian: return QStringLiteral("Obsidian");
    }
    return {};
}

// The item's name when it is shown: only among two or more items.
std::optional<QString> shownItemName(const OnboardingFlow& flow)
{
    const std::optional<OnboardingItemName> item = flow.currentItemName();
    if (!item || item->count < 2)
        return std::nullopt;
    return item->name;
}

// Forgets a chosen column that is no longer among the valid ones; with an empty set any choice
// goes.
void keepOnly(std::optional<QString>& column, const QSet<QString>& valid)
{
    if (column && !valid.contains(*column))
        column.reset();
}

} // namespace

// Without a current source the answer is notionDatabase, not none. A load then ends with the
// selectionLost message, as currentItemId() has no id to give unless the flow is remapping. Notion
// pages, reminders and Obsidian have no columns and give none.
ItemKind itemKind(const OnboardingFlow& flow)
{
    const std::optional<OnboardingFlow::SourceKind> source = flow.currentSource();
    if (!source)
        return ItemKind::notionDatabase;
    switch (source->kind) {
    case Kind::trello: return ItemKind::trello;
    case Kind::notionDatabase: return ItemKind::notionDatabase;
    default: return ItemKind::none;
    }
}

std::optional<QString> currentItemId(const OnboardingFlow& flow)
{
    // Remapping names its item directly, so the lists selected in the flow are not consulted.
    if (const auto* remap = std::get_if<OnboardingReconfigureSource>(&flow.mode()))
        return remap->itemId;
    const std::optional<OnboardingFlow::SourceKind> source = flow.currentSource();
    if (!source)
        return std::nullopt;
    if (source->kind == Kind::trello)
        return idAt(flow.selectedTrelloBoards(), flow.currentItemInSourceIndex());
    if (source->kind == Kind::notionDatabase)
        return idAt(flow.selectedNotionDatabases(), flow.currentItemInSourceIndex());
    return std::nullopt;
}

std::optional<QString> currentWorkingColumnId(const OnboardingFlow& flow)
{
    switch (itemKind(flow)) {
    case ItemKind::trello: return flow.markDoingState().trelloWorkingListId;
    case ItemKind::notionDatabase: return flow.markDoingState().notionWorkingStatus;
    case ItemKind::none: break;
    }
    return std::nullopt;
}

std::optional<QString> currentDoneColumnId(const OnboardingFlow& flow)
{
    switch (itemKind(flow)) {
    case ItemKind::trello: return flow.markDoingState().trelloDoneListId;
    case ItemKind::notionDatabase: return flow.markDoingState().notionDoneStatus;
    case ItemKind::none: break;
    }
    return std::nullopt;
}

void setCurrentDoneColumnId(OnboardingFlow& flow, const std::optional<QString>& id)
{
    // The state is copied, changed and set back as a whole. Passing no id clears the choice, and
    // for a kind without columns the flow is left untouched.
    OnboardingMarkDoingState state = flow.markDoingState();
    switch (itemKind(flow)) {
    case ItemKind::trello: state.trelloDoneListId = id; break;
    case ItemKind::notionDatabase: state.notionDoneStatus = id; break;
    case ItemKind::none: return;
    }
    flow.setMarkDoingState(state);
}

// Names the item whose columns are wanted: board "b1" gives "trello:b1". With no id the bare
// prefix remains, and a kind without columns gives "n/a".
QString loadKey(const OnboardingFlow& flow)
{
    const QString id = currentItemId(flow).value_or(QString());
    switch (itemKind(flow)) {
    case ItemKind::trello: return loadKeyPrefix(OnboardingSourceKind::trello()) + id;
    case ItemKind::notionDatabase: return loadKeyPrefix(OnboardingSourceKind::notionDatabase()) + id;
    case ItemKind::none: break;
    }
    return QStringLiteral("n/a");
}

QString loadKeyPrefix(OnboardingSourceKind source)
{
    // The prefix keeps a board and a database with the same id text apart. loadKey() asks for
    // these two kinds alone; others give a null string.
    switch (source.kind) {
    case OnboardingSourceKind::Kind::trello: return QStringLiteral("trello:");
    case OnboardingSourceKind::Kind::notionDatabase: return QStringLiteral("notion-db:");
    default: return {};
    }
}

// Lists the columns in the reverse of their stored order, so A, B, C is shown as C, B, A. The save
// functions walk backwards too, which keeps the stored order equal to the shown one. A Notion
// option has no separate id here: its text is both id and label, so a renamed option no longer
// matches an earlier choice.
QList<ColumnEntry> columns(const OnboardingFlow& flow)
{
    QList<ColumnEntry> out;
    const OnboardingMarkDoingState& state = flow.markDoingState();
    switch (itemKind(flow)) {
    case ItemKind::trello:
        for (auto it = state.trelloLists.crbegin(); it != state.trelloLists.crend(); ++it)
            out << ColumnEntry{it->id, it->name};
        break;
    case ItemKind::notionDatabase:
        for (auto it = state.notionStatusOptions.crbegin(); it != state.notionStatusOptions.crend(); ++it)
            out << ColumnEntry{*it, *it};
        break;
    case ItemKind::none: break;
    }
    return out;
}

QList<ColumnRow> rows(const OnboardingFlow& flow)
{
    const OnboardingMarkDoingState& state = flow.markDoingState();
    const std::optional<QString> working = currentWorkingColumnId(flow);
    const std::optional<QString> done = currentDoneColumnId(flow);
    QList<ColumnRow> out;
    for (const ColumnEntry& entry : columns(flow)) {
        const bool selected = state.selectedColumns.contains(entry.id);
        // The suggested and working marks give way once the column is selected, while the done
        // mark is independent, so a column can be both selected and done. An unset working or done
        // id compares unequal to each entry.
        out << ColumnRow{entry, selected, !selected && state.suggestedColumnIds.contains(entry.id),
                         !selected && working == entry.id, done == entry.id};
    }
    return out;
}

void toggleColumn(OnboardingFlow& flow, const QString& id)
{
    OnboardingMarkDoingState state = flow.markDoingState();
    // remove() reports whether the id was there, so one call both tests and unselects. The last
    // column may be unselected too, and doingNote() then asks for one.
    if (!state.selectedColumns.remove(id))
        state.selectedColumns.insert(id);
    flow.setMarkDoingState(state);
}

QString doingTitle(const OnboardingFlow& flow)
{
    if (const std::optional<QString> name = shownItemName(flow))
        return QStringLiteral("In “%1”, where are the tasks you are to be working on now?").arg(*name);
    return QStringLiteral("Where are the tasks you're working on now?");
}

QString doingNote(const OnboardingFlow& flow)
{
    QStringList quoted;
    const QSet<QString>& selected = flow.markDoingState().selectedColumns;
    // Walks the columns rather than the set, which has no order of its own, so the names follow
    // the order on screen. Selected ids without a matching column are left out.
    for (const ColumnEntry& entry : columns(flow))
        if (selected.contains(entry.id))
            quoted << QStringLiteral("“%1”").arg(entry.label);
    if (quoted.isEmpty())
        return QStringLiteral("Pick at least one column above.");
    return QStringLiteral("Velled shows tasks in %1 when you pick what to work on.").arg(quoted.join(QStringLiteral(" + ")));
}

QString doneTitle(const OnboardingFlow& flow)
{
    if (const std::optional<QString> name = shownItemName(flow))
        return QStringLiteral("Where should a task in “%1” move when completed?").arg(*name);
    return QStringLiteral("Where should a task move when completed?");
}

std::optional<std::pair<QString, QString>> sourceChain(const OnboardingFlow& flow)
{
    // With Notion and Trello pending and the first being set up, this gives "Notion → Trello" and
    // "1 of 2". A single source needs no chain.
    const QList<OnboardingFlow::SourceKind>& pending = flow.pendingSources();
    if (pending.size() < 2)
        return std::nullopt;
    QStringList parts;
    for (const OnboardingFlow::SourceKind& source : pending)
        parts << (parts.isEmpty() ? sourceName(source) : QStringLiteral("→ ") + sourceName(source));
    return std::pair{parts.join(QLatin1Char(' ')),
                     QStringLiteral("%1 of %2").arg(flow.currentSourceIndex() + 1).arg(pending.size())};
}

std::optional<OnboardingItemName> itemPill(const OnboardingFlow& flow)
{
    const std::optional<OnboardingItemName> item = flow.currentItemName();
    if (!item || item->count < 2)
        return std::nullopt;
    return item;
}

// Progress is worth showing with several sources, or with several boards or databases in the
// current one.
bool showsProgressRow(const OnboardingFlow& flow)
{
    if (flow.pendingSources().size() >= 2)
        return true;
    switch (itemKind(flow)) {
    case ItemKind::trello: return flow.selectedTrelloBoardIds().size() > 1;
    case ItemKind::notionDatabase: return flow.selectedNotionDatabaseIds().size() > 1;
    case ItemKind::none: break;
    }
    return false;
}

bool ownerSwitchOffered(const OnboardingFlow& flow, bool notionOwnerKnown, bool trelloUserKnown)
{
    switch (itemKind(flow)) {
    case ItemKind::trello: return trelloUserKnown;
    // Filtering by owner needs a people property in the database as well as a known user; on
    // Trello the known user is enough.
    case ItemKind::notionDatabase: return flow.markDoingState().notionPeopleProperty.has_value() && notionOwnerKnown;
    case ItemKind::none: break;
    }
    return false;
}

bool columnsLoaded(const OnboardingFlow& flow) { return flow.markDoingState().loadedForKey == loadKey(flow); }

void beginLoad(OnboardingFlow& flow)
{
    // The columns of the item shown before stay with the flow for a later visit.
    flow.keepMappingState();
    OnboardingMarkDoingState state = flow.markDoingState();
    // Remapping drops what is about to be fetched again but keeps the selected, working and done
    // choices, which the apply functions then check against the new columns. Either branch leaves
    // loadedForKey empty, so columnsLoaded() is false until the load succeeds.
    if (isRemapping(flow)) {
        state.notionStatusOptions.clear();
        state.trelloLists.clear();
        state.suggestedColumnIds.clear();
        state.loadedForKey.reset();
    } else {
        state = OnboardingMarkDoingState{};
    }
    flow.setMarkDoingState(state);
}

void applyNotionSchema(OnboardingFlow& flow, const NotionDatabaseDetail& detail,
                       const std::optional<QString>& fetchedOwner, NotionApi* notion)
{
    NotionTokenStore* tokens = notion ? &notion->tokens() : nullptr;
    // Stored before the owner filter's default is worked out below, so an owner fetched just now
    // already counts. An empty id or one that is unchanged is not written.
    if (tokens && fetchedOwner && !fetchedOwner->isEmpty() && tokens->ownerUserId() != fetchedOwner)
        tokens->setOwnerUserId(*fetchedOwner);

    OnboardingMarkDoingState state = flow.markDoingState();
    state.notionTitleProperty = detail.titlePropertyName();
    state.notionPeopleProperty = detail.ownerPropertyName();
    const std::optional<NotionStatusColumn> status = detail.statusProperty();
    if (status) {
        state.notionStatusProperty = status->name;
        state.notionStatusKind = status->kind == NotionTodoSources::StatusKind::select
                                     ? OnboardingNotionStatusKind::select
                                     : OnboardingNotionStatusKind::status;
        state.notionStatusOptions = status->options;
    } else {
        // Clearing the options as well leaves nothing to match, so no column of an earlier schema
        // can stay chosen.
        state.notionStatusProperty.reset();
        state.notionStatusOptions.clear();
    }
    if (!isRemapping(flow)) {
        // A first mapping turns the owner filter on when it can work: the database has a people
        // property and the user's id is stored.
        state.ownerOnly = state.notionPeopleProperty.has_value() && tokens && tokens->ownerUserId().has_value();
        const NotionTodoSources::StatusClassification guess =
            NotionTodoSources::classifyStatuses(state.notionStatusOptions);
        state.notionWorkingStatus = guess.working;
        state.notionDoneStatus = guess.done;
        state.suggestedColumnIds = QSet<QString>(guess.next.cbegin(), guess.next.cend());
        // Just the guessed working column starts out selected; the guessed next columns are merely
        // suggested. If "Doing" is taken as working and "To do" as next, the user sees "Doing"
        // selected and "To do" marked.
        state.selectedColumns = guess.working ? QSet<QString>{*guess.working} : QSet<QString>{};
    } else {
        // The saved choices that still exist stay; without a status column none does.
        const QSet<QString> valid(state.notionStatusOptions.cbegin(), state.notionStatusOptions.cend());
        state.selectedColumns.intersect(valid);
        keepOnly(state.notionWorkingStatus, valid);
        keepOnly(state.notionDoneStatus, valid);
    }
    // The key is taken from the flow as it stands now, so a caller that waited for the network
    // must first check that the flow is still on the same item.
    state.loadedForKey = loadKey(flow);
    flow.setMarkDoingState(state);
}

void applyTrelloLists(OnboardingFlow& flow, const QList<TrelloListSummary>& lists, bool trelloUserKnown)
{
    OnboardingMarkDoingState state = flow.markDoingState();
    state.trelloLists = lists;
    // Same split as for Notion, but matched by list id, so a renamed list keeps its role when
    // remapping.
    if (!isRemapping(flow)) {
        const TrelloListMapping guess = autoMapLists(lists);
        state.trelloWorkingListId = guess.workingListId;
        state.trelloDoneListId = guess.doneListId;
        state.suggestedColumnIds = QSet<QString>(guess.nextListIds.cbegin(), guess.nextListIds.cend());
        state.ownerOnly = trelloUserKnown;
        state.selectedColumns = guess.workingListId ? QSet<QString>{*guess.workingListId} : QSet<QString>{};
    } else {
        QSet<QString> valid;
        for (const TrelloListSummary& list : lists)
            valid.insert(list.id);
        state.selectedColumns.intersect(valid);
        keepOnly(state.trelloWorkingListId, valid);
        keepOnly(state.trelloDoneListId, valid);
    }
    state.loadedForKey = loadKey(flow);
    flow.setMarkDoingState(state);
}

// The done question offers the same columns in the same order, including those selected as being
// worked on.
QList<ColumnEntry> doneColumns(const OnboardingFlow& flow) { return columns(flow); }

namespace {

// The item's name as the flow lists it, else as its stored configuration has it.
template <typename Item, typename Stored>
std::optional<QString> itemName(const QList<Item>& items, const QString& id, QString Item::*name, Stored stored)
{
    // The stored configuration is looked up after a miss only, so an item the flow does not list
    // can still be saved under its earlier name.
    for (const Item& item : items) {
        if (item.id == id)
            return item.*name;
    }
    return stored();
}

} // namespace

// Returns false and writes nothing when there is no current item or no name for it.
bool saveNotionMapping(const OnboardingFlow& flow, NotionTodoSources& configs, const SourceRun& run)
{
    const std::optional<QString> id = currentItemId(flow);
    if (!id)
        return false;
    const std::optional<QString> name = itemName(
        flow.notionDatabases(), *id, &NotionDatabaseItem::displayTitle,
        [&] { return configs.config(*id).transform([](const auto& stored) { return stored.databaseName; }); });
    if (!name)
        return false;
    const OnboardingMarkDoingState& state = flow.markDoingState();
    NotionTodoSources::SourceConfig config;
    config.databaseId = *id;
    config.databaseName = *name;
    config.statusPropertyName = state.notionStatusProperty.value_or(QString());
    // nextStatuses takes each selected option, the working one included. With To do, Doing, Done
    // and the first two selected, it becomes Doing, To do; workingStatus is then set to Doing on
    // top if that was the guess.
    for (auto it = state.notionStatusOptions.crbegin(); it != state.notionStatusOptions.crend(); ++it)
        if (state.selectedColumns.contains(*it))
            config.nextStatuses << *it;
    // The guessed working column counts only while the user keeps it selected.
    if (state.notionWorkingStatus && state.selectedColumns.contains(*state.notionWorkingStatus))
        config.workingStatus = state.notionWorkingStatus;
    config.doneStatus = state.notionDoneStatus;
    config.ownerPropertyName = state.notionPeopleProperty;
    config.ownerOnly = state.ownerOnly;
    config.titlePropertyName = state.notionTitleProperty;
    config.statusKind = state.notionStatusKind == OnboardingNotionStatusKind::select
                            ? NotionTodoSources::StatusKind::select
                            : NotionTodoSources::StatusKind::status;
    configs.setConfig(run, config);
    return true;
}

bool saveTrelloMapping(const OnboardingFlow& flow, TrelloBoardSources& configs, const SourceRun& run)
{
    const std::optional<QString> id = currentItemId(flow);
    if (!id)
        return false;
    const std::optional<QString> name = itemName(
        flow.trelloBoards(), *id, &TrelloBoardItem::name,
        [&] { return configs.config(*id).transform([](const auto& stored) { return stored.boardName; }); });
    if (!name)
        return false;
    const OnboardingMarkDoingState& state = flow.markDoingState();
    TrelloBoardSources::BoardConfig config;
    config.boardId = *id;
    config.boardName = *name;
    for (auto it = state.trelloLists.crbegin(); it != state.trelloLists.crend(); ++it)
        if (state.selectedColumns.contains(it->id))
            config.nextListIds << it->id;
    // As for Notion, a guessed working list that the user unselected is not saved as the working
    // one.
    if (state.trelloWorkingListId && state.selectedColumns.contains(*state.trelloWorkingListId))
        config.workingListId = state.trelloWorkingListId;
    config.doneListId = state.trelloDoneListId;
    config.ownerOnly = state.ownerOnly;
    // Names are kept for all loaded lists, not just the selected ones.
    for (const TrelloListSummary& list : state.trelloLists)
        config.listNames.insert(list.id, list.name);
    configs.addBoard(run, *id, *name);
    configs.upsert(run, config);
    return true;
}

void continueFromDone(OnboardingFlow& flow, const MappingServices& services)
{
    // The run and the item are read from the flow while it still stands on this source, so
    // advanceToNextItem() has to come last. A service that is null just means nothing is saved.
    const SourceRun run = flow.currentSource() ? flow.runOf(*flow.currentSource()) : SourceRun();
    switch (itemKind(flow)) {
    case ItemKind::notionDatabase:
        if (NotionTodoSources* configs = services.notionConfigs)
            saveNotionMapping(flow, *configs, run);
        break;
    case ItemKind::trello:
        if (TrelloBoardSources* configs = services.trelloConfigs)
            saveTrelloMapping(flow, *configs, run);
        break;
    case ItemKind::none: break;
    }
    flow.advanceToNextItem();
}

} // namespace column_mapping

// --- ColumnLoader ------------------------------------------------------------------


ColumnLoader::ColumnLoader(OnboardingFlow& flow, const MappingServices& services, QObject* parent)
    : QObject(parent), m_flow(&flow), m_services(services)
{
}

bool ColumnLoader::columnsReady() const
{
    return m_flow && !m_loading && !m_error && column_mapping::columnsLoaded(*m_flow);
}

// m_startedKey remembers the item a load was last started for, so repeated calls do not fetch
// again, not even after a failure; retryLoad() is the way to do that. Columns already in the flow
// are taken as they are.
void ColumnLoader::loadIfNeeded()
{
    if (!m_flow)
        return;
    const QString key = column_mapping::loadKey(*m_flow);
    if (m_startedKey == key)
        return;
    if (m_flow->markDoingState().loadedForKey == key) {
        m_startedKey = key;
        return;
    }
    // A QCoro task starts at once and runs on after its handle is gone, so the local can be
    // dropped here.
    [[maybe_unused]] QCoro::Task<void> running = load();
}

void ColumnLoader::retryLoad()
{
    if (!m_flow)
        return;
    m_error.reset();
    OnboardingMarkDoingState state = m_flow->markDoingState();
    // Without this run() would return early if the flow still held columns for the item. Passing
    // true also skips the kept state, so a retry really fetches.
    state.loadedForKey.reset();
    m_flow->setMarkDoingState(state);
    [[maybe_unused]] QCoro::Task<void> running = run(true);
}

// Records the text for the newest run only. It sends no signal and leaves m_loading alone; run()
// does both after the awaited load returns.
void ColumnLoader::fail(quint64 generation, const QString& text)
{
    if (!isCurrent(generation))
        return;
    m_error = text;
}

QCoro::Task<void> ColumnLoader::load() { return run(false); }

QCoro::Task<void> ColumnLoader::run(bool fetch)
{
    if (!m_flow)
        co_return;
    const QString key = column_mapping::loadKey(*m_flow);
    m_startedKey = key;
    if (m_flow->markDoingState().loadedForKey == key)
        co_return;
    // Each run takes a new number, so an older one still waiting on the network can tell that its
    // result and its end no longer matter.
    const quint64 generation = ++m_generation;
    QPointer<ColumnLoader> self(this);
    m_error.reset();
    // An item mapped earlier in this run shows what the user chose there.
    if (!fetch) {
        if (const std::optional<OnboardingMarkDoingState> kept = m_flow->keptMappingState(key)) {
            // The state on display is put away before the kept one replaces it. m_loading is
            // cleared here because an older load, now outdated, will no longer do so itself.
            m_flow->keepMappingState();
            m_flow->setMarkDoingState(*kept);
            m_loading = false;
            Q_EMIT changed();
            co_return;
        }
    }
    m_loading = true;
    Q_EMIT changed();
    column_mapping::beginLoad(*m_flow);
    switch (column_mapping::itemKind(*m_flow)) {
    case column_mapping::ItemKind::trello: {
        QCoro::Task<void> task = loadTrello(generation, key);
        co_await std::move(task);
        break;
    }
    case column_mapping::ItemKind::notionDatabase: {
        QCoro::Task<void> task = loadNotion(generation, key);
        co_await std::move(task);
        break;
    }
    case column_mapping::ItemKind::none:
        fail(generation, column_mapping::selectionLost);
        break;
    }
    // The loader may have been destroyed during the wait, so members are reached through self from
    // here on. An outdated run must not end the loading state of the newer one.
    if (self && self->isCurrent(generation)) {
        self->m_loading = false;
        Q_EMIT self->changed();
    }
}

// The key is taken by value so that it lives in the coroutine's frame across the waits.
QCoro::Task<void> ColumnLoader::loadNotion(quint64 generation, QString key)
{
    QPointer<ColumnLoader> self(this);
    QPointer<OnboardingFlow> flow = m_flow;
    const std::optional<QString> id = column_mapping::currentItemId(*flow);
    QPointer<NotionApi> api(m_services.notion);
    // The columns are the source run's that asked; once it is over they are nobody's.
    const SourceRun sourceRun = flow->currentSource() ? flow->runOf(*flow->currentSource()) : SourceRun();
    if (!id || !api || !api->tokens().isConnected()) {
        fail(generation, column_mapping::selectionLost);
        co_return;
    }
    // Remembered so that a change of workspace during the requests can be noticed below.
    const std::optional<QString> usedToken = api->tokens().token();
    const std::unique_ptr<NotionClient> client = api->client();
    std::optional<NotionDatabaseDetail> detail;
    std::exception_ptr failure;
    try {
        QCoro::Task<NotionDatabaseDetail> request = client->getDatabase(*id);
        detail = co_await std::move(request);
    } catch (...) {
        // Kept rather than reported at once, because the loader and the flow must first be checked
        // for still being there.
        failure = std::current_exception();
    }
    if (!self || !flow)
        co_return;
    if (failure) {
        self->fail(generation, loadFailureText(failure, QStringLiteral("loading the columns")));
        co_return;
    }
    std::optional<QString> owner;
    try {
        QCoro::Task<std::optional<QString>> request = client->fetchOwnerUserId();
        owner = co_await std::move(request);
    } catch (...) {
        // Without it the owner filter defaults from the id stored earlier.
    }
    // The generation catches a newer load, the key catches a flow that moved to another item
    // without one, and the source run catches a run that is over. Any of these drops the result
    // instead of writing it to the wrong item.
    if (!self || !flow || !self->isCurrent(generation) || column_mapping::loadKey(*flow) != key || !sourceRun.isCurrent())
        co_return;
    // The owner belongs to the token that asked; a workspace connected since has its own.
    if (!api || api->tokens().token() != usedToken)
        owner.reset();
    column_mapping::applyNotionSchema(*flow, *detail, owner, api.data());
}

QCoro::Task<void> ColumnLoader::loadTrello(quint64 generation, QString key)
{
    QPointer<ColumnLoader> self(this);
    QPointer<OnboardingFlow> flow = m_flow;
    const std::optional<QString> id = column_mapping::currentItemId(*flow);
    QPointer<TrelloTokenStore> tokens(m_services.trelloTokens);
    const SourceRun sourceRun = flow->currentSource() ? flow->runOf(*flow->currentSource()) : SourceRun();
    if (!id || !tokens || !tokens->isConnected()) {
        fail(generation, column_mapping::selectionLost);
        co_return;
    }
    // Unlike Notion, no request for the user follows: the id is read from the token store at the
    // end.
    const TrelloClient client(tokens->token().value_or(QString()), m_services.trelloEndpoint, tokens.data());
    QList<TrelloClient::ListSummary> lists;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<TrelloClient::ListSummary>> request = client.lists(*id);
        lists = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !flow)
        co_return;
    if (failure) {
        self->fail(generation, loadFailureText(failure, QStringLiteral("loading the columns")));
        co_return;
    }
    // The same three checks as in loadNotion(), made right before the flow is changed.
    if (!self->isCurrent(generation) || column_mapping::loadKey(*flow) != key || !sourceRun.isCurrent())
        co_return;
    QList<TrelloListSummary> columns;
    for (const TrelloClient::ListSummary& list : lists)
        columns << TrelloListSummary{list.id, list.name, list.closed, list.pos};
    // If the token store went away during the request, the user counts as unknown, so a first
    // mapping starts with the owner filter off.
    column_mapping::applyTrelloLists(*flow, columns, tokens && tokens->userId().has_value());
}

} // namespace velled
