#pragma once

#include <QLoggingCategory>
#include <QString>

namespace velled {

// The program's nine log categories ("velled.<name>"); no other category is made.
const QLoggingCategory& logLifecycle();
const QLoggingCategory& logOauth();
const QLoggingCategory& logNotion();
const QLoggingCategory& logReminders();
const QLoggingCategory& logTrello();
const QLoggingCategory& logObsidian();
const QLoggingCategory& logSettings();
const QLoggingCategory& logWindowGuardian();
const QLoggingCategory& logDiagnostics();

namespace log {

// A value taken from the user's data (task names, ids, paths, URL queries): shown as
// "<private>" unless VELLED_LOG_PRIVATE=1 was set when the process started.
QString priv(const QString& value);
QString priv(qint64 value);

// Levels: failures at error; successes, pause/resume and start-up milestones at info;
// day-state transitions, sleep/wake and scheduler events at "default" (shown like info);
// noise at debug. Messages are written as given, without quoting.
void error(const QLoggingCategory& category, const QString& message);
void info(const QLoggingCategory& category, const QString& message);
void notice(const QLoggingCategory& category, const QString& message);
void debug(const QLoggingCategory& category, const QString& message);

// Installs the output format of the program (time, category, level, message).
void installMessagePattern();

// From now on every log line also goes to "velled.log" in the folder (created 0700, the
// file 0600), in the same format as on the terminal. At the size limit the file becomes
// "velled.log.1" (replacing the one before) and a new one starts.
void installFileLog(const QString& folder, qint64 sizeLimit = 2 * 1024 * 1024);
// Back to the terminal only.
void removeFileLog();

} // namespace log
} // namespace velled
