#include "files/SettingsLedger.h"

#include "files/IniFormat.h"
#include "files/Log.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <utility>

namespace velled {

namespace {

using Text = SettingsLedger::Text;

Text textOf(const std::optional<QVariant>& value)
{
    return value ? Text(ini::valueText(*value)) : std::nullopt;
}

Text heldText(const SettingsLedger::Values& values, const QString& key)
{
    const auto held = values.constFind(key);
    return held == values.cend() ? std::nullopt : Text(ini::valueText(*held));
}

// ---- keys of items ----

// The items a value holds, in the order it holds them; none when it holds no such items
// (damaged, another shape, entries that are no strings in a list of strings).
struct Items {
    QStringList order;
    QHash<QString, QJsonValue> values;
};

std::optional<Items> itemsIn(const std::optional<QVariant>& value, ItemsForm form)
{
    Items items;
    if (!value)
        return items;
    QByteArray bytes;
    if (value->typeId() == QMetaType::QString)
        bytes = value->toString().toUtf8();
    else if (value->typeId() == QMetaType::QByteArray)
        bytes = value->toByteArray();
    else
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (form == ItemsForm::members) {
        if (!document.isObject())
            return std::nullopt;
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            items.order << it.key();
            items.values.insert(it.key(), it.value());
        }
        return items;
    }
    if (!document.isArray())
        return std::nullopt;
    for (const QJsonValue& entry : document.array()) {
        if (!entry.isString())
            return std::nullopt;
        if (!items.values.contains(entry.toString()))
            items.order << entry.toString();
        items.values.insert(entry.toString(), true);
    }
    return items;
}

std::optional<QVariant> valueOfText(const Text& text, bool* damaged)
{
    *damaged = false;
    if (!text)
        return std::nullopt;
    std::optional<QVariant> value = ini::valueFromText(*text);
    *damaged = !value;
    return value;
}

// The items a text holds; none where it is damaged or holds no items of this form.
std::optional<Items> itemsOfText(const Text& text, ItemsForm form)
{
    bool damaged = false;
    const std::optional<QVariant> value = valueOfText(text, &damaged);
    return damaged ? std::nullopt : itemsIn(value, form);
}

// The merged items in the form the program writes them, as the same type as `like`.
QVariant itemsValue(const Items& items, ItemsForm form, const std::optional<QVariant>& like)
{
    QByteArray json;
    if (form == ItemsForm::members) {
        QJsonObject object;
        for (const QString& id : items.order)
            object.insert(id, items.values.value(id));
        json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    } else {
        QStringList strings = items.order;
        // A stable order keeps equal settings byte-identical on disk.
        strings.sort();
        json = QJsonDocument(QJsonArray::fromStringList(strings)).toJson(QJsonDocument::Compact);
    }
    if (like && like->typeId() == QMetaType::QString)
        return QString::fromUtf8(json);
    return json;
}

bool sameItems(const Items& a, const Items& b) { return a.values == b.values; }

// `value` with one item set to `item` (none: taken out).
std::optional<QVariant> withItemAs(const QVariant& value, ItemsForm form, const QString& id, const std::optional<QJsonValue>& item)
{
    std::optional<Items> items = itemsIn(value, form);
    if (!items)
        return value;
    if (item) {
        if (!items->values.contains(id))
            items->order << id;
        items->values.insert(id, *item);
    } else {
        items->values.remove(id);
        items->order.removeAll(id);
    }
    return itemsValue(*items, form, value);
}

// One item as `items` holds it; none where it holds none under `id`.
std::optional<QJsonValue> itemOf(const Items& items, const QString& id)
{
    return items.values.contains(id) ? std::optional(items.values.value(id)) : std::nullopt;
}

// The ids of `first` in its order, then those only `second` holds.
QStringList idsOf(const Items& first, const Items& second)
{
    QStringList ids = first.order;
    for (const QString& id : second.order)
        if (!first.values.contains(id))
            ids << id;
    return ids;
}

// The ids whose item `to` holds otherwise than `from`.
QStringList changedIds(const Items& from, const Items& to)
{
    QStringList changed;
    for (const QString& id : idsOf(from, to))
        if (itemOf(from, id) != itemOf(to, id))
            changed << id;
    return changed;
}

struct Merge {
    // The merged value, in the form the program writes; the items both sides changed.
    std::optional<QVariant> value;
    QStringList conflicts;
    // The merge holds other items than `onto`.
    bool changed = false;
};

// The items `mine` changed since `base`, made over `onto`; an item `onto` changed too goes
// to `mine` where it is the later act (`mineWins`), else stays as `onto` holds it. None
// where one of them holds no items.
std::optional<Merge> mergeOnto(const std::optional<QVariant>& base, const std::optional<QVariant>& mine,
                               const std::optional<QVariant>& onto, ItemsForm form, bool mineWins)
{
    const std::optional<Items> was = itemsIn(base, form);
    const std::optional<Items> now = itemsIn(mine, form);
    const std::optional<Items> there = itemsIn(onto, form);
    if (!was || !now || !there)
        return std::nullopt;
    Items merged = *there;
    Merge merge;
    for (const QString& id : changedIds(*was, *now)) {
        const std::optional<QJsonValue> before = itemOf(*was, id);
        const std::optional<QJsonValue> after = itemOf(*now, id);
        const std::optional<QJsonValue> held = itemOf(*there, id);
        if (held == after)
            continue;
        if (held != before) {
            merge.conflicts << id;
            if (!mineWins)
                continue;
        }
        if (after) {
            if (!merged.values.contains(id))
                merged.order << id;
            merged.values.insert(id, *after);
        } else {
            merged.values.remove(id);
            merged.order.removeAll(id);
        }
    }
    merge.changed = !sameItems(merged, *there);
    // No items left where the change removed the key: the key goes.
    if (merged.values.isEmpty() && !mine)
        merge.value = std::nullopt;
    else
        merge.value = itemsValue(merged, form, mine ? mine : onto);
    return merge;
}

// ---- the copy kept for the next start ----

const QString kChanges = QStringLiteral("changes");
const QString kKey = QStringLiteral("key");
const QString kValue = QStringLiteral("value");
const QString kBase = QStringLiteral("base");
const QString kRefused = QStringLiteral("refused");
const QString kOver = QStringLiteral("over");
const QString kWhy = QStringLiteral("why");

QJsonValue textJson(const Text& text) { return text ? QJsonValue(QString::fromUtf8(*text)) : QJsonValue(QJsonValue::Null); }

const QString kRefusedKind = QStringLiteral("refused");
const QString kLockHeld = QStringLiteral("lock held");
const QString kUnreadable = QStringLiteral("unreadable");
// Another writer holds the lock for the moment of its own save: told once it held it this long.
constexpr qint64 kLockPatienceMs = 1000;

} // namespace

