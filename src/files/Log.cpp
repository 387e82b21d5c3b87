/*
 * Sends messages to Qt's logging under fixed categories and, once a file log is installed, also to
 * a size-limited file. The level functions check the category and hand the text to Qt, which calls
 * the installed handler; that handler appends the formatted line to the file, then passes the
 * message to the handler it replaced. The file's state is one shared object, with a mutex around
 * opening, writing, rotating and closing.
 */
#include "files/Log.h"

#include "files/Paths.h"

#include <QFile>
#include <QMutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velled {

// Info and above are on by default; debug lines need a logging rule that enables them for the
// category.
Q_LOGGING_CATEGORY(lcLifecycle, "velled.lifecycle", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOauth, "velled.oauth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNotion, "velled.notion", QtInfoMsg)
Q_LOGGING_CATEGORY(lcReminders, "velled.reminders", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTrello, "velled.trello", QtInfoMsg)
Q_LOGGING_CATEGORY(lcObsidian, "velled.obsidian", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "velled.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWindowGuardian, "velled.windowGuardian", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDiagnostics, "velled.diagnostics", QtInfoMsg)

const QLoggingCategory& logLifecycle() { return lcLifecycle(); }
const QLoggingCategory& logOauth() { return lcOauth(); }
const QLoggingCategory& logNotion() { return lcNotion(); }
const QLoggingCategory& logReminders() { return lcReminders(); }
const QLoggingCategory& logTrello() { return lcTrello(); }
const QLoggingCategory& logObsidian() { return lcObsidian(); }
const QLoggingCategory& logSettings() { return lcSettings(); }
const QLoggingCategory& logWindowGuardian() { return lcWindowGuardian(); }
const QLoggingCategory& logDiagnostics() { return lcDiagnostics(); }

namespace log {

namespace {

bool privateShown()
{
    // Read once, on the first call, so later changes to the environment have no effect. Only "1"
    // counts: "true" still hides the values.
    static const bool shown = qEnvironmentVariable("VELLED_LOG_PRIVATE") == u"1";
    return shown;
}

} // namespace

QString priv(const QString& value) { return privateShown() ? value : QStringLiteral("<private>"); }

QString priv(qint64 value) { return privateShown() ? QString::number(value) : QStringLiteral("<private>"); }

void error(const QLoggingCategory& category, const QString& message)
{
    if (category.isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote() << message;
}

void info(const QLoggingCategory& category, const QString& message)
{
    if (category.isInfoEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).info().noquote() << message;
}

void notice(const QLoggingCategory& category, const QString& message) { info(category, message); }

void debug(const QLoggingCategory& category, const QString& message)
{
    if (category.isDebugEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug().noquote() << message;
}

void installMessagePattern()
{
    qSetMessagePattern(QStringLiteral(
        "%{time yyyy-MM-ddTHH:mm:ss.zzz} %{category} "
        "%{if-debug}debug%{endif}%{if-info}info%{endif}%{if-warning}warning%{endif}"
        "%{if-critical}error%{endif}%{if-fatal}fatal%{endif}: %{message}"));
}

namespace {

struct FileLog {
    QMutex mutex;
    QByteArray path;
    qint64 limit = 0;
    // -1 while no file is open; writeToFile() then drops the line.
    int fd = -1;
    qint64 size = 0;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

FileLog& fileLog()
{
    static FileLog log;
    return log;
}

void openLogFile(FileLog& log)
{
    // Appending continues the log of an earlier run, and taking the size from the file counts
    // those bytes towards the limit. O_NOFOLLOW makes the open fail when the path itself is a
    // symbolic link.
    log.fd = ::open(log.path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st {};
    log.size = (log.fd >= 0 && ::fstat(log.fd, &st) == 0) ? qint64(st.st_size) : 0;
}

void writeToFile(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    FileLog& log = fileLog();
    const QByteArray line = qFormatLogMessage(type, context, message).toUtf8() + '\n';
    const QMutexLocker lock(&log.mutex);
    if (log.fd < 0)
        return;
    // Tested before writing: with a limit of 2097152 and 2097100 bytes held, a 100-byte line would
    // make 2097200, so it starts a new file. An empty file takes even a line longer than the
    // limit, since rotating could not make it fit.
    if (log.size > 0 && log.size + line.size() > log.limit) {
        ::close(log.fd);
        ::rename(log.path.constData(), (log.path + ".1").constData());
        openLogFile(log);
        if (log.fd < 0)
            return;
    }
    if (::write(log.fd, line.constData(), size_t(line.size())) == line.size())
        log.size += line.size();
}

void toTerminalAndFile(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    writeToFile(type, context, message);
    if (const QtMessageHandler previous = fileLog().previous)
        previous(type, context, message);
}

} // namespace

void installFileLog(const QString& folder, qint64 sizeLimit)
{
    // Without this, a second install would get toTerminalAndFile back as the previous handler, and
    // it would then call itself without end.
    removeFileLog();
    if (!paths::ensureDir(folder))
        return;
    FileLog& log = fileLog();
    {
        const QMutexLocker lock(&log.mutex);
        log.path = QFile::encodeName(folder + QStringLiteral("/velled.log"));
        log.limit = sizeLimit;
        openLogFile(log);
        if (log.fd < 0)
            return;
    }
    log.previous = qInstallMessageHandler(toTerminalAndFile);
    log.installed = true;
}

void removeFileLog()
{
    FileLog& log = fileLog();
    if (log.installed) {
        qInstallMessageHandler(log.previous);
        log.installed = false;
    }
    // Closing waits for a line being written. A message still on its way in the handler then finds
    // -1 and goes to the previous handler only.
    const QMutexLocker lock(&log.mutex);
    if (log.fd >= 0)
        ::close(log.fd);
    log.fd = -1;
}

} // namespace log
} // namespace velled
