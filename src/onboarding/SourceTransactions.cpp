#include "onboarding/SourceTransactions.h"

#include "files/Defaults.h"
#include "onboarding/OnboardingServices.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace velled {

namespace {

using Kind = OnboardingSourceKind::Kind;

// The key that holds the items a pick step saves (databases, pages, boards), one JSON
// member per item id; empty for a source without items.
QString itemsKeyOf(Kind kind)
{
    switch (kind) {
    case Kind::notionDatabase: return NotionTodoSources::storageKey;
    case Kind::notionPage: return NotionPagesSources::storageKey;
    case Kind::trello: return TrelloBoardSources::storageKey;
    case Kind::reminders:
    case Kind::obsidian: break;
    }
    return {};
}

// A stored value as items; an absent key holds none. Nothing for a value that is not a
// JSON object (a damaged one is put back whole).
std::optional<QJsonObject> itemsOf(const QVariant& value)
{
    if (!value.isValid())
        return QJsonObject();
    QByteArray bytes;
    if (value.typeId() == QMetaType::QByteArray)
        bytes = value.toByteArray();
    else if (value.typeId() == QMetaType::QString)
        bytes = value.toString().toUtf8();
    else
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Items stored as `original` holds them when they are its items, so that an unchanged
// value stays byte for byte what it was (or absent).
QVariant storedItems(const QJsonObject& items, const QJsonObject& originalItems, const QVariant& original)
{
    if (items == originalItems)
        return original;
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// Two stored values are the same setting: the settings file keeps no types, so a value
// read back from it is text where the one written was a Boolean or bytes.
bool same(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid() || a == b)
        return true;
    return a.typeId() != b.typeId() && a.canConvert<QString>() && b.canConvert<QString>() && a.toString() == b.toString();
}

// `held` with what changed from `from` to `to`: for a key of items, item by item.
QVariant rebased(const QString& key, Kind kind, const QVariant& held, const QVariant& from, const QVariant& to)
{
    if (key != itemsKeyOf(kind))
        return to;
    const auto heldItems = itemsOf(held);
    const auto fromItems = itemsOf(from);
    const auto toItems = itemsOf(to);
    if (!heldItems || !fromItems || !toItems)
        return to;
    QJsonObject items = *heldItems;
    QStringList ids = fromItems->keys() + toItems->keys();
    ids.removeDuplicates();
    for (const QString& id : std::as_const(ids)) {
        if (fromItems->value(id) == toItems->value(id))
            continue;
        if (toItems->contains(id))
            items.insert(id, toItems->value(id));
        else
            items.remove(id);
    }
    if (items == *toItems)
        return to;
    return storedItems(items, *heldItems, held);
}

} // namespace

SourceTransactions::SourceTransactions(Defaults& defaults, Stores stores) : m_defaults(defaults), m_stores(stores) {}

std::unique_ptr<SourceTransactions> SourceTransactions::of(const OnboardingServices& services)
{
    if (!services.defaults)
        return nullptr;
    return std::make_unique<SourceTransactions>(*services.defaults, Stores{
                                                                        .notionDatabases = services.mapping.notionConfigs,
                                                                        .notionPages = services.notionPages,
                                                                        .trelloBoards = services.mapping.trelloConfigs,
                                                                        .reminders = services.reminders,
                                                                        .vault = services.vault,
                                                                        .obsidianMode = services.obsidianMode,
                                                                    });
}

const QList<OnboardingSourceKind>& SourceTransactions::allSources()
{
    static const QList<SourceKind> all{SourceKind::notionDatabase(), SourceKind::notionPage(), SourceKind::trello(),
                                       SourceKind::reminders(), SourceKind::obsidian()};
    return all;
}

QStringList SourceTransactions::keysOf(SourceKind source)
{
    switch (source.kind) {
    case Kind::notionDatabase: return NotionTodoSources::ownedKeys();
    case Kind::notionPage: return NotionPagesSources::ownedKeys();
    case Kind::trello: return TrelloBoardSources::ownedKeys();
    case Kind::reminders: return VdirRemindersConfig::ownedKeys();
    case Kind::obsidian: return ObsidianVaultStore::ownedKeys() + ObsidianModeConfig::ownedKeys();
    }
    return {};
}

SourceTransactions::Values SourceTransactions::read(SourceKind source) const
{
    Values values;
    for (const QString& key : keysOf(source))
        values.insert(key, m_defaults.value(key));
    return values;
}

SourceTransactions::Values SourceTransactions::readAll() const
{
    Values values;
    for (const SourceKind& source : allSources())
        values.insert(read(source));
    return values;
}

void SourceTransactions::open(SourceKind source)
{
    if (!holds(source))
        m_held.insert(int(source.kind), Held{read(source)});
}

void SourceTransactions::finish(SourceKind source)
{
    const auto it = m_held.find(int(source.kind));
    if (it != m_held.end())
        it->finished = true;
}

bool SourceTransactions::putBack(SourceKind source)
{
    const auto it = m_held.find(int(source.kind));
    if (it == m_held.end())
        return false;
    const Values before = it->before;
    m_held.erase(it);
    write(source, before);
    m_ledger->endRun(int(source.kind));
    return true;
}

bool SourceTransactions::isFinished(SourceKind source) const
{
    const auto it = m_held.constFind(int(source.kind));
    return it != m_held.cend() && it->finished;
}

QList<OnboardingSourceKind> SourceTransactions::held() const
{
    QList<SourceKind> out;
    for (const SourceKind& source : allSources())
        if (holds(source))
            out << source;
    return out;
}

void SourceTransactions::keepOnlyTicked(SourceKind source, const QSet<QString>& ticked)
{
    const QString key = itemsKeyOf(source.kind);
    const auto it = m_held.constFind(int(source.kind));
    if (key.isEmpty() || it == m_held.cend())
        return;
    const QVariant before = it->before.value(key);
    const auto beforeItems = itemsOf(before);
    const auto nowItems = itemsOf(m_defaults.value(key));
    if (!beforeItems || !nowItems)
        return;
    QJsonObject kept = *nowItems;
    QStringList ids = beforeItems->keys() + nowItems->keys();
    ids.removeDuplicates();
    for (const QString& id : std::as_const(ids)) {
        if (ticked.contains(id) || beforeItems->value(id) == nowItems->value(id))
            continue;
        if (beforeItems->contains(id))
            kept.insert(id, beforeItems->value(id));
        else
            kept.remove(id);
    }
    if (kept == *nowItems)
        return;
    const QVariant stored = storedItems(kept, *beforeItems, before);
    if (stored.isValid())
        m_defaults.setValue(key, stored);
    else
        m_defaults.remove(key);
    reload(source);
}

void SourceTransactions::end() { m_ledger->endAll(); }

void SourceTransactions::changedOutside(const Values& before, const Values& after)
{
    const auto rebase = [&](Kind kind, Values& held) {
        for (const QString& key : keysOf(SourceKind{kind})) {
            const QVariant from = before.value(key);
            const QVariant to = after.value(key);
            if (!same(from, to))
                held.insert(key, rebased(key, kind, held.value(key), from, to));
        }
    };
    for (auto it = m_held.begin(); it != m_held.end(); ++it)
        rebase(Kind(it.key()), it->before);
}

void SourceTransactions::write(SourceKind source, const Values& values)
{
    for (const QString& key : keysOf(source)) {
        const QVariant target = values.value(key);
        if (same(target, m_defaults.value(key)))
            continue;
        if (target.isValid())
            m_defaults.setValue(key, target);
        else
            m_defaults.remove(key);
    }
    // Also where nothing differs: a store may hold a change it never saved.
    reload(source);
}

void SourceTransactions::reload(SourceKind source)
{
    switch (source.kind) {
    case Kind::notionDatabase:
        if (m_stores.notionDatabases)
            m_stores.notionDatabases->reload();
        break;
    case Kind::notionPage:
        if (m_stores.notionPages)
            m_stores.notionPages->reload();
        break;
    case Kind::trello:
        if (m_stores.trelloBoards)
            m_stores.trelloBoards->reload();
        break;
    case Kind::reminders:
        if (m_stores.reminders)
            m_stores.reminders->reload();
        break;
    case Kind::obsidian:
        if (m_stores.vault)
            m_stores.vault->reload();
        if (m_stores.obsidianMode)
            m_stores.obsidianMode->reload();
        break;
    }
}

} // namespace velled
