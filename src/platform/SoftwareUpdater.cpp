/*
 * Fetches the update feed, compares its releases with the running version and reports the answer
 * in one small message box. checkForUpdates() starts runInteractiveCheck(), which shows a waiting
 * window, awaits check(), puts the result window in its place and then emits checkFinished().
 * m_checking keeps interactive runs from overlapping, and m_window tracks the one box that may be
 * open. The object can be deleted while a coroutine is suspended, so after each co_await a
 * QPointer is tested before any member is touched.
 */
#include "platform/SoftwareUpdater.h"

#include "files/Log.h"
#include "platform/Http.h"
#include "platform/PlainText.h"
#include "platform/WindowRecall.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>

namespace velled {

namespace {

// Used twice in check(): as the limit given to the HTTP client and as a test on the body that came
// back. Exactly 1048576 bytes still pass.
constexpr qint64 kMaxFeedBytes = 1024 * 1024;
constexpr int kTimeoutMs = 15000;

} // namespace

bool isAcceptableFeedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    return url.scheme() == u"https" || (url.scheme() == u"http" && isLoopbackHost(url.host()));
}

// A blank address, or one of spaces only, becomes an empty QUrl, which check() reports as noFeed
// and runInteractiveCheck() answers without a waiting window.
SoftwareUpdater::SoftwareUpdater(const QString& feedUrl, const QString& currentVersion, QObject* parent)
    : QObject(parent)
    , m_feedUrl(feedUrl.trimmed().isEmpty() ? QUrl() : QUrl(feedUrl.trimmed(), QUrl::StrictMode))
    , m_currentVersion(currentVersion)
{
    // User info and query are cut from the logged address, so credentials placed there do not
    // reach the log.
    log::info(logLifecycle(), QStringLiteral("SoftwareUpdater started · feed: ")
                                  + (m_feedUrl.isEmpty() ? QStringLiteral("<none>")
                                                         : m_feedUrl.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
}

SoftwareUpdater::~SoftwareUpdater()
{
    // The box has no parent, so nothing else deletes it along with the updater. If it has already
    // been closed and deleted, the QPointer is null.
    if (m_window)
        delete m_window;
}

QCoro::Task<UpdateCheckResult> SoftwareUpdater::check()
{
    UpdateCheckResult result;
    if (m_feedUrl.isEmpty())
        co_return result; // noFeed
    // From here each early return is a failure and only has to fill in the error text; the kind
    // changes again only once the feed has been parsed.
    result.kind = UpdateCheckResult::Kind::failed;
    if (!isAcceptableFeedUrl(m_feedUrl)) {
        result.error = QStringLiteral("The update feed address is not a secure (https) address.");
        log::error(logLifecycle(), QStringLiteral("update check refused: feed address is not https"));
        co_return result;
    }

    // The client is made by the first check that gets this far and kept for later ones.
    if (!m_http)
        m_http = makeHttpClient();
    HttpRequest request;
    request.url = m_feedUrl;
    request.stallTimeoutMs = kTimeoutMs;
    request.redirects = HttpRequest::Redirects::sameOrSafer;
    request.maxRedirects = 5;
    // Stop reading a feed that grows past any sane size.
    request.maxBodyBytes = kMaxFeedBytes;
    QPointer<SoftwareUpdater> self(this);
    auto sent = m_http->send(std::move(request));
    const HttpReply reply = co_await std::move(sent);
    if (!self) {
        result.error = QStringLiteral("The update check was interrupted.");
        co_return result;
    }
    // A reply without a status counts as 0, which is outside 200 to 299 and reads as "could not be
    // reached"; a 404 names its number instead.
    const int status = reply.status.value_or(0);
    if (reply.networkError != QNetworkReply::NoError || status < 200 || status > 299) {
        result.error = status > 0 ? QStringLiteral("The update server answered with status %1.").arg(status)
                                  : QStringLiteral("The update server could not be reached.");
        log::error(logLifecycle(), QStringLiteral("update check failed: ") + result.error);
        co_return result;
    }
    const QByteArray& body = reply.body;
    if (body.size() > kMaxFeedBytes) {
        result.error = QStringLiteral("The update feed is too large.");
        log::error(logLifecycle(), QStringLiteral("update check failed: feed too large"));
        co_return result;
    }
    const auto releases = parseUpdateFeed(body);
    if (!releases) {
        result.error = releases.error();
        log::error(logLifecycle(), QStringLiteral("update check failed: ") + releases.error());
        co_return result;
    }
    // fromString() reads the leading numeric segments and ignores what follows, so "1.4.2-beta" is
    // compared as 1.4.2.
    const QVersionNumber current = QVersionNumber::fromString(m_currentVersion);
    if (const auto newest = newestRelease(*releases, current)) {
        result.kind = UpdateCheckResult::Kind::available;
        result.release = *newest;
        log::info(logLifecycle(), QStringLiteral("update available: ") + newest->displayVersion);
    } else {
        result.kind = UpdateCheckResult::Kind::upToDate;
        log::info(logLifecycle(), QStringLiteral("update check: up to date"));
    }
    co_return result;
}

void SoftwareUpdater::checkForUpdates()
{
    if (m_checking) {
        // Asked again while it waits: the waiting window comes back.
        if (m_window)
            window_recall::bringBack(m_window);
        return;
    }
    // The returned task is dropped on purpose of no waiting: a QCoro task runs at once up to its
    // first suspension and carries on without its handle.
    runInteractiveCheck();
}

QCoro::Task<void> SoftwareUpdater::runInteractiveCheck()
{
    QPointer<SoftwareUpdater> self(this);
    m_checking = true;
    bool waited = false;
    if (!m_feedUrl.isEmpty()) {
        // The answer may take a while; say at once that the check is running.
        waited = true;
        QMessageBox* box = openWindow(QStringLiteral("Checking for updates…"),
                                      QStringLiteral("Velled is asking its update server for the newest version."));
        box->addButton(QMessageBox::Cancel);
        present(box);
    }
    const UpdateCheckResult result = co_await check();
    if (!self)
        co_return;
    // Cleared before the result is shown and signalled, so a slot on checkFinished() may start
    // another check.
    m_checking = false;
    // Closing the waiting window meant the user is no longer interested in the answer.
    if (!waited || (m_window && m_window->isVisible()))
        showResult(result);
    // Sent even when the user closed the waiting window and no result was shown.
    Q_EMIT checkFinished(result);
}

QMessageBox* SoftwareUpdater::openWindow(const QString& title, const QString& text)
{
    if (m_window)
        delete m_window;
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Velled"), title);
    // Closing deletes the box and thereby clears m_window. Qt defers that deletion, which is why
    // runInteractiveCheck() also asks whether the window is still visible.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    setPlainInformativeText(*box, text);
    box->setModal(false);
    m_window = box;
    return box;
}

void SoftwareUpdater::present(QMessageBox* box)
{
    window_recall::bringBack(box);
}

void SoftwareUpdater::showResult(const UpdateCheckResult& result)
{
    const UpdateMessage message = updateMessage(result, m_currentVersion);
    QMessageBox* box = openWindow(message.title, message.text);
    if (message.offersDownloadPage) {
        QPushButton* open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(open);
        // Copied because the result belongs to the coroutine, which has ended by the time the
        // button is clicked.
        const QUrl link = result.release.link;
        connect(open, &QPushButton::clicked, box, [link] { QDesktopServices::openUrl(link); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    present(box);
}

} // namespace velled
