/*
 * Catches Qt's log messages through a process-wide handler and keeps them in one list shared by
 * every live capture. The first capture installs the handler and the last one to go puts the
 * earlier one back. Queries search a copy taken under the mutex, so other threads can keep logging
 * meanwhile.
 */
#include "support/LogCapture.h"

#include <QMutex>

namespace velled::test {

namespace {

QMutex g_mutex;
QList<LogCapture::Entry> g_entries;
int g_active = 0;
QtMessageHandler g_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&g_mutex);
        g_entries.append({QString::fromLatin1(context.category ? context.category : "default"), type, message});
    }
    // Runs after the lock is released, as the mutex is not recursive.
    if (qEnvironmentVariableIsSet("VELLED_TEST_SHOW_LOG") && g_previous)
        g_previous(type, context, message);
}

// "lifecycle" becomes "velled.lifecycle"; empty stays empty, which messages() takes as every
// category.
QString normalise(const QString& category)
{
    if (category.isEmpty() || category.startsWith(u"velled.") || category == u"default")
        return category;
    return QStringLiteral("velled.") + category;
}

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_mutex);
    // A nested capture also drops what the outer one recorded.
    g_entries.clear();
    if (g_active++ == 0)
        g_previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&g_mutex);
    if (--g_active == 0)
        qInstallMessageHandler(g_previous);
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker lock(&g_mutex);
    return g_entries;
}

QStringList LogCapture::messages(const QString& category) const
{
    const QString wanted = normalise(category);
    QStringList out;
    for (const Entry& e : entries())
        if (wanted.isEmpty() || e.category == wanted)
            out.append(e.message);
    return out;
}

bool LogCapture::contains(const QString& category, const QString& message) const
{
    // The whole message must match, not a part.
    return messages(category).contains(message);
}

bool LogCapture::anyContains(const QString& fragment) const
{
    for (const Entry& e : entries())
        if (e.message.contains(fragment))
            return true;
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_mutex);
    g_entries.clear();
}

} // namespace velled::test
