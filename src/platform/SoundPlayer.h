#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace velled {

class Defaults;

// Plays the program's four feedback sounds by name, from the desktop's sound theme.
// Names are read from the user defaults once, at creation; the program never writes
// them. Playing never waits: the sound is handed to a thread of its own.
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

    // A null output plays nothing (for stand-ins in tests).
    SoundPlayer(const Defaults& defaults, std::unique_ptr<Output> output);
    virtual ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    const QString& doneSound() const { return m_doneSound; }
    const QString& pingSound() const { return m_pingSound; }
    const QString& subtaskDoneSound() const { return m_subtaskDoneSound; }
    const QString& pingConfirmSound() const { return m_pingConfirmSound; }

    // A name without a sound is logged and plays nothing.
    virtual void play(const QString& name, float volume);

    // The sound-theme event id of a sound name; nothing for a name without one.
    static std::optional<QByteArray> eventIdFor(const QString& name);

private:
    QString m_doneSound;
    QString m_pingSound;
    QString m_subtaskDoneSound;
    QString m_pingConfirmSound;
    std::unique_ptr<Output> m_output;
};

} // namespace velled
