#pragma once

#include "core/TaskCandidate.h"
#include "setup/TrelloListAutoMap.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace velled {

class SourceRun;
class SourceTransactions;

// What the pick step offers, as the loaders hand it over (newest edit first for Notion).
struct NotionDatabaseItem {
    QString id;
    QString displayTitle; // "Untitled database" when the database has no title
    std::optional<QString> lastEditedTime;
    bool operator==(const NotionDatabaseItem&) const = default;
};

struct NotionPageItem {
    QString id;
    QString titleText; // empty when the page has no title
    std::optional<QString> lastEditedTime;
    bool operator==(const NotionPageItem&) const = default;
};

struct TrelloBoardItem {
    QString id;
    QString name;
    QString url;
    bool closed = false;
    bool operator==(const TrelloBoardItem&) const = default;
};

struct ReminderListItem {
    QString id;
    QString title;
    bool isDefault = false;
    bool operator==(const ReminderListItem&) const = default;
};

// One source the wizard sets up.
struct OnboardingSourceKind {
    enum class Kind { notionDatabase, notionPage, trello, reminders, obsidian };
    Kind kind = Kind::notionDatabase;
    static OnboardingSourceKind notionDatabase() { return {Kind::notionDatabase}; }
    static OnboardingSourceKind notionPage() { return {Kind::notionPage}; }
    static OnboardingSourceKind trello() { return {Kind::trello}; }
    static OnboardingSourceKind reminders() { return {Kind::reminders}; }
    static OnboardingSourceKind obsidian() { return {Kind::obsidian}; }
    bool isNotion() const { return kind == Kind::notionDatabase || kind == Kind::notionPage; }
    bool operator==(const OnboardingSourceKind&) const = default;
};

// The kinds of wizard run.
struct OnboardingFirstLaunch {
    bool operator==(const OnboardingFirstLaunch&) const = default;
};
struct OnboardingAddSource {
    OnboardingSourceKind source;
    bool operator==(const OnboardingAddSource&) const = default;
};
struct OnboardingReconfigureSource {
    OnboardingSourceKind source;
    QString itemId;
    bool operator==(const OnboardingReconfigureSource&) const = default;
};

enum class OnboardingNotionStatusKind { status, select };

// The working state of the two mapping steps for the database or board being mapped.
struct OnboardingMarkDoingState {
    std::optional<QString> notionStatusProperty;
    OnboardingNotionStatusKind notionStatusKind = OnboardingNotionStatusKind::status;
    QStringList notionStatusOptions;
    std::optional<QString> notionTitleProperty;
    std::optional<QString> notionPeopleProperty;
    std::optional<QString> notionWorkingStatus;
    std::optional<QString> notionDoneStatus;
    QList<TrelloListSummary> trelloLists;
    std::optional<QString> trelloWorkingListId;
    std::optional<QString> trelloDoneListId;
    QSet<QString> selectedColumns;
    QSet<QString> suggestedColumnIds;
    bool ownerOnly = false;
    std::optional<QString> loadedForKey;
    bool operator==(const OnboardingMarkDoingState&) const = default;
};

// The database or board being mapped: its name, how many there are, its 1-based place.
struct OnboardingItemName {
    QString name;
    qint64 count = 0;
    qint64 position = 0; // 1-based
    bool operator==(const OnboardingItemName&) const = default;
};

// The state of one run of the setup wizard: the first launch in its own window, or a
// short per-source run inside the settings. The step list is computed from this state
// on every read, so it grows and shrinks while the user chooses. Nothing is persisted.
class OnboardingFlow final : public QObject {
    Q_OBJECT

public:
    enum class ToolKind { notion, trello, reminders, obsidian };
    enum class NotionMode { database, page, both };
    using SourceKind = OnboardingSourceKind;
    using FirstLaunch = OnboardingFirstLaunch;
    using AddSource = OnboardingAddSource;
    using ReconfigureSource = OnboardingReconfigureSource;
    using MarkDoingState = OnboardingMarkDoingState;
    using ItemName = OnboardingItemName;
    using NotionStatusKind = OnboardingNotionStatusKind;

