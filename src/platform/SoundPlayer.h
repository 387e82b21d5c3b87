#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace velled {

class Defaults;

// Plays the program's four feedback sounds by name, from the desktop's sound theme.
// Names are read from the user defaults at each play, so a hand edit counts at once; the
// program never writes them. Playing never waits: the sound is handed to a thread of its
// own.
class SoundPlayer {
public:
    // Where sounds go. Each name plays on a channel of its own; playing on a channel
    // stops what it still plays, so two quick plays restart rather than overlap.
    class Output {
    public:
        virtual ~Output() = default;
        virtual void play(quint32 channel, const QString& name, const QByteArray& eventId, float volume) = 0;
    };
    // libcanberra on its own thread; without a sound server or device it stays silent.
    static std::unique_ptr<Output> systemOutput();

    static constexpr float kDoneVolume = 0.75f;
    static constexpr float kPingVolume = 0.55f;
    static constexpr float kSubtaskDoneVolume = 0.45f;
    static constexpr float kPingConfirmVolume = 0.45f;

    // A null output plays nothing (for stand-ins in tests). The defaults outlive the player.
    SoundPlayer(const Defaults& defaults, std::unique_ptr<Output> output);
    virtual ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // The names as the settings hold them when asked (absent: the default).
    QString doneSound() const;
    QString pingSound() const;
    QString subtaskDoneSound() const;
    QString pingConfirmSound() const;

    // A name without a sound is logged and plays nothing.
    virtual void play(const QString& name, float volume);

    // The sound-theme event id of a sound name; nothing for a name without one.
    static std::optional<QByteArray> eventIdFor(const QString& name);

private:
    const Defaults& m_defaults;
    std::unique_ptr<Output> m_output;
};

} // namespace velled
