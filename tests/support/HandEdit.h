#pragma once

// The settings file changed as a person changes it in an editor while the program runs:
// one key set or removed, the rest as it was, the file saved in place (its time of change
// kept, as within one second) or replaced by a new file, with or without a final line break.
#include "files/Defaults.h"
#include "files/IniFormat.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velled::test {

struct EditorSave {
    // Made while a save of the program's is on its way to the disk (its writer held): what
    // the file holds now is edited, without waiting for that save.
    bool whileSaving = false;
    bool inPlace = true;
    bool finalLineBreak = false;
    // Replaced as vim replaces it: the old file renamed to a backup, the new one written
    // in its place, the backup then removed (not in place only).
    bool viaBackup = false;
};

// What the file holds now, as the program reads it, once what the program handed to its
// writer is on disk.
inline QMap<QString, QVariant> fileValues(const QString& file, bool whileSaving = false)
{
    if (!whileSaving)
        IniDefaults::syncEvery();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return ini::parse(in.readAll()).values;
}

// `key` set to `value` (none: the line deleted). A person edits what the program saved:
// what it handed to its writer is on disk first.
inline void editByHand(const QString& file, const QString& key, const std::optional<QVariant>& value,
                       EditorSave save = {})
{
    QMap<QString, QVariant> values = fileValues(file, save.whileSaving);
    if (value)
        values.insert(key, *value);
    else
        values.remove(key);
    QByteArray bytes = ini::write(values);
    if (!save.finalLineBreak && bytes.endsWith('\n'))
        bytes.chop(1);
    const QByteArray path = QFile::encodeName(file);
    struct stat before {};
    const bool existed = ::stat(path.constData(), &before) == 0;
    if (save.inPlace) {
        const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    } else if (save.viaBackup) {
        const QByteArray backup = path + "~";
        if (existed) {
            ASSERT_EQ(::rename(path.constData(), backup.constData()), 0);
        }
        const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
        if (existed) {
            ASSERT_EQ(::unlink(backup.constData()), 0);
        }
    } else {
        const QByteArray temp = path + ".edited";
        const int fd = ::open(temp.constData(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
        ASSERT_EQ(::rename(temp.constData(), path.constData()), 0);
    }
    // Saved within the same second as the program's last write: its time says nothing.
    if (existed) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, path.constData(), times, 0);
    }
}

// The JSON object a key holds (databases, pages, boards), as the program reads it.
inline QJsonObject fileObject(const QString& file, const QString& key, bool whileSaving = false)
{
    const QVariant stored = fileValues(file, whileSaving).value(key);
    const QByteArray bytes = stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
    return QJsonDocument::fromJson(bytes).object();
}

// One item of a key of items set (none: removed), the other items as they were; saved in the
// form the program writes the key in.
inline void editItemByHand(const QString& file, const QString& key, const QString& item,
                           const std::optional<QJsonValue>& value, EditorSave save = {})
{
    QJsonObject object = fileObject(file, key, save.whileSaving);
    if (value)
        object.insert(item, *value);
    else
        object.remove(item);
    editByHand(file, key, QJsonDocument(object).toJson(QJsonDocument::Compact), save);
}

// Holds the settings' writer while it lives (or until released): a save handed to it
// meanwhile waits, as on a slow disk, so a hand edit lands while the save is on its way.
class HeldWriter {
public:
    explicit HeldWriter(Defaults& defaults) : m_state(std::make_shared<State>())
    {
        defaults.inOrder([state = m_state] {
            std::unique_lock lock(state->mutex);
            state->held = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
        });
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [&] { return m_state->held; });
    }
    ~HeldWriter() { release(); }
    HeldWriter(const HeldWriter&) = delete;
    HeldWriter& operator=(const HeldWriter&) = delete;

    void release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace velled::test
