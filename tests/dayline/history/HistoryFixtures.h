/*
 * Supplies the history tests with local-time moments, sessions under fresh ids, and day files in a
 * temporary folder. Day files go through the store's own encoder, while raw writes bypass it so
 * that a test can plant any name and any bytes.
 */
#pragma once

#include "core/Folvin.h"
#include "store/StoreFiles.h"

#include "support/TempDir.h"

#include <QDateTime>
#include <QUuid>

#include <optional>

namespace velled::test {

inline QDateTime at(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

inline Folvin historyFolvin(const QString& name, const QDateTime& start, std::optional<QDateTime> end,
                            SessionColor color = SessionColor::petrol)
{
    Folvin f;
    f.id = QUuid::createUuid();
    f.name = name;
    f.startedAt = start;
    f.endedAt = std::move(end);
    f.color = color;
    return f;
}

// Sets an environment variable for the life of the guard.
class HistoryEnvVar {
public:
    HistoryEnvVar(const char* name, const char* value) : m_name(name)
    {
        // The old value is saved before it is overwritten. An unset variable leaves m_old empty,
        // so the destructor can tell it from one set to an empty string.
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~HistoryEnvVar()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    HistoryEnvVar(const HistoryEnvVar&) = delete;
    HistoryEnvVar& operator=(const HistoryEnvVar&) = delete;

private:
    // The pointer is used again in the destructor, so the name must outlive the guard, as a string
    // literal does.
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// The "sessions" folder of a data folder, with day files written as the store writes them.
class SessionsFolder {
public:
    QString path() const { return m_dir.file(QStringLiteral("sessions")); }
    QString writeDay(QDate day, const QList<Folvin>& folvins) const
    {
        return m_dir.write(name(day), storefiles::encodeFolvins(folvins));
    }
    QString writeRaw(const QString& fileName, const QByteArray& bytes) const
    {
        return m_dir.write(QStringLiteral("sessions/") + fileName, bytes);
    }
    QByteArray read(QDate day) const { return m_dir.read(name(day)); }

private:
    // ISO dates pad month and day: 5 March 2025 gives sessions/2025-03-05.json.
    static QString name(QDate day) { return QStringLiteral("sessions/") + day.toString(Qt::ISODate) + QStringLiteral(".json"); }
    TempDir m_dir;
};

} // namespace velled::test
