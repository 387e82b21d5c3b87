/*
 * Turns the bytes of an update feed into a list of releases, picks the newest and words the
 * outcome for the user. parseUpdateFeed gathers the fields of one item at a time and hands them to
 * releaseFrom at the item's end tag, which drops what it cannot use. newestRelease works on the
 * finished list and updateMessage on a finished result; no state is kept between calls.
 */
#include "platform/UpdateFeed.h"

#include <QXmlStreamReader>

namespace velled {

namespace {

struct ItemFields {
    QString shortVersion;
    QString version;
    QString link;
    QString enclosureUrl;
};

std::optional<UpdateRelease> releaseFrom(const ItemFields& fields)
{
    const QString text = (fields.shortVersion.isEmpty() ? fields.version : fields.shortVersion).trimmed();
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    // The whole text must be a dotted number: 1.10.2 passes, while 1.10-beta leaves a suffix and
    // v1.10 gives no version, so both items are dropped.
    if (version.isNull() || suffix != text.size())
        return std::nullopt;
    QUrl link(fields.link.trimmed(), QUrl::StrictMode);
    // A link that is missing, malformed or not https gives way to the enclosure's url, which then
    // has to pass the same test.
    if (link.scheme() != u"https" || link.host().isEmpty())
        link = QUrl(fields.enclosureUrl.trimmed(), QUrl::StrictMode);
    if (!link.isValid() || link.scheme() != u"https" || link.host().isEmpty())
        return std::nullopt;
    return UpdateRelease{version, text, link};
}

} // namespace

std::expected<QList<UpdateRelease>, QString> parseUpdateFeed(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QList<UpdateRelease> releases;
    // Set only between an item's start and end tags, so a link or version of the channel itself is
    // ignored.
    std::optional<ItemFields> item;
    bool sawRss = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == u"rss")
                sawRss = true;
            if (name == u"item") {
                item = ItemFields{};
            } else if (item && name == u"enclosure") {
                // Attributes and elements write to the same fields, so whichever comes later in
                // the item wins.
                for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                    if (attribute.name() == u"shortVersionString")
                        item->shortVersion = attribute.value().toString();
                    else if (attribute.name() == u"version")
                        item->version = attribute.value().toString();
                    else if (attribute.name() == u"url")
                        item->enclosureUrl = attribute.value().toString();
                }
            } else if (item && name == u"shortVersionString") {
                item->shortVersion = reader.readElementText(QXmlStreamReader::SkipChildElements);
            } else if (item && name == u"version") {
                item->version = reader.readElementText(QXmlStreamReader::SkipChildElements);
            } else if (item && name == u"link" && reader.namespaceUri().isEmpty()) {
                // Only a link without a namespace counts: an atom:link keeps its address in an
                // attribute, and its empty text would replace the page.
                item->link = reader.readElementText(QXmlStreamReader::SkipChildElements);
            }
        } else if (reader.isEndElement() && reader.name() == u"item" && item) {
            if (auto release = releaseFrom(*item))
                releases.append(*release);
            item.reset();
        }
    }
    // An error at any point, such as a feed cut off halfway, discards the releases read so far.
    if (reader.hasError())
        return std::unexpected(QStringLiteral("The update feed is not readable (") + reader.errorString()
                               + QStringLiteral(")."));
    // Well-formed XML without an rss element, such as an XHTML page, is an error, while a feed
    // with no usable items gives an empty list.
    if (!sawRss)
        return std::unexpected(QStringLiteral("The update feed is not readable (no feed found)."));
    return releases;
}

std::optional<UpdateRelease> newestRelease(const QList<UpdateRelease>& releases, const QVersionNumber& current)
{
    // Trailing zeros do not make a version newer: 1.10.0 is 1.10.
    const QVersionNumber base = current.normalized();
    std::optional<UpdateRelease> best;
    for (const UpdateRelease& release : releases) {
        if (QVersionNumber::compare(release.version.normalized(), base) <= 0)
            continue;
        // Strictly greater, so of equal versions such as 1.10 and 1.10.0 the first one listed
        // stays.
        if (!best || QVersionNumber::compare(release.version.normalized(), best->version.normalized()) > 0)
            best = release;
    }
    return best;
}

UpdateMessage updateMessage(const UpdateCheckResult& result, const QString& currentVersion)
{
    switch (result.kind) {
    case UpdateCheckResult::Kind::noFeed:
        return {QStringLiteral("Check for Updates"),
                QStringLiteral("Updates for Velled come from your system's packages. "
                               "Your package manager installs new versions."),
                false};
    case UpdateCheckResult::Kind::upToDate:
        return {QStringLiteral("You're up to date"),
                QStringLiteral("Velled %1 is the newest version.").arg(currentVersion), false};
    case UpdateCheckResult::Kind::available:
        return {QStringLiteral("A new version of Velled is available"),
                QStringLiteral("Velled %1 is available; you have %2. Open the download page to get it.")
                    .arg(result.release.displayVersion, currentVersion),
                true};
    case UpdateCheckResult::Kind::failed:
        return {QStringLiteral("Couldn't check for updates"), result.error, false};
    }
    // Reached only when kind holds none of the values above.
    return {};
}

} // namespace velled
