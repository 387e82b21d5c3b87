#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace velled {

// The vault's daily-notes settings (".obsidian/daily-notes.json") and the rule that turns
// them into the path of today's note.
namespace ObsidianDailyNote {

struct Config {
    QString folder;
    QString format = QStringLiteral("YYYY-MM-DD");
    bool operator==(const Config&) const = default;
};

inline const QString kDefaultFormat = QStringLiteral("YYYY-MM-DD");

// Never fails: anything unusable gives the empty folder and "YYYY-MM-DD". A blank format
// also means "YYYY-MM-DD" (a note named ".md" would be no daily note at all).
Config readConfig(const QString& vaultPath);

// Renders the date in the vault's date format (YYYY, MM, DD, dddd, HH, …); other
// characters are copied. Names come from the given locale.
QString formatDate(const QString& format, const QDateTime& date, const QLocale& locale = QLocale());

// Today's note below the vault, with "/" separators and ".md", or nothing when the
// folder or the format would lead outside the vault.
std::optional<QString> relativePath(const Config& config, const QDateTime& now);

} // namespace ObsidianDailyNote
} // namespace velled
