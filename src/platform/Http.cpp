#include "platform/Http.h"

#include "platform/ServiceFactories.h"

#include <QNetworkReply>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace velled {

namespace {

// Stands in when the module is missing: every request fails at once.
class UnreachableHttpClient final : public HttpClient {
public:
    QCoro::Task<HttpReply> send(HttpRequest) override
    {
        HttpReply reply;
        reply.networkError = QNetworkReply::UnknownNetworkError;
        reply.errorText = QStringLiteral("The network is not available to Velled.");
        co_return reply;
    }
};

} // namespace

std::unique_ptr<HttpClient> makeHttpClient()
{
    const ServiceFactories* factories = serviceFactories();
    // The factory's raw pointer passes straight into the unique_ptr, which then owns the client.
    if (factories && factories->makeHttpClient)
        return std::unique_ptr<HttpClient>(factories->makeHttpClient());
    return std::make_unique<UnreachableHttpClient>();
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

} // namespace velled
