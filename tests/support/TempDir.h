/*
 * Builds test fixtures from relative paths joined onto one temporary folder, which is deleted with
 * the object, so the paths handed out must not be used after it.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace velled::test {

// A temporary folder with small helpers to build fixtures in it.
class TempDir {
public:
    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

    QString write(const QString& relative, const QByteArray& bytes) const
    {
        const QString target = file(relative);
        // Opening a file does not create its folders: "a/b.txt" needs "a" made first.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile f(target);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        // Returned even when the open failed.
        return target;
    }

    QByteArray read(const QString& relative) const
    {
        QFile f(file(relative));
        // An unopenable file reads as empty; exists() tells a missing one from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool exists(const QString& relative) const { return QFileInfo::exists(file(relative)); }

private:
    QTemporaryDir m_dir;
};

} // namespace velled::test
