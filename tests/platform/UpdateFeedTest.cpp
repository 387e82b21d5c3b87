/*
 * Tests the three steps between the bytes of an update feed and the words shown to the user, with
 * no network involved. parseUpdateFeed() turns XML into a list of releases or an error,
 * newestRelease() picks the one to offer against the current version, and updateMessage() makes
 * title, text and download offer from a check's result. Each step is fed by hand here, so a
 * failure points at that step alone.
 */
#include "platform/UpdateFeed.h"

#include <gtest/gtest.h>

using namespace velled;

namespace {

// The channel carries a title and link of its own before the items. They must not be taken for a
// release's, which the case without items shows by expecting an empty list.
QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:u=\"http://example.org/update-ns\">\n<channel>"
           "<title>Velled</title><link>https://velled.app/</link>"
        + items + "</channel></rss>";
}

// Puts version and page into one string per release, so a mismatch prints both and the order of
// the list counts as well.
QStringList versions(const QList<UpdateRelease>& releases)
{
    QStringList out;
    for (const UpdateRelease& r : releases)
        out << r.displayVersion + QLatin1Char(' ') + r.link.toString();
    return out;
}

} // namespace

TEST(UpdateFeed, ReadsVersionsAndPagesFromItems)
{
    struct Case {
        const char* name;
        QByteArray items;
        QStringList releases;
    };
    // An item needs a readable version and an https page, or it is skipped without failing the
    // whole feed. The short version wins over the build number, so the first case gives 1.2.0 and
    // not 120. The link comes before the enclosure as page, but a link that isn't https gives way
    // to an enclosure that is.
    const Case cases[] = {
        {"enclosure attributes, short form first",
         "<item><title>1.2</title><link>https://velled.app/1.2</link>"
         "<enclosure url=\"https://dl.velled.app/1.2.tar\" u:version=\"120\" u:shortVersionString=\"1.2.0\"/></item>",
         {"1.2.0 https://velled.app/1.2"}},
        {"version elements, the enclosure as page when there is no link",
         "<item><u:version>2.0</u:version><enclosure url=\"https://dl.velled.app/2.0.tar\"/></item>",
         {"2.0 https://dl.velled.app/2.0.tar"}},
        {"an item without a version is left out",
         "<item><link>https://velled.app/x</link></item><item><u:shortVersionString>1.0.1</u:shortVersionString>"
         "<link>https://velled.app/1.0.1</link></item>",
         {"1.0.1 https://velled.app/1.0.1"}},
        {"a version with trailing text is left out",
         "<item><u:shortVersionString>1.3 beta</u:shortVersionString><link>https://velled.app/b</link></item>", {}},
        {"a page that is not https is left out",
         "<item><u:shortVersionString>9.0</u:shortVersionString><link>http://velled.app/9</link>"
         "<enclosure url=\"javascript:alert(1)\"/></item>",
         {}},
        {"a plain http link falls back to an https enclosure",
         "<item><u:shortVersionString>9.1</u:shortVersionString><link>http://velled.app/9</link>"
         "<enclosure url=\"https://dl.velled.app/9.1\"/></item>",
         {"9.1 https://dl.velled.app/9.1"}},
        {"no items", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto releases = parseUpdateFeed(feed(c.items));
        ASSERT_TRUE(releases.has_value()) << qPrintable(releases.error());
        EXPECT_EQ(versions(*releases), c.releases);
    }
}

TEST(UpdateFeed, UnreadableFeedsFail)
{
    // In order: broken XML, text that isn't XML, well-formed XML with another root element, and
    // nothing at all. These are errors, unlike a proper feed without items, which reads as an
    // empty list.
    for (const QByteArray& bytes : {QByteArray("<rss><channel><item></channel>"), QByteArray("not xml at all"),
                                    QByteArray("<html><body>Moved</body></html>"), QByteArray()}) {
        SCOPED_TRACE(bytes.constData());
        EXPECT_FALSE(parseUpdateFeed(bytes).has_value());
    }
}

TEST(UpdateFeed, NewestReleaseIsTheHighestAboveTheCurrentVersion)
{
    const auto release = [](const char* v) {
        return UpdateRelease{QVersionNumber::fromString(QLatin1String(v)), QLatin1String(v), QUrl(QStringLiteral("https://v/"))};
    };
    // The list is unsorted on purpose, so neither the first nor the last entry is the answer.
    // Compared as text, 1.9.9 would come after 1.10.0; compared by number, 10 is above 9 in the
    // second place.
    const QList<UpdateRelease> releases = {release("0.9"), release("1.10.0"), release("1.2"), release("1.9.9")};
    EXPECT_EQ(newestRelease(releases, QVersionNumber(1, 2))->displayVersion, QStringLiteral("1.10.0"));
    // QVersionNumber itself ranks 1.10.0 above 1.10 because it has one segment more, so trailing
    // zeros have to be ignored, or a user would be offered the version they already have.
    EXPECT_EQ(newestRelease(releases, QVersionNumber(1, 10)), std::nullopt) << "1.10 equals 1.10.0";
    EXPECT_EQ(newestRelease({}, QVersionNumber(0, 1)), std::nullopt);
}

TEST(UpdateFeed, MessagesPerResult)
{
    UpdateCheckResult available{UpdateCheckResult::Kind::available,
                                {QVersionNumber(1, 1), QStringLiteral("1.1"), QUrl(QStringLiteral("https://v/1.1"))},
                                {}};
    EXPECT_EQ(updateMessage(available, QStringLiteral("1.0")).text,
              QStringLiteral("Velled 1.1 is available; you have 1.0. Open the download page to get it."));
    EXPECT_TRUE(updateMessage(available, QStringLiteral("1.0")).offersDownloadPage);
    // A default-made result reads as "no feed", so the message points to the system's packages and
    // offers no page to open.
    const UpdateMessage noFeed = updateMessage({}, QStringLiteral("1.0"));
    EXPECT_TRUE(noFeed.text.contains(QStringLiteral("system's packages")));
    EXPECT_FALSE(noFeed.offersDownloadPage);
    UpdateCheckResult failed{UpdateCheckResult::Kind::failed, {}, QStringLiteral("The update server could not be reached.")};
    EXPECT_EQ(updateMessage(failed, QStringLiteral("1.0")).title, QStringLiteral("Couldn't check for updates"));
    // The error text reaches the user unchanged, so the place that creates it must word it as a
    // full sentence.
    EXPECT_EQ(updateMessage(failed, QStringLiteral("1.0")).text, failed.error);
}
