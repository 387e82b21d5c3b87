#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velled {

// Reading and replacing one note on disk, for the file writer. Replacing goes through
// a temporary file in the note's folder that is renamed over the note only when the
// note is still the one that was read (same inode, size, modification time and bytes).
class ObsidianNoteFile {
public:
    struct Snapshot {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeSec = 0;
        qint64 mtimeNsec = 0;
        unsigned mode = 0644;
        bool operator==(const Snapshot&) const = default;
    };

    struct Content {
        QString text;
        bool bom = false;
        Snapshot snapshot;
        QByteArray raw;
    };

    // The note's real path (symlinks resolved). Throws fileMissing when nothing is there.
    static QString resolve(const QString& path);
    // Throws fileMissing, notUtf8 or fileSystem.
    static Content read(const QString& realPath);
    // False when the note changed since it was read (nothing written then): another
    // inode, size or modification time, or other bytes (a rewrite within the clock's
    // granularity keeps the time). Throws fileMissing when it is gone, fileSystem when
    // the write fails.
    static bool replaceIfUnchanged(const QString& realPath, const QByteArray& bytes, const Content& read);
    // Creates the note with the bytes in one step; false when something already exists
    // at the path. Throws fileSystem when it cannot be written.
    static bool createExclusively(const QString& path, const QByteArray& bytes);

    // Strict UTF-8 that round-trips byte for byte; a leading BOM is reported apart.
    static std::optional<QString> decode(const QByteArray& bytes, bool* bom);
    static QByteArray encode(const QString& text, bool bom);
};

} // namespace velled
