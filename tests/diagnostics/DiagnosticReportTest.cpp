/*
 * Pins down the text of the diagnostic report, the merging of its two event lists, the uptime
 * format and the mail link that carries it. buildReport() takes its values, the current time
 * included, from a ReportFacts, so the output can be compared word for word. Tests start from
 * baseFacts() and change just the fields they are about. The mail program is replaced by a
 * coroutine that records the link it was asked to open.
 */
#include "diagnostics/DiagnosticReport.h"
#include "support/AwaitTask.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velled;
using Kind = AnomalyEvent::Kind;

namespace {

ReportFacts baseFacts()
{
    ReportFacts facts;
    // The 250 ms are there to be dropped: the report must say 14:03:07Z.
    facts.now = QDateTime(QDate(2026, 1, 5), QTime(14, 3, 7, 250), Qt::UTC);
    facts.version = QStringLiteral("1.4.2");
    facts.build = QStringLiteral("87");
    facts.system = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    facts.residentMB = 182;
    // This is 2 h 5 min 30.4 s, and the report shows only the two largest units, 2h 5m.
    facts.uptimeSeconds = 7530.4;
    return facts;
}

// Each call makes a new id, so two calls never give the same event; a test that needs one event in
// both lists has to copy it.
AnomalyEvent event(int secondsAfterNoon, const QString& message = QStringLiteral("m"))
{
    return AnomalyEvent{QUuid::createUuid(), Kind::memorySpike,
                        QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC).addSecs(secondsAfterNoon), message, {}};
}

} // namespace

TEST(DiagnosticReport, ReadsLineByLine)
{
    ReportFacts facts = baseFacts();
    // The test time zone is one hour ahead of UTC in January.
    facts.recent = {AnomalyEvent{QUuid::createUuid(), Kind::hotPathBurst,
                                 QDateTime(QDate(2026, 1, 5), QTime(13, 41, 12, 900), Qt::UTC),
                                 QStringLiteral("PillPanelController.onContentSizeChange called 21× in 1s (threshold 20)"),
                                 {{QStringLiteral("threshold"), QStringLiteral("20")},
                                  {QStringLiteral("path"), QStringLiteral("PillPanelController.onContentSizeChange")},
                                  {QStringLiteral("count"), QStringLiteral("21")}}}};
    // The header time stays in UTC while event times are local: 13:41:12.900 UTC prints as
    // 14:41:12, its fraction cut and not rounded. The metadata was given as threshold, path, count
    // and comes out sorted by key.
    EXPECT_EQ(buildReport(facts),
              QStringLiteral("Velled Diagnostic Report\n"
                             "Generated: 2026-01-05T14:03:07Z\n"
                             "\n"
                             "App: Velled 1.4.2 (build 87)\n"
                             "Linux: Debian GNU/Linux 12 (bookworm)\n"
                             "Resident memory: 182 MB\n"
                             "Uptime: 2h 5m\n"
                             "\n"
                             "Recent anomalies (1, newest first):\n"
                             "  [2026-01-05 14:41:12] hotPathBurst: PillPanelController.onContentSizeChange called "
                             "21× in 1s (threshold 20)\n"
                             "    count=21\n"
                             "    path=PillPanelController.onContentSizeChange\n"
                             "    threshold=20\n"
                             "\n"
                             "--- end of report ---"));
}

