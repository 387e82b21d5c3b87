// The service module: the parts of the program that need the network stack, the keyring,
// the SVG renderer or the iCalendar library (CalendarCodecIcal.cpp). Opened the first time one is needed (platform/ServiceFactories.h);
// uses only Qt, QtKeychain and the program's interfaces in that header, Http.h and
// KeyringBackend.h.

#include "files/KeyringBackend.h"
#include "platform/Http.h"
#include "platform/ServiceFactories.h"
#include "services/CalendarCodecIcal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>
#include <qt6keychain/keychain.h>

#include <algorithm>
#include <array>
#include <coroutine>
#include <memory>
#include <optional>

namespace velled {

namespace {

// GET and POST through the manager's own operations; any other verb as a custom one.
QNetworkReply* start(QNetworkAccessManager& network, const QNetworkRequest& out, const HttpRequest& request)
{
    if (request.method == "GET" && request.body.isEmpty())
        return network.get(out);
    if (request.method == "POST")
        return network.post(out, request.body);
    return network.sendCustomRequest(out, request.method, request.body);
}

class QtHttpClient final : public HttpClient {
public:
    QtHttpClient() : m_network(std::make_shared<QNetworkAccessManager>()) {}

    QCoro::Task<HttpReply> send(HttpRequest request) override
    {
        // The frame keeps the manager alive while the request runs, whatever becomes of
        // the client.
        const std::shared_ptr<QNetworkAccessManager> network = m_network;
        QNetworkRequest out(request.url);
        for (const auto& [name, value] : request.headers)
            out.setRawHeader(name, value);
        if (request.stallTimeoutMs > 0)
            out.setTransferTimeout(request.stallTimeoutMs);
        out.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         request.redirects == HttpRequest::Redirects::none ? QNetworkRequest::ManualRedirectPolicy
                                                                          : QNetworkRequest::NoLessSafeRedirectPolicy);
        if (request.maxRedirects >= 0)
            out.setMaximumRedirectsAllowed(request.maxRedirects);
        if (request.leavesNoTrace) {
            out.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
            out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
            out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        }

        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(start(*network, out, request),
                                                                      [](QNetworkReply* r) { r->deleteLater(); });
        if (request.maxBodyBytes >= 0) {
            const qint64 limit = request.maxBodyBytes;
            QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                             [r = reply.get(), limit](qint64 received, qint64) {
                                 if (received > limit)
                                     r->abort();
                             });
        }
        bool timedOut = false;
        QTimer total;
        total.setSingleShot(true);
        if (request.totalTimeoutMs > 0) {
            QObject::connect(&total, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
                timedOut = true;
                r->abort();
            });
            total.start(request.totalTimeoutMs);
        }
        if (!reply->isFinished())
            co_await reply.get();
        total.stop();

        HttpReply answer;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            answer.status = status.toInt();
        answer.body = request.maxBodyBytes >= 0 ? reply->read(request.maxBodyBytes + 1) : reply->readAll();
        answer.networkError = int(reply->error());
        if (reply->error() != QNetworkReply::NoError)
            answer.errorText = reply->errorString();
        answer.timedOut = timedOut;
        co_return answer;
    }

private:
    std::shared_ptr<QNetworkAccessManager> m_network;
};

class QtReachabilityFeed final : public ReachabilityFeed {
public:
    QtReachabilityFeed(bool byName, const QString& backendName, std::function<void(int)> onChange)
    {
        bool loaded = false;
        if (byName)
            loaded = !backendName.isEmpty() && QNetworkInformation::loadBackendByName(backendName);
        else
            // NetworkManager first; where it does not run, any backend that knows reachability.
            loaded = QNetworkInformation::loadDefaultBackend()
                     || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        m_info = loaded ? QNetworkInformation::instance() : nullptr;
        if (!m_info || !m_info->supports(QNetworkInformation::Feature::Reachability)) {
            m_info = nullptr;
            return;
        }
        // Reports may come from another thread; they are handed on on ours, in order.
        QObject::connect(
            m_info, &QNetworkInformation::reachabilityChanged, &m_context,
            [onChange = std::move(onChange)](QNetworkInformation::Reachability r) {
                if (onChange)
                    onChange(int(r));
            },
            Qt::QueuedConnection);
    }

    bool reportsReachability() const override { return m_info != nullptr; }
    int reachability() const override
    {
        return m_info ? int(m_info->reachability()) : int(QNetworkInformation::Reachability::Unknown);
    }

private:
    QObject m_context;
    QPointer<QNetworkInformation> m_info;
};

// ---- the keyring, through QtKeychain ----

struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobT>
using JobPtr = std::unique_ptr<JobT, JobDeleter>;

template <typename JobT>
JobPtr<JobT> makeJob(const QString& service, const QString& account)
{
    JobPtr<JobT> job(new JobT(service));
    // The coroutine owns the job; auto-delete would free it under our feet.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Starts the job and resumes the coroutine when it finishes. The connection is made
// before start(), so a job that finishes at once is not missed.
struct Finished {
    QKeychain::Job* job;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject::connect(job, &QKeychain::Job::finished, job, [handle] { handle.resume(); },
                         Qt::SingleShotConnection);
        job->start();
    }
    void await_resume() const noexcept {}
};

