#include "sources/obsidian/ObsidianVaultStore.h"

#include "files/Defaults.h"
#include "platform/DialogLoops.h"
#include "platform/Observable.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

namespace velled {

namespace {

QString lastComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return QFileInfo(p).fileName();
}

} // namespace

ObsidianVaultStore::ObsidianVaultStore(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    load();
}

void ObsidianVaultStore::load()
{
    const auto stored = m_defaults.stringValue(vaultPathKey);
    if (!stored || stored->isEmpty() || !QFileInfo::exists(*stored)) {
        setPath(std::nullopt);
        setVaultName(std::nullopt);
        return;
    }
    setPath(*stored);
    setVaultName(m_defaults.stringValue(vaultNameKey).value_or(lastComponent(*stored)));
}

ObsidianVaultStore::Stored ObsidianVaultStore::stored() const
{
    return {m_defaults.stringValue(vaultPathKey), m_defaults.stringValue(vaultNameKey)};
}

void ObsidianVaultStore::restore(const Stored& before)
{
    if (stored() == before)
        return;
    const auto put = [this](const QString& key, const std::optional<QString>& value) {
        if (value)
            m_defaults.setValue(key, *value);
        else
            m_defaults.remove(key);
    };
    put(vaultPathKey, before.path);
    put(vaultNameKey, before.name);
    reload();
}

void ObsidianVaultStore::reload()
{
    const std::optional<QString> path = m_vaultPath;
    const std::optional<QString> name = m_vaultName;
    load();
    if (m_vaultPath != path || m_vaultName != name)
        emit vaultReplaced();
}

bool ObsidianVaultStore::isVaultMissing() const { return !m_vaultPath && m_defaults.contains(vaultPathKey); }

void ObsidianVaultStore::setPath(std::optional<QString> path)
{
    if (setIfChanged(m_vaultPath, std::move(path)))
        emit vaultURLChanged();
}

void ObsidianVaultStore::setVaultURL(const QUrl& url)
{
    setPath(url.isLocalFile() ? std::optional<QString>(url.toLocalFile()) : std::nullopt);
}

void ObsidianVaultStore::setVaultName(const std::optional<QString>& name)
{
    if (setIfChanged(m_vaultName, name))
        emit vaultNameChanged();
}

void ObsidianVaultStore::setVault(const QString& folderPath)
{
    setPath(folderPath);
    setVaultName(lastComponent(folderPath));
    m_defaults.setValue(vaultPathKey, folderPath);
    m_defaults.setValue(vaultNameKey, m_vaultName.value_or(QString()));
    emit vaultReplaced();
}

void ObsidianVaultStore::disconnect()
{
    setPath(std::nullopt);
    setVaultName(std::nullopt);
    for (const QString& key : {vaultPathKey, vaultNameKey, lastSeenFolderKey, lastSeenFormatKey})
        m_defaults.remove(key);
    emit vaultReplaced();
}

std::optional<QString> ObsidianVaultStore::chooseVaultFolder(QWidget* parent)
{
    // On the heap: the window it belongs to may go while it is open.
    dialog_loops::Modal<QFileDialog> dialog(
        new QFileDialog(parent, QStringLiteral("Choose your Obsidian vault"), QDir::homePath()));
    dialog->setFileMode(QFileDialog::Directory);
    // The Qt dialog (not a portal) so the message can be shown and folder creation is off.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* message = new QLabel(QStringLiteral("Pick the folder that contains your vault's notes."), dialog.get());
        message->setTextFormat(Qt::PlainText);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (!dialog.accepted())
        return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace velled
