/*
 * Gives the day tests local date-times, an environment guard and a fake focus session that acts as
 * the ping scheduler's target. The session keeps its state in public fields: the user-side methods
 * change it and fire onChange, while the scheduler-side overrides change it without firing. Flag
 * changes and pulses asked for by the scheduler also go into events as text stamped with seconds
 * since construction, so a test can compare plain strings. The session reads time through a
 * reference to the caller's clock, which must outlive it.
 */
#pragma once

#include "day/AwarenessPingScheduler.h"
#include "platform/Clock.h"
#include "platform/SoundPlayer.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload must sit in the namespace
// that holds QString. The macros open that namespace when Qt is built with one.
QT_BEGIN_NAMESPACE
// Readable failure output for strings and string lists.
inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
QT_END_NAMESPACE

namespace velled::test {

inline QDateTime local(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Sets or unsets an environment variable for the life of the guard.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name)
    {
        // qgetenv() gives an empty array both for an unset variable and for an empty one, so the
        // set state is asked for separately.
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvVar()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    // Only the pointer is kept, and the destructor uses it again, so the name must outlive the
    // guard; a string literal does.
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// The focus session as the ping scheduler sees it, with the focus store's rules for
// suggestions (a pause suggestion only while running, a resume suggestion only while
// paused; pausing clears everything outstanding). Records what the scheduler does as
// "<seconds since start> <what>".
class FakeSession final : public AwarenessPingTarget {
public:
    explicit FakeSession(Clock& clock) : m_clock(clock), m_origin(clock.now()) {}

    std::function<void()> onChange;
    QStringList events;
    int pulses = 0;
    int ticks = 0;
    qint64 lastTickMs = -1;

    std::optional<QUuid> current;
    std::optional<SessionSnapshot::OpenPause> openPause;
    bool pingActive = false;
    bool pauseSuggested = false;
    bool resumeSuggested = false;

    void startFolvin()
    {
        current = QUuid::createUuid();
        openPause.reset();
        changed();
    }
    void endFolvin()
    {
        current.reset();
        openPause.reset();
        pingActive = pauseSuggested = resumeSuggested = false;
        changed();
    }
    void pause(SessionSnapshot::PauseKind kind)
    {
        // A second pause is ignored, so the open one keeps its kind and its start time.
        if (!current || openPause)
            return;
        openPause = SessionSnapshot::OpenPause{kind, m_clock.now()};
        pingActive = pauseSuggested = resumeSuggested = false;
        changed();
    }
    void resume()
    {
        if (!openPause)
            return;
        openPause.reset();
        resumeSuggested = false;
        changed();
    }
    // The pill's tap on whatever is outstanding.
    void answer()
    {
        // One call settles one thing, in this order: an active ping hides any suggestion until the
        // next call.
        if (pingActive) {
            pingActive = false;
            changed();
        } else if (pauseSuggested) {
            pause(SessionSnapshot::PauseKind::rhythmPause);
        } else if (resumeSuggested) {
            resume();
        }
    }

    int secondsSinceStart() const { return int(m_origin.secsTo(m_clock.now())); }
    QStringList eventsNamed(const QString& what) const
    {
        QStringList out;
        // Splits at the first space only: "300 suggestPause" matches "suggestPause" and yields
        // "300", and a name that itself contains spaces is still compared whole.
        for (const QString& e : events)
            if (e.section(u' ', 1) == what)
                out.append(e.section(u' ', 0, 0));
        return out;
    }

    SessionSnapshot snapshot() const override
    {
        SessionSnapshot s;
        s.currentId = current;
        s.openPause = current ? openPause : std::nullopt;
        s.pingActive = pingActive;
        s.pauseSuggested = pauseSuggested;
        s.resumeSuggested = resumeSuggested;
        return s;
    }
    // Every tick asks for this once, so it counts the scheduler's wake-ups.
    void checkDayBoundary() override
    {
        ++ticks;
        lastTickMs = m_clock.monotonicMs();
    }
    void raiseAwarenessPing() override
    {
        // The flag follows the session's rule, but the call is recorded either way, so a test also
        // sees a ping raised while nothing runs.
        if (current)
            pingActive = true;
        record(QStringLiteral("ping"));
    }
    void suggestPause() override
    {
        if (current && !openPause)
            pauseSuggested = true;
        record(QStringLiteral("suggestPause"));
    }
    void suggestResume() override
    {
        if (current && openPause)
            resumeSuggested = true;
        record(QStringLiteral("suggestResume"));
    }
    void clearAwarenessPing() override
    {
        pingActive = false;
        record(QStringLiteral("clearPing"));
    }
    void clearPauseSuggestion() override
    {
        pauseSuggested = false;
        record(QStringLiteral("clearPause"));
    }
    void clearResumeSuggestion() override
    {
        resumeSuggested = false;
        record(QStringLiteral("clearResume"));
    }
    void incrementPulse() override
    {
        ++pulses;
        record(QStringLiteral("pulse"));
    }
    void autoTriggerWeeklyCard(const QString& trigger) override { record(QStringLiteral("card:") + trigger); }

    // Where the sound player's output goes: "Funk@0.55".
    std::unique_ptr<SoundPlayer::Output> soundOutput()
    {
        class Output final : public SoundPlayer::Output {
        public:
            explicit Output(FakeSession& session) : m_session(session) {}
            void play(quint32, const QString& name, const QByteArray&, float volume) override
            {
                // QString::number() keeps six significant digits, so the float 0.55, which widens
                // to about 0.55000001, still prints as "0.55".
                m_session.record(name + u'@' + QString::number(double(volume)));
            }

        private:
            FakeSession& m_session;
        };
        return std::make_unique<Output>(*this);
    }

private:
    void changed()
    {
        if (onChange)
            onChange();
    }
    void record(const QString& what) { events.append(QString::number(secondsSinceStart()) + u' ' + what); }

    Clock& m_clock;
    QDateTime m_origin;
};

} // namespace velled::test
