/*
 * Turns a sound name into a sound-theme event and plays it through libcanberra on a worker thread.
 * SoundPlayer::play() looks the name up in kSounds and passes channel, event id and volume to the
 * Output; CanberraOutput queues them under a mutex and wakes run(), which makes the library calls
 * in order. The thread and the library are started by the first sound. The queue and the stop flag
 * sit in a shared block that both sides own, so the thread can outlive the output object.
 */
#include "platform/SoundPlayer.h"

#include "files/Defaults.h"
#include "files/Log.h"

#include <QThread>

#include <canberra.h>

#include <cmath>
#include <dlfcn.h>
#include <optional>
#include <type_traits>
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

// The match is exact and case-sensitive: "Tink" sits at index 2 and gives channel 3, while "tink"
// gives nothing. Callers subtract one to get back to the row, so reordering the table moves
// channels and rows together.
std::optional<quint32> channelFor(const QString& name)
{
    for (quint32 i = 0; i < std::size(kSounds); ++i)
        if (name == QLatin1String(kSounds[i].name))
            return i + 1;
    return std::nullopt;
}

void logNotFound(const QString& name)
{
    log::error(logSettings(), QStringLiteral("sound not found: ") + name + QStringLiteral(" — check the installed sound theme"));
}

// libcanberra takes the volume in decibels.
QByteArray decibels(float volume)
{
    // The lower bound keeps log10 away from zero, where it has no finite value; it comes out as
    // -100.00 dB. Full volume is 0.00 and 0.75 becomes -2.50.
    const double linear = std::clamp(double(volume), 0.00001, 1.0);
    return QByteArray::number(20.0 * std::log10(linear), 'f', 2);
}

// libcanberra and the audio libraries behind it are loaded with the first sound, not
// with the program: most launches play nothing for a long while.
struct Canberra {
    // decltype takes each signature from canberra.h without referring to the function itself, so
    // calls are type-checked while the program needs no link to the library. A function added here
    // also needs a bind() in load().
    decltype(&ca_context_create) contextCreate = nullptr;
    decltype(&ca_context_change_props) contextChangeProps = nullptr;
    decltype(&ca_context_cancel) contextCancel = nullptr;
    decltype(&ca_context_play_full) contextPlayFull = nullptr;
    decltype(&ca_context_destroy) contextDestroy = nullptr;
    decltype(&ca_proplist_create) proplistCreate = nullptr;
    decltype(&ca_proplist_sets) proplistSets = nullptr;
    decltype(&ca_proplist_destroy) proplistDestroy = nullptr;
    decltype(&ca_strerror) strError = nullptr;

    // Null when the library or one of its functions is missing.
    static const Canberra* load()
    {
        // Runs once per process, and a failure is remembered too: a library installed later is
        // found only after a restart. The handle is never closed after a successful load, so the
        // pointers stay valid.
        static const std::optional<Canberra> loaded = []() -> std::optional<Canberra> {
            // RTLD_NOW makes unresolved symbols fail here, where it can be reported, rather than
            // in the middle of a later call.
            void* lib = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!lib)
                return std::nullopt;
            Canberra c;
            const auto bind = [lib](auto& fn, const char* name) {
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
                return fn != nullptr;
            };
            if (bind(c.contextCreate, "ca_context_create") && bind(c.contextChangeProps, "ca_context_change_props") &&
                bind(c.contextCancel, "ca_context_cancel") && bind(c.contextPlayFull, "ca_context_play_full") &&
                bind(c.contextDestroy, "ca_context_destroy") && bind(c.proplistCreate, "ca_proplist_create") &&
                bind(c.proplistSets, "ca_proplist_sets") && bind(c.proplistDestroy, "ca_proplist_destroy") &&
                bind(c.strError, "ca_strerror"))
                return c;
            return std::nullopt;
        }();
        return loaded ? &*loaded : nullptr;
    }
};

// m_thread is read and set without the mutex, so play() and the destructor must be called from the
// same thread.
class CanberraOutput final : public SoundPlayer::Output {
public:
    CanberraOutput()
        : m_shared(std::make_shared<Shared>())
    {
    }

