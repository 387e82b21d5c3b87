#pragma once

#include "platform/Clock.h"

#include <QDialog>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velled {

// The diagnostic report for the user to read before anything leaves the machine: the
// text built once when the sheet opens, "Copy to clipboard", "Send via Mail" (the
// default button) and "Close" (Ctrl+Escape). A confirmation line shows for 2 s after
// each copy or send.
class DiagnosticReportSheet : public QDialog {
    Q_OBJECT
public:
    struct Dependencies {
        Clock& clock;
        std::function<QString()> buildReport;
        // Opens a mailto: link; true when a mail program took it.
        std::function<QCoro::Task<bool>(QUrl)> openMail;
    };

    static constexpr int kWidth = 560;
    static constexpr int kHeight = 480;
    static constexpr std::chrono::milliseconds kTransientFor{2000};

    explicit DiagnosticReportSheet(Dependencies deps, QWidget* parent = nullptr);
    ~DiagnosticReportSheet() override;

    QString reportText() const { return m_reportText; }
    // The confirmation line; empty when none shows.
    QString transientText() const;

    QPushButton* copyButton() const { return m_copy; }
    QPushButton* mailButton() const { return m_mail; }
    QPushButton* closeButton() const { return m_close; }

    void copyToClipboard();
    void sendViaMail();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> sendMail();
    void showTransient(const QString& text);
    void clearTransient();

    Dependencies m_deps;
    QString m_reportText;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_transient = nullptr;
    quint64 m_transientGeneration = 0;
    QPushButton* m_copy = nullptr;
    QPushButton* m_mail = nullptr;
    QPushButton* m_close = nullptr;
    // One per click, never cancelled: each clears whatever shows when it fires.
    std::vector<Timeout> m_clears;
};

// A label that shows its text as plain text, in a font and a colour of its own, worked
// out from the palette it sits on (again when that changes).
QLabel* plainLabel(const QString& text, const QFont& font, std::function<QColor(const QPalette& under)> color,
                   QWidget* parent);

} // namespace velled
