#pragma once

#include "picker/DestinationProvider.h"
#include "picker/PickIntent.h"
#include "picker/SubgoalPreload.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace velled {

// A subgoal handed to the session store at start: typed here (no external id) or an
// existing sub-item of the task's source.
struct SubtaskDraft {
    QString text;
    std::optional<QString> externalId;
    bool done = false;

    bool operator==(const SubtaskDraft&) const = default;
};

// Everything the start-task popover hands over when the user starts.
struct StartRequest {
    // Only for a typed or pending task; none for a task picked from a source.
    std::optional<TaskDestination> destination;
    QList<SubtaskDraft> subtasks;
    // Only with a reminders destination.
    std::optional<QDateTime> dueDate;
    bool hasTime = false;

    bool operator==(const StartRequest&) const = default;
};

// The state of the start-task popover between a pick and the start of the Folvin: the
// subgoal list (with the source's open sub-items preloaded), the destination of a typed
// task and its due date.
class AttachedPopoverModel final : public QObject {
    Q_OBJECT

public:
    struct Input {
        QString taskName;
        // The source id of the picked task.
        std::optional<QString> sourceBadge;
        std::optional<SourcePreload> preload;
        // A typed or pending task: only then are a destination and a due date offered.
        bool isFreeText = false;

        // The popover's input for a pick, as the owner builds it.
        static Input fromPick(const PickIntent& pick);
    };

    struct Actions {
        std::function<void(const StartRequest&)> onStart;
        std::function<void()> onCancel;
    };

    struct Draft {
        QUuid id;
        QString text;
        std::optional<QString> externalId;
        bool done = false;
        bool operator==(const Draft&) const = default;
    };

    enum class TrailingControl { none, destinationMenu, sourceBadge };

    // The catalog and the preloader may be null and must outlive the model.
    AttachedPopoverModel(Input input, Actions actions, DestinationProvider* catalog, SubgoalPreloader* preloader,
                         QObject* parent = nullptr);
    ~AttachedPopoverModel() override;

    const Input& input() const { return m_input; }

    const QList<Draft>& drafts() const { return m_drafts; }
    const QString& newSubtaskText() const { return m_newSubtaskText; }
    void setNewSubtaskText(const QString& text);
    std::optional<QUuid> hoveredId() const { return m_hoveredId; }
    void hoverEnter(const QUuid& id);
    void hoverLeave(const QUuid& id);

    const QList<TaskDestination>& availableDestinations() const { return m_available; }
    const TaskDestination& selectedDestination() const { return m_selected; }
    void selectDestination(const TaskDestination& destination);

    const std::optional<QDateTime>& dueDate() const { return m_dueDate; }
    bool hasTime() const { return m_hasTime; }
    void setDueDate(const std::optional<QDateTime>& dueDate);
    void setHasTime(bool hasTime);

    TrailingControl trailingControl() const;
    QString badgeText() const;
    bool showsDueDate() const;
    int subgoalsBottomPadding() const { return showsDueDate() ? 10 : 14; }

    // On screen: focus the add field, load the destinations of a typed task and the
    // source's sub-items. Off screen: whatever those loads still bring is dropped.
    void shown();
    void hidden();

    void addSubgoal();
    void removeDraft(const QUuid& id);
    // Start and cancel end the popover: only the first of them is handed on.
    void start();
    void cancel();
    bool isFinished() const { return m_finished; }

signals:
    void changed();
    void focusAddFieldRequested();

private:
    QCoro::Task<void> loadDestinations(quint64 generation);
    QCoro::Task<void> loadSubgoals(quint64 generation);

    Input m_input;
    Actions m_actions;
    DestinationProvider* m_catalog;
    SubgoalPreloader* m_preloader;

    QList<Draft> m_drafts;
    QString m_newSubtaskText;
    std::optional<QUuid> m_hoveredId;
    QList<TaskDestination> m_available;
    TaskDestination m_selected;
    bool m_destinationPicked = false;
    std::optional<QDateTime> m_dueDate;
    bool m_hasTime = false;
    quint64 m_generation = 0;
    bool m_destinationsDone = false;
    bool m_preloadDone = false;
    bool m_finished = false;
};

} // namespace velled
