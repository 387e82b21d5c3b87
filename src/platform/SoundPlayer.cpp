#include "platform/SoundPlayer.h"

#include "platform/Defaults.h"
#include "platform/Log.h"

#include <QThread>

#include <canberra.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace velled {

namespace {

struct Sound {
    const char* name;
    const char* eventId; // freedesktop sound theme
};

// The channel of a sound is its place here, plus one (libcanberra ids start at 1).
constexpr Sound kSounds[] = {
    {"Hero", "complete"},
    {"Funk", "message-new-instant"},
    {"Tink", "audio-volume-change"},
    {"Pop", "message"},
};

std::optional<quint32> channelFor(const QString& name)
{
    for (quint32 i = 0; i < std::size(kSounds); ++i)
        if (name == QLatin1String(kSounds[i].name))
            return i + 1;
    return std::nullopt;
}

void logNotFound(const QString& name)
{
    log::error(logSettings(), QStringLiteral("sound not found: ") + name + QStringLiteral(" — check /System/Library/Sounds"));
}

// libcanberra takes the volume in decibels.
QByteArray decibels(float volume)
{
    const double linear = std::clamp(double(volume), 0.00001, 1.0);
    return QByteArray::number(20.0 * std::log10(linear), 'f', 2);
}

class CanberraOutput final : public SoundPlayer::Output {
public:
    CanberraOutput()
        : m_shared(std::make_shared<Shared>())
    {
        m_thread.reset(QThread::create([shared = m_shared] { run(*shared); }));
        m_thread->setObjectName(QStringLiteral("velled-sounds"));
        m_thread->start();
    }

    ~CanberraOutput() override
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->stopping = true;
        }
        m_shared->wake.notify_one();
        // A sound device that hangs must not hold up quitting; the thread then keeps
        // its state alive on its own and dies with the process.
        if (!m_thread->wait(QDeadlineTimer(2000)))
            (void)m_thread.release();
    }

    void play(quint32 channel, const QString& name, const QByteArray& eventId, float volume) override
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->requests.push_back({channel, name, eventId, volume});
        }
        m_shared->wake.notify_one();
    }

private:
    struct Request {
        quint32 channel;
        QString name;
        QByteArray eventId;
        float volume;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Request> requests;
        bool stopping = false;
    };

    static void run(Shared& shared)
    {
        ca_context* context = nullptr;
        int lastLoggedError = CA_SUCCESS;
        for (;;) {
            Request request;
            {
                std::unique_lock lock(shared.mutex);
                shared.wake.wait(lock, [&] { return shared.stopping || !shared.requests.empty(); });
                if (shared.requests.empty())
                    break;
                request = std::move(shared.requests.front());
                shared.requests.pop_front();
            }
            int rc = CA_SUCCESS;
            if (!context) {
                rc = ca_context_create(&context);
                if (rc == CA_SUCCESS)
                    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Velled", CA_PROP_APPLICATION_ID,
                                            "velled", nullptr);
                else
                    context = nullptr;
            }
            if (context) {
                ca_context_cancel(context, request.channel);
                ca_proplist* props = nullptr;
                rc = ca_proplist_create(&props);
                if (rc == CA_SUCCESS) {
                    ca_proplist_sets(props, CA_PROP_EVENT_ID, request.eventId.constData());
                    ca_proplist_sets(props, CA_PROP_CANBERRA_VOLUME, decibels(request.volume).constData());
                    ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");
                    rc = ca_context_play_full(context, request.channel, props, nullptr, nullptr);
                    ca_proplist_destroy(props);
                }
            }
            // libcanberra says "not found" for a missing sound device as well as for a
            // missing sound, so its failures are one kind; a repeat is not logged again.
            if (rc != CA_SUCCESS && rc != lastLoggedError) {
                lastLoggedError = rc;
                log::error(logSettings(), QStringLiteral("sound play failed: ") + QString::fromUtf8(ca_strerror(rc)));
            }
        }
        if (context)
            ca_context_destroy(context);
    }

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThread> m_thread;
};

} // namespace

std::unique_ptr<SoundPlayer::Output> SoundPlayer::systemOutput() { return std::make_unique<CanberraOutput>(); }

SoundPlayer::SoundPlayer(const Defaults& defaults, std::unique_ptr<Output> output)
    : m_doneSound(defaults.stringValue(QStringLiteral("Velled.SoundPlayer.doneSound"), QStringLiteral("Hero")))
    , m_pingSound(defaults.stringValue(QStringLiteral("Velled.SoundPlayer.pingSound"), QStringLiteral("Funk")))
    , m_subtaskDoneSound(
          defaults.stringValue(QStringLiteral("Velled.SoundPlayer.subtaskDoneSound"), QStringLiteral("Tink")))
    , m_pingConfirmSound(
          defaults.stringValue(QStringLiteral("Velled.SoundPlayer.pingConfirmSound"), QStringLiteral("Pop")))
    , m_output(std::move(output))
{
}

SoundPlayer::~SoundPlayer() = default;

std::optional<QByteArray> SoundPlayer::eventIdFor(const QString& name)
{
    if (const auto channel = channelFor(name))
        return QByteArray(kSounds[*channel - 1].eventId);
    return std::nullopt;
}

void SoundPlayer::play(const QString& name, float volume)
{
    const auto channel = channelFor(name);
    if (!channel) {
        logNotFound(name);
        return;
    }
    if (m_output)
        m_output->play(*channel, name, QByteArray(kSounds[*channel - 1].eventId), volume);
}

} // namespace velled
