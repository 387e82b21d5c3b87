#pragma once

#include "core/SchemaDriftStore.h"
#include "core/VelledItem.h"
#include "picker/PickIntent.h"
#include "picker/PickerOrdering.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace velled {

class CandidateLoader;
class Clock;
class TaskSource;

// What the picker asks of its owner and of the session store. Every member may be empty.
struct PickerActions {
    std::function<void(const PickIntent&)> onPick;
    // Asks the owner to dismiss the picker.
    std::function<void()> close;
    std::function<void(const QString& title)> addPendingTask;
    std::function<void(const QUuid& id)> removePendingTask;
    std::function<void()> endDay;
    std::function<void()> openSettings;
};

// The state behind the "What's the one thing?" picker: the typed text, the loaded
// candidates in the chosen layout, the pending tasks matching the text, the notices, and
// the actions of its rows and buttons. The view only draws it and forwards input.
class PickerModel final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Replaces the running task: the header reads "Switch to".
        bool isSwitching = false;
        // One flat list (the morning screen) instead of origin and status groups.
        bool flattenSections = false;
    };

    // A row the keyboard can reach: a pending task or a candidate, in display order.
    struct Row {
        std::optional<VelledItem> pending;
        std::optional<TaskCandidate> candidate;
        bool operator==(const Row&) const = default;
    };

    // `drift` may be null.
    PickerModel(Clock& clock, SchemaDriftStore* drift, PickerActions actions, Options options,
                QObject* parent = nullptr);
    ~PickerModel() override;

    // The sources must outlive the model.
    void setSources(QList<TaskSource*> sources);
    void setPendingTasks(QList<VelledItem> pending);
    void setOnline(bool online);

    const Options& options() const { return m_options; }
    QString headerText() const;

    const QString& draftName() const { return m_draftName; }
    // Every change starts a new load for the new text.
    void setDraftName(const QString& text);
    // "Vell" and "Create task for later" act only on text that is not blank.
    bool hasDraft() const { return !m_draftName.trimmed().isEmpty(); }

    const QList<TaskCandidate>& sourceSuggestions() const;
    const QList<PickerSourceFailure>& sourceFailures() const;
    // The failures the view shows: none while offline (the banner stands in for them).
    QList<PickerSourceFailure> shownFailures() const;
    bool showsOfflineBanner() const { return !m_online; }
    QList<SchemaDriftStore::Entry> driftEntries() const;

    const QList<TaskCandidate>& flatRows() const { return m_flatRows; }
    const GroupedSuggestions& groups() const { return m_groups; }
    const QList<VelledItem>& filteredPending() const { return m_filteredPending; }

    std::optional<QUuid> hoveredPendingId() const { return m_hoveredPendingId; }
    void hoverEnter(const QUuid& pendingId);
    void hoverLeave(const QUuid& pendingId);

    // Keyboard: the arrows move a highlight over the rows; Return picks the highlighted
    // row, or commits the typed text when none is highlighted.
    QList<Row> navigableRows() const;
    qsizetype navigableRowCount() const;
    std::optional<int> highlightedRow() const { return m_highlight; }
    void moveHighlight(int delta);
    void submit();

    // The picker came on screen (focus the field, load for "") or went away.
    void shown();
    void hidden();

    void commitDraft();
    void pickCandidate(const TaskCandidate& candidate);
    void pickPending(const VelledItem& item);
    void removePending(const QUuid& id);
    void createTaskForLater();
    void endDay();
    void fixDrift(const QString& entryId);

    CandidateLoader& loader() { return *m_loader; }

signals:
    // Anything the view draws changed.
    void changed();
    void draftNameChanged(const QString& text);
    void focusFieldRequested();

private:
    void hand(const PickIntent& intent);
    void recomputeCandidates();
    void recomputePending();
    void resetHighlight();
    // The candidates drawn as rows, after the pending ones, in keyboard order.
    qsizetype candidateRowCount() const;
    const TaskCandidate& candidateRow(qsizetype row) const;

    QPointer<SchemaDriftStore> m_drift;
    PickerActions m_actions;
    Options m_options;
    CandidateLoader* m_loader;
    QList<VelledItem> m_pending;
    bool m_online = true;
    QString m_draftName;
    QList<TaskCandidate> m_flatRows;
    GroupedSuggestions m_groups;
    QList<VelledItem> m_filteredPending;
    std::optional<QUuid> m_hoveredPendingId;
    std::optional<int> m_highlight;
    // One pick per showing: a second Return before the owner reacts is dropped.
    bool m_picked = false;
};

} // namespace velled