    using Mode = std::variant<AddSource, ReconfigureSource, FirstLaunch>;

    // The order matters: the per-source steps are the run from connectSource to markDone.
    enum class Step {
        welcome,
        founderNote,
        toolPicker,
        notionMode,
        connectSource,
        obsidianMode,
        pickDatabase,
        markDoing,
        markDone,
        pickTimeWindow,
        sourceComplete,
        dayLine,
        firstVell,
        finale,
    };
    static QString stepName(Step step);

    // One entry of a step list: the step and, for a step of one source, that source's
    // index in pendingSources and the database or board it maps (0 where it maps none).
    // Moving derives both indices from the entry it lands on.
    struct StepEntry {
        Step step;
        std::optional<qint64> source;
        qint64 item = 0;
        bool operator==(const StepEntry&) const = default;
    };

    explicit OnboardingFlow(QObject* parent = nullptr);
    ~OnboardingFlow() override;

    // --- the fields; every setter notifies only on a real change ---
    const Mode& mode() const { return m_mode; }
    void setMode(const Mode& mode);
    bool isFirstLaunch() const { return std::holds_alternative<FirstLaunch>(m_mode); }

    // Called when the run has nowhere further to go: a settings run after its last
    // source, or a first launch whose tail steps are not offered.
    std::function<void()> onTerminate;

    // The step kinds this build can show; the step lists leave the others out. All by
    // default. A host offers the kinds it has views for.
    void setOfferedSteps(std::function<bool(Step)> offered);

    // Whether a source is already connected, for the settings runs' step lists.
    std::function<bool()> notionConnected;
    std::function<bool()> trelloConnected;
    std::function<bool()> obsidianConnected;
    // The day-line step's skip rule reads the window guardian (enabled or running).
    std::function<bool()> windowGuardianActive;

    const QSet<ToolKind>& selectedTools() const { return m_selectedTools; }
    void setSelectedTools(const QSet<ToolKind>& tools);
    void toggleTool(ToolKind tool);
    const std::optional<NotionMode>& notionMode() const { return m_notionMode; }
    void setNotionMode(std::optional<NotionMode> mode);
    const QList<SourceKind>& pendingSources() const { return m_pendingSources; }
    void setPendingSources(const QList<SourceKind>& sources);
    qint64 currentSourceIndex() const { return m_currentSourceIndex; }
    void setCurrentSourceIndex(qint64 index);
    qint64 currentItemInSourceIndex() const { return m_currentItemInSourceIndex; }
    void setCurrentItemInSourceIndex(qint64 index);
    const std::optional<QString>& firstVellTitle() const { return m_firstVellTitle; }
    void setFirstVellTitle(std::optional<QString> title);
    bool launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(bool on);
    bool reserveSpaceDecided() const { return m_reserveSpaceDecided; }
    void setReserveSpaceDecided(bool decided);
    qint64 currentStepIndex() const { return m_currentStepIndex; }
    void setCurrentStepIndex(qint64 index);

    const QList<NotionDatabaseItem>& notionDatabases() const { return m_notionDatabases; }
    void setNotionDatabases(const QList<NotionDatabaseItem>& items);
    const QList<NotionPageItem>& notionPages() const { return m_notionPages; }
    void setNotionPages(const QList<NotionPageItem>& items);
    const QList<TrelloBoardItem>& trelloBoards() const { return m_trelloBoards; }
    void setTrelloBoards(const QList<TrelloBoardItem>& items);
    const QList<ReminderListItem>& remindersLists() const { return m_remindersLists; }
    void setRemindersLists(const QList<ReminderListItem>& items);
    // Whether the pick list of the source is being loaded.
    bool isLoadingList(SourceKind source) const { return m_loadingLists.contains(int(source.kind)); }
    void setLoadingList(SourceKind source, bool loading);

