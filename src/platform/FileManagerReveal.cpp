/*
 * Asks the desktop's file manager over the session bus to show a file, and opens the file's folder
 * when that fails. Without a bus the folder opens at once. Otherwise the call returns immediately
 * and the reply is handled later from the event loop, so the fallback may run after the caller has
 * moved on.
 */
#include "platform/FileManagerReveal.h"

#include "files/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace velled {

QUrl FileManagerReveal::folderOf(const QString& path)
{
    // "/tmp/out/a.txt" gives the folder "/tmp/out"; a relative path is resolved against the
    // current directory.
    return QUrl::fromLocalFile(QFileInfo(path).absolutePath());
}

void FileManagerReveal::reveal(const QString& path, OpenFolder openFolder)
{
    if (!openFolder)
        openFolder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
    const QUrl folder = folderOf(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // No reply within 5 seconds counts as an error, so a hanging file manager also leads to the
    // folder. The application owns the watcher, which outlives this function.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder, openFolder = std::move(openFolder)] {
                         watcher->deleteLater();
                         if (watcher->isError()) {
                             log::info(logLifecycle(), QStringLiteral("no file manager answered; opening the folder"));
                             openFolder(folder);
                         }
                     });
}

} // namespace velled