SettingsLedger::SettingsLedger(QString fileName) : m_name(std::move(fileName)) {}

void SettingsLedger::setItemsForm(const QString& key, ItemsForm form) { m_forms.insert(key, form); }

std::optional<ItemsForm> SettingsLedger::formOf(const QString& key) const
{
    const auto form = m_forms.constFind(key);
    return form == m_forms.cend() ? std::nullopt : std::optional(*form);
}

SettingsLedger::Verdict SettingsLedger::judge(const Change& change, const Text& onDisk, std::optional<ItemsForm> form)
{
    Verdict verdict;
    verdict.value = change.value;
    if (onDisk == textOf(change.value)) {
        verdict.kind = Verdict::Kind::inFile;
        return verdict;
    }
    // Made over the defaults of a file that could not be read: a key the file holds keeps
    // the file's value.
    if (!change.baseKnown) {
        verdict.kind = onDisk ? Verdict::Kind::overtaken : Verdict::Kind::stands;
        return verdict;
    }
    if (onDisk == change.base)
        return verdict;
    verdict.kind = Verdict::Kind::overtaken;
    if (!form)
        return verdict;
    // Both sides changed a key of items: each keeps the items it changed, and an item both
    // changed keeps the disk's value, the later act.
    bool damaged = false;
    const std::optional<QVariant> baseValue = valueOfText(change.base, &damaged);
    if (damaged)
        return verdict;
    const std::optional<QVariant> diskValue = valueOfText(onDisk, &damaged);
    if (damaged)
        return verdict;
    const std::optional<Merge> merge = mergeOnto(baseValue, change.value, diskValue, *form, false);
    if (!merge)
        return verdict;
    verdict.givenUp = merge->conflicts;
    if (!merge->changed) {
        verdict.kind = verdict.givenUp.isEmpty() ? Verdict::Kind::inFile : Verdict::Kind::overtaken;
        return verdict;
    }
    verdict.kind = Verdict::Kind::stands;
    verdict.value = merge->value;
    return verdict;
}

SettingsLedger::OwnWrite SettingsLedger::overOwnWrite(const Text& base, const Change& sent, const Text& onDisk, ItemsForm form)
{
    const OwnWrite none{base, onDisk};
    bool damaged = false;
    const std::optional<QVariant> was = valueOfText(sent.base, &damaged);
    if (damaged)
        return none;
    const std::optional<QVariant> disk = valueOfText(onDisk, &damaged);
    if (damaged)
        return none;
    const std::optional<QVariant> over = valueOfText(base, &damaged);
    if (damaged)
        return none;
    const std::optional<Items> before = itemsIn(was, form);
    const std::optional<Items> after = itemsIn(sent.value, form);
    const std::optional<Items> there = itemsIn(disk, form);
    if (!before || !after || !there)
        return none;
    // What the save wrote, as far as the disk shows it.
    const QVariant empty = itemsValue(Items{}, form, sent.value);
    QVariant written = was.value_or(empty);
    bool any = false;
    for (const QString& id : changedIds(*before, *after)) {
        if (itemOf(*there, id) == itemOf(*after, id)) {
            written = withItemAs(written, form, id, itemOf(*after, id)).value_or(written);
            any = true;
        }
    }
    if (!any)
        return none;
    OwnWrite own = none;
    if (const std::optional<Merge> merge = mergeOnto(was, written, over, form, false); merge && merge->changed)
        own.base = textOf(merge->value);
    // The disk with those items as the save found them.
    if (const std::optional<Merge> merge = mergeOnto(written, was.value_or(empty), disk, form, false); merge && merge->changed)
        own.disk = textOf(merge->value);
    return own;
}

SettingsLedger::Text SettingsLedger::clickedOverDisk(const Text& base, const std::optional<QVariant>& shown,
                                                     const std::optional<QVariant>& clicked, const Text& onDisk,
                                                     ItemsForm form)
{
    bool damaged = false;
    const std::optional<QVariant> over = valueOfText(base, &damaged);
    if (damaged)
        return base;
    const std::optional<QVariant> disk = valueOfText(onDisk, &damaged);
    if (damaged)
        return base;
    const std::optional<Items> before = itemsIn(shown, form);
    const std::optional<Items> after = itemsIn(clicked, form);
    const std::optional<Items> there = itemsIn(disk, form);
    if (!before || !after || !there || !itemsIn(over, form))
        return base;
    QVariant made = over.value_or(itemsValue(Items{}, form, clicked));
    for (const QString& id : changedIds(*before, *after))
        made = withItemAs(made, form, id, itemOf(*there, id)).value_or(made);
    // The same items: the base as it was (an absent key stays absent, not an empty list).
    const std::optional<Items> was = itemsIn(over, form);
    const std::optional<Items> now = itemsIn(made, form);
    if (was && now && sameItems(*was, *now))
        return base;
    return textOf(made);
}

