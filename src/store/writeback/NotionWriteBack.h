#pragma once

#include "store/writeback/SourceWriters.h"
#include "store/writeback/WriteBackSink.h"

#include <QPointer>
#include <QString>

namespace velled {

class NotionApi;
class NotionClient;
struct NotionBulletNode;

// Writes the session's results to Notion, for database rows ("notion") and page to-dos
// ("notion-page") alike: statuses at start and done, the page to-do's tick, the done-note
// as bullets after the last mirrored subtask, typed tasks and follow-ups, and subtasks as
// to-dos under the task's block. Each write reads the token and the database's settings
// when it starts and builds its own client; a failure is logged and, where the user must
// know, posted as a one-line notice. Nothing is retried or rolled back.
class NotionWriteBack final : public NotionDatabaseWriter, public NotionPagesWriter {
public:
    static inline const QString doneStatusFailed = QStringLiteral("Notion: couldn't mark page as done — check Sources");
    static inline const QString todoCheckFailed = QStringLiteral("Notion: couldn't check off your to-do — check Sources");
    static inline const QString doneNoteFailed = QStringLiteral("Notion: your done-note didn't post — check Sources");
    static inline const QString taskCreateFailed = QStringLiteral("Notion offline — task running locally only");
    static inline const QString followUpFailed = QStringLiteral("Notion offline — follow-up saved locally");
    static inline const QString followUpsFailed = QStringLiteral("Notion offline — follow-ups saved locally");
    static inline const QString followUpsHeading = QStringLiteral("Follow-ups");

    // Not owned; both must outlive this writer.
    NotionWriteBack(NotionApi& api, const NotionTodoSources& databases, WriteBackResults results);

    bool isConnected() const override;
    QCoro::Task<void> writeStatus(SourceReference ref, bool done) override;
    QCoro::Task<void> appendDoneNote(Folvin finished, DoneNoteBullets note) override;
    QCoro::Task<void> createTask(QString title, QUuid folvinId, TaskDestination destination,
                                 NotionTodoSources::SourceConfig database) override;
    QCoro::Task<void> createFollowUp(QString title, NotionTodoSources::SourceConfig database, Folvin origin) override;
    QCoro::Task<void> checkTodo(SourceReference ref) override;
    QCoro::Task<void> createTodo(QString title, QString pageId, QUuid folvinId, TaskDestination destination) override;
    QCoro::Task<void> appendFollowUps(QStringList titles, QString pageId, Folvin origin) override;
    QCoro::Task<void> subtaskAdded(Folvin running, VelledItem subtask) override;
    QCoro::Task<void> subtaskToggled(Folvin running, VelledItem subtask) override;
    QCoro::Task<void> subtaskRemoved(Folvin running, VelledItem subtask) override;

    // The done-note tree as the client sends it.
    static QList<NotionBulletNode> bulletNodes(const QList<NoteBullet>& bullets);
    // Whether a top-level block is the follow-ups heading we write ("Follow-ups" or
    // "Follow ups" as a heading_3, any case, blanks around it).
    static bool isFollowUpsHeading(const struct NotionBlock& block);

private:
    // The owner pair of a new row: only with "only mine", a people column and a user.
    std::pair<std::optional<QString>, std::optional<QString>>
    ownerFor(const NotionTodoSources::SourceConfig& database) const;

    QPointer<NotionApi> m_api;
    const NotionTodoSources& m_databases;
    WriteBackResults m_results;
};

} // namespace velled
