#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

class QLoggingCategory;

namespace velled::files {

enum class TempName {
    Hidden, // "." + name + ".tmp" in the same folder
    Unique, // temporaryPathFor(): unique, and marked as the program's own
};

struct WriteOptions {
    TempName tempName = TempName::Unique;
    // Mode of a newly created file; an existing file keeps its own mode.
    int newFileMode = 0644;
    // fsync the file and its folder before returning.
    bool durable = true;
    // First remove the temporaries a killed process left in the folder
    // (removeStaleTemporaries): only where the program keeps writing notes and reminders.
    bool sweepStaleTemporaries = false;
};

// The path of a unique temporary beside the target (both in the file system's bytes),
// hidden and carrying the program's marker: "." + name + ".velled-" + a 64-bit random
// number as 16 lower-case hex digits + ".tmp". The name is shortened, between two UTF-8
// characters, where the whole would pass the 255 bytes a folder entry takes.
QByteArray temporaryPathFor(const QByteArray& target);

// Writes the bytes to a temporary file in the target's folder and renames it over the
// target, so a reader sees either the old or the new content, never a mix. Creates
// the folder when missing. Returns the error text on failure; the target is then untouched.
std::expected<void, QString> writeAtomically(const QString& path, const QByteArray& data,
                                             const WriteOptions& options = {});

enum class ReadStatus { Ok, Missing, Unreadable };

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    QByteArray data;
    QString error;
};

// Reads the file (at most `maxBytes` of it where that is not negative). It is missing only
// where opening it says so: a file renamed over the path meanwhile is read, old or new.
ReadResult readAll(const QString& path, qint64 maxBytes = -1);

// Strict UTF-8: nothing when the bytes are not valid UTF-8 (a leading BOM is dropped).
std::optional<QString> decodeUtf8(const QByteArray& bytes);

// Moves a file that exists but cannot be read aside as "<name>.unreadable-<UTC stamp>"
// (with "-<n>" from 2 when that name is taken) in the same folder, never replacing
// anything: a name taken meanwhile makes it take the next one. Returns the new path.
std::expected<QString, QString> moveAside(const QString& path, const QDateTime& now);

// Keeps a copy of a file's bytes (as they were read) beside it under the name moveAside()
// would give, for a file that is read only in part, never replacing anything. Returns the
// new path.
std::expected<QString, QString> copyAside(const QString& path, const QByteArray& bytes, const QDateTime& now);

// The copies that copyAside() and moveAside() made of the file at `path`: the regular files
// beside it named exactly so. Other names, however much alike, are the user's or another
// program's.
QList<QFileInfo> copiesAside(const QString& path);

// The name of a copy kept aside of the file at `path` that holds exactly these bytes.
std::optional<QString> copyAsideHolding(const QString& path, const QByteArray& bytes);

// After `newCopy` was made: the older copies past the newest `keep` go, oldest first by the
// stamp and count in their names; the new copy stays whatever the clock said, and so do the
// copies named in `held` (names in the file's folder that a record still counts on to put
// back), however old, without counting among the newest. Each removal is logged in the
// category.
void removeOlderCopiesAside(const QString& path, const QString& newCopy, qsizetype keep,
                            const QLoggingCategory& category, const QStringList& held = {});

// link(2), and rename(2) that never replaces (renameat2 with RENAME_NOREPLACE): 0, or the
// errno of the failure.
int hardLink(const QByteArray& from, const QByteArray& to);
int renameWithoutReplacing(const QByteArray& from, const QByteArray& to);

// Gives the file (or folder, or link) at `from` the name `to`, never replacing anything
// there, also where the file system lacks the no-replace rename or hard links: 0, or the
// errno (EEXIST when the name is taken).
int moveWithoutReplacing(const QByteArray& from, const QByteArray& to);

// The answers of link(2) that mean the file system makes no hard links at all, rather than
// that this one failed.
bool makesNoHardLinks(int error);
// The answers of renameat2(2) that mean the file system (or kernel) lacks its flags.
bool lacksRenameFlags(int error);

// Tests stand in for hardLink and renameWithoutReplacing, to answer as a file system that
// lacks them, or to act as another program just before the call: the hook returns an errno
// for the call to fail with, or nothing to make the real call.
enum class NameCall { hardLink, renameWithoutReplacing };
using NameCallHook = std::function<std::optional<int>(NameCall, const QByteArray& from, const QByteArray& to)>;
void setNameCallHookForTests(NameCallHook hook);

// Removes the temporaries (named by temporaryPathFor) that a killed process left in the
// folder, once they are older than the grace (a younger one may be a write in flight in
// another process) and no one holds them open. A name must have exactly that form: any
// other file, however much it looks like a temporary (another program's, or the program's
// own from before its names carried the marker), stays, as do links, folders and files of
// another user. Returns how many were removed.
int removeStaleTemporaries(const QString& folder, std::chrono::seconds grace = std::chrono::minutes(1));

// Keeps removeStaleTemporaries in this process off a temporary name while it is in use,
// also when it names an old file for a moment (a file swapped out of place).
class TemporaryInUse {
public:
    explicit TemporaryInUse(const QByteArray& path);
    ~TemporaryInUse();
    TemporaryInUse(const TemporaryInUse&) = delete;
    TemporaryInUse& operator=(const TemporaryInUse&) = delete;

private:
    QByteArray m_name;
};

// write(2) until every byte is written, retrying on EINTR.
bool writeFully(int fd, const QByteArray& data);

// rename(2): replaces the target atomically (QFile::rename does not).
std::expected<void, QString> replaceFile(const QString& from, const QString& to);

} // namespace velled::files
