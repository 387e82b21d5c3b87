/*
 * Sends a small daily usage ping and keeps the install id that goes with it. The constructor
 * settles the address and the id; sendIfNeeded() then decides from the switch, the address and the
 * stored date, and send() posts the JSON body without blocking. The switch and the last date live
 * in the settings store rather than in this object, so they outlast a run, and switch changes come
 * back through the store's follow callback.
 */
#include "diagnostics/HeartbeatService.h"

#include "core/JsonDates.h"
#include "files/Defaults.h"
#include "files/FileIO.h"
#include "files/Log.h"
#include "files/Paths.h"
#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/Observable.h"
#include "platform/SoftwareUpdater.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

namespace velled {

namespace {

const QString kEnabledKey = QStringLiteral("Velled.HeartbeatEnabled");
const QString kLastDateKey = QStringLiteral("Velled.LastHeartbeatDate");

} // namespace

// A file that cannot be read, is not UTF-8 or holds no UUID is replaced by one with a new id. The
// new id is returned even when writing it fails; the next call then finds no valid file and makes
// a different one.
QString loadOrCreateInstallId(const QString& dataDir)
{
    const QString path = QDir(dataDir).filePath(QStringLiteral("install_id"));
    const files::ReadResult read = files::readAll(path);
    if (read.status == files::ReadStatus::Ok) {
        if (const std::optional<QString> text = files::decodeUtf8(read.data)) {
            const QString trimmed = text->trimmed();
            if (parseUuid(QJsonValue(trimmed)))
                return trimmed;
        }
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // The old name has to go first: O_EXCL makes open() fail when anything still exists under it.
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    // A new file only, never through a link someone left in its place.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        files::writeFully(fd, id.toUtf8());
        ::close(fd);
    }
    return id;
}

HeartbeatService::HeartbeatService(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_defaults(deps.defaults)
    , m_clock(deps.clock)
    , m_version(deps.version)
{
    // An address that fails one of these checks leaves m_pingUrl as an empty QUrl, which is
    // invalid, so hasPingAddress() is false and sendIfNeeded() stops there.
    const QUrl url(deps.pingUrl.trimmed());
    if (!deps.pingUrl.trimmed().isEmpty() && url.isValid() && isAcceptableFeedUrl(url))
        m_pingUrl = url;
    paths::ensureDir(deps.dataDir, 0700);
    m_installId = loadOrCreateInstallId(deps.dataDir);
    if (!m_defaults.boolValue(kEnabledKey))
        m_defaults.setValue(kEnabledKey, true);
    // Set before following the key, so that the first callback compares with the real starting
    // value.
    m_announced = isEnabled();
    // The signal is sent from here and not from setEnabled(), so a change made elsewhere in the
    // settings is announced too. Storing the same value again changes nothing in m_announced and
    // stays silent.
    m_defaults.follow(this, {kEnabledKey}, [this] {
        if (setIfChanged(m_announced, isEnabled()))
            Q_EMIT isEnabledChanged(m_announced);
    });
}

HeartbeatService::~HeartbeatService() = default;

bool HeartbeatService::isEnabled() const { return m_defaults.boolValue(kEnabledKey, true); }

void HeartbeatService::setEnabled(bool enabled) { m_defaults.setValue(kEnabledKey, enabled); }

QString HeartbeatService::noAddressNote()
{
    return QStringLiteral("This build has no ping address, so nothing is ever sent.");
}

bool HeartbeatService::sendIfNeeded()
{
    // Tested before the date is stored, so a day with the switch off is not used up: switching it
    // on later that day still allows a ping.
    if (!isEnabled() || !hasPingAddress())
        return false;
    // The calendar day in the local time zone, whatever the program's day boundary.
    const QString today = m_clock.now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    if (m_defaults.stringValue(kLastDateKey) == today)
        return false;
    // Stored first: a failed send is not tried again the same day.
    m_defaults.setValue(kLastDateKey, today);
    send(today, m_version.isEmpty() ? QStringLiteral("0.0.0") : m_version);
    return true;
}

void HeartbeatService::send(const QString& date, const QString& version)
{
    // Made on the first ping and then reused; a run that sends nothing never creates a client.
    if (!m_http)
        m_http = makeHttpClient();
    HttpRequest request;
    request.method = "POST";
    request.url = m_pingUrl;
    request.headers = {
        {"Content-Type", QByteArrayLiteral("application/json")},
        {"User-Agent", QByteArrayLiteral("Velled-Heartbeat/1")},
    };
    request.stallTimeoutMs = kRequestTimeoutMs;
    request.totalTimeoutMs = kResourceTimeoutMs;
    // Nothing of a ping is kept or sent along: no cache, no cookies.
    request.leavesNoTrace = true;
    const QJsonObject body{
        {QStringLiteral("install_id"), m_installId},
        {QStringLiteral("date"), date},
        {QStringLiteral("version"), version},
    };
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // With this object as the context, the callback is not run once the object is gone.
    QCoro::connect(m_http->send(std::move(request)), this, [this](const HttpReply& reply) {
        // Any HTTP status counts as an answer, so a 500 is logged and still passed on as 500.
        // Without a status the signal carries 0.
        if (reply.status) {
            const int code = *reply.status;
            if (code < 200 || code > 299)
                log::error(logLifecycle(), QStringLiteral("Heartbeat non-2xx: %1").arg(code));
            Q_EMIT pingFinished(code);
            return;
        }
        if (reply.networkError != 0)
            log::error(logLifecycle(), QStringLiteral("Heartbeat send failed: %1").arg(reply.errorText));
        Q_EMIT pingFinished(0);
    });
}

} // namespace velled