TEST(DiagnosticReport, SaysNoneAndQuestionMarksWhenThereIsNothingToTell)
{
    ReportFacts facts = baseFacts();
    facts.build.clear();
    facts.uptimeSeconds = 0;
    facts.residentMB = 0;
    // Only the missing build number turns into a question mark. Zero memory and zero uptime print
    // as plain values, and an empty event list says NONE without a count.
    const QString report = buildReport(facts);
    EXPECT_TRUE(report.contains(QStringLiteral("\nApp: Velled 1.4.2 (build ?)\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\nResident memory: 0 MB\nUptime: 0s\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("\n\nRecent anomalies: NONE\n\n--- end of report ---")));
}

TEST(DiagnosticReport, MergesFileAndMemoryIntoTheNewest30EachOnce)
{
    ReportFacts facts = baseFacts();
    // 25 lines of an earlier run, then the 10 of this run, which are also in memory
    // with their full-precision dates. The file lists newest first.
    QList<AnomalyEvent> thisRun;
    for (int i = 0; i < 10; ++i) {
        AnomalyEvent e = event(1000 + i, QStringLiteral("now %1").arg(i));
        // The half second makes the dates in memory differ from those in the file, so comparing
        // whole events would not find the duplicates.
        e.date = e.date.addMSecs(500);
        thisRun.append(e);
    }
    QList<AnomalyEvent> file;
    for (int i = 9; i >= 0; --i) {
        // A copy keeps the id and the message, so just the date differs from the event in memory.
        AnomalyEvent whole = thisRun[i];
        whole.date = whole.date.addMSecs(-500);
        file.append(whole);
    }
    for (int i = 24; i >= 0; --i)
        file.append(event(i, QStringLiteral("earlier %1").arg(i)));
    // This list runs oldest first while the file's runs newest first, so joining the two without
    // sorting would give the wrong order.
    facts.recent = thisRun;
    facts.fromFile = file;

    const QStringList lines = buildReport(facts).split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("Recent anomalies (30, newest first):")));
    const QStringList anomalyLines = lines.filter(QStringLiteral("] memorySpike: "));
    // 35 different events go in and 30 stay: the 10 of this run, then the earlier ones from 24
    // down to 5.
    ASSERT_EQ(anomalyLines.size(), 30);
    EXPECT_TRUE(anomalyLines.first().endsWith(QStringLiteral("now 9")));
    EXPECT_TRUE(anomalyLines[9].endsWith(QStringLiteral("now 0")));
    EXPECT_TRUE(anomalyLines.last().endsWith(QStringLiteral("earlier 5")));
    EXPECT_EQ(anomalyLines.filter(QStringLiteral("now 4")).size(), 1);
}

TEST(DiagnosticReport, WritesUptimeInItsLargestUnits)
{
    const struct {
        double seconds;
        // Fractions are cut (59.9 gives 59s), a lower unit is shown even when it is zero (1m 0s),
        // and hours do not roll over into days: 90061 s is 25h 1m. Negative time is passed through
        // as seconds.
        const char* text;
    } cases[] = {{0, "0s"}, {42, "42s"}, {59.9, "59s"}, {60, "1m 0s"}, {727, "12m 7s"},
                 {3600, "1h 0m"}, {7530, "2h 5m"}, {90061, "25h 1m"}, {-5, "-5s"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatUptime(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(DiagnosticReport, MailLinkCarriesTheWholeReport)
{
    // Holds the characters that mean something in a link (+ & = # ? %), along with line breaks and
    // text beyond ASCII. Any of them left unencoded could cut the body short or change it.
    const QString report = QStringLiteral("Line one + plus & amp = eq\n  [x] ≥ 300 MB ×\n100% #hash?q");
    const QUrl url = mailtoUrl(kSupportAddress, kReportSubject, report);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), kSupportAddress);
    const QByteArray encoded = url.toEncoded();
    EXPECT_FALSE(encoded.contains('+')) << "a plus would arrive as a space in some mail programs";
    EXPECT_FALSE(encoded.contains(' '));
    EXPECT_TRUE(encoded.startsWith("mailto:support@velled.app?subject=Velled%20Diagnostic%20Report&body="));
    // Decoded as RFC 6068 says: percent-decoding only.
    const QByteArray body = encoded.mid(encoded.indexOf("&body=") + 6);
    // A plus is not turned into a space here, so the round trip holds only if spaces were written
    // as %20.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(body)), report);

    QUrl opened;
    const auto openWith = [&opened](bool handled) {
        // Stands in for opening the link: it notes the address and gives the chosen answer, which
        // mailReport() must pass on as its own result.
        return [&opened, handled](QUrl u) -> QCoro::Task<bool> {
            opened = u;
            co_return handled;
        };
    };
    EXPECT_TRUE(test::valueOrThrow<bool>(test::awaitTask(mailReport(report, openWith(true)))));
    EXPECT_EQ(opened, url);
    EXPECT_FALSE(test::valueOrThrow<bool>(test::awaitTask(mailReport(report, openWith(false))))) << "no mail program";
}