std::optional<SettingsLedger::HandMoved> SettingsLedger::handMoved(const Change& sent, const Text& was, const Text& onDisk,
                                                                  std::optional<ItemsForm> form)
{
    if (was == onDisk || onDisk == textOf(sent.value))
        return std::nullopt;
    if (!form)
        return HandMoved{true, {}};
    const std::optional<Items> from = itemsOfText(sent.base, *form);
    const std::optional<Items> to = itemsIn(sent.value, *form);
    const std::optional<Items> then = itemsOfText(was, *form);
    const std::optional<Items> now = itemsOfText(onDisk, *form);
    if (!from || !to || !then || !now)
        return std::nullopt;
    HandMoved moved;
    const QStringList saved = changedIds(*from, *to);
    for (const QString& id : changedIds(*then, *now)) {
        const bool saves = saved.contains(id);
        // An item moved to what the save writes may be the writer's.
        if (saves && itemOf(*now, id) == itemOf(*to, id))
            continue;
        moved.items << id;
        moved.overSave = moved.overSave || saves;
    }
    if (moved.items.isEmpty())
        return std::nullopt;
    return moved;
}

bool SettingsLedger::takeMovedItems(const QString& key, Change& change, const QStringList& moved, const Text& onDisk,
                                    ItemsForm form)
{
    bool damaged = false;
    const std::optional<QVariant> baseValue = valueOfText(change.base, &damaged);
    const std::optional<Items> over = damaged ? std::nullopt : itemsIn(baseValue, form);
    const std::optional<Items> disk = itemsOfText(onDisk, form);
    const std::optional<Items> mine = itemsIn(change.value, form);
    if (!disk || !over || !mine)
        return true;
    QStringList givenUp;
    std::optional<QVariant> value = change.value;
    std::optional<QVariant> base = baseValue;
    for (const QString& id : moved) {
        const std::optional<QJsonValue> there = itemOf(*disk, id);
        if (itemOf(*mine, id) != there) {
            // Told only where this change had changed the item too.
            if (itemOf(*mine, id) != itemOf(*over, id))
                givenUp << id;
            value = withItemAs(value.value_or(itemsValue(Items{}, form, base)), form, id, there);
        }
        if (itemOf(*over, id) != there)
            base = withItemAs(base.value_or(itemsValue(Items{}, form, value)), form, id, there);
    }
    tellGivenUp(key, givenUp);
    const bool same = textOf(value) == textOf(change.value);
    change.value = value;
    change.base = textOf(base);
    return same;
}

bool SettingsLedger::showsWritten(const Change& sent, const Text& onDisk, std::optional<ItemsForm> form)
{
    if (onDisk == textOf(sent.value))
        return true;
    if (!form)
        return false;
    const std::optional<Items> from = itemsOfText(sent.base, *form);
    const std::optional<Items> to = itemsIn(sent.value, *form);
    const std::optional<Items> there = itemsOfText(onDisk, *form);
    if (!from || !to || !there)
        return false;
    const QStringList ids = changedIds(*from, *to);
    return std::any_of(ids.cbegin(), ids.cend(), [&](const QString& id) { return itemOf(*there, id) == itemOf(*to, id); });
}

bool SettingsLedger::givesUpSaved(const Change& sent, const Verdict& verdict, std::optional<ItemsForm> form)
{
    if (!form || verdict.givenUp.isEmpty())
        return true;
    // On a key of items, only an item the save changes is given up there.
    const std::optional<Items> from = itemsOfText(sent.base, *form);
    const std::optional<Items> to = itemsIn(sent.value, *form);
    if (!from || !to)
        return true;
    const QStringList saved = changedIds(*from, *to);
    return std::any_of(verdict.givenUp.cbegin(), verdict.givenUp.cend(), [&](const QString& id) { return saved.contains(id); });
}

SettingsLedger::Text SettingsLedger::absorb(const Text& base, const std::optional<QVariant>& value, const Text& onDisk,
                                            const std::optional<Change>& sent, ItemsForm form)
{
    bool damaged = false;
    const std::optional<QVariant> over = valueOfText(base, &damaged);
    if (damaged)
        return base;
    const std::optional<QVariant> disk = valueOfText(onDisk, &damaged);
    if (damaged)
        return base;
    const std::optional<Items> was = itemsIn(over, form);
    const std::optional<Items> mine = itemsIn(value, form);
    const std::optional<Items> there = itemsIn(disk, form);
    if (!was || !mine || !there)
        return base;
    // The items the save on its way changes: whether the disk holds them by its write is
    // not known until it answers.
    QStringList saving;
    if (sent) {
        const std::optional<Items> from = itemsOfText(sent->base, form);
        const std::optional<Items> to = itemsIn(sent->value, form);
        if (!from || !to)
            return base;
        saving = changedIds(*from, *to);
    }
    QVariant made = over.value_or(itemsValue(Items{}, form, value));
    QStringList ids = was->order;
    for (const QString& id : mine->order + there->order)
        if (!ids.contains(id))
            ids << id;
    for (const QString& id : std::as_const(ids))
        if (!saving.contains(id) && itemOf(*mine, id) == itemOf(*there, id) && itemOf(*was, id) != itemOf(*there, id))
            made = withItemAs(made, form, id, itemOf(*there, id)).value_or(made);
    const std::optional<Items> now = itemsIn(made, form);
    if (now && sameItems(*was, *now))
        return base;
    // No items on a disk that holds no key: the base is the absent key.
    if (!disk && now && now->values.isEmpty() && !over)
        return base;
    return textOf(made);
}

void SettingsLedger::rebase(Change& later, const Change& written, const QStringList& givenUp, std::optional<ItemsForm> form)
{
    if (!form) {
        if (later.base == written.base)
            later.base = textOf(written.value);
        return;
    }
    // Item by item: the items the save wrote, where the later change's base still held
    // what the save was made over.
    bool damaged = false;
    const std::optional<QVariant> base = valueOfText(written.base, &damaged);
    if (damaged)
        return;
    const std::optional<QVariant> over = valueOfText(later.base, &damaged);
    if (damaged)
        return;
    std::optional<QVariant> saved = written.value;
    for (const QString& item : givenUp) {
        const std::optional<Items> was = itemsIn(base, *form);
        if (!was)
            return;
        const std::optional<QJsonValue> before = was->values.contains(item) ? std::optional(was->values.value(item)) : std::nullopt;
        if (saved)
            saved = withItemAs(*saved, *form, item, before);
    }
    if (const std::optional<Merge> merge = mergeOnto(base, saved, over, *form, false); merge && merge->changed)
        later.base = textOf(merge->value);
}

