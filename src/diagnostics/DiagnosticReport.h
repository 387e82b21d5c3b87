#pragma once

#include "diagnostics/AnomalyEvent.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>

namespace velled {

// What the diagnostic report says, gathered by Diagnostics::reportFacts().
struct ReportFacts {
    QDateTime now;
    QString version;
    QString build;
    // The system's human-readable name, e.g. the distribution's pretty name.
    QString system;
    quint64 residentMB = 0;
    double uptimeSeconds = 0;
    // This run's anomalies (oldest first) and the file's (newest first).
    QList<AnomalyEvent> recent;
    QList<AnomalyEvent> fromFile;
};

inline constexpr int kReportAnomalyLimit = 30;
inline const QString kReportSubject = QStringLiteral("Velled Diagnostic Report");
inline const QString kSupportAddress = QStringLiteral("support@velled.app");

// The plain-text report: lines joined by line feeds, none after the last.
QString buildReport(const ReportFacts& facts);
// "2h 5m", "12m 7s", "42s" of the whole seconds.
QString formatUptime(double seconds);

// mailto:<address>?subject=…&body=…, every byte outside the unreserved characters
// percent-encoded, so a '+' in the report arrives as a '+' and not as a space.
QUrl mailtoUrl(const QString& address, const QString& subject, const QString& body);
// Hands a new mail with the report to the user's mail program; true when one took it.
QCoro::Task<bool> mailReport(QString report, std::function<QCoro::Task<bool>(QUrl)> openMail);

} // namespace velled
