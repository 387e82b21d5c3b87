/*
 * Holds the state of the setup wizard and moves through its steps. The list of steps is not
 * stored: it is worked out on each request from the mode, the chosen tools, the pending sources
 * and the number of selected items, and the step index points into it. Setters signal only real
 * changes, and a Batch gathers those of a larger move into one. On arrival at a source's step its
 * settings are opened in SourceTransactions, and on leaving they are either finished or put back.
 * The order of calls therefore matters: whatever depends on the current step is read before
 * selections are cleared.
 */
#include "onboarding/OnboardingFlow.h"

#include "onboarding/ColumnMapping.h"
#include "onboarding/SourceTransactions.h"
#include "platform/Observable.h"

#include <algorithm>
#include <utility>

namespace velled {

using Step = OnboardingFlow::Step;
using SourceKind = OnboardingFlow::SourceKind;

QString OnboardingFlow::stepName(Step step)
{
    // There is no default case, so a compiler can warn when a new step has no name here. A value
    // outside the enum gives an empty string.
    switch (step) {
    case Step::welcome: return QStringLiteral("welcome");
    case Step::founderNote: return QStringLiteral("founderNote");
    case Step::toolPicker: return QStringLiteral("toolPicker");
    case Step::notionMode: return QStringLiteral("notionMode");
    case Step::connectSource: return QStringLiteral("connectSource");
    case Step::obsidianMode: return QStringLiteral("obsidianMode");
    case Step::pickDatabase: return QStringLiteral("pickDatabase");
    case Step::markDoing: return QStringLiteral("markDoing");
    case Step::markDone: return QStringLiteral("markDone");
    case Step::pickTimeWindow: return QStringLiteral("pickTimeWindow");
    case Step::sourceComplete: return QStringLiteral("sourceComplete");
    case Step::dayLine: return QStringLiteral("dayLine");
    case Step::firstVell: return QStringLiteral("firstVell");
    case Step::finale: return QStringLiteral("finale");
    }
    return {};
}

OnboardingFlow::OnboardingFlow(QObject* parent) : QObject(parent) {}

OnboardingFlow::~OnboardingFlow() = default;

// Holds back the signals while it lives. Batches nest, and only the end of the outermost one
// signals: skipSource opens one, and putBack, moveToNextSource and moveTo open theirs inside it,
// yet listeners hear of the result once, when the flow is consistent again.
struct OnboardingFlow::Batch {
    OnboardingFlow& flow;
    explicit Batch(OnboardingFlow& f) : flow(f) { ++flow.m_batchDepth; }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch()
    {
        if (--flow.m_batchDepth > 0)
            return;
        // Both flags are taken and cleared before the first signal. A slot that changes the flow
        // in response then starts from clean flags, and its own changes are not mixed up with
        // those being reported.
        const bool changed = std::exchange(flow.m_batchChanged, false);
        const bool moved = std::exchange(flow.m_batchMoved, false);
        if (changed)
            Q_EMIT flow.changed();
        if (moved)
            Q_EMIT flow.currentStepIndexChanged();
    }
};

// The common path of the setters: an equal value is dropped without a signal, so slots that set
// what is already there do not cause endless rounds of updates.
template <typename T, typename U>
void OnboardingFlow::assign(T& field, U&& value)
{
    if (setIfChanged(field, std::forward<U>(value)))
        notify();
}

void OnboardingFlow::notify()
{
    if (m_batchDepth > 0)
        m_batchChanged = true;
    else
        Q_EMIT changed();
}

void OnboardingFlow::setMode(const Mode& mode) { assign(m_mode, mode); }

void OnboardingFlow::setOfferedSteps(std::function<bool(Step)> offered)
{
    // Functions cannot be compared, so this setter signals each time it is called. An empty
    // function means that all steps are offered.
    m_offered = std::move(offered);
    notify();
}

void OnboardingFlow::setSelectedTools(const QSet<ToolKind>& tools) { assign(m_selectedTools, tools); }

void OnboardingFlow::toggleTool(ToolKind tool)
{
    // Works on a copy, so that setSelectedTools can compare old with new and signal. remove
    // returns false when the tool was not in the set, and then it is added.
    QSet<ToolKind> tools = m_selectedTools;
    if (!tools.remove(tool))
        tools.insert(tool);
    setSelectedTools(tools);
}

void OnboardingFlow::setNotionMode(std::optional<NotionMode> mode) { assign(m_notionMode, mode); }
void OnboardingFlow::setPendingSources(const QList<SourceKind>& sources) { assign(m_pendingSources, sources); }
void OnboardingFlow::setCurrentSourceIndex(qint64 index) { assign(m_currentSourceIndex, index); }
void OnboardingFlow::setCurrentItemInSourceIndex(qint64 index) { assign(m_currentItemInSourceIndex, index); }
void OnboardingFlow::setFirstVellTitle(std::optional<QString> title) { assign(m_firstVellTitle, std::move(title)); }
void OnboardingFlow::setLaunchAtLogin(bool on) { assign(m_launchAtLogin, on); }
void OnboardingFlow::setReserveSpaceDecided(bool decided) { assign(m_reserveSpaceDecided, decided); }

// The index is stored as given, without a check against the list; currentStep and
// sourceOfCurrentEntry clamp it when they read it. Outside a batch, changed comes before
// currentStepIndexChanged, the same order in which a Batch reports them.
void OnboardingFlow::setCurrentStepIndex(qint64 index)
{
    if (!setIfChanged(m_currentStepIndex, index))
        return;
    // A new step means a new visit, so openSourceShown may note the ticks of a pick step once
    // more.
    m_shownTicksNoted = false;
    notify();
    if (m_batchDepth > 0)
        m_batchMoved = true;
    else
        Q_EMIT currentStepIndexChanged();
}

void OnboardingFlow::setNotionDatabases(const QList<NotionDatabaseItem>& items) { assign(m_notionDatabases, items); }
void OnboardingFlow::setNotionPages(const QList<NotionPageItem>& items) { assign(m_notionPages, items); }
void OnboardingFlow::setTrelloBoards(const QList<TrelloBoardItem>& items) { assign(m_trelloBoards, items); }
void OnboardingFlow::setRemindersLists(const QList<ReminderListItem>& items) { assign(m_remindersLists, items); }

void OnboardingFlow::setLoadingList(SourceKind source, bool loading)
{
    QSet<int> loadingLists = m_loadingLists;
    if (loading)
        loadingLists.insert(int(source.kind));
    else
        loadingLists.remove(int(source.kind));
    assign(m_loadingLists, loadingLists);
}
void OnboardingFlow::setSelectedNotionDatabaseIds(const QSet<QString>& ids) { assign(m_selectedNotionDatabaseIds, ids); }
void OnboardingFlow::setSelectedNotionPageIds(const QSet<QString>& ids) { assign(m_selectedNotionPageIds, ids); }
void OnboardingFlow::setSelectedTrelloBoardIds(const QSet<QString>& ids) { assign(m_selectedTrelloBoardIds, ids); }
void OnboardingFlow::setSelectedRemindersListIds(const QSet<QString>& ids) { assign(m_selectedRemindersListIds, ids); }
void OnboardingFlow::setMarkDoingState(const MarkDoingState& state) { assign(m_markDoingState, state); }

void OnboardingFlow::resetMarkDoingState()
{
    // The state is stored before it is emptied; otherwise going back to an item would find its
    // columns and choices gone.
    keepMappingState();
    setMarkDoingState(MarkDoingState{});
}

void OnboardingFlow::keepMappingState()
{
    // A state without a key was not loaded for any item and is not worth keeping. A second state
    // with the same key replaces the first.
    if (m_markDoingState.loadedForKey)
        m_keptMappingStates.insert(*m_markDoingState.loadedForKey, m_markDoingState);
}

// Empty when nothing was kept under the key, or when putBack has since removed it along with its
// source.
std::optional<OnboardingFlow::MarkDoingState> OnboardingFlow::keptMappingState(const QString& key) const
{
    const auto it = m_keptMappingStates.constFind(key);
    if (it == m_keptMappingStates.constEnd())
        return std::nullopt;
    return *it;
}

void OnboardingFlow::setSourceSettings(std::unique_ptr<SourceTransactions> settings)
{
    m_sourceSettings = std::move(settings);
    // The flow may already stand on a source's step when the settings arrive, so that source is
    // opened at once and not only at the next move.
    openSourceShown();
}

// Goes by the entry of the step shown, not by m_currentSourceIndex. With Trello pending and one
// board selected, a first launch with all steps offered has connectSource at index 3 and dayLine
// at 7: index 4 gives Trello, index 7 gives nothing. An index beyond the list counts as its last
// entry.
std::optional<SourceKind> OnboardingFlow::sourceOfCurrentEntry() const
{
    const QList<StepEntry> entries = stepEntries();
    if (entries.isEmpty())
        return std::nullopt;
    const StepEntry& entry = entries.at(std::clamp<qint64>(m_currentStepIndex, 0, entries.size() - 1));
    if (!entry.source || *entry.source < 0 || *entry.source >= m_pendingSources.size())
        return std::nullopt;
    return m_pendingSources.at(*entry.source);
}

void OnboardingFlow::openSourceShown()
{
    const std::optional<SourceKind> source = sourceOfCurrentEntry();
    // The exchange stands last so that it runs only on a pick step; it then lets the ticks be
    // noted once per visit, as they were on arrival. They are united with those of earlier visits,
    // so an item ticked then and unticked since still counts as one that was shown ticked.
    if (source && currentStep() == Step::pickDatabase && !std::exchange(m_shownTicksNoted, true))
        m_shownTicked[int(source->kind)].unite(selectionOf(*source));
    if (!m_sourceSettings)
        return;
    // A source is opened before it is shown. On steps without a source nothing is opened, and show
    // gets the empty value.
    if (source)
        m_sourceSettings->open(*source);
    m_sourceSettings->show(source);
}

SourceRun OnboardingFlow::runOf(SourceKind source) const
{
    return m_sourceSettings ? m_sourceSettings->run(source) : SourceRun();
}

const QSet<QString>& OnboardingFlow::selectionOf(SourceKind source) const
{
    // The function returns a reference, so the case without a selection needs an object that
    // outlives the call. The other references point at the live sets and change with the next
    // setter.
    static const QSet<QString> none;
    switch (source.kind) {
    case SourceKind::Kind::notionDatabase: return m_selectedNotionDatabaseIds;
    case SourceKind::Kind::notionPage: return m_selectedNotionPageIds;
    case SourceKind::Kind::trello: return m_selectedTrelloBoardIds;
    case SourceKind::Kind::reminders: return m_selectedRemindersListIds;
    case SourceKind::Kind::obsidian: return none;
    }
    return none;
}

// Covers only what the loaded list holds. With the list empty or not read yet, the result is empty
// too.
QSet<QString> OnboardingFlow::shownIdsOf(SourceKind source) const
{
    QSet<QString> ids;
    const auto add = [&](const auto& items) {
        for (const auto& item : items)
            ids.insert(item.id);
    };
    switch (source.kind) {
    case SourceKind::Kind::notionDatabase: add(m_notionDatabases); break;
    case SourceKind::Kind::notionPage: add(m_notionPages); break;
    case SourceKind::Kind::trello: add(m_trelloBoards); break;
    case SourceKind::Kind::reminders: add(m_remindersLists); break;
    case SourceKind::Kind::obsidian: break;
    }
    return ids;
}

// Hands over three sets for the pick step being left: the ids on the list, the ids seen ticked on
// arrival, and the ids ticked now. Together they tell an item the user unticked from one that was
// not on the list. It reads the current step, so it has to run before the move.
void OnboardingFlow::settlePickStep()
{
    if (!m_sourceSettings || currentStep() != Step::pickDatabase)
        return;
    if (const std::optional<SourceKind> source = sourceOfCurrentEntry())
        m_sourceSettings->leavePickStep(*source, {shownIdsOf(*source), shownTicked(*source), selectionOf(*source)});
}

// Undoes a source: its settings go back, and the flow forgets its lists, selection, ticks and kept
// mappings. Without SourceTransactions the flow's own part is still cleared.
void OnboardingFlow::putBack(SourceKind source)
{
    const Batch batch(*this);
    if (m_sourceSettings)
        m_sourceSettings->putBack(source);
    // What was read from the source's old settings (another folder, vault or account may
    // be connected next) is loaded again when it is needed.
    switch (source.kind) {
    case SourceKind::Kind::notionDatabase:
        setNotionDatabases({});
        setSelectedNotionDatabaseIds({});
        break;
    case SourceKind::Kind::notionPage:
        setNotionPages({});
        setSelectedNotionPageIds({});
        break;
    case SourceKind::Kind::trello:
        setTrelloBoards({});
        setSelectedTrelloBoardIds({});
        break;
    case SourceKind::Kind::reminders:
        setRemindersLists({});
        setSelectedRemindersListIds({});
        break;
    case SourceKind::Kind::obsidian:
        break;
    }
    forgetShownTicks(source);
    // A load still out for it is not the new run's.
    setLoadingList(source, false);
    // The prefix covers all items of this source. The test for an empty one is essential: each
    // string starts with the empty string, so without it the mappings of the other sources would
    // be erased as well.
    const QString mapped = column_mapping::loadKeyPrefix(source);
    if (!mapped.isEmpty())
        m_keptMappingStates.removeIf([&](const auto& kept) { return kept.key().startsWith(mapped); });
    forgetFirstVellCandidates();
}

void OnboardingFlow::finish(SourceKind source)
{
    if (m_sourceSettings)
        m_sourceSettings->finish(source);
    // The first task is looked for again in what the sources now hold.
    forgetFirstVellCandidates();
}

// Raising the generation makes a load still under way out of date. If load 5 is running, the
// counter goes to 6, and endFirstVellCandidatesLoad(5) later returns false.
void OnboardingFlow::forgetFirstVellCandidates()
{
    ++m_candidatesGeneration;
    setFirstVellCandidates({});
    assign(m_isLoadingFirstVellCandidates, false);
}

// Returns the number the caller has to hand back at the end. Starting a second load makes the
// first one stale in the same way as forgetting the candidates does.
quint64 OnboardingFlow::beginFirstVellCandidatesLoad()
{
    assign(m_isLoadingFirstVellCandidates, true);
    return ++m_candidatesGeneration;
}

bool OnboardingFlow::endFirstVellCandidatesLoad(quint64 load)
{
    // A false result tells the caller to drop what it loaded. The loading flag is left alone then,
    // because it belongs to a newer load or has been cleared already.
    if (load != m_candidatesGeneration)
        return false;
    assign(m_isLoadingFirstVellCandidates, false);
    return true;
}

// Puts back the sources held in the settings whose tool, or Notion mode, is no longer chosen. With
// mode database the page source goes and the database source stays; with both, the two stay.
void OnboardingFlow::putBackDroppedSources()
{
    if (!m_sourceSettings)
        return;
    const bool notion = m_selectedTools.contains(ToolKind::notion);
    // Notion with no mode chosen yet drops neither kind: the mode step decides.
    const auto chosen = [&](SourceKind::Kind kind) {
        switch (kind) {
        case SourceKind::Kind::notionDatabase: return notion && m_notionMode != NotionMode::page;
        case SourceKind::Kind::notionPage: return notion && m_notionMode != NotionMode::database;
        case SourceKind::Kind::trello: return m_selectedTools.contains(ToolKind::trello);
        case SourceKind::Kind::reminders: return m_selectedTools.contains(ToolKind::reminders);
        case SourceKind::Kind::obsidian: return m_selectedTools.contains(ToolKind::obsidian);
        }
        // A kind outside the enum counts as chosen, so it is not put back.
        return true;
    };
    const Batch batch(*this);
    for (const SourceKind& source : m_sourceSettings->held())
        if (!chosen(source.kind))
            putBack(source);
}

void OnboardingFlow::putBackOpenSources()
{
    if (!m_sourceSettings)
        return;
    // In progress: a source never finished, and the one whose step is shown (gone back
    // into, it is left as a Skip there would leave it).
    const std::optional<SourceKind> shown = sourceOfCurrentEntry();
    // The source shown was read before the loop for a reason: putBack clears selections, which
    // shortens the step list, and the same index could then name a step of another source or of
    // none.
    const Batch batch(*this);
    for (const SourceKind& source : m_sourceSettings->held())
        if (!m_sourceSettings->isFinished(source) || source == shown)
            putBack(source);
    // Comes after the loop, since the put-backs still go through the same settings.
    m_sourceSettings->end();
}

void OnboardingFlow::setFirstVellCandidates(const QList<TaskCandidate>& candidates) { assign(m_firstVellCandidates, candidates); }

// --- step lists -------------------------------------------------------------------

QList<OnboardingFlow::StepEntry> OnboardingFlow::offeredOnly(QList<StepEntry> entries) const
{
    // With no filter set the list passes unchanged.
    if (m_offered)
        entries.removeIf([this](const StepEntry& e) { return !m_offered(e.step); });
    return entries;
}

namespace {

using StepEntry = OnboardingFlow::StepEntry;

QList<Step> stepsOf(const QList<StepEntry>& entries)
{
    QList<Step> steps;
    steps.reserve(entries.size());
    for (const StepEntry& e : entries)
        steps << e.step;
    return steps;
}

// The mapping pair of every selected database or board of one source.
void appendPairs(QList<StepEntry>& entries, qint64 source, qsizetype count)
{
    // Each item's two steps stay together: a count of 2 gives doing 0, done 0, doing 1, done 1. A
    // count of 0 adds nothing, so the pairs appear only when something is ticked.
    for (qsizetype i = 0; i < count; ++i)
        entries << StepEntry{Step::markDoing, source, i} << StepEntry{Step::markDone, source, i};
}

} // namespace

// The list grows while the user chooses. The new entries come after the step where the choice is
// made, so the index of that step stays right. Trello alone with two boards gives 12 steps when
// all are offered: three opening ones, connect and pick, two pairs, three closing ones.
QList<OnboardingFlow::StepEntry> OnboardingFlow::firstLaunchEntries() const
{
    QList<StepEntry> entries{{Step::welcome, {}}, {Step::founderNote, {}}, {Step::toolPicker, {}}};
    if (m_selectedTools.contains(ToolKind::notion))
        entries << StepEntry{Step::notionMode, {}};
    for (qint64 i = 0; i < m_pendingSources.size(); ++i) {
        const auto add = [&](Step step) { entries << StepEntry{step, i}; };
        add(Step::connectSource);
        switch (m_pendingSources.at(i).kind) {
        case SourceKind::Kind::obsidian:
            add(Step::obsidianMode);
            break;
        case SourceKind::Kind::notionDatabase:
            add(Step::pickDatabase);
            appendPairs(entries, i, m_selectedNotionDatabaseIds.size());
            break;
        case SourceKind::Kind::notionPage:
            add(Step::pickDatabase);
            break;
        case SourceKind::Kind::trello:
            add(Step::pickDatabase);
            appendPairs(entries, i, m_selectedTrelloBoardIds.size());
            break;
        case SourceKind::Kind::reminders:
            add(Step::pickDatabase);
            add(Step::pickTimeWindow);
            break;
        }
    }
    entries << StepEntry{Step::dayLine, {}} << StepEntry{Step::firstVell, {}} << StepEntry{Step::finale, {}};
    return offeredOnly(entries);
}

// Leaves out the connect step of a source that is already connected. The callbacks are asked on
// each call, so the list gets shorter once a connection is made, and an index from before may then
// stand for another step.
QList<OnboardingFlow::StepEntry> OnboardingFlow::addSourceEntries() const
{
    // A callback that was not set counts as not connected, which keeps the connect step in the
    // list.
    const auto connected = [](const std::function<bool()>& f) { return f && f(); };
    QList<StepEntry> entries;
    for (qint64 i = 0; i < m_pendingSources.size(); ++i) {
        const auto add = [&](Step step) { entries << StepEntry{step, i}; };
        switch (m_pendingSources.at(i).kind) {
        case SourceKind::Kind::notionDatabase:
        case SourceKind::Kind::notionPage:
            if (!connected(notionConnected))
                add(Step::connectSource);
            add(Step::pickDatabase);
            if (m_pendingSources.at(i).kind == SourceKind::Kind::notionDatabase)
                appendPairs(entries, i, m_selectedNotionDatabaseIds.size());
            break;
        case SourceKind::Kind::trello:
            if (!connected(trelloConnected))
                add(Step::connectSource);
            add(Step::pickDatabase);
            appendPairs(entries, i, m_selectedTrelloBoardIds.size());
            break;
        case SourceKind::Kind::reminders:
            // Reminders goes through its four steps whether connected or not, and it is the only
            // source here that ends with sourceComplete.
            for (Step step : {Step::connectSource, Step::pickDatabase, Step::pickTimeWindow, Step::sourceComplete})
                add(step);
            break;
        case SourceKind::Kind::obsidian:
            if (!connected(obsidianConnected))
                add(Step::connectSource);
            add(Step::obsidianMode);
            break;
        }
    }
    entries = offeredOnly(entries);
    // A settings run is not left without a step: when nothing remains, a single connect step
    // without a source stands in.
    return entries.isEmpty() ? QList<StepEntry>{{Step::connectSource, {}}} : entries;
}

QList<OnboardingFlow::StepEntry> OnboardingFlow::reconfigureEntries() const
{
    QList<StepEntry> entries;
    for (qint64 i = 0; i < m_pendingSources.size(); ++i) {
        const SourceKind::Kind kind = m_pendingSources.at(i).kind;
        // One pair for each source, however many items are selected. Sources that have no columns
        // to map add nothing.
        if (kind == SourceKind::Kind::notionDatabase || kind == SourceKind::Kind::trello)
            appendPairs(entries, i, 1);
    }
    entries = offeredOnly(entries);
    return entries.isEmpty() ? QList<StepEntry>{{Step::connectSource, {}}} : entries;
}

QList<OnboardingFlow::StepEntry> OnboardingFlow::stepEntries() const
{
    if (std::holds_alternative<AddSource>(m_mode))
        return addSourceEntries();
    if (std::holds_alternative<ReconfigureSource>(m_mode))
        return reconfigureEntries();
    return firstLaunchEntries();
}

QList<Step> OnboardingFlow::firstLaunchSteps() const { return stepsOf(firstLaunchEntries()); }
QList<Step> OnboardingFlow::addSourceSteps() const { return stepsOf(addSourceEntries()); }
QList<Step> OnboardingFlow::reconfigureSteps() const { return stepsOf(reconfigureEntries()); }
QList<Step> OnboardingFlow::steps() const { return stepsOf(stepEntries()); }

Step OnboardingFlow::currentStep() const
{
    const QList<Step> list = steps();
    if (list.isEmpty())
        return Step::welcome; // a first launch offering no step at all
    // When the list has become shorter than the index, the last step counts as current: index 9 in
    // a list of 7 gives the entry at 6.
    return list.at(std::clamp<qint64>(m_currentStepIndex, 0, list.size() - 1));
}

// Narrower than sourceOfCurrentEntry: it goes by m_currentSourceIndex and answers only on the five
// steps named here. On pickTimeWindow and sourceComplete it is empty, although those entries do
// belong to a source.
std::optional<SourceKind> OnboardingFlow::currentSource() const
{
    if (m_currentSourceIndex < 0 || m_currentSourceIndex >= m_pendingSources.size())
        return std::nullopt;
    switch (currentStep()) {
    case Step::connectSource:
    case Step::obsidianMode:
    case Step::pickDatabase:
    case Step::markDoing:
    case Step::markDone:
        return m_pendingSources.at(m_currentSourceIndex);
    default:
        return std::nullopt;
    }
}

// Counts only the items that get a mapping pair. The 0 for the other kinds sends advanceToNextItem
// straight on to the next source.
qint64 OnboardingFlow::selectedItemCount(SourceKind source) const
{
    switch (source.kind) {
    case SourceKind::Kind::notionDatabase: return m_selectedNotionDatabaseIds.size();
    case SourceKind::Kind::trello: return m_selectedTrelloBoardIds.size();
    default: return 0;
    }
}

QList<NotionDatabaseItem> OnboardingFlow::selectedNotionDatabases() const
{
    QList<NotionDatabaseItem> out;
    // Walks the loaded list and not the set of ids, as a set has no fixed order and the item index
    // must mean the same database each time. An id that is selected but not on the list is left
    // out, so the result can be shorter than the selection.
    for (const NotionDatabaseItem& item : m_notionDatabases)
        if (m_selectedNotionDatabaseIds.contains(item.id))
            out << item;
    return out;
}

QList<TrelloBoardItem> OnboardingFlow::selectedTrelloBoards() const
{
    QList<TrelloBoardItem> out;
    for (const TrelloBoardItem& item : m_trelloBoards)
        if (m_selectedTrelloBoardIds.contains(item.id))
            out << item;
    return out;
}

std::optional<OnboardingFlow::ItemName> OnboardingFlow::currentItemName() const
{
    const std::optional<SourceKind> source = currentSource();
    if (!source)
        return std::nullopt;
    QStringList names;
    if (source->kind == SourceKind::Kind::notionDatabase) {
        for (const NotionDatabaseItem& item : selectedNotionDatabases())
            names << item.displayTitle;
    } else if (source->kind == SourceKind::Kind::trello) {
        for (const TrelloBoardItem& item : selectedTrelloBoards())
            names << item.name;
    } else {
        return std::nullopt;
    }
    // The names cover only items on the loaded list, so an index that is valid for the selection
    // can still fall outside them; then there is no name to show.
    if (m_currentItemInSourceIndex < 0 || m_currentItemInSourceIndex >= names.size())
        return std::nullopt;
    // The position is the index plus one: index 1 of three databases gives count 3 and position 2.
    return ItemName{names.at(m_currentItemInSourceIndex), names.size(), m_currentItemInSourceIndex + 1};
}

bool OnboardingFlow::canSkipCurrentStep() const
{
    switch (currentStep()) {
    case Step::welcome:
    case Step::founderNote:
    case Step::toolPicker:
    case Step::notionMode:
    case Step::obsidianMode:
    case Step::firstVell:
    case Step::finale:
        return false;
    case Step::dayLine:
        // The day-line step can be skipped once the question of reserving space is settled, or
        // while the window guardian is active. A guardian callback that was not set counts as
        // inactive.
        return m_reserveSpaceDecided || (windowGuardianActive && windowGuardianActive());
    default:
        return true;
    }
}

// --- moving -----------------------------------------------------------------------

void OnboardingFlow::terminate()
{
    if (onTerminate)
        onTerminate();
}

// The one way to a step by index that also brings the source along. Entries without a source leave
// the source and item index as they were.
void OnboardingFlow::moveTo(qint64 index)
{
    const QList<StepEntry> entries = stepEntries();
    const Batch batch(*this);
    if (index >= 0 && index < entries.size()) {
        if (const std::optional<qint64> source = entries.at(index).source) {
            // Source and item are set ahead of the step, and all within the batch, so no listener
            // sees the new step with the old source.
            setCurrentSourceIndex(*source);
            setCurrentItemInSourceIndex(entries.at(index).item);
        }
    }
    setCurrentStepIndex(index);
    openSourceShown();
}

void OnboardingFlow::advance()
{
    // Must come first: it needs the pick step to be still the current one, and the steps counted
    // next are those after the selection was settled.
    settlePickStep();
    const qint64 count = steps().size();
    if (m_currentStepIndex < count - 1) {
        moveTo(m_currentStepIndex + 1);
        return;
    }
    // A first launch that does not offer its closing steps ends where its list ends.
    if (isFirstLaunch() && !steps().contains(Step::finale))
        terminate();
}

void OnboardingFlow::goBack()
{
    // Going back settles and puts back nothing, so what was chosen so far remains. On the first
    // step it does nothing.
    if (m_currentStepIndex >= 1)
        moveTo(m_currentStepIndex - 1);
}

// The inner block ends the batch before terminate is called, so listeners have the final state
// when the run is ended.
void OnboardingFlow::jumpToFinale()
{
    {
        const Batch batch(*this);
        // The footer's Skip leaves the source of the step it is pressed on.
        if (const std::optional<SourceKind> source = sourceOfCurrentEntry())
            putBack(*source);
        // Read after the put-back, because clearing a selection removes mapping pairs and moves
        // the finale forward.
        const QList<Step> list = steps();
        const qsizetype finale = list.indexOf(Step::finale);
        // A settings run has no finale and goes to its last step. A first launch without one falls
        // through to terminate.
        if (finale >= 0 || !isFirstLaunch()) {
            moveTo(finale >= 0 ? finale : list.size() - 1);
            return;
        }
    }
    terminate();
}

// The order is fixed, Notion databases, Notion pages, Trello, Reminders, Obsidian, whatever order
// the tools were ticked in. Notion adds nothing until its mode is chosen.
void OnboardingFlow::rebuildPendingSources()
{
    QList<SourceKind> sources;
    if (m_selectedTools.contains(ToolKind::notion) && m_notionMode) {
        if (*m_notionMode == NotionMode::database || *m_notionMode == NotionMode::both)
            sources << SourceKind::notionDatabase();
        if (*m_notionMode == NotionMode::page || *m_notionMode == NotionMode::both)
            sources << SourceKind::notionPage();
    }
    if (m_selectedTools.contains(ToolKind::trello))
        sources << SourceKind::trello();
    if (m_selectedTools.contains(ToolKind::reminders))
        sources << SourceKind::reminders();
    if (m_selectedTools.contains(ToolKind::obsidian))
        sources << SourceKind::obsidian();
    setPendingSources(sources);
    // The indexes pointed into the old list, so they start over. The mapping state goes too, after
    // being kept under its key.
    setCurrentSourceIndex(0);
    setCurrentItemInSourceIndex(0);
    resetMarkDoingState();
}

// Clears the selections that no longer fit the chosen tools and Notion mode; with mode both, or
// none yet, the two Notion selections stay. It touches only the flow, while putBackDroppedSources
// sees to the settings.
void OnboardingFlow::pruneSelections()
{
    if (!m_selectedTools.contains(ToolKind::notion)) {
        setNotionMode(std::nullopt);
        setSelectedNotionDatabaseIds({});
        setSelectedNotionPageIds({});
    } else if (m_notionMode == NotionMode::page) {
        setSelectedNotionDatabaseIds({});
    } else if (m_notionMode == NotionMode::database) {
        setSelectedNotionPageIds({});
    }
    if (!m_selectedTools.contains(ToolKind::trello))
        setSelectedTrelloBoardIds({});
    if (!m_selectedTools.contains(ToolKind::reminders))
        setSelectedRemindersListIds({});
}

void OnboardingFlow::clearSourceSelections()
{
    const Batch batch(*this);
    setSelectedNotionDatabaseIds({});
    setSelectedNotionPageIds({});
    setSelectedTrelloBoardIds({});
    setSelectedRemindersListIds({});
    // The noted ticks go along with the selections they were compared with.
    m_shownTicked.clear();
    resetMarkDoingState();
}

void OnboardingFlow::advanceToNextItem()
{
    if (const std::optional<SourceKind> source = currentSource()) {
        const qint64 n = selectedItemCount(*source);
        // With three items, index 0 and 1 go on to the next one, while at index 2 the sum 3 is no
        // longer below 3 and the source is done.
        if (n > 0 && m_currentItemInSourceIndex + 1 < n) {
            const Batch batch(*this);
            setCurrentItemInSourceIndex(m_currentItemInSourceIndex + 1);
            // The next item must not start with this one's columns. The reset also keeps them, so
            // going back can bring them back.
            resetMarkDoingState();
            advance();
            return;
        }
    }
    advanceToNextSource();
}

// The counterpart of advanceToNextSource: the source is put back and not finished, and the ticks
// on a pick step are not settled. The result is carried out of the block so that terminate runs
// after the batch has signalled.
void OnboardingFlow::skipSource()
{
    bool moved = false;
    {
        const Batch batch(*this);
        if (const std::optional<SourceKind> source = sourceOfCurrentEntry())
            putBack(*source);
        moved = moveToNextSource();
    }
    if (!moved)
        terminate();
}

void OnboardingFlow::advanceToNextSource()
{
    bool moved = false;
    {
        const Batch batch(*this);
        // Settling and finishing come before the move, which clears the very selections that both
        // the settling and the present step list depend on.
        settlePickStep();
        if (const std::optional<SourceKind> source = sourceOfCurrentEntry())
            finish(*source);
        moved = moveToNextSource();
    }
    if (!moved)
        terminate();
}

// Returns false when there is nowhere left to go; both callers then end the run.
bool OnboardingFlow::moveToNextSource()
{
    const Batch batch(*this);
    // Clearing first matters for the indexes below. With Trello and two boards followed by
    // Reminders, the connect step of Reminders stands at index 9 before and at 5 after, as the two
    // pairs are gone. The entries are therefore read afterwards.
    clearSourceSelections();
    setCurrentItemInSourceIndex(0);
    // The first step of the next source that has one: its connect step, or where a
    // settings run starts a source that is already connected.
    const QList<StepEntry> entries = stepEntries();
    // A source without an entry, because its steps are not offered or it has none in this mode, is
    // passed over and the next one is tried.
    for (qint64 next = m_currentSourceIndex + 1; next < m_pendingSources.size(); ++next) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).source == next) {
                moveTo(i);
                return true;
            }
        }
    }
    if (isFirstLaunch()) {
        // The day-line step, or the first closing step this build offers.
        const QList<Step> list = stepsOf(entries);
        for (Step tail : {Step::dayLine, Step::firstVell, Step::finale}) {
            // indexOf gives -1 for a closing step that is not offered, and the next one is tried.
            if (const qsizetype at = list.indexOf(tail); at >= 0) {
                setCurrentStepIndex(at);
                return true;
            }
        }
    }
    return false;
}

} // namespace velled