bool SettingsLedger::knows(const std::optional<QByteArray>& bytes) const
{
    return m_readOnce && !m_unreadable && bytes == m_bytes;
}

void SettingsLedger::judgePending(const QHash<QString, Text>& before, const std::optional<QSet<QString>>& only,
                                  const Values* previous)
{
    QStringList overtaken;
    QStringList setMeanwhile;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (only && !only->contains(it.key())) {
            ++it;
            continue;
        }
        const Text onDisk = heldText(m_disk, it.key());
        // The disk shows what the save on its way carries for a key changed again since:
        // the writer's own write, or someone else's of the same value. Its answer tells
        // which; until then the later change waits as it is.
        const auto sent = m_inFlight.constFind(it.key());
        const bool madeSince = sent != m_inFlight.cend() && sent->serial != it->serial;
        const auto form = formOf(it.key());
        // While a save is on its way the writer only ever writes what it carries: a key (an
        // item the save changes) moved on disk since the last read to anything else was
        // edited by hand, after every change made here before this read. That edit wins,
        // even where it brings back what the save was made over: the save writes none of it.
        if (madeSince && previous && it->baseKnown && sent->baseKnown) {
            const std::optional<HandMoved> moved = handMoved(*sent, heldText(*previous, it.key()), onDisk, form);
            if (moved && moved->overSave && !m_withdrawn.contains(sent->serial) && !showsWritten(*sent, onDisk, form)) {
                m_withdrawn.insert(sent->serial);
                m_out.withdrawn << sent->serial;
            }
            if (moved && !form) {
                if (textOf(it->value) != onDisk)
                    overtaken << it.key();
                it = m_pending.erase(it);
                continue;
            }
            // On a key of items, the items moved take the disk's value, as this change's
            // value and base.
            if (moved && !takeMovedItems(it.key(), *it, moved->items, onDisk, *form))
                it->serial = ++m_lastSerial;
        }
        // A disk that holds neither what that save was made over nor what it writes was
        // edited after it (a later act), whatever the change made since says: the save
        // writes none of it, though the disk may come back to its base before the writer reads.
        if (madeSince && sent->baseKnown && !m_withdrawn.contains(sent->serial) && !showsWritten(*sent, onDisk, form)) {
            const Verdict theirs = judge(*sent, onDisk, form);
            if ((theirs.kind == Verdict::Kind::overtaken || !theirs.givenUp.isEmpty()) && givesUpSaved(*sent, theirs, form)) {
                m_withdrawn.insert(sent->serial);
                m_out.withdrawn << sent->serial;
            }
        }
        if (madeSince && it->baseKnown && sent->baseKnown && it->base == sent->base && onDisk == textOf(sent->value)) {
            ++it;
            continue;
        }
        Change judged = *it;
        // On a key of items, the items the disk shows as the save on its way carries them
        // are taken for its write, which this change was made before; until its answer
        // says so, the items that save changes stay as this change was made over them.
        const bool overSave = madeSince && form && it->baseKnown && sent->baseKnown && !m_withdrawn.contains(sent->serial);
        if (overSave)
            judged.base = overOwnWrite(it->base, *sent, onDisk, *form).base;
        // A save withdrawn writes none of its items.
        const auto absorbed = [&](const std::optional<QVariant>& value) {
            if (!form || !it->baseKnown)
                return onDisk;
            const bool live = overSave && !m_withdrawn.contains(sent->serial);
            return absorb(it->base, value, onDisk, live ? std::optional(*sent) : std::nullopt, *form);
        };
        const Verdict verdict = judge(judged, onDisk, formOf(it.key()));
        // What is given up here is not written there, though the disk may come back to what
        // the save was made over before the writer reads it: the save on its way writes
        // nothing of the key, and what is still wanted of it waits here.
        if (sent != m_inFlight.cend() && (verdict.kind == Verdict::Kind::overtaken || !verdict.givenUp.isEmpty())
            && !m_withdrawn.contains(sent->serial) && givesUpSaved(*sent, verdict, form)) {
            m_withdrawn.insert(sent->serial);
            m_out.withdrawn << sent->serial;
        }
        // Items the disk changed since overtake such a change, but what it does to the items
        // the save on its way writes still waits for the save's answer.
        if (overSave && verdict.kind == Verdict::Kind::overtaken && !verdict.givenUp.isEmpty()) {
            tellGivenUp(it.key(), verdict.givenUp);
            const std::optional<Items> disk = itemsOfText(onDisk, *form);
            std::optional<QVariant> kept = it->value.value_or(itemsValue(Items{}, *form, sent->value));
            for (const QString& id : verdict.givenUp)
                kept = withItemAs(*kept, *form, id, disk ? itemOf(*disk, id) : std::nullopt);
            it->base = absorbed(kept);
            it->value = kept;
            it->serial = ++m_lastSerial;
            ++it;
            continue;
        }
        // Nor is a change made since the save went out settled by a disk that has not taken
        // the save yet: the writer may still write over it.
        if (madeSince && verdict.kind == Verdict::Kind::inFile && !m_withdrawn.contains(sent->serial)) {
            // The items the disk holds as it has them, and the save does not change, are the
            // disk's: a later edit of them is a later act.
            if (form && it->baseKnown)
                it->base = absorbed(it->value);
            ++it;
            continue;
        }
        tellGivenUp(it.key(), verdict.givenUp);
        switch (verdict.kind) {
        case Verdict::Kind::inFile: it = m_pending.erase(it); break;
        case Verdict::Kind::overtaken:
            if (verdict.givenUp.isEmpty())
                (it->baseKnown ? overtaken : setMeanwhile) << it.key();
            it = m_pending.erase(it);
            break;
        case Verdict::Kind::stands:
            if (textOf(verdict.value) != textOf(it->value)) {
                // Merged with the items the disk changed: a change of its own, over the disk.
                it->base = absorbed(verdict.value);
                it->value = verdict.value;
                it->serial = ++m_lastSerial;
            } else if (form && it->baseKnown && judged.base != onDisk) {
                // Merged to the same items: those the disk holds as the change has them are
                // the disk's now, and a later edit of them is a later act.
                it->base = absorbed(it->value);
            } else if (!it->baseKnown) {
                it->base = onDisk;
            }
            it->baseKnown = true;
            ++it;
            break;
        }
    }
    for (const QString& key : std::as_const(overtaken))
        say(false, QStringLiteral("%1 changed in %2 outside Velled; its value there stays over the change not saved yet")
                       .arg(key, m_name));
    tellSetMeanwhile(setMeanwhile);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (textOf(value(it.key())) != *it)
            noteChanged(it.key());
}

