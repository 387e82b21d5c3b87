/*
 * Runs HeartbeatService against a real HTTP server on the loopback address and checks what is
 * sent, when, and what is stored. A test builds the service through Rig::make(), sends with
 * sendAndWait(), and then looks at the requests PingServer has collected. Server and service share
 * the test's thread, so a request is answered only while the event loop runs, which the wait for
 * pingFinished takes care of. The day of the last ping lives in the defaults and the install id in
 * a file in the data folder, so a second service made from the same Rig behaves like the next
 * launch.
 */
#include "diagnostics/HeartbeatService.h"

#include "files/Defaults.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QEventLoop>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velled;

namespace {

// The maker's ping endpoint on the loopback address; answers with the status it is given.
class PingServer {
public:
    PingServer()
    {
        // The parts a test needs are copied out, since the request belongs to the server. A body
        // that is not a JSON object ends up as an empty one and fails the comparison in the test.
        m_server.route(QStringLiteral("/ping"), [this](const QHttpServerRequest& request) {
            Received r;
            r.method = request.method();
            r.contentType = request.value("Content-Type");
            r.userAgent = request.value("User-Agent");
            r.cookie = request.value("Cookie");
            r.body = QJsonDocument::fromJson(request.body()).object();
            received.append(r);
            // Read when the request arrives, so a test can set another status at any time before
            // it sends.
            return QHttpServerResponse(status);
        });
        // No port is given, so the system picks a free one and url() has to be asked for the
        // address.
        m_port = m_server.listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/ping").arg(m_port); }

    struct Received {
        QHttpServerRequest::Method method;
        QByteArray contentType;
        QByteArray userAgent;
        QByteArray cookie;
        QJsonObject body;
    };
    QList<Received> received;
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

struct Rig {
    test::TempDir dir;
    MemoryDefaults defaults;
    // Local time, because the ping's day is the local calendar day. Starting at 09:00, 14 hours
    // later is 23:00 on the same day and 2 more make 01:00 on the next.
    test::FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime)};

    std::unique_ptr<HeartbeatService> make(const QString& url, const QString& version = QStringLiteral("0.1.0"))
    {
        // Each call makes a new service over the same defaults, clock and folder. The Rig must
        // outlive it, so tests declare the Rig first.
        return std::make_unique<HeartbeatService>(HeartbeatService::Dependencies{
            .defaults = defaults, .clock = clock, .dataDir = dir.path(), .pingUrl = url, .version = version});
    }
};

// Sends and waits for the ping's answer; false when no ping went out.
bool sendAndWait(HeartbeatService& service)
{
    // The spy has to exist before the send, or an early signal would be missed and the wait would
    // run its full ten seconds.
    QSignalSpy finished(&service, &HeartbeatService::pingFinished);
    if (!service.sendIfNeeded())
        return false;
    // A timeout fails the test but still returns true, because the result says whether a ping was
    // sent, not whether it was answered.
    EXPECT_TRUE(finished.wait(10000)) << "the ping never ended";
    return true;
}

} // namespace

TEST(HeartbeatService, SendsOnePingPerCalendarDay)
{
    PingServer server;
    Rig rig;
    auto service = rig.make(server.url());
    ASSERT_TRUE(service->hasPingAddress());

    EXPECT_TRUE(sendAndWait(*service));
    ASSERT_EQ(server.received.size(), 1);
    // This refers into the server's list, which the next ping appends to, so it is used only
    // before that.
    const PingServer::Received& ping = server.received.first();
    EXPECT_EQ(ping.method, QHttpServerRequest::Method::Post);
    EXPECT_EQ(ping.contentType, "application/json");
    EXPECT_EQ(ping.userAgent, "Velled-Heartbeat/1");
    EXPECT_EQ(ping.body, (QJsonObject{{QStringLiteral("install_id"), service->installId()},
                                      {QStringLiteral("date"), QStringLiteral("2026-03-10")},
                                      {QStringLiteral("version"), QStringLiteral("0.1.0")}}));
    EXPECT_EQ(rig.defaults.stringValue(QStringLiteral("Velled.LastHeartbeatDate")), QStringLiteral("2026-03-10"));

    // Later tasks that day send nothing.
    rig.clock.advance(std::chrono::hours(14));
    // It is 23:00 now, still 10 March.
    EXPECT_FALSE(sendAndWait(*service));
    EXPECT_EQ(server.received.size(), 1);

    // 01:00 belongs to the new calendar day, whatever the program's own day boundary.
    rig.clock.advance(std::chrono::hours(2));
    ASSERT_EQ(rig.clock.now().time().hour(), 1);
    EXPECT_TRUE(sendAndWait(*service));
    ASSERT_EQ(server.received.size(), 2);
    EXPECT_EQ(server.received.last().body.value(QStringLiteral("date")), QStringLiteral("2026-03-11"));
    EXPECT_TRUE(server.received.last().cookie.isEmpty());
}

