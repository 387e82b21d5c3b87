#pragma once

#include "core/SourceReference.h"
#include "core/VelledItem.h"
#include "picker/DestinationProvider.h"
#include "store/FollowUpDraft.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace velled {

// What the mark-done dialog hands over on Done.
struct DoneRequest {
    // The note in its plain form: two spaces per level, no glyphs, no empty lines.
    QString note;
    QList<FollowUpDraft> followUps;
    // Where the follow-ups go; none without follow-ups.
    std::optional<TaskDestination> destination;

    bool operator==(const DoneRequest&) const = default;
};

// The state of the mark-done dialog: the subtask summary, the done-note, the follow-ups
// with their due dates and where they get created.
class DoneDialogModel final : public QObject {
    Q_OBJECT

public:
    struct Input {
        QString folvinName;
        QList<VelledItem> subtasks;
        std::optional<SourceReference> folvinSourceRef;
    };

    struct Actions {
        std::function<void(const DoneRequest&)> onConfirm;
        std::function<void()> onCancel;
    };

    struct Draft {
        QUuid id;
        QString text;
        std::optional<QDateTime> dueDate;
        bool hasTime = false;
        bool operator==(const Draft&) const = default;
    };

    static inline const QString kInitialNote = QStringLiteral("• ");

    // The catalog may be null and must outlive the model.
    DoneDialogModel(Input input, Actions actions, DestinationProvider* catalog, QObject* parent = nullptr);
    ~DoneDialogModel() override;

    const Input& input() const { return m_input; }

    int doneCount() const;
    QList<VelledItem> openSubtasks() const;
    int openCount() const { return int(openSubtasks().size()); }
    // "1/3"
    QString countText() const;
    QString summaryText() const;
    bool showsCopyLink() const { return openCount() > 0; }
    QString copyLinkText() const;
    QString doneButtonText() const;

    const QString& noteText() const { return m_noteText; }
    void setNoteText(const QString& text);
    // The note as it leaves the dialog.
    static QString normalizedNote(const QString& editorText);

    const QList<Draft>& followUpDrafts() const { return m_drafts; }
    const QString& newFollowUpText() const { return m_newFollowUpText; }
    void setNewFollowUpText(const QString& text);
    // A draft that is gone reads as no date and no time; writing to it does nothing.
    std::optional<QDateTime> draftDueDate(const QUuid& id) const;
    bool draftHasTime(const QUuid& id) const;
    void setDraftDueDate(const QUuid& id, const std::optional<QDateTime>& dueDate);
    void setDraftHasTime(const QUuid& id, bool hasTime);

    const QList<TaskDestination>& availableDestinations() const { return m_available; }
    bool showsDestinationMenu() const { return !m_available.isEmpty(); }
    const TaskDestination& selectedDestination() const { return m_selected; }
    void selectDestination(const TaskDestination& destination);
    bool showsDueDateButtons() const { return m_selected.kind() == TaskDestination::Kind::reminders; }

    // On screen: load the destinations and preselect one. Off screen: drop what arrives.
    void shown();
    void hidden();

    void addFollowUp();
    void removeFollowUp(const QUuid& id);
    void copyOpenSubtasks();
    // Done and Cancel end the dialog: only the first of them is handed on.
    void confirm();
    void cancel();
    bool isFinished() const { return m_finished; }

signals:
    void changed();
    void focusAddFieldRequested();

private:
    QCoro::Task<void> loadDestinations(quint64 generation);
    Draft* findDraft(const QUuid& id);

    Input m_input;
    Actions m_actions;
    DestinationProvider* m_catalog;

    QString m_noteText = kInitialNote;
    QList<Draft> m_drafts;
    QString m_newFollowUpText;
    QList<TaskDestination> m_available;
    TaskDestination m_selected;
    bool m_destinationPicked = false;
    quint64 m_generation = 0;
    bool m_destinationsDone = false;
    bool m_finished = false;
};

} // namespace velled
