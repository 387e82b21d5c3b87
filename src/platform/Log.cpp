/*
 * Defines the program's logging categories and the functions that write through them. A caller
 * passes a category from its accessor, with a finished message, to error, info, notice or debug,
 * which check that the level is on and hand the text to Qt's message logger. These writers mask
 * nothing, so private text has to go through priv while the message is being built.
 * installMessagePattern sets the line layout for the whole process and affects only messages
 * logged after it.
 */
#include "platform/Log.h"

namespace velled {

// QtInfoMsg is the lowest level on by default, so debug messages appear only once logging rules
// enable them.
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
    // Read once, at the first call: a later change of the variable has no effect, and any value
    // but exactly "1" keeps values masked.
    static const bool shown = qEnvironmentVariable("VELLED_LOG_PRIVATE") == u"1";
    return shown;
}

} // namespace

QString priv(const QString& value) { return privateShown() ? value : QStringLiteral("<private>"); }

QString priv(qint64 value) { return privateShown() ? QString::number(value) : QStringLiteral("<private>"); }

void error(const QLoggingCategory& category, const QString& message)
{
    // A QMessageLogger used directly does not check the category, so the level is tested here;
    // noquote keeps Qt from quoting and escaping the string.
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

} // namespace log
} // namespace velled
