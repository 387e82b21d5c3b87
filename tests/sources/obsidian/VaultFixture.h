#pragma once

#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace velled::test {

// A vault in a temporary folder: notes written with a chosen modification time.
class VaultFixture {
public:
    VaultFixture() { QDir().mkpath(path() + QStringLiteral("/.obsidian")); }

    // The vault sits one level down so cases that reach "../" stay inside the temporary folder.
    QString path() const { return m_dir.file(QStringLiteral("vault")); }
    QString file(const QString& relative) const { return path() + QLatin1Char('/') + relative; }
    QByteArray read(const QString& relative) const { return m_dir.read(inVault(relative)); }

    QString note(const QString& relative, const QByteArray& bytes, const QDateTime& modified)
    {
        const QString target = m_dir.write(inVault(relative), bytes);
        touch(relative, modified);
        return target;
    }

    void touch(const QString& relative, const QDateTime& modified) const
    {
        const qint64 ms = modified.toMSecsSinceEpoch();
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = ms / 1000;
        times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
        ::utimensat(AT_FDCWD, QFile::encodeName(file(relative)).constData(), times, AT_SYMLINK_NOFOLLOW);
    }

    void dailyNotes(const QByteArray& json) const { m_dir.write(inVault(QStringLiteral(".obsidian/daily-notes.json")), json); }

private:
    static QString inVault(const QString& relative) { return QStringLiteral("vault/") + relative; }

    TempDir m_dir;
};

} // namespace velled::test