TEST(HeartbeatService, AFailedPingIsLoggedAndNotRetriedThatDay)
{
    PingServer server;
    server.status = QHttpServerResponder::StatusCode::InternalServerError;
    Rig rig;
    // The empty version is deliberate: the ping must then carry 0.0.0 instead of an empty text.
    auto service = rig.make(server.url(), QString());
    test::LogCapture log;
    EXPECT_TRUE(sendAndWait(*service));
    EXPECT_TRUE(log.contains(QStringLiteral("lifecycle"), QStringLiteral("Heartbeat non-2xx: 500")));
    EXPECT_EQ(server.received.first().body.value(QStringLiteral("version")), QStringLiteral("0.0.0"));

    rig.clock.advance(std::chrono::hours(1));
    // An answer of 500 has used up the day just as a success does.
    EXPECT_FALSE(sendAndWait(*service));
    EXPECT_EQ(server.received.size(), 1);

    // Nobody listening: the failure is logged, the day still counts.
    QTcpServer closed;
    // Listening and closing again yields a port that was free a moment ago and now refuses
    // connections.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/ping").arg(closed.serverPort());
    closed.close();
    // A new Rig is needed because the first one's defaults already hold today's date, which would
    // suppress the ping.
    Rig other;
    auto offline = other.make(refused);
    EXPECT_TRUE(sendAndWait(*offline));
    EXPECT_TRUE(log.anyContains(QStringLiteral("Heartbeat send failed: ")));
    EXPECT_EQ(other.defaults.stringValue(QStringLiteral("Velled.LastHeartbeatDate")), QStringLiteral("2026-03-10"));
}

TEST(HeartbeatService, SendsNothingWhenSwitchedOffOrWithoutAnAddress)
{
    PingServer server;
    Rig rig;
    auto service = rig.make(server.url());
    QSignalSpy changed(service.get(), &HeartbeatService::isEnabledChanged);
    service->setEnabled(false);
    service->setEnabled(false);
    EXPECT_EQ(changed.count(), 1) << "observers hear only real changes";
    EXPECT_EQ(rig.defaults.boolValue(QStringLiteral("Velled.HeartbeatEnabled")), false);
    EXPECT_FALSE(sendAndWait(*service));
    // A ping that was not sent must not mark the day as done.
    EXPECT_FALSE(rig.defaults.contains(QStringLiteral("Velled.LastHeartbeatDate")));

    // Read back at the next launch.
    EXPECT_FALSE(rig.make(server.url())->isEnabled());

    for (const QString& address : {QString(), QStringLiteral("http://example.org/ping"), QStringLiteral("ftp://127.0.0.1/ping")}) {
        Rig bare;
        auto noAddress = bare.make(address);
        EXPECT_FALSE(noAddress->hasPingAddress()) << address.toStdString();
        EXPECT_FALSE(sendAndWait(*noAddress));
        EXPECT_FALSE(bare.defaults.contains(QStringLiteral("Velled.LastHeartbeatDate")));
    }
    // Covers the switched-off service as well, the only one here that had this server's address.
    EXPECT_TRUE(server.received.isEmpty());
    EXPECT_FALSE(HeartbeatService::noAddressNote().isEmpty());
}

TEST(HeartbeatService, KeepsOneInstallIdPrivateToTheUser)
{
    Rig fresh;
    // The id does not depend on a ping address: it is made and stored even when nothing can be
    // sent.
    const QString id = fresh.make(QString())->installId();
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(QUuid::fromString(id).isNull(), false);
    EXPECT_EQ(fresh.dir.read(QStringLiteral("install_id")), id.toUtf8()) << "no line end";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh.dir.file(QStringLiteral("install_id"))).constData(), &st), 0);
    // The mask leaves the permission bits alone: read and write for the owner, nothing for anyone
    // else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fresh.defaults.boolValue(QStringLiteral("Velled.HeartbeatEnabled")), true) << "stored when absent";
    EXPECT_EQ(fresh.make(QString())->installId(), id) << "the same id at the next launch";

    const struct {
        const char* name;
        QByteArray content;
        // A usable id is kept as it was written, upper case included, with only the line end
        // removed. Braces are refused even though QUuid itself can read that form.
        QString expected; // empty: a new id
    } cases[] = {
        {"upper case with a newline", "0F8FAD5B-D9CB-469F-A165-70867728950E\n",
         QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")},
        {"not a UUID", "hello", QString()},
        {"braces", "{0f8fad5b-d9cb-469f-a165-70867728950e}", QString()},
        {"not UTF-8", "\xff\xfe", QString()},
    };
    for (const auto& c : cases) {
        Rig rig;
        // Written before the service is made, as a file left by an earlier run would be.
        rig.dir.write(QStringLiteral("install_id"), c.content);
        const QString got = rig.make(QString())->installId();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(got, c.expected) << c.name;
            continue;
        }
        // 32 hex digits and 4 hyphens, so the new id has no braces.
        EXPECT_EQ(got.size(), 36) << c.name;
        EXPECT_EQ(got, got.toLower()) << c.name;
        // The unusable content must be replaced on disk, or each launch would make another id.
        EXPECT_EQ(rig.dir.read(QStringLiteral("install_id")), got.toUtf8()) << c.name;
    }
}
