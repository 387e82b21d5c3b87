#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <expected>
#include <optional>

namespace velled {

// One release listed in the update feed.
struct UpdateRelease {
    QVersionNumber version;
    QString displayVersion;
    // The page where the user gets the release; we never download it ourselves.
    QUrl link;

    bool operator==(const UpdateRelease&) const = default;
};

// Reads an appcast (RSS) feed. Each <item> gives its version from a
// "shortVersionString" or "version" element or <enclosure> attribute (the short form
// first, any namespace) and its page from <link>, else the enclosure's url. Items
// without a readable version or an https page are left out. Fails on XML that does not
// parse.
std::expected<QList<UpdateRelease>, QString> parseUpdateFeed(const QByteArray& xml);

// The highest release newer than `current`; nothing when none is.
std::optional<UpdateRelease> newestRelease(const QList<UpdateRelease>& releases, const QVersionNumber& current);

struct UpdateCheckResult {
    enum class Kind { noFeed, upToDate, available, failed };

    Kind kind = Kind::noFeed;
    UpdateRelease release; // for `available`
    QString error;         // for `failed`

    bool operator==(const UpdateCheckResult&) const = default;
};

// What the "Check for Updates…" window says about a result.
struct UpdateMessage {
    QString title;
    QString text;
    bool offersDownloadPage = false;

    bool operator==(const UpdateMessage&) const = default;
};
UpdateMessage updateMessage(const UpdateCheckResult& result, const QString& currentVersion);

} // namespace velled
