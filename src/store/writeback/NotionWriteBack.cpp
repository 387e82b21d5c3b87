/*
 * Carries changes to Folvins over to Notion: statuses, done-notes, new tasks, follow-ups and
 * subtasks. A write first checks that it applies to the given source and that a client exists,
 * then awaits its request. Nothing is returned to the code that started it: new ids go back
 * through WriteBackResults, and a failure ends as a log line, a notice or a follow-up saved
 * locally. Ids attached by the creating writes are what the later status, check and subtask writes
 * use to find their target.
 */
#include "store/writeback/NotionWriteBack.h"

#include "core/SourceReferenceForms.h"
#include "files/Log.h"
#include "sources/notion/NotionApi.h"
#include "sources/notion/NotionClient.h"
#include "sources/notion/NotionTokenStore.h"

#include <exception>

namespace velled {

// Every write reads what it needs of this object before its first co_await and only
// its own copies after it: a write may outlive the writer that started it.

namespace {

const QString kNotConnectedFollowUps = QStringLiteral("Notion: not connected — follow-ups saved locally");

// Rethrowing is how the type inside an exception_ptr is reached. NotionError is tried first to
// keep its own description. The pointer must not be null, since rethrow_exception requires a
// stored exception.
QString describeNotion(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NotionError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logNotionFailure(const QString& what, const std::exception_ptr& error)
{
    log::error(logNotion(), what + QStringLiteral(" failed: ") + describeNotion(error));
}

QString plural(qsizetype count, const QString& noun)
{
    // Only an s is added, so the noun has to form its plural that way: 1 gives "1 bullet", 0 gives
    // "0 bullets".
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// The external id of the last mirrored subtask other than `except`.
std::optional<QString> lastMirroredSubtask(const QList<VelledItem>& subtasks, const std::optional<QUuid>& except = {})
{
    // Searching from the end finds the block after which new content belongs. Subtasks without an
    // external id are passed over: for a list with ids a, b and none, the result is b.
    for (auto it = subtasks.crbegin(); it != subtasks.crend(); ++it) {
        if (it->externalId && (!except || it->id != *except))
            return it->externalId;
    }
    return std::nullopt;
}

std::optional<QString> mirroredId(const VelledItem& subtask)
{
    // An empty id counts as not mirrored, so no request is sent for a block that cannot be named.
    if (!subtask.externalId || subtask.externalId->isEmpty())
        return std::nullopt;
    return subtask.externalId;
}

} // namespace

NotionWriteBack::NotionWriteBack(NotionApi& api, const NotionTodoSources& databases, WriteBackResults results)
    : m_api(&api)
    , m_databases(databases)
    , m_results(std::move(results))
{
}

bool NotionWriteBack::isConnected() const
{
    return m_api && m_api->tokens().isConnected();
}

QList<NotionBulletNode> NotionWriteBack::bulletNodes(const QList<NoteBullet>& bullets)
{
    QList<NotionBulletNode> nodes;
    nodes.reserve(bullets.size());
    // Copies the tree depth first; the recursion ends at bullets without children, and the order
    // of siblings is kept.
    for (const NoteBullet& bullet : bullets)
        nodes.append(NotionBulletNode{bullet.body, bulletNodes(bullet.children)});
    return nodes;
}

bool NotionWriteBack::isFollowUpsHeading(const NotionBlock& block)
{
    if (block.type != u"heading_3")
        return false;
    // Case and outer spaces do not matter, so " Follow-Ups " matches, with a hyphen or a space
    // between the words. Text around the words, as in "My follow-ups", does not match.
    const QString text = joinRichText(block.heading3).trimmed().toLower();
    return text == u"follow-ups" || text == u"follow ups";
}

std::pair<std::optional<QString>, std::optional<QString>>
NotionWriteBack::ownerFor(const NotionTodoSources::SourceConfig& database) const
{
    // The result holds both values or neither. A new page gets an owner only when the database is
    // set to ownerOnly, names the property, and the user's id is known.
    const std::optional<QString> user = m_api ? m_api->tokens().ownerUserId() : std::nullopt;
    if (!database.ownerOnly || !database.ownerPropertyName || database.ownerPropertyName->isEmpty() || !user
        || user->isEmpty())
        return {};
    return {database.ownerPropertyName, user};
}

// The parameters are taken by value because a coroutine keeps its own copies of them; a reference
// could dangle once the caller goes on. Here parentExternalId names the database whose
// configuration supplies the property and the status values.
QCoro::Task<void> NotionWriteBack::writeStatus(SourceReference ref, bool done)
{
    if (!m_api || ref.sourceId != sourceids::notion || !ref.parentExternalId)
        co_return;
    const auto database = m_databases.config(*ref.parentExternalId);
    if (!database || database->statusPropertyName.isEmpty())
        co_return;
    const std::optional<QString> status = done ? database->doneStatus : database->workingStatus;
    const auto client = m_api->client();
    // A database without a value for the wanted state is skipped silently, so a configuration may
    // set only one of the two statuses.
    if (!client || !status || status->isEmpty())
        co_return;
    const WriteBackResults back = m_results;
    const QString label = done ? QStringLiteral("done") : QStringLiteral("working");

    std::exception_ptr error;
    // Catching everything keeps a failed request from leaving the coroutine as an exception; the
    // error is handled after the block.
    try {
        auto write = client->setPageStatus(ref.externalId, database->statusPropertyName, database->statusKind, *status);
        co_await std::move(write);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logNotionFailure(QStringLiteral("status write-back (%1)").arg(label), error);
        // A failed working status is only logged; a failed done status is posted as a notice as
        // well.
        if (done)
            back.post(doneStatusFailed);
        co_return;
    }
    log::info(logNotion(), QStringLiteral("status set (%1) → %2").arg(label, log::priv(*status)));
}

QCoro::Task<void> NotionWriteBack::appendDoneNote(Folvin finished, DoneNoteBullets note)
{
    // ref points into finished, which belongs to the coroutine and so stays valid across the
    // await. Both Notion sources are accepted because externalId names the place for the note in
    // either case: a database page or a to-do block.
    const auto& ref = finished.sourceRef;
    if (!m_api || !ref || (ref->sourceId != sourceids::notion && ref->sourceId != sourceids::notionPage))
        co_return;
    const auto client = m_api->client();
    const QList<NotionBulletNode> nodes = bulletNodes(note.roots);
    if (!client || nodes.isEmpty())
        co_return;
    const WriteBackResults back = m_results;
    // The note goes after the last mirrored subtask. When none is mirrored the value is empty and
    // no position is named.
    const std::optional<QString> after = lastMirroredSubtask(finished.subtasks);

    std::exception_ptr error;
    try {
        auto write = client->appendBulletsAfter(ref->externalId, nodes, after);
        co_await std::move(write);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logNotionFailure(QStringLiteral("done-note append"), error);
        back.post(doneNoteFailed);
        co_return;
    }
    log::info(logNotion(), QStringLiteral("done-note appended (%1)").arg(plural(note.lines.size(), QStringLiteral("bullet"))));
}

// Creates the page first, because its id is needed both for setting the status and for attaching
// the reference. If creation fails, nothing is attached or remembered, and a notice is posted.
QCoro::Task<void> NotionWriteBack::createTask(QString title, QUuid folvinId, TaskDestination destination,
                                              NotionTodoSources::SourceConfig database)
{
    if (!m_api)
        co_return;
    const auto client = m_api->client();
    if (!client)
        co_return;
    const WriteBackResults back = m_results;
    const auto owner = ownerFor(database);

    QString pageId;
    std::exception_ptr error;
    try {
        // Without a configured title property, the title goes into the one called "Name".
        auto create = client->createPage(database.databaseId, database.titlePropertyName.value_or(QStringLiteral("Name")),
                                         title, owner.first, owner.second);
        pageId = co_await std::move(create);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        back.post(taskCreateFailed);
        logNotionFailure(QStringLiteral("page create"), error);
        co_return;
    }
    // This second request has its own try so that its failure does not skip the lines below; the
    // Folvin would otherwise stay without a link to a page that exists.
    if (database.workingStatus && !database.workingStatus->isEmpty() && !database.statusPropertyName.isEmpty()) {
        // The row exists either way; a status it did not take is not worth a notice.
        try {
            auto status = client->setPageStatus(pageId, database.statusPropertyName, database.statusKind,
                                                *database.workingStatus);
            co_await std::move(status);
        } catch (...) {
        }
    }
    // The database id is stored as the parent, which is where writeStatus later looks up the
    // configuration. folvinId names the Folvin explicitly, since another one may be current by the
    // time the request has finished.
    back.attachSourceRef(SourceReference{sourceids::notion, pageId, database.databaseId}, folvinId);
    back.remember(destination);
    log::info(logNotion(), QStringLiteral("page created → ") + log::priv(pageId));
}

QCoro::Task<void> NotionWriteBack::createFollowUp(QString title, NotionTodoSources::SourceConfig database, Folvin origin)
{
    const WriteBackResults back = m_results;
    const auto client = m_api ? m_api->client() : nullptr;
    // Unlike in createTask, a missing client does not end the write silently: the title exists
    // nowhere else in this call, so it is saved locally with the id of the Folvin it came from.
    if (!client) {
        back.saveFollowUpLocally(title, origin.id, followUpFailed);
        co_return;
    }
    const auto owner = ownerFor(database);

    std::exception_ptr error;
    try {
        auto create = client->createPage(database.databaseId, database.titlePropertyName.value_or(QStringLiteral("Name")),
                                         title, owner.first, owner.second);
        co_await std::move(create);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logNotionFailure(QStringLiteral("follow-up create"), error);
        // The fallback is the same as without a client, so a title that did not reach Notion is
        // still kept.
        back.saveFollowUpLocally(title, origin.id, followUpFailed);
        co_return;
    }
    log::info(logNotion(), QStringLiteral("follow-up created in DB ") + log::priv(database.databaseId));
}

QCoro::Task<void> NotionWriteBack::checkTodo(SourceReference ref)
{
    // writeStatus accepts the other source id, so a given reference is handled by at most one of
    // the two methods.
    if (!m_api || ref.sourceId != sourceids::notionPage)
        co_return;
    const auto client = m_api->client();
    if (!client)
        co_return;
    const WriteBackResults back = m_results;
    // A tracked copy, because the NotionApi may be destroyed while the request runs; the pointer
    // is then null and the cache step at the end is skipped.
    const QPointer<NotionApi> api = m_api;

    std::exception_ptr error;
    try {
        auto write = client->setTodoChecked(ref.externalId, true);
        co_await std::move(write);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logNotionFailure(QStringLiteral("page-todo done write-back"), error);
        back.post(todoCheckFailed);
        co_return;
    }
    log::info(logNotion(), QStringLiteral("page-todo marked checked"));
    // Page content cached before this write no longer matches the page, so it is dropped, and only
    // after the write has succeeded.
    if (api)
        api->invalidatePageCache();
}

QCoro::Task<void> NotionWriteBack::createTodo(QString title, QString pageId, QUuid folvinId,
                                              TaskDestination destination)
{
    if (!m_api)
        co_return;
    const auto client = m_api->client();
    if (!client)
        co_return;
    const WriteBackResults back = m_results;
    const QPointer<NotionApi> api = m_api;

    QString blockId;
    std::exception_ptr error;
    try {
        // No block to insert after is named here, unlike in subtaskAdded, which places the to-do
        // behind its siblings.
        auto insert = client->insertTodoAfter(pageId, title, false, std::nullopt);
        blockId = co_await std::move(insert);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        back.post(taskCreateFailed);
        logNotionFailure(QStringLiteral("page-todo create"), error);
        co_return;
    }
    // Without a block id there is nothing to attach, so the write ends with no reference set and
    // no destination remembered.
    if (blockId.isEmpty())
        co_return;
    // The page id becomes the parent here, where createTask stores the database id; the source id
    // tells the two kinds of reference apart.
    back.attachSourceRef(SourceReference{sourceids::notionPage, blockId, pageId}, folvinId);
    back.remember(destination);
    if (api)
        api->invalidatePageCache();
    log::info(logNotion(), QStringLiteral("page-todo created → ") + log::priv(blockId));
}

QCoro::Task<void> NotionWriteBack::appendFollowUps(QStringList titles, QString pageId, Folvin origin)
{
    const WriteBackResults back = m_results;
    const auto client = m_api ? m_api->client() : nullptr;
    if (!client) {
        // The titles are saved one by one, each with the origin's id. The message differs from the
        // one below, because here no request was tried.
        for (const QString& title : titles)
            back.saveFollowUpLocally(title, origin.id, kNotConnectedFollowUps);
        co_return;
    }
    const QPointer<NotionApi> api = m_api;

    // A page that cannot be read counts as one without the heading.
    QList<NotionBlock> blocks;
    try {
        auto read = client->blockChildren(pageId, 5);
        blocks = co_await std::move(read);
    } catch (...) {
    }
    // After a failed read the list is empty, so the branch with a new heading runs and the titles
    // are still sent.
    const bool hasHeading = std::any_of(blocks.cbegin(), blocks.cend(), &NotionWriteBack::isFollowUpsHeading);

    std::exception_ptr error;
    try {
        // Both calls take the page's id; only the second one also sends followUpsHeading.
        if (hasHeading) {
            auto append = client->appendTodos(pageId, titles);
            co_await std::move(append);
        } else {
            auto append = client->appendTodoTree(pageId, followUpsHeading, titles);
            co_await std::move(append);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logNotionFailure(QStringLiteral("page follow-ups"), error);
        // Success is not tracked for single titles, so after an error the whole list is saved
        // locally.
        for (const QString& title : titles)
            back.saveFollowUpLocally(title, origin.id, followUpsFailed);
        co_return;
    }
    log::info(logNotion(), QStringLiteral("page follow-ups appended %1 (%2)")
                               .arg(hasHeading ? QStringLiteral("under existing heading")
                                               : QStringLiteral("with new heading"),
                                    plural(titles.size(), QStringLiteral("to_do"))));
    if (api)
        api->invalidatePageCache();
}

QCoro::Task<void> NotionWriteBack::subtaskAdded(Folvin running, VelledItem subtask)
{
    // Gives nothing when the Folvin has no Notion block to hold the to-do, and the subtask then
    // stays local.
    const std::optional<QString> parent = notionBlockId(&running);
    if (!m_api || !parent)
        co_return;
    const auto client = m_api->client();
    if (!client)
        co_return;
    const WriteBackResults back = m_results;
    // running may already contain the new subtask, so its id is left out of the search. With
    // mirrored subtasks a and b before it, the new to-do goes after b.
    const std::optional<QString> after = lastMirroredSubtask(running.subtasks, subtask.id);

    QString blockId;
    std::exception_ptr error;
    try {
        auto insert = client->insertTodoAfter(*parent, subtask.title, false, after);
        blockId = co_await std::move(insert);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logNotionFailure(QStringLiteral("subtask append"), error);
        co_return;
    }
    if (blockId.isEmpty())
        co_return;
    // This id is what later lets subtaskToggled and subtaskRemoved find the block; as long as it
    // is not set, mirroredId gives nothing and both stop early.
    back.setSubtaskExternalId(blockId, subtask.id);
    log::info(logNotion(), QStringLiteral("subtask appended → ") + log::priv(blockId));
}

QCoro::Task<void> NotionWriteBack::subtaskToggled(Folvin running, VelledItem subtask)
{
    const std::optional<QString> block = mirroredId(subtask);
    if (!m_api || !notionBlockId(&running) || !block)
        co_return;
    const auto client = m_api->client();
    if (!client)
        co_return;

    std::exception_ptr error;
    try {
        // Sends the state the subtask had when the write was started, not a flip, so sending the
        // same state twice leaves the same result.
        auto write = client->setTodoChecked(*block, subtask.done);
        co_await std::move(write);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logNotionFailure(QStringLiteral("subtask toggle"), error);
        co_return;
    }
    log::info(logNotion(), QStringLiteral("subtask toggled → ") + (subtask.done ? QStringLiteral("done")
                                                                                 : QStringLiteral("undone")));
}

// Deletes the mirrored to-do in two requests, first reading its children and then removing the
// block. When the first one fails or finds content, the to-do stays in Notion although the subtask
// was removed here.
QCoro::Task<void> NotionWriteBack::subtaskRemoved(Folvin running, VelledItem subtask)
{
    const std::optional<QString> block = mirroredId(subtask);
    if (!m_api || !notionBlockId(&running) || !block)
        co_return;
    const auto client = m_api->client();
    if (!client)
        co_return;

    // What the user wrote under the to-do is never deleted, and neither is a block whose
    // children could not be read.
    qsizetype children = 0;
    try {
        auto read = client->blockChildren(*block, 5);
        const QList<NotionBlock> blocks = co_await std::move(read);
        children = blocks.size();
    } catch (...) {
        log::notice(logNotion(), QStringLiteral("subtask delete skipped"));
        // Leaving here matters because children is still 0 after a failed read, which the check
        // below would take for a block without content.
        co_return;
    }
    if (children > 0) {
        log::notice(logNotion(), QStringLiteral("subtask has %1 child block(s) — not archived (preserves user's manual "
                                                "content)")
                                     .arg(children));
        co_return;
    }

    std::exception_ptr error;
    try {
        // Reached only after a successful read that returned no children. A failure from here on
        // is logged without a notice, as for the other subtask writes.
        auto removal = client->deleteBlock(*block);
        co_await std::move(removal);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logNotionFailure(QStringLiteral("subtask delete"), error);
        co_return;
    }
    log::info(logNotion(), QStringLiteral("subtask deleted"));
}

} // namespace velled
