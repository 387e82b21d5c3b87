#pragma once

#include "diagnostics/AnomalyEvent.h"
#include "settings/DiagnosticReportSheet.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace velled {

class AnomalyLog;
class Clock;

// The diagnostics block of the settings' General pane: the health line with its dot,
// the button that opens the diagnostic report, and what is watched. Redraws whenever
// the anomaly log's list changes.
class DiagnosticsSection : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        AnomalyLog& anomalyLog;
        Clock& clock;
        std::function<QString()> buildReport;
        // Opens a mailto: link; the desktop's mail program by default.
        std::function<QCoro::Task<bool>(QUrl)> openMail = {};
    };

    explicit DiagnosticsSection(Dependencies deps, QWidget* parent = nullptr);
    ~DiagnosticsSection() override;

    QString healthText() const;
    QColor dotColor() const;
    QPushButton* reportButton() const { return m_button; }
    // The report sheet while it is shown.
    DiagnosticReportSheet* reportSheet() const { return m_sheet; }
    bool showingReport() const { return m_sheet != nullptr; }

    void openReport();

private:
    void refresh();

    Dependencies m_deps;
    QWidget* m_dot = nullptr;
    QLabel* m_health = nullptr;
    QPushButton* m_button = nullptr;
    QPointer<DiagnosticReportSheet> m_sheet;
};

// The age of an anomaly in the short relative form: "12 sec. ago", "3 min. ago",
// "2 hr. ago", "4 days ago".
QString abbreviatedAge(qint64 seconds);

// The health line and the dot of a list of anomalies (oldest first).
struct HealthLine {
    QString text;
    QColor dot;
};
HealthLine healthLine(const QList<AnomalyEvent>& recent, const QDateTime& now);

} // namespace velled
