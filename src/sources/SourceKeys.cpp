/*
 * Keeps one table that ties each settings key to its source, its form and its role as off switch,
 * and answers questions by scanning it. The table is built at the first call of all() and the
 * other lookups read it from there, so a changed row reaches them together. The owner of the
 * settings uses formOf to split a value into items, and itemForms to have the defaults merge them.
 */
#include "sources/SourceKeys.h"

#include "sources/StoredJsonSetting.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"

#include <algorithm>

namespace velled::source_keys {

namespace {

using Source = SourceKey::Source;
using Form = SourceKey::Form;

// The loop runs from the end because an insert moves the rows behind it: the reminders lists at
// index 4 get their extra row at 5, then Trello at 3 gets one at 4, and the lower indexes still
// hold. An extra row has Form::value, so of() lists it but itemsOf() and itemForms() pass over it.
QList<SourceKey> table()
{
    QList<SourceKey> keys{
        {NotionTodoSources::storageKey, Source::notionDatabases, Form::members},
        {NotionPagesSources::storageKey, Source::notionPages, Form::members},
        {NotionPagesSources::workspaceModeKey, Source::notionPages},
        {TrelloBoardSources::storageKey, Source::trello, Form::members},
        {VdirRemindersConfig::enabledListIdsKey, Source::reminders, Form::strings},
        {VdirRemindersConfig::isUserDisabledKey, Source::reminders, Form::value, true},
        {VdirRemindersConfig::timeModeKey, Source::reminders},
        {VdirRemindersConfig::includeUndatedKey, Source::reminders},
        {VdirRemindersConfig::folderKey, Source::reminders},
        {ObsidianVaultStore::vaultPathKey, Source::obsidian},
        {ObsidianVaultStore::vaultNameKey, Source::obsidian},
        {ObsidianVaultStore::lastSeenFolderKey, Source::obsidian},
        {ObsidianVaultStore::lastSeenFormatKey, Source::obsidian},
        {ObsidianModeConfig::modeKey, Source::obsidian},
        {ObsidianModeConfig::selectedFoldersKey, Source::obsidian},
    };
    // Where an unreadable value of items is kept aside, beside its key.
    for (qsizetype i = keys.size() - 1; i >= 0; --i)
        if (keys.at(i).holdsItems())
            keys.insert(i + 1, SourceKey{StoredJsonSetting::unreadableKey(keys.at(i).key), keys.at(i).source});
    return keys;
}

} // namespace

const QList<SourceKey>& all()
{
    static const QList<SourceKey> keys = table();
    return keys;
}

// The pointer leads into the static list, which is not changed once built, so it stays valid after
// the call.
const SourceKey* find(const QString& key)
{
    const QList<SourceKey>& keys = all();
    const auto it = std::find_if(keys.begin(), keys.end(), [&](const SourceKey& row) { return row.key == key; });
    return it == keys.end() ? nullptr : &*it;
}

SourceKey::Form formOf(const QString& key)
{
    const SourceKey* row = find(key);
    return row ? row->form : Form::value;
}

QStringList of(Source source)
{
    QStringList keys;
    for (const SourceKey& row : all())
        if (row.source == source)
            keys << row.key;
    return keys;
}

// The first match is enough: no source has two rows of items, and Obsidian has none.
QString itemsOf(Source source)
{
    for (const SourceKey& row : all())
        if (row.source == source && row.holdsItems())
            return row.key;
    return {};
}

// Only reminders has such a row; other sources give an empty string.
QString offSwitchOf(Source source)
{
    for (const SourceKey& row : all())
        if (row.source == source && row.switchesOff)
            return row.key;
    return {};
}

// Rows of one value are left out first, so a form other than strings is members.
QHash<QString, ItemsForm> itemForms()
{
    QHash<QString, ItemsForm> forms;
    for (const SourceKey& row : all())
        if (row.holdsItems())
            forms.insert(row.key, row.form == Form::strings ? ItemsForm::strings : ItemsForm::members);
    return forms;
}

} // namespace velled::source_keys
