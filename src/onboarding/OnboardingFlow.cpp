#include "onboarding/OnboardingFlow.h"

#include "platform/Observable.h"

#include <algorithm>

namespace velled {

using Step = OnboardingFlow::Step;
using SourceKind = OnboardingFlow::SourceKind;

QString OnboardingFlow::stepName(Step step)
{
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

template <typename T, typename U>
void OnboardingFlow::assign(T& field, U&& value)
{
    if (setIfChanged(field, std::forward<U>(value)))
        notify();
}

void OnboardingFlow::notify() { Q_EMIT changed(); }

void OnboardingFlow::setMode(const Mode& mode) { assign(m_mode, mode); }

void OnboardingFlow::setOfferedSteps(std::function<bool(Step)> offered)
{
    m_offered = std::move(offered);
    notify();
}

void OnboardingFlow::setSelectedTools(const QSet<ToolKind>& tools) { assign(m_selectedTools, tools); }

void OnboardingFlow::toggleTool(ToolKind tool)
{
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

void OnboardingFlow::setCurrentStepIndex(qint64 index)
{
    if (!setIfChanged(m_currentStepIndex, index))
        return;
    notify();
    Q_EMIT currentStepIndexChanged();
}

void OnboardingFlow::setNotionDatabases(const QList<NotionDatabaseItem>& items) { assign(m_notionDatabases, items); }
void OnboardingFlow::setNotionPages(const QList<NotionPageItem>& items) { assign(m_notionPages, items); }
void OnboardingFlow::setLoadingNotionData(bool loading) { assign(m_isLoadingNotionData, loading); }
void OnboardingFlow::setTrelloBoards(const QList<TrelloBoardItem>& items) { assign(m_trelloBoards, items); }
void OnboardingFlow::setLoadingTrelloBoards(bool loading) { assign(m_isLoadingTrelloBoards, loading); }
void OnboardingFlow::setRemindersLists(const QList<ReminderListItem>& items) { assign(m_remindersLists, items); }
void OnboardingFlow::setLoadingRemindersLists(bool loading) { assign(m_isLoadingRemindersLists, loading); }
void OnboardingFlow::setSelectedNotionDatabaseIds(const QSet<QString>& ids) { assign(m_selectedNotionDatabaseIds, ids); }
void OnboardingFlow::setSelectedNotionPageIds(const QSet<QString>& ids) { assign(m_selectedNotionPageIds, ids); }
void OnboardingFlow::setSelectedTrelloBoardIds(const QSet<QString>& ids) { assign(m_selectedTrelloBoardIds, ids); }
void OnboardingFlow::setSelectedRemindersListIds(const QSet<QString>& ids) { assign(m_selectedRemindersListIds, ids); }
void OnboardingFlow::setMarkDoingState(const MarkDoingState& state) { assign(m_markDoingState, state); }
void OnboardingFlow::setFirstVellCandidates(const QList<TaskCandidate>& candidates) { assign(m_firstVellCandidates, candidates); }
void OnboardingFlow::setLoadingFirstVellCandidates(bool loading) { assign(m_isLoadingFirstVellCandidates, loading); }

// --- step lists -------------------------------------------------------------------

QList<Step> OnboardingFlow::offeredOnly(QList<Step> steps) const
{
    if (m_offered)
        steps.removeIf([this](Step s) { return !m_offered(s); });
    return steps;
}

namespace {

void appendPairs(QList<Step>& steps, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        steps << Step::markDoing << Step::markDone;
}

} // namespace

QList<Step> OnboardingFlow::firstLaunchSteps() const
{
    QList<Step> steps{Step::welcome, Step::founderNote, Step::toolPicker};
    if (m_selectedTools.contains(ToolKind::notion))
        steps << Step::notionMode;
    for (const SourceKind& source : m_pendingSources) {
        steps << Step::connectSource;
        switch (source.kind) {
        case SourceKind::Kind::obsidian:
            steps << Step::obsidianMode;
            break;
        case SourceKind::Kind::notionDatabase:
            steps << Step::pickDatabase;
            appendPairs(steps, m_selectedNotionDatabaseIds.size());
            break;
        case SourceKind::Kind::notionPage:
            steps << Step::pickDatabase;
            break;
        case SourceKind::Kind::trello:
            steps << Step::pickDatabase;
            appendPairs(steps, m_selectedTrelloBoardIds.size());
            break;
        case SourceKind::Kind::reminders:
            steps << Step::pickDatabase << Step::pickTimeWindow;
            break;
        }
    }
    steps << Step::dayLine << Step::firstVell << Step::finale;
    return offeredOnly(steps);
}

QList<Step> OnboardingFlow::addSourceSteps() const
{
    const auto connected = [](const std::function<bool()>& f) { return f && f(); };
    QList<Step> steps;
    for (const SourceKind& source : m_pendingSources) {
        switch (source.kind) {
        case SourceKind::Kind::notionDatabase:
        case SourceKind::Kind::notionPage:
            if (!connected(notionConnected))
                steps << Step::connectSource;
            steps << Step::pickDatabase;
            if (source.kind == SourceKind::Kind::notionDatabase)
                appendPairs(steps, m_selectedNotionDatabaseIds.size());
            break;
        case SourceKind::Kind::trello:
            if (!connected(trelloConnected))
                steps << Step::connectSource;
            steps << Step::pickDatabase;
            appendPairs(steps, m_selectedTrelloBoardIds.size());
            break;
        case SourceKind::Kind::reminders:
            steps << Step::connectSource << Step::pickDatabase << Step::pickTimeWindow << Step::sourceComplete;
            break;
        case SourceKind::Kind::obsidian:
            if (!connected(obsidianConnected))
                steps << Step::connectSource;
            steps << Step::obsidianMode;
            break;
        }
    }
    steps = offeredOnly(steps);
    return steps.isEmpty() ? QList<Step>{Step::connectSource} : steps;
}

QList<Step> OnboardingFlow::reconfigureSteps() const
{
    QList<Step> steps;
    for (const SourceKind& source : m_pendingSources) {
        if (source.kind == SourceKind::Kind::notionDatabase || source.kind == SourceKind::Kind::trello)
            steps << Step::markDoing << Step::markDone;
    }
    steps = offeredOnly(steps);
    return steps.isEmpty() ? QList<Step>{Step::connectSource} : steps;
}

QList<Step> OnboardingFlow::steps() const
{
    if (std::holds_alternative<AddSource>(m_mode))
        return addSourceSteps();
    if (std::holds_alternative<ReconfigureSource>(m_mode))
        return reconfigureSteps();
    return firstLaunchSteps();
}

Step OnboardingFlow::currentStep() const
{
    const QList<Step> list = steps();
    if (list.isEmpty())
        return Step::welcome; // a first launch offering no step at all
    return list.at(std::clamp<qint64>(m_currentStepIndex, 0, list.size() - 1));
}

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
    if (m_currentItemInSourceIndex < 0 || m_currentItemInSourceIndex >= names.size())
        return std::nullopt;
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

void OnboardingFlow::advance()
{
    const qint64 count = steps().size();
    if (m_currentStepIndex < count - 1) {
        setCurrentStepIndex(m_currentStepIndex + 1);
        return;
    }
    // A first launch that does not offer its closing steps ends where its list ends.
    if (isFirstLaunch() && !steps().contains(Step::finale))
        terminate();
}

void OnboardingFlow::goBack()
{
    if (m_currentStepIndex >= 1)
        setCurrentStepIndex(m_currentStepIndex - 1);
}

void OnboardingFlow::jumpToFinale()
{
    const QList<Step> list = steps();
    const qsizetype finale = list.indexOf(Step::finale);
    if (finale < 0 && isFirstLaunch()) {
        terminate();
        return;
    }
    setCurrentStepIndex(finale >= 0 ? finale : list.size() - 1);
}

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
    setCurrentSourceIndex(0);
    setCurrentItemInSourceIndex(0);
    resetMarkDoingState();
}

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
    setSelectedNotionDatabaseIds({});
    setSelectedNotionPageIds({});
    setSelectedTrelloBoardIds({});
    setSelectedRemindersListIds({});
    resetMarkDoingState();
}

void OnboardingFlow::advanceToNextItem()
{
    if (const std::optional<SourceKind> source = currentSource()) {
        const qint64 n = selectedItemCount(*source);
        if (n > 0 && m_currentItemInSourceIndex + 1 < n) {
            setCurrentItemInSourceIndex(m_currentItemInSourceIndex + 1);
            resetMarkDoingState();
            advance();
            return;
        }
    }
    advanceToNextSource();
}

void OnboardingFlow::advanceToNextSource()
{
    clearSourceSelections();
    setCurrentItemInSourceIndex(0);
    if (m_currentSourceIndex < m_pendingSources.size() - 1) {
        setCurrentSourceIndex(m_currentSourceIndex + 1);
        const QList<Step> list = steps();
        qint64 connectNumber = 0;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i) != Step::connectSource)
                continue;
            if (connectNumber == m_currentSourceIndex) {
                setCurrentStepIndex(i);
                return;
            }
            ++connectNumber;
        }
    }
    if (isFirstLaunch()) {
        // The day-line step, or the first closing step this build offers.
        const QList<Step> list = steps();
        for (Step tail : {Step::dayLine, Step::firstVell, Step::finale}) {
            if (const qsizetype at = list.indexOf(tail); at >= 0) {
                setCurrentStepIndex(at);
                return;
            }
        }
    }
    terminate();
}

} // namespace velled
