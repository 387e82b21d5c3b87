/*
 * Turns each vault edit into a job on a one-thread pool and a coroutine that waits for it. The
 * public methods fix their inputs on the calling thread, and the job then resolves the note path,
 * edits the file and leaves its result in a shared object. Since the jobs run one at a time, the
 * record of issued block ids is touched by one job at a time and needs no lock. A failure in a job
 * is carried back and thrown from the awaiting call.
 */
#include "sources/obsidian/ObsidianVaultWriter.h"

#include "platform/Clock.h"
#include "sources/obsidian/ObsidianDailyNote.h"
#include "sources/obsidian/ObsidianFileWriter.h"
#include "sources/obsidian/ObsidianVaultPaths.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace velled {

using Kind = ObsidianFileError::Kind;

ObsidianVaultWriter::ObsidianVaultWriter(Clock& clock) : m_clock(clock), m_queue(std::make_unique<QThreadPool>())
{
    // One thread: queued edits run one after another, in order.
    m_queue->setMaxThreadCount(1);
    // A negative timeout keeps the worker thread alive between edits instead of letting it expire
    // when idle.
    m_queue->setExpiryTimeout(-1);
}

// Waits for queued edits, so none is cut off half-way at quit.
ObsidianVaultWriter::~ObsidianVaultWriter() { m_queue->waitForDone(); }

QString ObsidianVaultWriter::resolve(const QString& vaultPath, const QString& relativePath)
{
    const auto real = ObsidianVaultPaths::resolveNote(vaultPath, relativePath);
    if (!real)
        throw ObsidianFileError(Kind::outsideVault);
    return *real;
}

// A QCoro::Task starts running when it is called, so the job is already in the queue when this
// returns; the order of the calls, not of the awaits, is the order of the edits.
QCoro::Task<void> ObsidianVaultWriter::enqueue(std::function<void()> work)
{
    // Futures and tasks are made before they are awaited: GCC 12 destroys the temporaries
    // of a co_await expression twice.
    auto future = QtConcurrent::run(m_queue.get(), [work = std::move(work)] {
        // The exception travels as part of an ordinary result, so the future itself does not fail
        // and the caller gets the original exception type.
        Outcome result;
        try {
            work();
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
    const Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}

QCoro::Task<QString> ObsidianVaultWriter::stampTask(QString vaultPath, QString relativePath, qint64 lineIndex,
                                                    QString expectedTitle)
{
    // Taken when the edit is asked for, not when its turn in the queue comes.
    const QDateTime now = m_clock.now();
    // The job holds a copy of this pointer, so both sides see one string and it lives as long as
    // either needs it.
    auto id = std::make_shared<QString>();
    auto queued = enqueue([=, this] {
        const QString note = resolve(vaultPath, relativePath);
        *id = ObsidianFileWriter::stampTask(note, lineIndex, expectedTitle, now, m_issued.of(note));
        // Ids are recorded under the resolved path, the same key the lookup uses, and only after
        // the writer returned; a failed edit records nothing.
        m_issued.add(note, *id);
    });
    co_await std::move(queued);
    // An empty id could not name the task in later edits, so it is reported as a failure.
    if (id->isEmpty())
        throw ObsidianFileError(Kind::unknown);
    co_return *id;
}

QCoro::Task<void> ObsidianVaultWriter::markDone(QString vaultPath, QString relativePath, QString taskId,
                                                QStringList subtaskIds, std::optional<QString> note)
{
    // Captured by copy, so the job owns its arguments while it waits in the queue. No id is issued
    // here, hence no need for the issued ids.
    auto queued = enqueue([=] {
        ObsidianFileWriter::modify(resolve(vaultPath, relativePath), [&](QStringList& lines) {
            ObsidianFileWriter::markDone(lines, taskId, subtaskIds, note);
        });
    });
    co_await std::move(queued);
}

QCoro::Task<void> ObsidianVaultWriter::setChecked(QString vaultPath, QString relativePath, QString blockId,
                                                  bool checked)
{
    auto queued = enqueue([=] {
        ObsidianFileWriter::modify(resolve(vaultPath, relativePath), [&](QStringList& lines) {
            ObsidianFileWriter::setChecked(lines, blockId, checked);
        });
    });
    co_await std::move(queued);
}

QCoro::Task<void> ObsidianVaultWriter::removeMarker(QString vaultPath, QString relativePath, QString blockId)
{
    // The task is named by its block id, not a line number, so earlier edits in the queue may
    // shift lines without making the request point elsewhere.
    auto queued = enqueue([=] {
        ObsidianFileWriter::modify(resolve(vaultPath, relativePath),
                                   [&](QStringList& lines) { ObsidianFileWriter::removeMarker(lines, blockId); });
    });
    co_await std::move(queued);
}

QCoro::Task<void> ObsidianVaultWriter::removeTaskLine(QString vaultPath, QString relativePath, QString blockId)
{
    auto queued = enqueue([=] {
        ObsidianFileWriter::modify(resolve(vaultPath, relativePath),
                                   [&](QStringList& lines) { ObsidianFileWriter::removeTaskLine(lines, blockId); });
    });
    co_await std::move(queued);
}

QCoro::Task<QString> ObsidianVaultWriter::addChildTask(QString vaultPath, QString relativePath, QString parentId,
                                                       QString title)
{
    const QDateTime now = m_clock.now();
    auto id = std::make_shared<QString>();
    auto queued = enqueue([=, this] {
        const QString note = resolve(vaultPath, relativePath);
        *id = ObsidianFileWriter::addChildTask(note, parentId, title, now, m_issued.of(note));
        m_issued.add(note, *id);
    });
    co_await std::move(queued);
    // Read only once the job is done; if it threw, the await above throws and this is not reached.
    co_return *id;
}

QCoro::Task<ObsidianVaultWriter::NoteTask> ObsidianVaultWriter::appendTaskToDailyNote(QString vaultPath,
                                                                                      QString title)
{
    // This time also picks the note: a task added at 23:59 whose job runs at 00:01 still goes to
    // the day that just ended.
    const QDateTime now = m_clock.now();
    auto result = std::make_shared<NoteTask>();
    auto queued = enqueue([=, this] {
        // The configuration is read inside the job, which keeps the disk access off the calling
        // thread and uses the settings as they are when the edit runs.
        const auto relative = ObsidianDailyNote::relativePath(ObsidianDailyNote::readConfig(vaultPath), now);
        if (!relative)
            throw ObsidianFileError(Kind::outsideVault);
        const QString note = resolve(vaultPath, *relative);
        result->blockId = ObsidianFileWriter::appendTask(note, title, now, m_issued.of(note));
        m_issued.add(note, result->blockId);
        result->relativePath = *relative;
    });
    co_await std::move(queued);
    co_return *result;
}

QCoro::Task<QString> ObsidianVaultWriter::appendFollowUpsToDailyNote(QString vaultPath, QStringList titles)
{
    const QDateTime now = m_clock.now();
    auto result = std::make_shared<QString>();
    auto queued = enqueue([=] {
        const auto relative = ObsidianDailyNote::relativePath(ObsidianDailyNote::readConfig(vaultPath), now);
        if (!relative)
            throw ObsidianFileError(Kind::outsideVault);
        // The follow-ups get no block ids, so only the note's path is handed back, set once the
        // write has succeeded.
        ObsidianFileWriter::appendFollowUps(resolve(vaultPath, *relative), titles);
        *result = *relative;
    });
    co_await std::move(queued);
    co_return *result;
}

} // namespace velled
