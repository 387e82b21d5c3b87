#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velled {

// Starts the program at login through an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/velled.desktop) whose Exec is the running binary.
//
// The program's own entry is one whose Exec starts this program: its path, a link to it,
// or a bare name the search path finds it under. Every other entry of that name (one that
// starts another program, a shell line, another copy of the program, one that cannot be
// read) belongs to the user: turning off leaves it as it is, and turning on keeps a copy
// of it aside before writing the program's own. Turning off again puts that entry back
// when the name is free, so on then off leaves the folder as it was. What was kept aside
// is recorded beside the entry ("velled.desktop.kept-aside"), so this holds across runs.
// An entry that is a link (a dotfiles folder's) is kept aside as the link itself, so its
// target is never touched and the link comes back as it was.
class LoginItemManager {
public:
    static QString defaultAutostartFile();

    // An empty executable means the running binary.
    explicit LoginItemManager(QString autostartFile = defaultAutostartFile(), QString executable = {});

    // The entry exists, is not hidden or switched off, and starts this program.
    bool isEnabled() const;

    // Brings the entry to the wanted state and returns whether isEnabled() now matches
    // it. Failures are logged in the settings category, never thrown. Nothing the program
    // did not write itself is removed or written over without a copy kept aside; a
    // turning on that fails takes back what it kept aside.
    bool setEnabled(bool enabled);

    // The Exec value that starts the program: quoted as the desktop-entry rules ask
    // when the path holds reserved characters, "%" doubled, then escaped as a string.
    static QString execValueFor(const QString& program);
    // The program (first argument) of an Exec value; nothing when it cannot be parsed.
    static std::optional<QString> programOfExec(const QString& execValue);

private:
    enum class EntryState {
        Missing,
        Unreadable, // there, but it cannot be read: a folder, no permission, a link to nothing
        Foreign,    // starts something other than this program, or nothing one can tell
        Inactive,   // starts this program but is hidden or switched off
        Enabled,
    };
    struct Entry {
        EntryState state = EntryState::Missing;
        // The name is a link: what is read is its target's.
        bool link = false;
        QByteArray bytes;
        // Why it is not the program's own enabled entry, for the log.
        QString what;
    };
    // Where an entry went when it was kept aside, and how to bring it back.
    struct Aside {
        enum class How {
            Copied, // a copy of its bytes made then: it goes back under the entry's name
            Found,  // a copy already held its bytes: it stays, and a new file takes the name
            Moved,  // it was moved aside as it was (a folder, a link, one that cannot be read)
        };
        QString name; // in the entry's folder
        How how = How::Copied;
        unsigned mode = 0644; // of the entry, for a copy (copies are private)
    };
    Entry readEntry() const;
    bool startsThisProgram(const QString& program) const;
    QByteArray ownEntry() const;
    // Keeps the entry as it is now beside it before it is written over or removed.
    std::optional<Aside> keepAside(const Entry& entry, const QString& change);
    // Once the change went through: only the newest few copies stay, and the one the
    // record names, whatever its age.
    void removeOlderCopies(const Aside& aside);
    // The change did not go through: the entry stays where it is, and what was kept aside
    // for it goes, so nothing is put back over a later state of the folder.
    void undoKeepAside(const Aside& aside);
    QString recordFile() const;
    // What the record names; nothing without one, or when it cannot be read (said in the
    // log unless quiet).
    std::optional<Aside> readRecord(bool quiet = false) const;
    // The copy is still there under its name (a link to nothing counts).
    bool stillAside(const Aside& aside) const;
    void writeRecord(const Aside& aside);
    void dropRecord();
    // After the program's own entry went: the entry it once kept aside goes back, when the
    // name is still free.
    void putBack();

    QString m_file;
    QString m_executable;
};

} // namespace velled