KeyringReply replyFor(const QKeychain::Job& job)
{
    KeyringReply reply;
    switch (job.error()) {
    case QKeychain::NoError:
        reply.outcome = KeyringReply::Outcome::Ok;
        return reply;
    case QKeychain::EntryNotFound:
        reply.outcome = KeyringReply::Outcome::NotFound;
        return reply;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        reply.outcome = KeyringReply::Outcome::Unavailable;
        break;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::OtherError:
        reply.outcome = KeyringReply::Outcome::Failed;
        break;
    }
    // Every Linux keyring is reached over the session bus; without one QtKeychain only
    // says "Unknown error".
    if (reply.outcome == KeyringReply::Outcome::Failed && !QDBusConnection::sessionBus().isConnected()) {
        reply.outcome = KeyringReply::Outcome::Unavailable;
        reply.error = QStringLiteral("no session bus");
        return reply;
    }
    reply.error = job.errorString();
    if (reply.error.isEmpty())
        reply.error = QStringLiteral("keyring error %1").arg(int(job.error()));
    return reply;
}

// Whether the bytes are UTF-8 text that reads back as the same bytes.
bool isText(const QByteArray& bytes, QString* text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(bytes);
    return !decoder.hasError() && text->toUtf8() == bytes;
}

// Resumes the coroutine when the bus answers (or the call fails). It holds only a
// pointer: GCC 12 may destroy an awaiter with a destructor of its own twice.
struct Answered {
    const QDBusPendingCall* call;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // A call answered already is reported on the next turn of the event loop.
        auto* watcher = new QDBusPendingCallWatcher(*call);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [handle, watcher] {
            watcher->deleteLater();
            handle.resume();
        });
    }
    void await_resume() const noexcept {}
};

// The names under which a keyring answers on the session bus: the Secret Service (GNOME
// Keyring, KeePassXC and others) and KWallet, whichever QtKeychain talks to.
bool isKeyringName(const QString& name)
{
    static const QStringList names{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                   QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    return names.contains(name);
}

// Why no keyring can answer, or nothing when one runs or the bus can start one. Without
// one QtKeychain fails each call with "Unknown error", which says nothing of the cause.
QCoro::Task<std::optional<QString>> keyringMissing()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return QStringLiteral("no session bus");
    static constexpr std::array kLists{"ListNames", "ListActivatableNames"};
    for (const char* method : kLists) {
        const QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
        QDBusPendingReply<QStringList> answer = bus.asyncCall(ask);
        co_await Answered{&answer};
        // A bus that does not say lets the keyring call find out for itself.
        if (answer.isError())
            co_return std::nullopt;
        const QStringList names = answer.value();
        if (std::any_of(names.cbegin(), names.cend(), isKeyringName))
            co_return std::nullopt;
    }
    co_return QStringLiteral("no keyring service on the session bus");
}

KeyringReply unavailable(const QString& why)
{
    KeyringReply reply;
    reply.outcome = KeyringReply::Outcome::Unavailable;
    reply.error = why;
    return reply;
}

class QtKeychainBackend final : public KeyringBackend {
public:
    QCoro::Task<KeyringReply> read(QString service, QString account) override
    {
        auto missing = keyringMissing();
        const std::optional<QString> why = co_await std::move(missing);
        if (why)
            co_return unavailable(*why);
        auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
        co_await Finished{job.get()};
        KeyringReply reply = replyFor(*job);
        if (reply.ok())
            reply.secret = job->binaryData();
        co_return reply;
    }

    QCoro::Task<KeyringReply> write(QString service, QString account, QByteArray secret) override
    {
        auto missing = keyringMissing();
        const std::optional<QString> why = co_await std::move(missing);
        if (why)
            co_return unavailable(*why);
        auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
        // Text when it is text, so the desktop's keyring tools show it as such.
        if (QString text; isText(secret, &text))
            job->setTextData(text);
        else
            job->setBinaryData(secret);
        co_await Finished{job.get()};
        co_return replyFor(*job);
    }

    QCoro::Task<KeyringReply> remove(QString service, QString account) override
    {
        auto missing = keyringMissing();
        const std::optional<QString> why = co_await std::move(missing);
        if (why)
            co_return unavailable(*why);
        auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
        co_await Finished{job.get()};
        co_return replyFor(*job);
    }
};

// ---- SVG ----

bool renderSvg(const QString& file, QPainter& painter, const QRectF& target, bool keepParsed)
{
    std::shared_ptr<QSvgRenderer> renderer;
    if (keepParsed) {
        static QHash<QString, std::shared_ptr<QSvgRenderer>> parsed;
        std::shared_ptr<QSvgRenderer>& kept = parsed[file];
        if (!kept)
            kept = std::make_shared<QSvgRenderer>(file);
        renderer = kept;
    } else {
        renderer = std::make_shared<QSvgRenderer>(file);
    }
    if (!renderer->isValid())
        return false;
    renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer->render(&painter, target);
    return true;
}

// ---- the table ----

HttpClient* createHttpClient() { return new QtHttpClient; }

ReachabilityFeed* createReachabilityFeed(bool byName, const QString& backendName, std::function<void(int)> onChange)
{
    return new QtReachabilityFeed(byName, backendName, std::move(onChange));
}

KeyringBackend* createSystemKeyring() { return new QtKeychainBackend; }

const ServiceFactories kFactories{
    .version = ServiceFactories::kVersion,
    .makeHttpClient = createHttpClient,
    .makeReachabilityFeed = createReachabilityFeed,
    .makeSystemKeyring = createSystemKeyring,
    .renderSvg = renderSvg,
    .calendarCodec = icalCalendarCodec,
};

} // namespace

} // namespace velled

extern "C" __attribute__((visibility("default"))) const velled::ServiceFactories* velledServiceFactories()
{
    return &velled::kFactories;
}