    const QSet<QString>& selectedNotionDatabaseIds() const { return m_selectedNotionDatabaseIds; }
    void setSelectedNotionDatabaseIds(const QSet<QString>& ids);
    const QSet<QString>& selectedNotionPageIds() const { return m_selectedNotionPageIds; }
    void setSelectedNotionPageIds(const QSet<QString>& ids);
    const QSet<QString>& selectedTrelloBoardIds() const { return m_selectedTrelloBoardIds; }
    void setSelectedTrelloBoardIds(const QSet<QString>& ids);
    const QSet<QString>& selectedRemindersListIds() const { return m_selectedRemindersListIds; }
    void setSelectedRemindersListIds(const QSet<QString>& ids);
    // The items the source's pick step showed ticked when it was shown, on any visit since
    // the source's ticks were last cleared: one the user unticks there is taken out.
    QSet<QString> shownTicked(SourceKind source) const { return m_shownTicked.value(int(source.kind)); }
    // What the pick step showed ticked is no longer what it shows (another folder chosen).
    void forgetShownTicks(SourceKind source) { m_shownTicked.remove(int(source.kind)); }

    const MarkDoingState& markDoingState() const { return m_markDoingState; }
    void setMarkDoingState(const MarkDoingState& state);
    // Back to the defaults; the state of a mapped item is kept for a later visit.
    void resetMarkDoingState();
    // The mapping state of an item mapped earlier in this run, by its load key, so that
    // going back to the item shows what the user chose there.
    std::optional<MarkDoingState> keptMappingState(const QString& key) const;
    // Keeps the current mapping state under its key when it holds an item's columns.
    void keepMappingState();

    // --- the sources' stored settings ---
    // Each source the run sets up is one transaction, a run of its own over the sources'
    // settings: held from the first of its steps the run shows, kept when the source is
    // finished (the Continue of its last step), and put back by every other way of leaving
    // it (going back through a finished source leaves it finished): what that run wrote and
    // nobody changed after it goes back. What the run loaded from a source it puts back (its
    // lists, ticks, mapped columns and the first-task candidates) goes with it. A flow
    // without them saves nothing and takes no answer.
    void setSourceSettings(std::unique_ptr<SourceTransactions> settings);
    SourceTransactions* sourceSettings() const { return m_sourceSettings.get(); }
    // A step of the current entry's source is shown: the run holds that source.
    void openSourceShown();
    // The source's run now, for a save or a request or dialog started for it: what it
    // writes or answers is taken only while that run holds the source (never, in a flow
    // without transactions).
    SourceRun runOf(SourceKind source) const;
    // Leaving the tool choice: a source no longer chosen (its tool un-ticked, or the Notion
    // kind the Notion mode leaves out) is put back, finished or not.
    void putBackDroppedSources();
    // The tour ends (finished, closed or quit): a source still in progress (never finished,
    // or the one whose step is shown) is put back, and every run ends, so that nothing
    // answered later is taken.
    void putBackOpenSources();

    const QList<TaskCandidate>& firstVellCandidates() const { return m_firstVellCandidates; }
    void setFirstVellCandidates(const QList<TaskCandidate>& candidates);
    bool isLoadingFirstVellCandidates() const { return m_isLoadingFirstVellCandidates; }
    // A load of the candidates begins: the number it ends with. A later load, or a source
    // put back or finished (what the sources hold changed), supersedes it.
    quint64 beginFirstVellCandidatesLoad();
    // The load ends; true when it is still the latest, so that what it found is taken.
    bool endFirstVellCandidatesLoad(quint64 load);

    // --- the step lists ---
    QList<StepEntry> stepEntries() const;
    QList<Step> steps() const;
    QList<Step> firstLaunchSteps() const;
    QList<Step> addSourceSteps() const;
    QList<Step> reconfigureSteps() const;
    Step currentStep() const;
    std::optional<SourceKind> currentSource() const;
    qint64 selectedItemCount(SourceKind source) const;
    QList<NotionDatabaseItem> selectedNotionDatabases() const;
    QList<TrelloBoardItem> selectedTrelloBoards() const;
    std::optional<ItemName> currentItemName() const;
    bool canSkipCurrentStep() const;

