#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace velled {

// Reading and replacing one note on disk, for the file writer. Another program may edit
// the note at any moment (in place, by truncating and writing, or by renaming a file over
// it), so a rewrite never loses that program's bytes: the note's descriptor stays open from
// read to replace, the new text is swapped in atomically (the old note keeps a name until
// it is known to be the one that was read), a note that changed meanwhile is put back and
// the change re-applied on the fresh text, and a note that is empty or was changed within
// the last second is given a short settle before and after.
class ObsidianNoteFile {
public:
    struct Snapshot {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeSec = 0;
        qint64 mtimeNsec = 0;
        qint64 ctimeSec = 0;
        qint64 ctimeNsec = 0;
        unsigned mode = 0644;
        bool operator==(const Snapshot&) const = default;
    };

    struct Content {
        QString text;
        bool bom = false;
        Snapshot snapshot;
        QByteArray raw;
    };

    // The new bytes for a note's content, or nothing to leave it alone. Called again on
    // the fresh content when the note changed under it; may throw to refuse.
    using Change = std::function<std::optional<QByteArray>(const Content&)>;

    // The note's real path (symlinks resolved). Throws fileMissing when nothing is there.
    static QString resolve(const QString& path);
    // Throws fileMissing, notUtf8 or fileSystem.
    static Content read(const QString& realPath);
    // Applies the change to the note. Throws what the change throws, fileMissing when the
    // note is gone, fileSystem when the write fails and keptChanging when the note keeps
    // changing (it then holds what the other program wrote).
    static void rewrite(const QString& realPath, const Change& change);
    // Creates the note with the bytes in one step; false when something already exists
    // at the path. Throws fileSystem when it cannot be written.
    static bool createExclusively(const QString& path, const QByteArray& bytes);

    // Where a rewrite waits for, or would notice, another program. Tests install a hook
    // that acts as that program at each moment; the hook then stands in for the settle
    // pauses, so no test waits for real time.
    enum class Moment { settling, beforeReplace, afterReplace };
    using Interleave = std::function<void(Moment)>;
    static void setInterleaveForTests(Interleave hook);

    // Strict UTF-8 that round-trips byte for byte; a leading BOM is reported apart.
    static std::optional<QString> decode(const QByteArray& bytes, bool* bom);
    static QByteArray encode(const QString& text, bool bom);
};

} // namespace velled
