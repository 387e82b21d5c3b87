/*
 * Turns a task reference into a link to the tool it came from and opens that link on the desktop.
 * sourceUrl() picks a builder by source id and checks the parts it needs first, so a missing or
 * malformed part gives nullopt. openInSource() is the asynchronous way in: for a reminder it first
 * finds the file on a pool thread, then builds the link and opens it.
 */
#include "app/SourceLinks.h"

#include "files/Log.h"
#include "sources/notion/NotionId.h"
#include "sources/obsidian/ObsidianTaskRef.h"
#include "sources/trello/TrelloId.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace velled {

namespace {

// Notion ids are 32 hex digits, written with or without dashes; the page URL has none.
std::optional<QString> notionPageSegment(const QString& id)
{
    if (!isNotionId(id))
        return std::nullopt;
    return QString(id).remove(u'-');
}

std::optional<QUrl> webUrl(const QString& host, const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(path);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

// Encodes "&", "=" and "#" so that a value cannot end early or start another parameter: "R&D"
// becomes "R%26D". The slash stays readable, as a query allows it.
QString encodeQueryValue(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value, "/")); }

} // namespace

std::optional<QUrl> obsidianNoteUrl(const QString& vaultName, const QString& relativePath,
                                    const std::optional<QString>& blockId)
{
    if (vaultName.isEmpty() || relativePath.isEmpty())
        return std::nullopt;
    // "notes/plan.md" loses its last three characters and becomes "notes/plan"; a path with
    // another ending is kept whole.
    QString file = relativePath.endsWith(QStringLiteral(".md")) ? relativePath.chopped(3) : relativePath;
    if (blockId)
        file += QStringLiteral("#^") + *blockId;
    QUrl url;
    url.setScheme(QStringLiteral("obsidian"));
    url.setHost(QStringLiteral("open"));
    // Both values are encoded before the query is put together, so strict parsing takes them as
    // written. A file value of "notes/plan#^abc" arrives as "notes/plan%23%5Eabc".
    url.setQuery(QStringLiteral("vault=") + encodeQueryValue(vaultName) + QStringLiteral("&file=") + encodeQueryValue(file),
                 QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

std::optional<QUrl> sourceUrl(const SourceReference& ref, const SourceLinkContext& context)
{
    if (ref.sourceId == sourceids::notion || ref.sourceId == sourceids::notionPage) {
        // One kind of reference is the page itself; the other sits inside a page and links to its
        // parent, which may be absent.
        const std::optional<QString> page = ref.sourceId == sourceids::notion ? std::optional(ref.externalId)
                                                                              : ref.parentExternalId;
        const std::optional<QString> segment = page ? notionPageSegment(*page) : std::nullopt;
        return segment ? webUrl(context.notionHost, QStringLiteral("/") + *segment) : std::nullopt;
    }
    if (ref.sourceId == sourceids::trello) {
        if (!isTrelloId(ref.externalId))
            return std::nullopt;
        return webUrl(context.trelloHost, QStringLiteral("/c/") + ref.externalId);
    }
    if (ref.sourceId == sourceids::reminders) {
        // A relative path would depend on the working directory, so only an absolute one becomes a
        // file link.
        if (!context.reminderFile || !QFileInfo(*context.reminderFile).isAbsolute())
            return std::nullopt;
        return QUrl::fromLocalFile(*context.reminderFile);
    }
    if (ref.sourceId == sourceids::obsidian) {
        const std::optional<ObsidianTaskRef> task = ObsidianTaskRef::parse(ref.externalId);
        if (!task || !context.vaultName)
            return std::nullopt;
        return obsidianNoteUrl(*context.vaultName, task->relativePath, task->blockId());
    }
    return std::nullopt;
}

QCoro::Task<bool> openInSource(SourceReference ref, SourceLinkContext context, ReminderFileLookup findReminderFile)
{
    if (ref.sourceId == sourceids::reminders && findReminderFile && !ref.externalId.isEmpty()) {
        const QString uid = ref.externalId;
        // The worker gets its own copies of the lookup and the UID. The result replaces whatever
        // file the caller's context held, even when nothing was found, and sourceUrl() then
        // returns no link.
        context.reminderFile = co_await QtConcurrent::run([findReminderFile, uid] { return findReminderFile(uid); });
    }
    const std::optional<QUrl> url = sourceUrl(ref, context);
    if (!url)
        co_return false;
    const bool opened = QDesktopServices::openUrl(*url);
    if (!opened)
        log::error(logLifecycle(), QStringLiteral("no handler opened the task's link"));
    co_return opened;
}

} // namespace velled
