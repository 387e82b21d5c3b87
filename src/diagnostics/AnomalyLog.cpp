/*
 * Collects anomalies from whatever thread saw them and spreads each one to memory, the program's
 * log and a file. report() only builds the event and posts it to this object's own thread;
 * record() does the work there and hands a copy to a one-thread pool, where appendLine() writes
 * it. Reading back opens the file directly, so a line still in the pool's queue is missing from
 * the result unless waitForFile() ran first.
 */
#include "diagnostics/AnomalyLog.h"

#include "files/FileIO.h"
#include "files/Log.h"
#include "files/Paths.h"
#include "platform/BuildSettings.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velled {

AnomalyLog::AnomalyLog(Clock& clock, const QString& folder, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_filePath(QDir(folder).filePath(QStringLiteral("anomalies.log.jsonl")))
{
    paths::ensureDir(folder, 0700);
    m_fileQueue.setMaxThreadCount(1);
    m_fileQueue.setObjectName(QString::fromLatin1(build::kAppId) + QStringLiteral(".anomaly-log.file"));
}

AnomalyLog::~AnomalyLog() { m_fileQueue.waitForDone(); }

void AnomalyLog::report(AnomalyEvent::Kind kind, const QString& message, const QMap<QString, QString>& metadata,
                        const std::optional<QDateTime>& date)
{
    // Id and date are fixed on the calling thread, so a wait in the event queue does not shift the
    // recorded moment.
    AnomalyEvent event{QUuid::createUuid(), kind, date ? *date : m_clock.now(), message, metadata};
    QMetaObject::invokeMethod(
        this, [this, event = std::move(event)] { record(event); }, Qt::QueuedConnection);
}

void AnomalyLog::record(const AnomalyEvent& event)
{
    m_recent.append(event);
    // Trims from the front: the 201st event pushes out the oldest one.
    if (m_recent.size() > kRecentCap)
        m_recent.remove(0, m_recent.size() - kRecentCap);
    log::notice(logDiagnostics(),
                QStringLiteral("Anomaly: %1 — %2").arg(AnomalyEvent::kindText(event.kind), event.message));
    // The job holds copies of the event and the path and touches no member, so it needs no lock.
    m_fileQueue.start([event, path = m_filePath] { appendLine(event, path); });
    Q_EMIT recentChanged();
}

QString AnomalyLog::rotatedPath(const QString& filePath)
{
    const QFileInfo info(filePath);
    QString name = info.fileName();
    // "anomalies.log.jsonl" loses only ".jsonl" and becomes "anomalies.log.0.jsonl"; a name
    // without a dot is kept whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return info.dir().filePath(name + QStringLiteral(".0.jsonl"));
}

void AnomalyLog::appendLine(const AnomalyEvent& event, const QString& filePath)
{
    QByteArray line = event.toJsonLine();
    if (line.isEmpty())
        return;
    line.append('\n');

    const QByteArray current = QFile::encodeName(filePath);
    struct stat st {};
    // The size is checked before the append, so the file can pass the limit by its last line. The
    // earlier rotated file is replaced, which leaves one old generation.
    if (::stat(current.constData(), &st) == 0 && st.st_size > kRotateAboveBytes) {
        const QByteArray rotated = QFile::encodeName(rotatedPath(filePath));
        ::unlink(rotated.constData());
        ::rename(current.constData(), rotated.constData());
    }

    // Appends to the current file, or starts it when it is missing (first line ever,
    // or right after a rotation). The log is private to the user.
    const int fd = ::open(current.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    files::writeFully(fd, line);
    ::close(fd);
}

QList<AnomalyEvent> AnomalyLog::readFromFile(const QString& filePath, int limit)
{
    QList<AnomalyEvent> events;
    if (limit <= 0)
        return events;
    const files::ReadResult read = files::readAll(filePath);
    if (read.status != files::ReadStatus::Ok)
        return events;
    if (!files::decodeUtf8(read.data))
        return events;

    QList<QByteArray> lines = read.data.split('\n');
    lines.removeIf([](const QByteArray& line) { return line.isEmpty(); });
    // The limit picks lines before they are decoded: with 50 lines and a limit of 30, indexes 49
    // down to 20 are tried, and a bad line among them is not made up for by an older one.
    const qsizetype first = std::max<qsizetype>(0, lines.size() - limit);
    for (qsizetype i = lines.size() - 1; i >= first; --i) {
        if (std::optional<AnomalyEvent> event = AnomalyEvent::fromJsonLine(lines[i]))
            events.append(std::move(*event));
    }
    return events;
}

void AnomalyLog::waitForFile() { m_fileQueue.waitForDone(); }

} // namespace velled
