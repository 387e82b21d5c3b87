#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace velled {

// One HTTP request as the task sources, the usage ping and the update check send it.
struct HttpRequest {
    enum class Redirects {
        // Followed, except from https to http.
        sameOrSafer,
        // Redirects are answers like any other.
        none,
    };

    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Redirects redirects = Redirects::sameOrSafer;
    // At most this many redirects followed; negative: the network stack's own limit.
    int maxRedirects = -1;
    // Given up when no byte comes for this long; 0: never.
    int stallTimeoutMs = 0;
    // Given up when the whole answer takes longer; 0: never.
    int totalTimeoutMs = 0;
    // Given up once more than this arrives, and no more than one byte past it is kept;
    // negative: no limit.
    qint64 maxBodyBytes = -1;
    // Nothing kept or sent along: no cache, no cookies.
    bool leavesNoTrace = false;
};

struct HttpReply {
    // The answer's status; none when no answer came.
    std::optional<int> status;
    QByteArray body;
    // What went wrong on the way, as the network stack numbers it (QNetworkReply's
    // NetworkError); 0 when nothing did. An answer with an error status has one too.
    int networkError = 0;
    QString errorText;
    // The total timeout ended it.
    bool timedOut = false;
};

// Sends requests one at a time or side by side. The network stack is loaded with the
// first client made, not as the program starts.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<HttpReply> send(HttpRequest request) = 0;
};

// A client over the system's network stack. Should the program's service module be
// missing, every request of the client fails as an unreachable host does.
std::unique_ptr<HttpClient> makeHttpClient();

// "localhost" or an address of this machine's loopback (127.0.0.0/8, ::1, and 127.x
// written as an IPv6 address).
bool isLoopbackHost(const QString& host);

} // namespace velled
