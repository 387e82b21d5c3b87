#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace velled::test {

// Files that other programs and people keep beside a note or a reminder, many of them
// temporaries and some shaped much like Velled's own: a sweep of Velled's stale
// temporaries must leave every one of them, however old.
inline QStringList lookAlikeTemporaries()
{
    return {
        // The user's own files.
        QStringLiteral(".cache.thumbnails.tmp"),
        QStringLiteral(".photo.background.tmp"),
        QStringLiteral(".draft.attachments.tmp"),
        QStringLiteral(".report.summary2024.tmp"),
        QStringLiteral(".syncthing.Plan.conversion.tmp"),
        QStringLiteral(".Today.md.bak.tmp"),
        // Velled's temporaries before they carried its marker: nothing proves them its own.
        QStringLiteral(".Today.md.3k2j5h6g7f8d9.tmp"),
        // Velled's fixed temporary for its data files, which only that file's writer replaces.
        QStringLiteral(".Today.md.tmp"),
        // Editors' and sync tools' temporaries, swap and lock files.
        QStringLiteral(".Today.md.swp"),           // vim
        QStringLiteral(".#Today.md"),              // emacs
        QStringLiteral(".goutputstream-AB12CD"),   // gedit, GIO
        QStringLiteral(".~lock.report.odt#"),      // LibreOffice
        QStringLiteral(".syncthing.Today.md.tmp"), // Syncthing
        QStringLiteral("~syncthing~Today.md.tmp"), // Syncthing
        QStringLiteral(".Today.md.Xy12Ab"),        // rsync
        QStringLiteral("Today.md.kate-swp"),       // kate
        // Near misses of Velled's own form.
        QStringLiteral(".Today.md.velled-3f2a9c0b7d1e4a6.tmp"),      // 15 digits
        QStringLiteral(".Today.md.velled-3f2a9c0b7d1e4a651.tmp"),    // 17 digits
        QStringLiteral(".Today.md.velled-3F2A9C0B7D1E4A65.tmp"),     // upper case
        QStringLiteral(".Today.md.velled-3f2a9c0b7d1e4z65.tmp"),     // not hex
        QStringLiteral(".velled-3f2a9c0b7d1e4a65.tmp"),              // no name before the marker
        QStringLiteral(".Today.md.velled-3f2a9c0b7d1e4a65.tmp.bak"), // another ending
        QStringLiteral(".Today.md.velled-3f2a9c0b7d1e4a65.temp"),    // another ending
        QStringLiteral("Today.md.velled-3f2a9c0b7d1e4a65.tmp"),      // not hidden
    };
}

// A file last written the given number of seconds ago.
inline QString agedBy(const QString& path, int seconds)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
    return path;
}

inline QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// One name a line, for a readable difference.
inline std::string listed(const QStringList& names) { return names.join(u'\n').toStdString(); }

// What a killed Velled leaves: a note's and a reminder's temporary, ten minutes old.
inline const QString kStaleNote = QStringLiteral(".Today.md.velled-3f2a9c0b7d1e4a65.tmp");
inline const QString kStaleReminder = QStringLiteral(".5f1c0a2e-8d1b-4c3e-9f0a-1b2c3d4e5f60.ics.velled-00000000000002af.tmp");

struct Filled {
    QStringList ours; // stale temporaries of Velled's
    QStringList kept; // everything else in the folder, sorted
};

// A folder beside the user's note holding what a killed Velled left, a write of Velled's in
// flight (fresh), and other programs' and people's files, all but the one in flight old.
inline Filled fillFolder(const QString& folder)
{
    QDir().mkpath(folder);
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    agedBy(put(kStaleNote, "half a note"), 600);
    agedBy(put(kStaleReminder, "BEGIN:VCALENDAR"), 600);
    put(QStringLiteral(".Today.md.velled-a1b2c3d4e5f60718.tmp"), "a write in flight");
    Filled filled{{kStaleNote, kStaleReminder}, {QStringLiteral(".Today.md.velled-a1b2c3d4e5f60718.tmp")}};
    const QStringList others = lookAlikeTemporaries() << QStringLiteral("Today.md");
    for (const QString& name : others) {
        agedBy(put(name, "the user's"), 600);
        filled.kept << name;
    }
    // A folder and a link with the name of ours are not files of ours.
    const QString folderName = QStringLiteral(".Old.md.velled-5b6c7d8e9f0a1b2c.tmp");
    const QString linkName = QStringLiteral(".Link.md.velled-7f8d9e0a1b2c3d4e.tmp");
    QDir().mkpath(folder + u'/' + folderName);
    QFile::link(folder + QStringLiteral("/Today.md"), folder + u'/' + linkName);
    agedBy(folder + u'/' + linkName, 600);
    filled.kept << folderName << linkName;
    filled.kept.sort();
    return filled;
}

} // namespace velled::test
