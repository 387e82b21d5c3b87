/*
 * Runs the HTTP client against a small server inside the test process, then checks which hosts
 * count as this machine. The server's replies name the verb and body that reached it, so a test
 * sees what was really sent, even after a redirect. Expected statuses and bodies sit in a table,
 * followed by an oversized body and a port with no server. The loopback rule is tested on bare
 * host names first and then through the feed URL check.
 */
#include "platform/Http.h"
#include "platform/SoftwareUpdater.h"

#include "support/AwaitTask.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

#include <gtest/gtest.h>

using namespace velled;

namespace {

// Answers each request with its own verb, after a redirect where asked.
class EchoServer {
public:
    // The routes are in place before listen is called, so no request can arrive ahead of them.
    // Listening without a port number lets the system pick a free one, which url() then puts into
    // each address.
    EchoServer()
    {
        m_server.route(QStringLiteral("/echo"), [](const QHttpServerRequest& request) {
            static const QHash<QHttpServerRequest::Method, QByteArray> names{
                {QHttpServerRequest::Method::Get, "GET"},
                {QHttpServerRequest::Method::Post, "POST"},
                {QHttpServerRequest::Method::Patch, "PATCH"},
                {QHttpServerRequest::Method::Delete, "DELETE"},
            };
            // The space is added even when the body is empty, which is why a GET is expected to
            // answer "GET " with a trailing space.
            return QHttpServerResponse(QByteArrayLiteral("text/plain"),
                                       names.value(request.method(), "?") + " " + request.body());
        });
        // Captures `this` because the target needs m_port, which is still 0 when the route is set
        // up and is read only when a request comes in.
        m_server.route(QStringLiteral("/moved"), [this] {
            QHttpServerResponse moved(QHttpServerResponder::StatusCode::Found);
            moved.setHeader("Location", url("/echo").toEncoded());
            return moved;
        });
        m_server.route(QStringLiteral("/big"), [] {
            return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArray(256 * 1024, 'x'));
        });
        m_port = m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url(const char* path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path)));
    }

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

} // namespace

TEST(Http, SendsEachVerbAndFollowsRedirectsOnlyWhenAsked)
{
    EchoServer server;
    // listen gives 0 when it fails; no case could pass then, so the test stops here.
    ASSERT_NE(server.url("/").port(), 0);
    const std::unique_ptr<HttpClient> client = makeHttpClient();
    struct Case {
        const char* name;
        QByteArray method;
        const char* path;
        HttpRequest::Redirects redirects;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"a read", "GET", "/echo", HttpRequest::Redirects::sameOrSafer, 200, "GET "},
        {"a write with a body", "POST", "/echo", HttpRequest::Redirects::sameOrSafer, 200, "POST sent"},
        {"a verb of its own", "PATCH", "/echo", HttpRequest::Redirects::none, 200, "PATCH sent"},
        // As HTTP has it: the redirected POST arrives as a GET without its body.
        {"a write redirected", "POST", "/moved", HttpRequest::Redirects::sameOrSafer, 200, "GET "},
        {"a redirect left to the caller", "POST", "/moved", HttpRequest::Redirects::none, 302, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.method = c.method;
        request.url = server.url(c.path);
        request.redirects = c.redirects;
        // A POST to /echo must therefore answer "POST sent", while "GET " after a redirected POST
        // shows that both the verb and the body changed.
        if (c.method != "GET")
            request.body = "sent";
        const auto reply = test::awaitTask(client->send(request));
        // Both optionals are asserted, not just expected, because the lines below dereference
        // them.
        ASSERT_TRUE(reply.has_value());
        ASSERT_TRUE(reply->status.has_value());
        EXPECT_EQ(*reply->status, c.status);
        EXPECT_EQ(reply->body, c.body);
        EXPECT_FALSE(reply->timedOut);
    }

    // A body past its limit is cut off: no more than one byte past it is kept.
    HttpRequest big;
    big.url = server.url("/big");
    // /big serves 256 * 1024 = 262144 bytes, far past this limit.
    big.maxBodyBytes = 1000;
    const auto reply = test::awaitTask(client->send(big));
    ASSERT_TRUE(reply.has_value());
    EXPECT_LE(reply->body.size(), 1001);
    // Exactly 1000 bytes without an error would look like a complete body, so the client must
    // either keep the 1001st byte or report an error.
    EXPECT_TRUE(reply->body.size() > 1000 || reply->networkError != 0) << "the caller can tell it was too large";

    // Nothing listens there: no answer, and the network's reason.
    HttpRequest nowhere;
    nowhere.url = QUrl(QStringLiteral("http://127.0.0.1:1/"));
    const auto failed = test::awaitTask(client->send(nowhere));
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->status.has_value());
    EXPECT_NE(failed->networkError, 0);
    EXPECT_FALSE(failed->errorText.isEmpty());
}

// Plain http is allowed only to this machine; the check decides where a usage ping, an
// update check or a Notion test server may be reached without TLS.
TEST(Http, OnlyThisMachinesAddressesCountAsLoopback)
{
    struct Case {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"::1", true},
        {"::ffff:127.0.0.1", true},
        {"0:0:0:0:0:0:0:1", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"::2", false},
        {"::ffff:10.0.0.1", false},
        {"localhost.example.org", false},
        {"127.0.0.1.example.org", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isLoopbackHost(QString::fromLatin1(c.host)), c.loopback) << c.host;

    // As the update feed sees it, through a URL.
    EXPECT_TRUE(isAcceptableFeedUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/feed.json"))));
    // A URL writes an IPv6 address in brackets, while the table above lists it bare; both forms
    // have to count as loopback.
    EXPECT_TRUE(isAcceptableFeedUrl(QUrl(QStringLiteral("http://[::1]/feed.json"))));
    EXPECT_FALSE(isAcceptableFeedUrl(QUrl(QStringLiteral("http://192.168.1.2/feed.json"))));
    EXPECT_TRUE(isAcceptableFeedUrl(QUrl(QStringLiteral("https://updates.example.org/feed.json"))));
}