void SettingsLedger::read(const std::optional<QByteArray>& bytes, const Values& values)
{
    // The keys whose values may change: those the disk changed, and those pending.
    QSet<QString> touched;
    for (auto it = m_disk.cbegin(); it != m_disk.cend(); ++it)
        if (const auto now = values.constFind(it.key()); now == values.cend() || *now != *it)
            touched.insert(it.key());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!m_disk.contains(it.key()))
            touched.insert(it.key());
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        touched.insert(it.key());
    QHash<QString, Text> before;
    for (const QString& key : std::as_const(touched))
        before.insert(key, textOf(value(key)));

    if (std::exchange(m_unreadable, false)) {
        m_told.remove(kUnreadable);
        say(false, QStringLiteral("%1 can be read again").arg(m_name));
    }
    const bool news = !m_readOnce || bytes != m_bytes;
    const bool wasRead = m_readOnce && m_diskKnown;
    const Values was = m_disk;
    m_readOnce = true;
    m_bytes = bytes;
    m_disk = values;
    m_diskKnown = true;

    judgePending(before, std::nullopt, wasRead ? &was : nullptr);
    // A save the file refused is tried again once the file is another.
    if (news && m_failing && m_lastFailure == kRefusedKind && fingerprint(m_bytes) != m_refusedOver)
        m_out.save = true;
}

void SettingsLedger::unreadable(const QString& why)
{
    m_unreadable = true;
    if (!m_readOnce)
        m_diskKnown = false;
    m_readOnce = true;
    if (m_diskKnown)
        tell(kUnreadable,
             QStringLiteral("%1 cannot be read (%2): keeping the values last read from it, and it is not written over")
                 .arg(m_name, why),
             QStringLiteral("%1 cannot be read (%2); Velled keeps the values it last read from it and does not write "
                            "over it")
                 .arg(m_name, why));
    else
        tell(kUnreadable,
             QStringLiteral("%1 cannot be read (%2): running on the defaults, and it is not written over").arg(m_name, why),
             QStringLiteral("%1 cannot be read (%2); Velled runs on its defaults and does not write over it").arg(m_name, why));
}

void SettingsLedger::set(const QString& key, std::optional<QVariant> value, const std::optional<QVariant>& shown)
{
    // On a key of items the change is the items it changed in what was shown, made over
    // what the key holds now: items that came from the disk meanwhile stay.
    const std::optional<QVariant> clicked = value;
    if (const auto form = formOf(key); form && textOf(shown) != textOf(this->value(key))) {
        if (const std::optional<Merge> merge = mergeOnto(shown, value, this->value(key), *form, true))
            value = merge->value;
    }
    const Text wanted = textOf(value);
    const Text onDisk = heldText(m_disk, key);
    if (textOf(this->value(key)) == wanted) {
        // The value shown again, while the disk holds another: a waiting change that the
        // disk's may yet overtake is made again now, over the disk as it is.
        const auto change = m_pending.find(key);
        if (change == m_pending.end() || formOf(key) || !change->baseKnown || !m_diskKnown || m_unreadable
            || change->base == onDisk)
            return;
        change->base = onDisk;
        change->serial = ++m_lastSerial;
        m_out.save = true;
        return;
    }
    ++m_lastSerial;
    if (!m_inFlight.contains(key) && m_diskKnown && !m_unreadable && onDisk == wanted) {
        // Back to what the disk holds, and no save of the key under way: nothing to write
        // (a copy kept of the change it undoes is rewritten before the key counts as settled).
        m_pending.remove(key);
    } else {
        Change change;
        change.value = std::move(value);
        change.base = onDisk;
        change.baseKnown = m_diskKnown;
        change.serial = m_lastSerial;
        // On a key of items the items a waiting change holds stay its own: made over the
        // base it was made over, so that what the disk may yet overtake is not made anew.
        if (const auto earlier = m_pending.constFind(key); earlier != m_pending.cend() && formOf(key)) {
            change.base = earlier->base;
            change.baseKnown = earlier->baseKnown;
            // The items clicked now are made over the disk as it is.
            if (earlier->baseKnown && m_diskKnown)
                change.base = clickedOverDisk(earlier->base, shown, clicked, onDisk, *formOf(key));
        }
        m_pending.insert(key, std::move(change));
    }
    noteChanged(key);
    m_out.save = true;
}

std::optional<SettingsLedger::Save> SettingsLedger::handOver(bool force)
{
    if (m_saving)
        return std::nullopt;
    // Nothing to save, and nothing kept for the next start that is not needed any more.
    if (m_pending.isEmpty() && !m_keptCopy)
        return std::nullopt;
    if (!force && m_failing && m_lastFailure == kRefusedKind && m_refusedAt == m_lastSerial
        && fingerprint(m_bytes) == m_refusedOver)
        return std::nullopt;
    Save save;
    save.changes = m_pending;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (const auto form = formOf(it.key()))
            save.forms.insert(it.key(), *form);
    save.keptCopy = m_keptCopy;
    save.keptBytes = m_keptBytes;
    m_saving = true;
    m_inFlight = m_pending;
    m_withdrawn.clear();
    m_handedAt = m_lastSerial;
    return save;
}

