#pragma once

#include <QStringList>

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

} // namespace velled::test
