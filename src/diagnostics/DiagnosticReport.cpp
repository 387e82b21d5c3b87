/*
 * Turns gathered facts into the plain-text report and hands that text to a mail program as a
 * mailto link. buildReport() merges the two anomaly lists through newestAnomalies() and writes one
 * block per event. mailReport() encodes the finished text with mailtoUrl() and leaves the opening
 * to the function it is given. Nothing here keeps state between calls.
 */
#include "diagnostics/DiagnosticReport.h"

#include <QSet>

#include <algorithm>

namespace velled {

namespace {

QList<AnomalyEvent> newestAnomalies(const ReportFacts& facts)
{
    // The file's events, then this run's: walking from the end keeps the copy in
    // memory, which has the full-precision date, of an event that is in both.
    QList<AnomalyEvent> all = facts.fromFile;
    all.append(facts.recent);
    QList<AnomalyEvent> kept;
    QSet<QUuid> seen;
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        if (seen.contains(all[i].id))
            continue;
        seen.insert(all[i].id);
        kept.append(all[i]);
    }
    // Events with equal dates keep the order of the walk above: this run's first, the latest
    // recorded leading, then the file's.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const AnomalyEvent& a, const AnomalyEvent& b) { return a.date > b.date; });
    // Cut only after sorting, so the events dropped are the oldest of both lists together.
    if (kept.size() > kReportAnomalyLimit)
        kept.resize(kReportAnomalyLimit);
    return kept;
}

// Works on the UTF-8 bytes, not on characters: "é" is the bytes C3 A9 and becomes "%C3%A9".
QByteArray percentEncodeAll(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : text.toUtf8()) {
        // Made unsigned first, since a byte above 0x7F could be negative as a char and would then
        // index outside the digit table.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                                || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0f]);
        }
    }
    return out;
}

} // namespace

QString formatUptime(double seconds)
{
    // The fraction is cut off, not rounded: 7500.9 becomes 7500, which gives 7500 / 3600 = 2 and
    // 300 / 60 = 5, so "2h 5m".
    const qint64 s = qint64(seconds);
    if (s >= 3600)
        return QStringLiteral("%1h %2m").arg(s / 3600).arg((s % 3600) / 60);
    if (s >= 60)
        return QStringLiteral("%1m %2s").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1s").arg(s);
}

QString buildReport(const ReportFacts& facts)
{
    const auto orUnknown = [](const QString& value) { return value.isEmpty() ? QStringLiteral("?") : value; };
    QStringList lines{
        QStringLiteral("Velled Diagnostic Report"),
        QStringLiteral("Generated: ") + facts.now.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")),
        QString(),
        QStringLiteral("App: Velled %1 (build %2)").arg(orUnknown(facts.version), orUnknown(facts.build)),
        QStringLiteral("Linux: ") + orUnknown(facts.system),
        QStringLiteral("Resident memory: %1 MB").arg(facts.residentMB),
        QStringLiteral("Uptime: ") + formatUptime(facts.uptimeSeconds),
        QString(),
    };

    const QList<AnomalyEvent> anomalies = newestAnomalies(facts);
    if (anomalies.isEmpty()) {
        lines.append(QStringLiteral("Recent anomalies: NONE"));
    } else {
        lines.append(QStringLiteral("Recent anomalies (%1, newest first):").arg(anomalies.size()));
        for (const AnomalyEvent& event : anomalies) {
            // The three texts go into one arg() call, which fills all places in a single pass; a
            // "%1" inside a message is therefore left as it stands. Event times are local, while
            // the "Generated" line is in UTC.
            lines.append(QStringLiteral("  [%1] %2: %3")
                             .arg(event.date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                  AnomalyEvent::kindText(event.kind), event.message));
            // QMap keeps its keys in ascending order.
            for (auto it = event.metadata.cbegin(); it != event.metadata.cend(); ++it)
                lines.append(QStringLiteral("    %1=%2").arg(it.key(), it.value()));
        }
    }

    lines.append(QString());
    lines.append(QStringLiteral("--- end of report ---"));
    return lines.join(u'\n');
}

QUrl mailtoUrl(const QString& address, const QString& subject, const QString& body)
{
    // The address is encoded like the rest and then gets its "@" back. A literal "%40" in the
    // address would have become "%2540", which the replacement does not match.
    const QByteArray encoded = "mailto:" + percentEncodeAll(address).replace("%40", "@") + "?subject="
                               + percentEncodeAll(subject) + "&body=" + percentEncodeAll(body);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

// Both parameters are taken by value so that they live in the coroutine's frame while it is
// suspended. An invalid link or an empty function ends in false with nothing opened.
QCoro::Task<bool> mailReport(QString report, std::function<QCoro::Task<bool>(QUrl)> openMail)
{
    const QUrl url = mailtoUrl(kSupportAddress, kReportSubject, report);
    if (!url.isValid() || !openMail)
        co_return false;
    auto opening = openMail(url);
    co_return co_await std::move(opening);
}

} // namespace velled
