#include "platform/Http.h"
#include "platform/SoftwareUpdater.h"

#include <gtest/gtest.h>

using namespace velled;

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
    EXPECT_TRUE(isAcceptableFeedUrl(QUrl(QStringLiteral("http://[::1]/feed.json"))));
    EXPECT_FALSE(isAcceptableFeedUrl(QUrl(QStringLiteral("http://192.168.1.2/feed.json"))));
    EXPECT_TRUE(isAcceptableFeedUrl(QUrl(QStringLiteral("https://updates.example.org/feed.json"))));
}
