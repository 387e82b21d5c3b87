#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace velled {

// Where the desktop looks up the program that opens a kind of file or link: the XDG
// folders and the names of the running desktop, as the freedesktop.org rules for
// mimeapps.list use them.
struct XdgSearchPaths {
    QString configHome;
    QStringList configDirs;
    QString dataHome;
    QStringList dataDirs;
    // XDG_CURRENT_DESKTOP, lower-cased, most specific first.
    QStringList desktops;

    static XdgSearchPaths fromEnvironment();
};

// An installed program, by its desktop entry.
struct DesktopHandler {
    QString id;   // "thunderbird.desktop"
    QString path; // the entry's file

    bool operator==(const DesktopHandler&) const = default;
};

// The program the desktop opens `mimeType` ("x-scheme-handler/mailto") with: the first
// installed default of the most important mimeapps.list, else the first installed
// program associated with the type (added associations, then the entries' own
// MimeType lists), leaving out removed associations. Nothing when no program is installed
// for it. Reads files: call it off the GUI thread.
std::optional<DesktopHandler> defaultHandler(const QString& mimeType, const XdgSearchPaths& paths);

// How long a mail program may take to start before it counts as opened: the desktop's
// opener waits for some programs to end.
inline constexpr std::chrono::milliseconds kMailOpenerGrace{2000};

// Hands a mailto: link to the desktop's mail program through xdg-open. True once the
// program took it: the opener succeeded, or is still running the program after the
// grace time. False when the desktop names no mail program or the opener failed.
QCoro::Task<bool> openMailLink(QUrl url, std::chrono::milliseconds grace = kMailOpenerGrace);

} // namespace velled