void SettingsLedger::saved(const SaveResult& result, qint64 nowMs)
{
    m_saving = false;
    // What the waiting changes show now, over the save on its way: the answer may change it.
    QHash<QString, Text> shownBefore;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        shownBefore.insert(it.key(), textOf(shown(it.key(), *it)));
    const Changes sent = std::exchange(m_inFlight, {});
    // Changes that waited for this answer: the disk as last read shows the save's value
    // for their key (on a key of items, the value of an item it changes).
    QSet<QString> waited;
    QHash<QString, Text> waitedShown;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        const auto was = sent.constFind(it.key());
        if (was != sent.cend() && was->serial != it->serial && was->baseKnown
            && showsWritten(*was, heldText(m_disk, it.key()), formOf(it.key()))) {
            waited.insert(it.key());
            waitedShown.insert(it.key(), shownBefore.value(it.key()));
        }
    }
    const bool landedWhole = result.failure.isEmpty();
    QStringList overtaken;
    QStringList setMeanwhile;
    for (auto it = result.verdicts.cbegin(); it != result.verdicts.cend(); ++it) {
        const QString& key = it.key();
        const Change written = sent.value(key);
        const auto change = m_pending.find(key);
        const bool same = change != m_pending.end() && change->serial == written.serial;
        if (same && (landedWhole || it->kind != Verdict::Kind::stands))
            tellGivenUp(key, it->givenUp);
        switch (it->kind) {
        case Verdict::Kind::stands:
            if (!landedWhole)
                break;
            if (same) {
                m_pending.erase(change);
            } else if (change != m_pending.end() && change->baseKnown && written.baseKnown) {
                // Made while the save was on the writer, over what the program showed then:
                // what the save wrote is this program's own now.
                rebase(*change, written, it->givenUp, formOf(key));
            }
            break;
        case Verdict::Kind::inFile:
            if (same)
                m_pending.erase(change);
            break;
        case Verdict::Kind::overtaken:
            if (same) {
                if (it->givenUp.isEmpty())
                    (written.baseKnown ? overtaken : setMeanwhile) << key;
                m_pending.erase(change);
            }
            break;
        }
    }
    for (const QString& key : std::as_const(overtaken))
        say(false, QStringLiteral("%1 changed in %2 outside Velled; its value there stays over the change not saved yet")
                       .arg(key, m_name));
    tellSetMeanwhile(setMeanwhile);
    for (auto it = result.verdicts.cbegin(); it != result.verdicts.cend(); ++it)
        noteChanged(it.key());
    // Now known whose write the disk showed: theirs, or this program's own (the change is
    // made over it).
    if (!waited.isEmpty() && !m_unreadable)
        judgePending(waitedShown, waited, nullptr);
    for (auto it = shownBefore.cbegin(); it != shownBefore.cend(); ++it)
        if (textOf(value(it.key())) != *it)
            noteChanged(it.key());

    if (result.kept) {
        quint64 upTo = 0;
        for (const Change& change : sent)
            upTo = std::max(upTo, change.serial);
        m_keptUpTo = std::max(m_keptUpTo, upTo);
        m_keptError.clear();
    } else if (!result.keptError.isEmpty() && m_keptError != result.keptError) {
        m_keptError = result.keptError;
        say(true, QStringLiteral("%1 not saved: %2; the changes not saved are not kept for the next start either")
                      .arg(QStringLiteral("UnsavedSettings.json"), result.keptError));
    }
    m_keptCopy = result.keptCopy;
    m_keptBytes = result.keptBytes;
    if (!m_keptCopy) {
        m_keptSerials.clear();
    } else if (result.kept && !landedWhole) {
        m_keptSerials.clear();
        for (auto it = sent.cbegin(); it != sent.cend(); ++it)
            m_keptSerials.insert(it.key(), it->serial);
    }
    if (!result.unreadableWhy.isEmpty())
        unreadable(result.unreadableWhy);
    if (!result.refusedOver.isEmpty()) {
        m_refusedOver = result.refusedOver;
        m_refusedAt = m_handedAt;
    }
    if (!landedWhole)
        failed(result.failure, result.why, nowMs);
    else if (m_pending.isEmpty())
        landed();
    // Set while the save was on the writer, a save that landed in part, or a copy kept of
    // a change dropped since.
    if (landedWhole && (!m_pending.isEmpty() || keptStale()))
        m_out.save = true;
}

void SettingsLedger::failed(const QString& kind, const QString& why, qint64 nowMs)
{
    m_failing = true;
    m_lastFailure = kind;
    m_lastWhy = why;
    m_out.failed = true;
    if (kind == kLockHeld) {
        if (!m_lockedOutSince)
            m_lockedOutSince = nowMs;
    } else {
        m_lockedOutSince.reset();
    }
    // Said already where it was found (the reader says what it does not write over).
    if (why.isEmpty())
        return;
    if (kind == kLockHeld && nowMs - *m_lockedOutSince < kLockPatienceMs)
        return;
    if (kind == kRefusedKind) {
        QStringList keys = m_pending.keys();
        tell(kind,
             QStringLiteral("%1 cannot take %2 as it stands: %3; the change waits until the file is edited or the "
                            "change is made again")
                 .arg(m_name, keys.join(QStringLiteral(", ")), why),
             QStringLiteral("%1 cannot take your change as it stands (%2); Velled keeps it until the file is edited or "
                            "the change is made again")
                 .arg(m_name, why));
        return;
    }
    tell(kind, QStringLiteral("%1 not saved: %2; the change is kept and saved again").arg(m_name, why),
         QStringLiteral("%1 not saved: %2; Velled keeps the change and saves it again").arg(m_name, why));
}

