/*
 * Holds the connected vault in memory as an optional path and name, with the user defaults as the
 * lasting copy. Construction and reload() fill the members from the defaults, while setVault() and
 * disconnect() write the defaults first and the members after. vaultReplaced is emitted last, so
 * its listeners read the new path and name. The last seen folder and format have no member and are
 * read from the defaults on demand.
 */
#include "sources/obsidian/ObsidianVaultStore.h"

#include "files/Defaults.h"
#include "platform/DialogLoops.h"
#include "platform/Observable.h"
#include "sources/SourceSettings.h"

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
    // QFileInfo::fileName() is empty for a path ending in a slash, so "/home/me/Notes/" is cut to
    // "/home/me/Notes" and gives "Notes". A lone "/" is kept and gives an empty name.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return QFileInfo(p).fileName();
}

} // namespace

ObsidianVaultStore::ObsidianVaultStore(SourceSettings& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    load();
    settings.follow(this, {vaultPathKey, vaultNameKey}, [this] { reload(); });
}

void ObsidianVaultStore::load()
{
    const Defaults& defaults = m_settings.defaults();
    const auto stored = defaults.stringValue(vaultPathKey);
    // A missing folder clears only the members and leaves the stored key, which is how
    // isVaultMissing() tells it from no vault.
    if (!stored || stored->isEmpty() || !QFileInfo::exists(*stored)) {
        setPath(std::nullopt);
        setVaultName(std::nullopt);
        return;
    }
    setPath(*stored);
    setVaultName(defaults.stringValue(vaultNameKey).value_or(lastComponent(*stored)));
}

void ObsidianVaultStore::reload()
{
    // Copied before load() overwrites the members, so settings that come back the same do not
    // count as a replaced vault.
    const std::optional<QString> path = m_vaultPath;
    const std::optional<QString> name = m_vaultName;
    load();
    if (m_vaultPath != path || m_vaultName != name)
        emit vaultReplaced();
}

bool ObsidianVaultStore::isVaultMissing() const { return !m_vaultPath && m_settings.defaults().contains(vaultPathKey); }

void ObsidianVaultStore::setPath(std::optional<QString> path)
{
    if (setIfChanged(m_vaultPath, std::move(path)))
        emit vaultURLChanged();
}

void ObsidianVaultStore::setVaultURL(const QUrl& url)
{
    // A URL that is not a local file, the empty one included, clears the path; the name stays.
    setPath(url.isLocalFile() ? std::optional<QString>(url.toLocalFile()) : std::nullopt);
}

void ObsidianVaultStore::setVaultName(const std::optional<QString>& name)
{
    if (setIfChanged(m_vaultName, name))
        emit vaultNameChanged();
}

void ObsidianVaultStore::setVault(const SourceRun& run, const QString& folderPath)
{
    const QString name = lastComponent(folderPath);
    // A refused write returns before the members change or a signal goes out.
    if (!m_settings.write(run, vaultPathKey, folderPath, this) || !m_settings.write(run, vaultNameKey, name, this))
        return;
    setPath(folderPath);
    setVaultName(name);
    emit vaultReplaced();
}

// Hides QObject::disconnect in this class, so the Qt one must be called qualified.
void ObsidianVaultStore::disconnect(const SourceRun& run)
{
    for (const QString& key : ownedKeys())
        if (!m_settings.write(run, key, QVariant(), this))
            return;
    setPath(std::nullopt);
    setVaultName(std::nullopt);
    emit vaultReplaced();
}

std::optional<QString> ObsidianVaultStore::lastSeenFolder() const
{
    return m_settings.defaults().stringValue(lastSeenFolderKey);
}

std::optional<QString> ObsidianVaultStore::lastSeenFormat() const
{
    return m_settings.defaults().stringValue(lastSeenFormatKey);
}

void ObsidianVaultStore::setLastSeen(const SourceRun& run, const QString& folder, const QString& format)
{
    if (m_settings.write(run, lastSeenFolderKey, folder, this))
        m_settings.write(run, lastSeenFormatKey, format, this);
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
        // rowCount() is the row just past the last, so the message lands below the existing
        // widgets and spans their full width.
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
