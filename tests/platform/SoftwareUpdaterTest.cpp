/*
 * Runs SoftwareUpdater against a small HTTP server in the same process, so that a check goes
 * through a real request, the feed parser and the version comparison. The first test awaits
 * check() directly and compares kind and detail; the second reads the log lines written on
 * construction; the third drives checkForUpdates() and looks at the message boxes it opens. Server
 * and updater share the test's thread, so requests are answered while the event loop runs, inside
 * an awaited task or a signal wait. The server object has to outlive the updater that talks to it.
 */
#include "platform/SoftwareUpdater.h"

#include "support/AwaitTask.h"
#include "support/LogCapture.h"

#include <QAbstractButton>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;
using Kind = UpdateCheckResult::Kind;

namespace {

// The cases below depend on these two versions: a current version of 1.3.0 has 1.4.0 above it and
// is offered that one, while 1.4.0 has nothing above it and counts as up to date.
const QByteArray kFeed =
    "<rss version=\"2.0\" xmlns:u=\"http://example.org/update-ns\"><channel>"
    "<item><u:shortVersionString>1.4.0</u:shortVersionString><link>https://velled.app/1.4</link></item>"
    "<item><u:shortVersionString>1.3.0</u:shortVersionString><link>https://velled.app/1.3</link></item>"
    "</channel></rss>";

// A local update server speaking the feed over plain HTTP on the loopback address.
class FeedServer {
public:
    FeedServer()
    {
        m_server.route(QStringLiteral("/feed.xml"), [] {
            return QHttpServerResponse(QByteArrayLiteral("application/rss+xml"), kFeed);
        });
        m_server.route(QStringLiteral("/missing.xml"), [] {
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        });
        m_server.route(QStringLiteral("/garbage.xml"), [] {
            return QHttpServerResponse(QByteArrayLiteral("text/html"), QByteArrayLiteral("<html>Moved</html>"));
        });
        // Without a port argument the system picks a free one, so test runs side by side don't
        // collide. The number is known only after listening, which is why url() builds addresses
        // at run time.
        m_port = m_server.listen(QHostAddress::LocalHost);
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path)); }

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

} // namespace

TEST(SoftwareUpdater, ChecksTheFeedNamedByTheBuild)
{
    FeedServer server;
    struct Case {
        const char* name;
        QString feed;
        QString current;
        Kind kind;
        QString detail;
    };
    const Case cases[] = {
        {"no feed address: the system's packages", QString(), QStringLiteral("1.0.0"), Kind::noFeed, {}},
        {"a newer release", server.url("/feed.xml"), QStringLiteral("1.3.0"), Kind::available,
         QStringLiteral("1.4.0 https://velled.app/1.4")},
        {"already the newest", server.url("/feed.xml"), QStringLiteral("1.4.0"), Kind::upToDate, {}},
        {"feed missing on the server", server.url("/missing.xml"), QStringLiteral("1.0"), Kind::failed,
         QStringLiteral("The update server answered with status 404.")},
        {"not a feed", server.url("/garbage.xml"), QStringLiteral("1.0"), Kind::failed,
         QStringLiteral("The update feed is not readable (no feed found).")},
        {"a server that is not there", QStringLiteral("http://127.0.0.1:1/feed.xml"), QStringLiteral("1.0"),
         Kind::failed, QStringLiteral("The update server could not be reached.")},
        {"plain http to another machine is refused before any request", QStringLiteral("http://updates.example.com/feed.xml"),
         QStringLiteral("1.0"), Kind::failed, QStringLiteral("The update feed address is not a secure (https) address.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftwareUpdater updater(c.feed, c.current);
        const auto result = test::awaitTask(updater.check());
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind, c.kind);
        if (c.kind == Kind::available) {
            EXPECT_EQ(result->release.displayVersion + QLatin1Char(' ') + result->release.link.toString(), c.detail);
        } else if (c.kind == Kind::failed) {
            EXPECT_EQ(result->error, c.detail);
        }
    }
}

TEST(SoftwareUpdater, LogsItsFeedAtStart)
{
    // The capture has to exist before the updaters, because the line is written while they are
    // constructed; no check is started here.
    test::LogCapture log;
    SoftwareUpdater none(QString(), QStringLiteral("1.0"));
    // The query is there to be dropped: the expected line ends at feed.xml, so whatever a feed
    // address carries after the question mark stays out of the log.
    SoftwareUpdater some(QStringLiteral("https://updates.velled.app/feed.xml?k=v"), QStringLiteral("1.0"));
    EXPECT_EQ(log.messages(QStringLiteral("lifecycle")),
              (QStringList{QStringLiteral("SoftwareUpdater started · feed: <none>"),
                           QStringLiteral("SoftwareUpdater started · feed: https://updates.velled.app/feed.xml")}));
}

namespace {

QList<QMessageBox*> openWindows()
{
    QList<QMessageBox*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A closed box can still be listed as a top-level widget until it is deleted, so only
        // visible ones count as open.
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            windows << box;
    }
    return windows;
}

} // namespace

TEST(SoftwareUpdater, TheMenuCommandShowsTheResultInAWindow)
{
    FeedServer server;
    SoftwareUpdater updater(server.url("/feed.xml"), QStringLiteral("1.0"));
    // The spy is connected before the first check, so that no finish can be missed and count()
    // covers both requests.
    QSignalSpy finished(&updater, &SoftwareUpdater::checkFinished);
    updater.checkForUpdates();
    // No event loop has run since the call, so the server can't have answered yet: the box seen
    // here is surely the waiting one.
    ASSERT_EQ(openWindows().size(), 1);
    EXPECT_EQ(openWindows().first()->text(), QStringLiteral("Checking for updates…")) << "shown while waiting";
    updater.checkForUpdates(); // a second request while checking starts no second check
    ASSERT_TRUE(finished.wait(10000));
    // The extra turn of the loop gives a second finish, if there were one, time to arrive before
    // the count is taken, and lets the windows change over.
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 1);

    ASSERT_EQ(openWindows().size(), 1) << "the answer replaces the waiting window";
    QMessageBox* window = openWindows().first();
    EXPECT_EQ(window->text(), QStringLiteral("A new version of Velled is available"));
    EXPECT_EQ(window->informativeText(),
              QStringLiteral("Velled 1.4.0 is available; you have 1.0. Open the download page to get it."));
    // Feed text shows as plain text, never as a link.
    for (QLabel* label : window->findChildren<QLabel*>())
        EXPECT_TRUE(label->textFormat() == Qt::PlainText || label->text().isEmpty()) << label->text().toStdString();
    QStringList buttons;
    for (QAbstractButton* b : window->buttons())
        buttons << b->text();
    // Button order follows the platform's dialog layout, so the texts are sorted before they are
    // compared.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Later"), QStringLiteral("Open Download Page")}));
    window->close();
    QTest::qWait(10);

    // Closing the waiting window drops the answer.
    updater.checkForUpdates();
    ASSERT_EQ(openWindows().size(), 1);
    openWindows().first()->close();
    // The check itself still runs to its end and signals, though its window is gone; what must not
    // happen is a new window opening with the answer.
    ASSERT_TRUE(finished.wait(10000));
    QTest::qWait(50);
    EXPECT_TRUE(openWindows().isEmpty());
}
