#pragma once

#include <QString>

#include <optional>

namespace velled {

// Starts the program at login through an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/velled.desktop) whose Exec is the running binary.
class LoginItemManager {
public:
    static QString defaultAutostartFile();

    // An empty executable means the running binary.
    explicit LoginItemManager(QString autostartFile = defaultAutostartFile(), QString executable = {});

    // The entry exists, is not hidden or switched off, and starts this binary.
    bool isEnabled() const;

    // Brings the entry to the wanted state and returns whether isEnabled() now matches
    // it. Failures are logged in the settings category, never thrown. Turning off also
    // removes an entry that would start another copy of the program.
    bool setEnabled(bool enabled);

    // The Exec value that starts the program: quoted as the desktop-entry rules ask
    // when the path holds reserved characters, "%" doubled, then escaped as a string.
    static QString execValueFor(const QString& program);
    // The program (first argument) of an Exec value; nothing when it cannot be parsed.
    static std::optional<QString> programOfExec(const QString& execValue);

private:
    enum class EntryState { Missing, Inactive, OtherProgram, Enabled };
    EntryState entryState() const;

    QString m_file;
    QString m_executable;
};

} // namespace velled
