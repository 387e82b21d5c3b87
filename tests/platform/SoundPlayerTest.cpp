/*
 * Checks how SoundPlayer turns settings into sound names and names into playback. A recording
 * output takes the place of the sound system, so a test can compare exactly what reached it:
 * channel, name, event id and volume. The names come from an in-memory settings store which the
 * player reads again on each request, and the caller passes the name it got back to play(). The
 * last test uses the real output instead and passes by merely finishing.
 */
#include "files/Defaults.h"
#include "platform/SoundPlayer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace velled;

namespace {

struct Played {
    quint32 channel;
    QString name;
    QByteArray eventId;
    float volume;
    // Compares the volume exactly too; that works because the expected literals are the very
    // values of the constants and no arithmetic comes between them.
    bool operator==(const Played&) const = default;
};

class RecordingOutput final : public SoundPlayer::Output {
public:
    // The player owns this output, so the recorded plays live in a list the test owns and can
    // read. That list must be declared before the player, so that it is destroyed after it.
    explicit RecordingOutput(QList<Played>& played) : m_played(played) {}
    void play(quint32 channel, const QString& name, const QByteArray& eventId, float volume) override
    {
        m_played.append({channel, name, eventId, volume});
    }

private:
    QList<Played>& m_played;
};

TEST(SoundPlayer, ReadsTheFourNamesAsTheSettingsHoldThemWithTheirDefaults)
{
    MemoryDefaults defaults;
    {
        // Reading names needs no output, so none is given; play() is not called on this player.
        SoundPlayer player(defaults, nullptr);
        EXPECT_EQ(player.doneSound(), QStringLiteral("Hero"));
        EXPECT_EQ(player.pingSound(), QStringLiteral("Funk"));
        EXPECT_EQ(player.subtaskDoneSound(), QStringLiteral("Tink"));
        EXPECT_EQ(player.pingConfirmSound(), QStringLiteral("Pop"));
    }
    // The stored values are the four defaults in a different order, with no sound left in its old
    // place. A getter that read another's key or fell back to its default would therefore return a
    // wrong name.
    defaults.setValue(QStringLiteral("Velled.SoundPlayer.doneSound"), QStringLiteral("Pop"));
    defaults.setValue(QStringLiteral("Velled.SoundPlayer.pingSound"), QStringLiteral("Tink"));
    defaults.setValue(QStringLiteral("Velled.SoundPlayer.subtaskDoneSound"), QStringLiteral("Funk"));
    defaults.setValue(QStringLiteral("Velled.SoundPlayer.pingConfirmSound"), QStringLiteral("Hero"));
    SoundPlayer player(defaults, nullptr);
    EXPECT_EQ(player.doneSound(), QStringLiteral("Pop"));
    EXPECT_EQ(player.pingSound(), QStringLiteral("Tink"));
    EXPECT_EQ(player.subtaskDoneSound(), QStringLiteral("Funk"));
    EXPECT_EQ(player.pingConfirmSound(), QStringLiteral("Hero"));
    // A later change (a hand edit of the settings) counts at once.
    defaults.setValue(QStringLiteral("Velled.SoundPlayer.doneSound"), QStringLiteral("Funk"));
    // With the key removed the getter goes back to its default, Funk, rather than to the Tink it
    // returned a moment ago.
    defaults.remove(QStringLiteral("Velled.SoundPlayer.pingSound"));
    EXPECT_EQ(player.doneSound(), QStringLiteral("Funk"));
    EXPECT_EQ(player.pingSound(), QStringLiteral("Funk"));
}

TEST(SoundPlayer, PlaysThemeEventsEachOnItsOwnChannel)
{
    QList<Played> played;
    MemoryDefaults defaults;
    SoundPlayer player(defaults, std::make_unique<RecordingOutput>(played));
    player.play(player.doneSound(), SoundPlayer::kDoneVolume);
    player.play(player.pingSound(), SoundPlayer::kPingVolume);
    player.play(player.subtaskDoneSound(), SoundPlayer::kSubtaskDoneVolume);
    player.play(player.pingConfirmSound(), SoundPlayer::kPingConfirmVolume);
    // Again: the same channel, so the output restarts it instead of overlapping.
    player.play(player.subtaskDoneSound(), SoundPlayer::kSubtaskDoneVolume);

    // play() gets just a name and a volume, so channel and event id follow from the name: Tink
    // gives channel 3 and "audio-volume-change" both times. The volume is passed on as the caller
    // gave it.
    const QList<Played> expected{
        {1, QStringLiteral("Hero"), "complete", 0.75f},
        {2, QStringLiteral("Funk"), "message-new-instant", 0.55f},
        {3, QStringLiteral("Tink"), "audio-volume-change", 0.45f},
        {4, QStringLiteral("Pop"), "message", 0.45f},
        {3, QStringLiteral("Tink"), "audio-volume-change", 0.45f},
    };
    EXPECT_EQ(played, expected);
}

TEST(SoundPlayer, ANameWithoutASoundIsLoggedOnEveryAttemptAndStaysSilent)
{
    test::LogCapture log;
    QList<Played> played;
    MemoryDefaults defaults;
    defaults.setValue(QStringLiteral("Velled.SoundPlayer.doneSound"), QStringLiteral("Glass"));
    SoundPlayer player(defaults, std::make_unique<RecordingOutput>(played));
    // Lower-case "hero" is refused although Hero exists, so names match by exact case. Glass comes
    // twice to show that a repeated miss is logged again and not suppressed.
    for (const QString& name : {player.doneSound(), QStringLiteral("hero"), player.doneSound()})
        player.play(name, SoundPlayer::kDoneVolume);

    EXPECT_TRUE(played.isEmpty());
    EXPECT_EQ(log.messages(QStringLiteral("settings")),
              (QStringList{QStringLiteral("sound not found: Glass — check the installed sound theme"),
                           QStringLiteral("sound not found: hero — check the installed sound theme"),
                           QStringLiteral("sound not found: Glass — check the installed sound theme")}));
    EXPECT_EQ(log.entries().at(0).type, QtCriticalMsg);
}

TEST(SoundPlayer, TheSystemOutputNeverBlocksOrCrashesWithoutASoundDevice)
{
    MemoryDefaults defaults;
    SoundPlayer player(defaults, SoundPlayer::systemOutput());
    // Twelve plays follow each other without a pause, so later ones arrive while earlier ones may
    // still be pending. There is nothing to compare: a hang or a crash is the failure.
    for (int round = 0; round < 3; ++round) {
        player.play(player.doneSound(), SoundPlayer::kDoneVolume);
        player.play(player.pingSound(), SoundPlayer::kPingVolume);
        player.play(player.subtaskDoneSound(), SoundPlayer::kSubtaskDoneVolume);
        player.play(player.pingConfirmSound(), SoundPlayer::kPingConfirmVolume);
    }
    // Destroying the player drains and stops its thread.
}

} // namespace
