#pragma once

#include "onboarding/OnboardingFlow.h"
#include "sources/trello/TrelloClient.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <optional>

namespace velled {

class NotionApi;
class NotionTodoSources;
class SourceRun;
class TrelloBoardSources;
class TrelloTokenStore;
struct NotionDatabaseDetail;

// What the two mapping steps read and write outside the flow. Any of them may be null:
// the step then reports the selection as lost (loading) or saves nothing.
struct MappingServices {
    // The Notion gateway: its token store and a client for the current token.
    NotionApi* notion = nullptr;
    NotionTodoSources* notionConfigs = nullptr;
    TrelloTokenStore* trelloTokens = nullptr;
    TrelloEndpoint trelloEndpoint;
    TrelloBoardSources* trelloConfigs = nullptr;
};

// The rules of the mapping steps over the flow's mapping state. The current item is a
// Notion database or a Trello board; every other kind has no columns.
namespace column_mapping {

inline const QString selectionLost = QStringLiteral("Selection lost — go back and pick again.");

enum class ItemKind { notionDatabase, trello, none };
ItemKind itemKind(const OnboardingFlow& flow);

// One row: a status option (id = label = its name) or a board's list (id, name).
struct ColumnEntry {
    QString id;
    QString label;
    bool operator==(const ColumnEntry&) const = default;
};

struct ColumnRow {
    ColumnEntry entry;
    bool selected = false;
    bool candidate = false;          // suggested and not selected
    bool previouslySelected = false; // the working column, not selected
    bool doneColumn = false;
    bool operator==(const ColumnRow&) const = default;
};

std::optional<QString> currentItemId(const OnboardingFlow& flow);
std::optional<QString> currentWorkingColumnId(const OnboardingFlow& flow);
std::optional<QString> currentDoneColumnId(const OnboardingFlow& flow);
void setCurrentDoneColumnId(OnboardingFlow& flow, const std::optional<QString>& id);
// "notion-db:<id>", "trello:<id>", or "n/a" for a kind without columns.
QString loadKey(const OnboardingFlow& flow);
// What the load keys of a source's items start with; empty for a source without columns.
QString loadKeyPrefix(OnboardingSourceKind source);

// The item's columns, last first.
QList<ColumnEntry> columns(const OnboardingFlow& flow);
QList<ColumnRow> rows(const OnboardingFlow& flow);
void toggleColumn(OnboardingFlow& flow, const QString& id);

// The texts of the mark-doing step.
QString doingTitle(const OnboardingFlow& flow);
QString doingNote(const OnboardingFlow& flow);
// The texts of the mark-done step.
QString doneTitle(const OnboardingFlow& flow);

// The progress row: shown with two or more pending sources or items.
bool showsProgressRow(const OnboardingFlow& flow);
// "Notion → Trello → Obsidian" and "2 of 3", with two or more pending sources.
std::optional<std::pair<QString, QString>> sourceChain(const OnboardingFlow& flow);
// The item pill's name, position and count, with two or more items.
std::optional<OnboardingItemName> itemPill(const OnboardingFlow& flow);

// Whether the "only mine" switch is offered, from the connected accounts' ids.
bool ownerSwitchOffered(const OnboardingFlow& flow, bool notionOwnerKnown, bool trelloUserKnown);

// Whether the mapping state holds the columns of the item shown.
bool columnsLoaded(const OnboardingFlow& flow);
// A load begins: the state of the item shown before is kept in the flow; a new mapping
// starts empty and guesses; a re-mapping keeps the saved choices for the loader to check.
void beginLoad(OnboardingFlow& flow);
// A fetched schema. `fetchedOwner` is the owner id fetched in the same load (absent
// when that failed); a new one is stored in `tokens` and the user defaults.
void applyNotionSchema(OnboardingFlow& flow, const NotionDatabaseDetail& detail,
                       const std::optional<QString>& fetchedOwner, NotionApi* notion);
void applyTrelloLists(OnboardingFlow& flow, const QList<TrelloListSummary>& lists, bool trelloUserKnown);

// The done step's rows (without "Don't move done tasks"), last first.
QList<ColumnEntry> doneColumns(const OnboardingFlow& flow);
// The savers of the done step's "Continue": false when nothing was saved.
bool saveNotionMapping(const OnboardingFlow& flow, NotionTodoSources& configs, const SourceRun& run);
bool saveTrelloMapping(const OnboardingFlow& flow, TrelloBoardSources& configs, const SourceRun& run);
// Saves the current item's mapping where it belongs, then moves to the next item.
void continueFromDone(OnboardingFlow& flow, const MappingServices& services);

} // namespace column_mapping

// Loads the current item's columns into the flow's mapping state, once per item: when
// shown, when the item changes, and on "Try again". An item mapped earlier in the run
// gets its kept state back instead (except on "Try again"). A load started for an item
// that is no longer current is dropped when it ends. Results go to the flow, which
// outlives the step; the loading flag and the error live here.
class ColumnLoader final : public QObject {
    Q_OBJECT

public:
    ColumnLoader(OnboardingFlow& flow, const MappingServices& services, QObject* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString>& loadError() const { return m_error; }
    // Neither loading nor failed, and the flow holds the shown item's columns.
    bool columnsReady() const;

    // Starts a load when the current item's key is neither loaded nor being loaded.
    void loadIfNeeded();
    // "Try again": forgets the loaded key and loads again.
    void retryLoad();
    // The load itself; resolves when the result is applied (or dropped).
    QCoro::Task<void> load();

signals:
    void changed();

private:
    // `fetch`: ask the source even when the flow kept a state for the item.
    QCoro::Task<void> run(bool fetch);
    QCoro::Task<void> loadNotion(quint64 generation, QString key);
    QCoro::Task<void> loadTrello(quint64 generation, QString key);
    void fail(quint64 generation, const QString& text);
    bool isCurrent(quint64 generation) const { return generation == m_generation; }

    QPointer<OnboardingFlow> m_flow;
    const MappingServices& m_services;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_startedKey;
    quint64 m_generation = 0;
};

} // namespace velled
