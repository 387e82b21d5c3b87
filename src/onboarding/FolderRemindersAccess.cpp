#include "onboarding/FolderRemindersAccess.h"

#include "platform/DialogLoops.h"
#include "sources/reminders/VdirRemindersConfig.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringDecoder>

#include <unistd.h>

namespace velled {

namespace {

std::optional<QString> chooseRemindersFolder(QWidget* parent)
{
    // On the heap and owned by the window that asked: it closes, as cancelled, with it.
    dialog_loops::Modal<QFileDialog> dialog(
        new QFileDialog(parent, QStringLiteral("Choose your reminders folder"), QDir::homePath()));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOptions(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (!dialog.accepted() || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().first();
}

} // namespace

FolderRemindersAccess::FolderRemindersAccess(VdirRemindersConfig& config, ChooseFolder chooseFolder)
    : m_config(config), m_chooseFolder(chooseFolder ? std::move(chooseFolder) : ChooseFolder(chooseRemindersFolder))
{
}

RemindersPermission::Status FolderRemindersAccess::statusOf(const QString& folder)
{
    if (folder.isEmpty())
        return Status::notConfigured;
    const QByteArray path = QFile::encodeName(folder);
    const QFileInfo info(folder);
    if (!info.isDir() || ::access(path.constData(), R_OK | X_OK) != 0)
        return Status::denied;
    if (::access(path.constData(), W_OK) != 0)
        return Status::restricted;
    return Status::authorized;
}

QCoro::Task<bool> FolderRemindersAccess::requestAccess(QWidget* parent, SourceRun run)
{
    // The settings are set only while the run lasts, so that nothing shows for a moment.
    // The source switched on and the folder it reads are the run's also where they stand
    // so already: the user connected them here too.
    if (run.isCurrent())
        m_config.switchOn(run);
    if (statusOf(m_config.folder()) == Status::authorized) {
        if (run.isCurrent())
            m_config.setFolder(run, m_config.folder());
    } else if (const std::optional<QString> folder = m_chooseFolder(parent); folder && run.isCurrent()) {
        // The dialog's answer is the asking run's only while that run lasts.
        m_config.setFolder(run, QDir::cleanPath(*folder));
    }
    co_return statusOf(m_config.folder()) == Status::authorized;
}

QCoro::Task<bool> FolderRemindersAccess::chooseAnotherFolder(QWidget* parent, SourceRun run)
{
    const std::optional<QString> chosen = m_chooseFolder(parent);
    if (!chosen)
        co_return false;
    const QString folder = QDir::cleanPath(*chosen);
    const Status status = statusOf(folder);
    if (status != Status::authorized && status != Status::restricted)
        co_return false;
    if (!run.isCurrent())
        co_return false;
    // The same folder chosen again is saved again: the choice is this writer's too.
    const bool another = folder != m_config.folder() || m_config.isUserDisabled();
    // The lists are the old folder's sub-folders: the new one starts with all of its own.
    if (folder != m_config.folder() && !m_config.setEnabledListIds(run, {}))
        co_return false;
    co_return m_config.setFolder(run, folder) && m_config.switchOn(run) && another;
}

QCoro::Task<RemindersPermission::Status> FolderRemindersAccess::authorizationStatus()
{
    if (m_config.isUserDisabled())
        co_return Status::notConfigured;
    co_return statusOf(m_config.folder());
}

QList<ReminderListItem> vdirReminderLists(const QString& folder)
{
    QList<ReminderListItem> lists;
    if (folder.isEmpty())
        return lists;
    const QDir root(folder);
    for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QString title = entry.fileName();
        QFile name(entry.filePath() + QStringLiteral("/displayname"));
        if (name.open(QIODevice::ReadOnly)) {
            QStringDecoder decode(QStringDecoder::Utf8);
            const QString text = decode(name.read(4096));
            if (!decode.hasError() && !text.trimmed().isEmpty())
                title = text.trimmed();
        }
        lists << ReminderListItem{entry.fileName(), title, false};
    }
    return lists;
}

} // namespace velled