void SettingsLedger::landed()
{
    m_lockedOutSince.reset();
    m_told.clear();
    m_lastFailure.clear();
    m_lastWhy.clear();
    m_refusedOver.clear();
    if (std::exchange(m_failing, false))
        say(false, QStringLiteral("%1 saved").arg(m_name));
}

void SettingsLedger::tell(const QString& kind, const QString& log, const QString& report)
{
    if (m_told.contains(kind))
        return;
    m_told.insert(kind);
    say(true, log, report);
}

void SettingsLedger::say(bool error, const QString& log, const QString& report)
{
    m_out.said.append(Said{error, log, report});
}

void SettingsLedger::tellSetMeanwhile(const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    // Set over the defaults, not over what the user stored: what the file holds wins, and
    // the user hears of it, since the views showed the other values.
    const QString listed = keys.join(QStringLiteral(", "));
    say(false,
        QStringLiteral("%1: %2 keys set while it could not be read keep the values it holds: %3")
            .arg(m_name)
            .arg(keys.size())
            .arg(listed),
        QStringLiteral("%1 can be read again; Velled now uses the values it holds for settings changed while it could "
                       "not be read (%2)")
            .arg(m_name, listed));
}

void SettingsLedger::tellGivenUp(const QString& key, const QStringList& items)
{
    if (items.isEmpty())
        return;
    QStringList named;
    for (const QString& item : items)
        named << log::priv(item);
    say(false, QStringLiteral("%1: items changed in %2 outside Velled keep their values there over the change not saved "
                              "yet: %3")
                   .arg(key, m_name, named.join(QStringLiteral(", "))));
}

void SettingsLedger::noteChanged(const QString& key)
{
    if (!m_out.changed.contains(key))
        m_out.changed << key;
}

void SettingsLedger::keptAtStart(const QByteArray& content)
{
    QString why;
    QStringList keys;
    const std::optional<Kept> kept = keptFrom(content, &why, &keys);
    if (!kept)
        return;
    m_keptCopy = true;
    m_keptBytes = content;
    const Values before = values();
    QStringList taken;
    QStringList overtaken;
    QStringList setMeanwhile;
    for (auto it = kept->changes.cbegin(); it != kept->changes.cend(); ++it) {
        // Until the copy is rewritten, it holds this key.
        m_keptSerials.insert(it.key(), 0);
        // A change made since (this start) is newer.
        if (m_pending.contains(it.key()))
            continue;
        Change change = *it;
        change.serial = ++m_lastSerial;
        if (!m_unreadable) {
            const Text onDisk = heldText(m_disk, it.key());
            const Verdict verdict = judge(change, onDisk, formOf(it.key()));
            tellGivenUp(it.key(), verdict.givenUp);
            if (verdict.kind == Verdict::Kind::overtaken && verdict.givenUp.isEmpty())
                (change.baseKnown ? overtaken : setMeanwhile) << it.key();
            if (verdict.kind != Verdict::Kind::stands)
                continue;
            change.value = verdict.value;
            change.base = onDisk;
            change.baseKnown = true;
        }
        taken << it.key();
        m_keptSerials.insert(it.key(), change.serial);
        m_pending.insert(it.key(), std::move(change));
    }
    // Kept on disk already.
    m_keptUpTo = m_lastSerial;
    const bool stillRefused = !kept->refusedOver.isEmpty() && kept->refusedOver == fingerprint(m_bytes) && !m_unreadable;
    if (!taken.isEmpty() && stillRefused) {
        m_failing = true;
        m_lastFailure = kRefusedKind;
        m_lastWhy = kept->refusedWhy;
        m_refusedOver = kept->refusedOver;
        m_refusedAt = m_lastSerial;
        m_told.insert(kRefusedKind);
        say(false, QStringLiteral("%1: what the last run could not write into it as it stands waits until the file is "
                                  "edited: %2")
                       .arg(m_name, taken.join(QStringLiteral(", "))));
    } else if (!taken.isEmpty()) {
        say(false, QStringLiteral("%1: saving what the last run could not: %2").arg(m_name, taken.join(QStringLiteral(", "))));
    }
    if (!overtaken.isEmpty())
        say(false, QStringLiteral("%1: changed outside Velled since the last run; its values stay over what that run "
                                  "could not save: %2")
                       .arg(m_name, overtaken.join(QStringLiteral(", "))));
    tellSetMeanwhile(setMeanwhile);
    const Values after = values();
    for (const QString& key : std::as_const(taken))
        if (heldText(before, key) != heldText(after, key))
            noteChanged(key);
    m_out.save = true;
}

void SettingsLedger::keptAtStartDamaged(const QString& copyName, const QString& why, const QStringList& keys,
                                        const QString& setAsideAs)
{
    say(true, QStringLiteral("%1 %2; the changes it keeps are not saved").arg(copyName, why));
    if (!setAsideAs.isEmpty())
        say(true, QStringLiteral("%1 kept as %2").arg(copyName, setAsideAs));
    const QString named = keys.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(keys.join(QStringLiteral(", ")));
    const QString aside = setAsideAs.isEmpty() ? QString() : QStringLiteral("; it is kept as %1").arg(setAsideAs);
    say(false, {},
        QStringLiteral("%1, where the last run kept settings it could not save, %2: those settings%3 are not saved%4")
            .arg(copyName, why, named, aside));
}

void SettingsLedger::quit()
{
    if (m_pending.isEmpty())
        return;
    const QStringList keys = m_pending.keys();
    const QString listed = keys.join(QStringLiteral(", "));
    const QString why = !m_lastWhy.isEmpty()           ? m_lastWhy
                        : m_lastFailure == kUnreadable ? QStringLiteral("it cannot be read")
                                                       : QStringLiteral("what could not be read in it is kept nowhere else");
    const bool kept = std::all_of(m_pending.cbegin(), m_pending.cend(),
                                  [&](const Change& change) { return change.serial <= m_keptUpTo; });
    const QString copy = QStringLiteral("UnsavedSettings.json");
    if (!kept)
        say(true, QStringLiteral("%1 not saved before quitting: %2; and %3 could not keep them (%4): lost: %5")
                      .arg(m_name, why, copy, m_keptError, listed));
    else if (m_lastFailure == kRefusedKind)
        say(true, QStringLiteral("%1 not saved before quitting: it cannot take them as it stands (%2); kept in %3 and "
                                 "tried again once the file is edited: %4")
                      .arg(m_name, why, copy, listed));
    else
        say(true, QStringLiteral("%1 not saved before quitting: %2; kept in %3 and saved at the next start: %4")
                      .arg(m_name, why, copy, listed));
}

