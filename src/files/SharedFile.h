#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace velled {

// Reading and replacing a file that other programs write too (a note an editor has open, a
// reminder a sync tool replaces). Another program may write the file at any moment (in
// place, by truncating and writing, or by renaming a file over it), so a rewrite never
// loses that program's bytes: the file's descriptor stays open from read to replace, the
// new bytes are swapped in atomically (the old file keeps a name until it is known to be
// the one that was read), a file that changed meanwhile is put back and the change
// re-applied on the fresh bytes, and, where asked, a file that is empty or was changed
// within the last second is given a short settle before and after. The new bytes go
// through a temporary named by files::temporaryPathFor; writing in a folder first removes
// those a killed writer left there (files::removeStaleTemporaries), as only notes and
// reminders are written here.
class SharedFile {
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
        QByteArray raw;
        Snapshot snapshot;
    };

    class Error : public std::exception {
    public:
        enum class Kind { missing, fileSystem, keptChanging };
        explicit Error(Kind kind, QString detail = {});
        Kind kind() const { return m_kind; }
        // The system's text for fileSystem.
        QString detail() const { return m_detail; }
        const char* what() const noexcept override { return m_what.c_str(); }

    private:
        Kind m_kind;
        QString m_detail;
        std::string m_what;
    };

    // The new bytes for the file's content, or nothing to leave it alone. Called again on
    // the fresh content when the file changed under it; may throw to refuse. Not called
    // again on content that still holds what an earlier call wrote (its added lines there,
    // its removed lines gone) after that was in place for a while: another program read it
    // there and saved it back, so the change is done. A change that issues something new
    // (an id) should issue the same in every call and do nothing where it is there already.
    using Change = std::function<std::optional<QByteArray>(const Content&)>;

    // Editors save in place (truncate, then write): with whenChangedLately an empty file,
    // or one changed within the last second, is read again after a pause and checked
    // again a pause after the swap.
    enum class Settle { whenChangedLately, never };

    // Throws Error (missing, fileSystem).
    static Content read(const QString& realPath);
    // Applies the change to the file at its real path (no symlink on the way). Throws what
    // the change throws, and Error: missing when the file is gone, fileSystem when the
    // write fails, keptChanging when the file keeps changing (it then holds what the other
    // program wrote).
    static void rewrite(const QString& realPath, const Change& change, Settle settle = Settle::whenChangedLately);
    // Creates the file with the bytes in one step; false when something already exists at
    // the path. Throws Error (fileSystem) when it cannot be written.
    static bool createExclusively(const QString& path, const QByteArray& bytes);

    // Where a rewrite waits for, or would notice, another program. Tests install a hook
    // that acts as that program at each moment; the hook then stands in for the settle
    // pauses, so no test waits for real time.
    enum class Moment { settling, beforeReplace, afterReplace, puttingBack };
    using Interleave = std::function<void(Moment)>;
    static void setInterleaveForTests(Interleave hook);
};

} // namespace velled
