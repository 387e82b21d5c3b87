#include "platform/SystemKeyring.h"

#include "platform/FileIO.h"

#include <QDBusConnection>

#include <qt6keychain/keychain.h>

#include <coroutine>
#include <memory>

namespace velled {

namespace {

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

} // namespace

QCoro::Task<KeyringReply> SystemKeyring::read(QString service, QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await Finished{job.get()};
    KeyringReply reply = replyFor(*job);
    if (reply.ok())
        reply.secret = job->binaryData();
    co_return reply;
}

QCoro::Task<KeyringReply> SystemKeyring::write(QString service, QString account, QByteArray secret)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    // Text when it is text, so the desktop's keyring tools show it as such.
    if (const auto text = files::decodeUtf8(secret); text && text->toUtf8() == secret)
        job->setTextData(*text);
    else
        job->setBinaryData(secret);
    co_await Finished{job.get()};
    co_return replyFor(*job);
}

QCoro::Task<KeyringReply> SystemKeyring::remove(QString service, QString account)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    co_await Finished{job.get()};
    co_return replyFor(*job);
}

} // namespace velled
