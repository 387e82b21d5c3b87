#pragma once

#include "platform/UpdateFeed.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>

class QMessageBox;

namespace velled {

class HttpClient;

// "Check for Updates…": reads the update feed named by the build (an empty address
// means updates come from the system's packages) and tells the user whether a newer
// version exists. It never downloads or runs anything: a newer release is offered as a
// link to its https download page, opened in the browser.
class SoftwareUpdater : public QObject {
    Q_OBJECT
public:
    SoftwareUpdater(const QString& feedUrl, const QString& currentVersion, QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    QUrl feedUrl() const { return m_feedUrl; }

    // One check against the feed.
    QCoro::Task<UpdateCheckResult> check();

    // The menu command: runs a check and shows its result in a small window. A second
    // request while one is running only brings that window forward.
    void checkForUpdates();

Q_SIGNALS:
    void checkFinished(const velled::UpdateCheckResult& result);

private:
    QCoro::Task<void> runInteractiveCheck();
    void showResult(const UpdateCheckResult& result);
    // A new window in place of the one open; shown by present() once it has its buttons.
    QMessageBox* openWindow(const QString& title, const QString& text);
    static void present(QMessageBox* box);

    QUrl m_feedUrl;
    QString m_currentVersion;
    std::unique_ptr<HttpClient> m_http;
    bool m_checking = false;
    QPointer<QMessageBox> m_window;
};

// https, or http to this machine only (a feed served locally).
bool isAcceptableFeedUrl(const QUrl& url);

} // namespace velled
