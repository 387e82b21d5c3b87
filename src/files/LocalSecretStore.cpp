#include "files/LocalSecretStore.h"

#include "files/FileIO.h"
#include "files/KeyringBackend.h"
#include "files/Log.h"
#include "files/Paths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <coroutine>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velled {

namespace {

using Outcome = KeyringReply::Outcome;

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

// Lets one operation at a time run; the others wait their turn in call order. Named, not
// anonymous: the store's state and coroutine frames hold it.
namespace localsecret {

class SerialQueue {
public:
    class Turn {
    public:
        explicit Turn(SerialQueue* queue) : m_queue(queue) {}
        Turn(Turn&& other) noexcept : m_queue(std::exchange(other.m_queue, nullptr)) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn()
        {
            if (m_queue)
                m_queue->release();
        }

    private:
        SerialQueue* m_queue;
    };

    auto next()
    {
        struct Awaiter {
            SerialQueue* queue;
            bool await_ready() const noexcept
            {
                if (queue->m_busy)
                    return false;
                queue->m_busy = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> handle) { queue->m_waiters.push_back(handle); }
            Turn await_resume() const noexcept { return Turn(queue); }
        };
        return Awaiter{this};
    }

    bool idle() const { return !m_busy && m_waiters.empty(); }

private:
    void release()
    {
        if (m_waiters.empty()) {
            m_busy = false;
            return;
        }
        // The queue stays busy: the turn passes straight to the next waiter, which runs
        // from the event loop rather than inside the finishing operation.
        const std::coroutine_handle<> handle = m_waiters.front();
        m_waiters.pop_front();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [handle] { handle.resume(); }, Qt::QueuedConnection);
        else
            handle.resume();
    }

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace localsecret

namespace {

using localsecret::SerialQueue;

std::optional<QString> decodeSecret(const QByteArray& bytes)
{
    if (auto text = files::decodeUtf8(bytes))
        return text->trimmed();
    return std::nullopt;
}

// A fresh 0600 file next to the target, renamed over it: the target's old bytes and
// mode never survive a successful write, and a failed one leaves the old file as it was.
std::expected<void, LocalSecretStoreError> writeSecretFile(const QString& path, const QByteArray& bytes)
{
    const auto failed = [](const QString& why) {
        return std::unexpected(LocalSecretStoreError(LocalSecretStoreError::Kind::WriteFailed,
                                                     QStringLiteral("could not write the secret file: ") + why));
    };
    const QFileInfo target(path);
    const QByteArray nativeTemp = files::temporaryPathFor(QFile::encodeName(target.absoluteFilePath()));
    const QString temp = QFile::decodeName(nativeTemp);

    const int fd = ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(errnoText(errno));
    if (::fchmod(fd, 0600) != 0 || !files::writeFully(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(nativeTemp.constData());
        return failed(errnoText(error));
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(nativeTemp.constData());
        return failed(errnoText(error));
    }
    if (auto replaced = files::replaceFile(temp, path); !replaced) {
        ::unlink(nativeTemp.constData());
        return failed(replaced.error());
    }
    const int dir = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// True when no file is left: removed now or never there.
bool removeSecretFile(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    log::error(logLifecycle(), QStringLiteral("secret file delete failed: ") + errnoText(errno));
    return false;
}

// Stands in when the store is given no keyring: files only.
class NoKeyring final : public KeyringBackend {
public:
    QCoro::Task<KeyringReply> read(QString, QString) override { co_return unavailable(); }
    QCoro::Task<KeyringReply> write(QString, QString, QByteArray) override { co_return unavailable(); }
    QCoro::Task<KeyringReply> remove(QString, QString) override { co_return unavailable(); }

private:
    static KeyringReply unavailable() { return {Outcome::Unavailable, {}, QStringLiteral("no keyring")}; }
};

} // namespace

LocalSecretStoreError::LocalSecretStoreError(Kind kind, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_kind(kind)
{
}

struct LocalSecretStore::State {
    std::shared_ptr<KeyringBackend> keyring;
    QString folder;
    SerialQueue queue;
    bool fileStoreSaid = false;

    // A keyring that answered and failed is an error each time. One that is not there at
    // all is said once: from then on the files are the store, which is no fault.
    void report(const KeyringReply& reply, const QString& operation)
    {
        if (reply.outcome == Outcome::Failed) {
            log::error(logLifecycle(), QStringLiteral("keyring %1 failed: ").arg(operation) + reply.error);
        } else if (reply.outcome == Outcome::Unavailable && !fileStoreSaid) {
            fileStoreSaid = true;
            log::info(logLifecycle(),
                      QStringLiteral("keyring not available (%1): secrets are kept in the secrets folder").arg(reply.error));
        }
    }

    std::expected<QString, LocalSecretStoreError> fileFor(const QString& key) const
    {
        if (key.isEmpty())
            return std::unexpected(LocalSecretStoreError(LocalSecretStoreError::Kind::IoFailed,
                                                         QStringLiteral("a secret needs a key")));
        if (!paths::ensureDir(folder, 0700))
            return std::unexpected(LocalSecretStoreError(LocalSecretStoreError::Kind::IoFailed,
                                                         QStringLiteral("could not create the secrets folder")));
        // Tightened on every access, so a folder made looser since is closed again.
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        return folder + QLatin1Char('/') + fileNameFor(key);
    }

    std::optional<QString> readFile(const QString& key) const
    {
        const auto path = fileFor(key);
        if (!path)
            return std::nullopt;
        const files::ReadResult read = files::readAll(*path);
        if (read.status != files::ReadStatus::Ok)
            return std::nullopt;
        return decodeSecret(read.data);
    }
};

QString LocalSecretStore::defaultFolder() { return paths::dataDir() + QStringLiteral("/secrets"); }

QString LocalSecretStore::fileNameFor(const QString& key)
{
    QString name = key;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return name;
}

LocalSecretStore::LocalSecretStore(std::shared_ptr<KeyringBackend> keyring, QString folder)
    : m_state(std::make_shared<State>())
{
    m_state->keyring = keyring ? std::move(keyring) : std::make_shared<NoKeyring>();
    m_state->folder = std::move(folder);
}

LocalSecretStore::~LocalSecretStore() = default;

std::expected<QString, LocalSecretStoreError> LocalSecretStore::fileFor(const QString& key) const
{
    return m_state->fileFor(key);
}

bool LocalSecretStore::isIdle() const { return m_state->queue.idle(); }

void LocalSecretStore::waitUntilIdle(std::chrono::milliseconds limit) const
{
    if (isIdle())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (isIdle())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
}

// The tasks copy the shared state before their first suspension and never touch the
// store again, so they finish safely even when the store that started them is gone.

QCoro::Task<std::optional<QString>> LocalSecretStore::read(QString key) const
{
    const std::shared_ptr<State> state = m_state;
    const auto turn = co_await state->queue.next();
    if (key.isEmpty())
        co_return std::nullopt;
    if (auto fromFile = state->readFile(key))
        co_return fromFile;
    const KeyringReply reply = co_await state->keyring->read(service(), key);
    state->report(reply, QStringLiteral("read"));
    if (!reply.ok())
        co_return std::nullopt;
    co_return decodeSecret(reply.secret);
}

QCoro::Task<void> LocalSecretStore::write(QString value, QString key) const
{
    const std::shared_ptr<State> state = m_state;
    const auto turn = co_await state->queue.next();
    if (key.isEmpty())
        throw LocalSecretStoreError(LocalSecretStoreError::Kind::WriteFailed, QStringLiteral("a secret needs a key"));
    const QByteArray bytes = value.toUtf8();
    const KeyringReply reply = co_await state->keyring->write(service(), key, bytes);
    if (reply.ok()) {
        // An older value kept in a file would shadow the keyring's.
        if (const auto path = state->fileFor(key))
            removeSecretFile(*path);
        co_return;
    }
    state->report(reply, QStringLiteral("write"));

    const auto path = state->fileFor(key);
    if (!path) {
        log::error(logLifecycle(), QStringLiteral("secret file write failed: ") + path.error().description());
        throw path.error();
    }
    if (auto written = writeSecretFile(*path, bytes); !written) {
        log::error(logLifecycle(), QStringLiteral("secret file write failed: ") + written.error().description());
        throw written.error();
    }
    log::info(logLifecycle(), QStringLiteral("secret kept in the secrets folder: ") + key);
}

QCoro::Task<void> LocalSecretStore::remove(QString key) const
{
    const std::shared_ptr<State> state = m_state;
    const auto turn = co_await state->queue.next();
    if (key.isEmpty())
        co_return;
    if (const auto path = state->fileFor(key))
        removeSecretFile(*path);
    const KeyringReply reply = co_await state->keyring->remove(service(), key);
    state->report(reply, QStringLiteral("delete"));
}

} // namespace velled
