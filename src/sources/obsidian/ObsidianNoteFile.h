#pragma once

#include "files/SharedFile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace velled {

// Reading and replacing one note on disk, for the file writer, as a file other programs
// write too (files/SharedFile.h): another program's bytes are never lost, and a note that
// is empty or was changed within the last second is given a short settle before and after.
// The text is strict UTF-8.
class ObsidianNoteFile {
public:
    using Snapshot = SharedFile::Snapshot;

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

    // Where a rewrite waits for, or would notice, another program (SharedFile's hook).
    using Moment = SharedFile::Moment;
    using Interleave = SharedFile::Interleave;
    static void setInterleaveForTests(Interleave hook);

    // Strict UTF-8 that round-trips byte for byte; a leading BOM is reported apart.
    static std::optional<QString> decode(const QByteArray& bytes, bool* bom);
    static QByteArray encode(const QString& text, bool bom);
};

} // namespace velled