    // Something the step lists or the skip rule read outside the flow changed (the
    // window guardian): observers redraw as for a change of the flow.
    void outsideStateChanged() { Q_EMIT changed(); }

    // --- moving ---
    void advance();
    void goBack();
    void jumpToFinale();
    void rebuildPendingSources();
    void pruneSelections();
    void clearSourceSelections();
    void advanceToNextItem();
    // On to the next source, keeping what was saved for this one (its steps are done).
    void advanceToNextSource();
    // "Skip this source": puts the source of the current step back, then moves on to the
    // next source.
    void skipSource();

signals:
    // Any field changed (once per real change).
    void changed();
    // The current step index changed.
    void currentStepIndexChanged();

private:
    // Changes made inside one move reach observers as one change, once the move is done.
    struct Batch;

    template <typename T, typename U>
    void assign(T& field, U&& value);
    void notify();
    // The run ends here: a first launch without its finale has no step to go on to.
    void terminate();
    QList<StepEntry> offeredOnly(QList<StepEntry> entries) const;
    QList<StepEntry> firstLaunchEntries() const;
    QList<StepEntry> addSourceEntries() const;
    QList<StepEntry> reconfigureEntries() const;
    // Shows the entry at `index` with the source and item it belongs to.
    void moveTo(qint64 index);
    // Moving on from a pick step: its ticks decide which of its items this run keeps.
    void settlePickStep();
    // The source of the current step, from its entry (the time-window step included).
    std::optional<SourceKind> sourceOfCurrentEntry() const;
    const QSet<QString>& selectionOf(SourceKind source) const;
    // The ids of the items the source's pick step lists.
    QSet<QString> shownIdsOf(SourceKind source) const;
    // The source is left without being finished: its settings go back, and what was loaded
    // from it goes.
    void putBack(SourceKind source);
    void finish(SourceKind source);
    // What the first-task step loaded goes, and so does any load of it still out.
    void forgetFirstVellCandidates();
    // On to the first step of the next source, or the tail of a first launch; false when
    // the run has nowhere to go.
    bool moveToNextSource();

    Mode m_mode = FirstLaunch{};
    std::function<bool(Step)> m_offered;
    QSet<ToolKind> m_selectedTools;
    std::optional<NotionMode> m_notionMode;
    QList<SourceKind> m_pendingSources;
    qint64 m_currentSourceIndex = 0;
    qint64 m_currentItemInSourceIndex = 0;
    std::optional<QString> m_firstVellTitle;
    bool m_launchAtLogin = true;
    bool m_reserveSpaceDecided = false;
    qint64 m_currentStepIndex = 0;
    QList<NotionDatabaseItem> m_notionDatabases;
    QList<NotionPageItem> m_notionPages;
    QList<TrelloBoardItem> m_trelloBoards;
    QList<ReminderListItem> m_remindersLists;
    QSet<int> m_loadingLists;
    QSet<QString> m_selectedNotionDatabaseIds;
    QSet<QString> m_selectedNotionPageIds;
    QSet<QString> m_selectedTrelloBoardIds;
    QSet<QString> m_selectedRemindersListIds;
    QHash<int, QSet<QString>> m_shownTicked;
    // The pick step shown took note of what it showed ticked.
    bool m_shownTicksNoted = false;
    MarkDoingState m_markDoingState;
    QList<TaskCandidate> m_firstVellCandidates;
    bool m_isLoadingFirstVellCandidates = false;
    quint64 m_candidatesGeneration = 0;
    QHash<QString, MarkDoingState> m_keptMappingStates;
    std::unique_ptr<SourceTransactions> m_sourceSettings;
    int m_batchDepth = 0;
    bool m_batchChanged = false;
    bool m_batchMoved = false;
};

inline size_t qHash(OnboardingFlow::ToolKind kind, size_t seed = 0) { return ::qHash(int(kind), seed); }

} // namespace velled