    // Requests still queued are worked off first, because run() leaves its loop only when the
    // queue is empty. After two seconds without an end the QThread object is given up undeleted,
    // since destroying a running QThread aborts the program.
    ~CanberraOutput() override
    {
        if (!m_thread)
            return;
        {
            std::lock_guard lock(m_shared->mutex);
            // Set under the mutex so the change cannot slip in between the worker's test of the
            // condition and its going to sleep, which would lose the wake-up.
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
        // The thread, and with it the library, comes with the first sound.
        if (!m_thread) {
            // The lambda holds its own shared_ptr, which keeps the queue and mutex alive if the
            // destructor stops waiting.
            m_thread.reset(QThread::create([shared = m_shared] { run(*shared); }));
            m_thread->setObjectName(QStringLiteral("velled-sounds"));
            m_thread->start();
        }
        {
            // The worker holds this mutex only to take a request out, never during a library call,
            // so a slow device does not block the caller here.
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
    // The mutex guards both requests and stopping; everything else the worker uses is local to
    // run().
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Request> requests;
        bool stopping = false;
    };

    static void run(Shared& shared)
    {
        const Canberra* ca = Canberra::load();
        if (!ca)
            log::error(logSettings(), QStringLiteral("sound play failed: libcanberra is not available"));
        ca_context* context = nullptr;
        // A success does not reset this. Failures A, A, B, A give three log lines, because only
        // the directly repeated code is skipped.
        int lastLoggedError = CA_SUCCESS;
        for (;;) {
            Request request;
            {
                std::unique_lock lock(shared.mutex);
                shared.wake.wait(lock, [&] { return shared.stopping || !shared.requests.empty(); });
                // The wait ends with an empty queue only when stopping is set, so this is the one
                // way out of the loop.
                if (shared.requests.empty())
                    break;
                request = std::move(shared.requests.front());
                shared.requests.pop_front();
            }
            // Without the library the loop goes on emptying the queue, so requests do not pile up
            // and the destructor still gets its thread to end.
            if (!ca)
                continue;
            int rc = CA_SUCCESS;
            // Created with the first request and then reused. If creation fails the pointer stays
            // null and the next request tries again.
            if (!context) {
                rc = ca->contextCreate(&context);
                if (rc == CA_SUCCESS)
                    ca->contextChangeProps(context, CA_PROP_APPLICATION_NAME, "Velled", CA_PROP_APPLICATION_ID,
                                           "velled", nullptr);
                else
                    context = nullptr;
            }
            if (context) {
                // Stops what this channel still plays, so a second quick "Pop" on channel 4 starts
                // over, while sounds on other channels go on.
                ca->contextCancel(context, request.channel);
                ca_proplist* props = nullptr;
                rc = ca->proplistCreate(&props);
                if (rc == CA_SUCCESS) {
                    ca->proplistSets(props, CA_PROP_EVENT_ID, request.eventId.constData());
                    ca->proplistSets(props, CA_PROP_CANBERRA_VOLUME, decibels(request.volume).constData());
                    // Lets the sound server cache the sample but discard it again later.
                    ca->proplistSets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");
                    // Returns without waiting for the sound to end, and with no callback the end
                    // is not reported; the loop can take the next request while this one plays.
                    rc = ca->contextPlayFull(context, request.channel, props, nullptr, nullptr);
                    ca->proplistDestroy(props);
                }
            }
            // libcanberra says "not found" for a missing sound device as well as for a
            // missing sound, so its failures are one kind; a repeat is not logged again.
            if (rc != CA_SUCCESS && rc != lastLoggedError) {
                lastLoggedError = rc;
                log::error(logSettings(), QStringLiteral("sound play failed: ") + QString::fromUtf8(ca->strError(rc)));
            }
        }
        if (context)
            ca->contextDestroy(context);
    }

    std::shared_ptr<Shared> m_shared;
    // Null until the first play(), which the destructor takes as nothing to stop.
    std::unique_ptr<QThread> m_thread;
};

} // namespace

// Cheap to call: neither the thread nor libcanberra is started here.
std::unique_ptr<SoundPlayer::Output> SoundPlayer::systemOutput() { return std::make_unique<CanberraOutput>(); }

SoundPlayer::SoundPlayer(const Defaults& defaults, std::unique_ptr<Output> output)
    : m_defaults(defaults), m_output(std::move(output))
{
}

// The stored name is returned unchecked, here and in the three getters below; one that is not in
// kSounds is turned down by play().
QString SoundPlayer::doneSound() const
{
    return m_defaults.stringValue(QStringLiteral("Velled.SoundPlayer.doneSound"), QStringLiteral("Hero"));
}

QString SoundPlayer::pingSound() const
{
    return m_defaults.stringValue(QStringLiteral("Velled.SoundPlayer.pingSound"), QStringLiteral("Funk"));
}

QString SoundPlayer::subtaskDoneSound() const
{
    return m_defaults.stringValue(QStringLiteral("Velled.SoundPlayer.subtaskDoneSound"), QStringLiteral("Tink"));
}

QString SoundPlayer::pingConfirmSound() const
{
    return m_defaults.stringValue(QStringLiteral("Velled.SoundPlayer.pingConfirmSound"), QStringLiteral("Pop"));
}

SoundPlayer::~SoundPlayer() = default;

// Channel minus one is the table row: "Funk" has channel 2, so row 1 gives "message-new-instant".
std::optional<QByteArray> SoundPlayer::eventIdFor(const QString& name)
{
    if (const auto channel = channelFor(name))
        return QByteArray(kSounds[*channel - 1].eventId);
    return std::nullopt;
}

// The name is looked up before the output is tested, so an unknown name is logged even when there
// is no output.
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
