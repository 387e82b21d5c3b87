/*
 * Turns a vault's daily-note settings into the relative path of a day's note. readConfig() starts
 * from default values and replaces those for which the file has a usable string. relativePath()
 * has formatDate() expand the format, adds folder and extension, and passes the result to
 * ObsidianVaultPaths::cleanRelative(), which can refuse it.
 */
#include "sources/obsidian/ObsidianDailyNote.h"

#include "sources/obsidian/ObsidianVaultPaths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace velled::ObsidianDailyNote {

namespace {

// 1,048,576 bytes; a larger file is handled like one that cannot be opened, and is not read.
constexpr qint64 kMaxConfigBytes = 1 << 20;

QString padded(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

} // namespace

Config readConfig(const QString& vaultPath)
{
    Config config;
    QFile file(vaultPath + QStringLiteral("/.obsidian/daily-notes.json"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxConfigBytes)
        return config;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // Broken JSON ends here too, since it yields a null document, as does a file whose top level
    // is an array.
    if (!doc.isObject())
        return config;
    const QJsonObject object = doc.object();
    if (const QJsonValue folder = object.value(QStringLiteral("folder")); folder.isString()) {
        QString value = folder.toString();
        qsizetype slashes = 0;
        // Leading slashes go so that the folder stays relative to the vault: "//Daily/Log" becomes
        // "Daily/Log", and "/" becomes empty, which means the vault's root.
        while (slashes < value.size() && value[slashes] == u'/')
            ++slashes;
        config.folder = value.mid(slashes);
    }
    if (const QJsonValue format = object.value(QStringLiteral("format")); format.isString())
        config.format = format.toString();
    // Only a wholly blank format is replaced; spaces around a usable one are kept.
    if (config.format.trimmed().isEmpty())
        config.format = kDefaultFormat;
    return config;
}

QString formatDate(const QString& format, const QDateTime& date, const QLocale& locale)
{
    // The local calendar day counts: 23:30 UTC is already the next day in a zone one hour ahead.
    const QDateTime local = date.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    const int weekday = d.dayOfWeek(); // 1 = Monday … 7 = Sunday
    const QString shortDay = locale.dayName(weekday, QLocale::ShortFormat);

    struct Token {
        QStringView text;
        std::function<QString()> output;
    };
    // The first match wins, so longer tokens must stand before their own prefixes; with "M" ahead
    // of "MM", March would come out as "33" instead of "03". The lambdas refer to the locals above
    // and run only when their token is met.
    const Token tokens[] = {
        {u"YYYY", [&] { return padded(d.year(), 4); }},
        {u"YY", [&] { return padded(d.year() % 100, 2); }},
        {u"Y", [&] { return padded(d.year(), 4); }},
        {u"MMMM", [&] { return locale.monthName(d.month(), QLocale::LongFormat); }},
        {u"MMM", [&] { return locale.monthName(d.month(), QLocale::ShortFormat); }},
        {u"MM", [&] { return padded(d.month(), 2); }},
        {u"M", [&] { return QString::number(d.month()); }},
        {u"DD", [&] { return padded(d.day(), 2); }},
        {u"D", [&] { return QString::number(d.day()); }},
        {u"dddd", [&] { return locale.dayName(weekday, QLocale::LongFormat); }},
        {u"ddd", [&] { return shortDay; }},
        {u"dd", [&] { return shortDay.left(2); }},
        {u"HH", [&] { return padded(t.hour(), 2); }},
        {u"H", [&] { return QString::number(t.hour()); }},
        {u"mm", [&] { return padded(t.minute(), 2); }},
        {u"m", [&] { return QString::number(t.minute()); }},
    };

    QString out;
    const QStringView rest(format);
    // Each round consumes a whole token or copies one character, so the loop always advances.
    // "D.M.YYYY" on 7 March 2025 gives "7.3.2025".
    for (qsizetype i = 0; i < rest.size();) {
        bool matched = false;
        for (const Token& token : tokens) {
            if (rest.mid(i).startsWith(token.text)) {
                out += token.output();
                i += token.text.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            out += rest[i++];
    }
    return out;
}

std::optional<QString> relativePath(const Config& config, const QDateTime& now)
{
    // A format may itself contain folders: "YYYY/MM-DD" with the folder "Daily" gives
    // "Daily/2025/03-07.md".
    QString path = formatDate(config.format, now) + QStringLiteral(".md");
    if (!config.folder.isEmpty())
        path = config.folder + QLatin1Char('/') + path;
    // Checked after joining, because the folder and the format can both contribute path parts.
    return ObsidianVaultPaths::cleanRelative(path);
}

} // namespace velled::ObsidianDailyNote