std::optional<QVariant> SettingsLedger::shown(const QString& key, const Change& change) const
{
    // A change of items waiting over an older disk shows its own items over the disk's
    // others, as they stand now.
    const auto form = formOf(key);
    if (!form || !change.baseKnown)
        return change.value;
    const auto held = m_disk.constFind(key);
    const std::optional<QVariant> onDisk = held == m_disk.cend() ? std::nullopt : std::optional(*held);
    // Made while a save was on its way: over what that save writes, where the disk shows it.
    Text over = change.base;
    if (const auto sent = m_inFlight.constFind(key); sent != m_inFlight.cend() && sent->serial != change.serial
                                                      && sent->baseKnown && !m_withdrawn.contains(sent->serial))
        over = overOwnWrite(change.base, *sent, textOf(onDisk), *form).base;
    if (textOf(onDisk) == over)
        return change.value;
    bool damaged = false;
    const std::optional<QVariant> base = valueOfText(over, &damaged);
    if (damaged)
        return change.value;
    const std::optional<Merge> merge = mergeOnto(base, change.value, onDisk, *form, true);
    return merge ? merge->value : change.value;
}

std::optional<QVariant> SettingsLedger::value(const QString& key) const
{
    if (const auto change = m_pending.constFind(key); change != m_pending.cend())
        return shown(key, *change);
    const auto held = m_disk.constFind(key);
    return held == m_disk.cend() ? std::nullopt : std::optional(*held);
}

SettingsLedger::Values SettingsLedger::values() const
{
    Values all = m_disk;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (const std::optional<QVariant> value = shown(it.key(), *it))
            all.insert(it.key(), *value);
        else
            all.remove(it.key());
    }
    return all;
}

bool SettingsLedger::keptStale() const
{
    for (auto it = m_keptSerials.cbegin(); it != m_keptSerials.cend(); ++it) {
        const auto change = m_pending.constFind(it.key());
        if (change == m_pending.cend() || change->serial != *it)
            return true;
    }
    return false;
}

bool SettingsLedger::unsettled(const QString& key) const
{
    const auto change = m_pending.constFind(key);
    if (change != m_pending.cend() && change->serial > m_keptUpTo)
        return true;
    // The copy kept for the next start still holds a change of the key that is no more.
    const auto kept = m_keptSerials.constFind(key);
    return kept != m_keptSerials.cend() && (change == m_pending.cend() || change->serial != *kept);
}

bool SettingsLedger::settledUpTo(quint64 serial) const
{
    for (const Change& change : m_pending)
        if (change.serial <= serial && change.serial > m_keptUpTo)
            return false;
    return !keptStale();
}

SettingsLedger::Retry SettingsLedger::retry() const
{
    if (!m_failing)
        return Retry::none;
    return m_lastFailure == kRefusedKind ? Retry::whenTheFileChanges : Retry::onSchedule;
}

SettingsLedger::Decisions SettingsLedger::take()
{
    Decisions out = std::exchange(m_out, {});
    out.changed.sort();
    return out;
}

QByteArray SettingsLedger::keptBytesOf(const Changes& changes, const QByteArray& refusedOver, const QString& refusedWhy)
{
    QJsonArray list;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        QJsonObject entry{{kKey, it.key()}, {kValue, textJson(textOf(it->value))}};
        if (it->baseKnown)
            entry.insert(kBase, textJson(it->base));
        list.append(entry);
    }
    QJsonObject document{{kChanges, list}};
    if (!refusedOver.isEmpty())
        document.insert(kRefused, QJsonObject{{kOver, QString::fromLatin1(refusedOver)}, {kWhy, refusedWhy}});
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

std::optional<SettingsLedger::Kept> SettingsLedger::keptFrom(const QByteArray& content, QString* why, QStringList* keys)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("is not JSON (%1)").arg(error.errorString());
        return std::nullopt;
    }
    const QJsonArray entries = document.object().value(kChanges).toArray();
    // The keys it names, for telling what is lost where the rest cannot be used.
    for (const QJsonValue& entry : entries)
        if (const QString key = entry.toObject().value(kKey).toString(); !key.isEmpty() && !keys->contains(key))
            *keys << key;
    *why = QStringLiteral("is not a record of unsaved settings");
    if (!document.isObject() || !document.object().value(kChanges).isArray())
        return std::nullopt;
    Kept kept;
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        const QJsonValue value = object.value(kValue);
        const QJsonValue base = object.value(kBase);
        const QString key = object.value(kKey).toString();
        if (key.isEmpty() || !(value.isString() || value.isNull()) || !(base.isString() || base.isNull() || base.isUndefined()))
            return std::nullopt;
        Change change;
        if (value.isString()) {
            change.value = ini::valueFromText(value.toString().toUtf8());
            if (!change.value)
                return std::nullopt;
        }
        change.baseKnown = !base.isUndefined();
        if (base.isString())
            change.base = base.toString().toUtf8();
        kept.changes.insert(key, std::move(change));
    }
    const QJsonValue refused = document.object().value(kRefused);
    if (refused.isObject()) {
        kept.refusedOver = refused.toObject().value(kOver).toString().toLatin1();
        kept.refusedWhy = refused.toObject().value(kWhy).toString();
    } else if (!refused.isUndefined()) {
        return std::nullopt;
    }
    why->clear();
    return kept;
}

QByteArray SettingsLedger::fingerprint(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return QByteArrayLiteral("none");
    return QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace velled
