#include "sources/SourceSettings.h"

#include "files/Defaults.h"
#include "files/FileIO.h"
#include "files/IniFormat.h"
#include "files/Log.h"
#include "files/Paths.h"
#include "sources/SourceKeys.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace velled {

struct SourceRun::State {
    QPointer<SourceSettings> owner;
    QString name;
    // Names the run in the record on disk.
    QString id;
    // May be put back (a run of the tour or of a Settings wizard).
    bool revocable = false;
    bool ended = false;
    // What it wrote stays should the program die before it ends.
    bool keptIfKilled = false;
    struct Ending {
        QPointer<QObject> context;
        std::function<void()> action;
    };
    QList<Ending> endings;
};

bool SourceRun::isCurrent() const { return m_state && m_state->owner && !m_state->ended; }

QString SourceRun::name() const { return m_state ? m_state->name : QString(); }

void SourceRun::whenEnded(QObject* context, std::function<void()> action) const
{
    if (!isCurrent()) {
        if (context && action)
            action();
        return;
    }
    m_state->endings.append(State::Ending{context, std::move(action)});
}

namespace {

// A plain key's one value; a key of items has one per item, named by its id.
const QString kWhole;

// Two values are the same setting as the program reads it back: the settings file keeps no
// types, so a value read from it is text where the one written was a Boolean, a number or
// bytes.
bool same(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    // An item of a key of items.
    if (a.typeId() == QMetaType::QJsonValue || b.typeId() == QMetaType::QJsonValue)
        return a.typeId() == b.typeId() && a.toJsonValue() == b.toJsonValue();
    const QVariant x = ini::asStored(a);
    const QVariant y = ini::asStored(b);
    const auto isText = [](const QVariant& v) {
        return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
    };
    if (isText(x) && isText(y))
        return x.toByteArray() == y.toByteArray();
    return x == y;
}

QByteArray bytesIn(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QByteArray)
        return stored.toByteArray();
    if (stored.typeId() == QMetaType::QString)
        return stored.toString().toUtf8();
    return {};
}

std::optional<QJsonDocument> documentIn(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QByteArray && stored.typeId() != QMetaType::QString)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytesIn(stored), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

std::optional<QJsonObject> objectIn(const QVariant& stored)
{
    const std::optional<QJsonDocument> document = documentIn(stored);
    if (!document || !document->isObject())
        return std::nullopt;
    return document->object();
}

// The strings of a JSON array; what is no string holds no item (`whole`: nothing when
// the array holds anything else).
std::optional<QSet<QString>> stringsIn(const QVariant& stored, bool whole = false)
{
    const std::optional<QJsonDocument> document = documentIn(stored);
    if (!document || !document->isArray())
        return std::nullopt;
    QSet<QString> strings;
    for (const QJsonValue& value : document->array()) {
        if (value.isString())
            strings.insert(value.toString());
        else if (whole)
            return std::nullopt;
    }
    return strings;
}

// ---- the record on disk ----

const QString kRuns = QStringLiteral("runs");
const QString kKeys = QStringLiteral("keys");
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kKept = QStringLiteral("keptIfKilled");
const QString kKey = QStringLiteral("key");
const QString kItems = QStringLiteral("items");
const QString kOriginal = QStringLiteral("original");
// The key's value as stored once the change the record guards is made.
const QString kLast = QStringLiteral("last");
const QString kValues = QStringLiteral("values");
const QString kItem = QStringLiteral("item");
const QString kKnown = QStringLiteral("known");
const QString kWrites = QStringLiteral("writes");
const QString kRun = QStringLiteral("run");
const QString kBefore = QStringLiteral("before");
// A value as the settings file writes it; an item as its JSON.
const QString kStored = QStringLiteral("stored");
const QString kJson = QStringLiteral("json");

// A stored value in the file's own form, so that it reads back as the file gives it; an
// item as its JSON; null where there is none.
QJsonValue encode(const QVariant& value, bool item)
{
    if (!value.isValid())
        return QJsonValue::Null;
    if (item)
        return QJsonObject{{kJson, value.toJsonValue()}};
    return QJsonObject{{kStored, QString::fromUtf8(ini::valueText(value))}};
}

std::optional<QVariant> decode(const QJsonValue& json, bool item)
{
    if (json.isNull())
        return QVariant();
    const QJsonObject object = json.toObject();
    if (item) {
        if (!object.contains(kJson))
            return std::nullopt;
        return QVariant::fromValue(object.value(kJson));
    }
    if (!object.value(kStored).isString())
        return std::nullopt;
    return ini::valueFromText(object.value(kStored).toString().toUtf8());
}

QString formName(SourceKey::Form form)
{
    return form == SourceKey::Form::strings ? QStringLiteral("strings") : QStringLiteral("members");
}

std::optional<SourceKey::Form> formNamed(const QString& name)
{
    if (name == u"members")
        return SourceKey::Form::members;
    if (name == u"strings")
        return SourceKey::Form::strings;
    return std::nullopt;
}

bool keyOfItems(const QString& key) { return source_keys::formOf(key) != SourceKey::Form::value; }

// An own file, never larger than this; anything bigger is no record of ours.
constexpr qint64 kMaxRecordBytes = 16 * 1024 * 1024;

} // namespace

QString SourceSettings::unreadRecordPathFor(const QString& file)
{
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return paths::logDir() + QStringLiteral("/SourceRuns-") + QString::fromLatin1(hash) + QStringLiteral(".json");
}

SourceSettings::SourceSettings(Defaults& defaults, std::function<void(const QString&)> reportDamage, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_reportDamage(std::move(reportDamage))
{
    if (const QString file = defaults.filePath(); !file.isEmpty()) {
        m_recordPath = QFileInfo(file).absolutePath() + u'/' + recordName;
        m_unreadRecordPath = unreadRecordPathFor(file);
    }
    const QHash<QString, ItemsForm> forms = source_keys::itemForms();
    for (auto it = forms.cbegin(); it != forms.cend(); ++it)
        m_defaults.mergeItems(it.key(), *it);
    // Whoever changed a key (a hand edit, the file readable again), the stores hear of it.
    connect(&m_defaults.notifier(), &DefaultsNotifier::changed, this, [this](const QStringList& keys) {
        if (m_quiet > 0)
            return;
        if (m_overDefaults) {
            // Nothing is noticed in the defaults; once the file reads, in what it holds.
            if (!m_defaults.unreadable())
                whenReadable();
            return;
        }
        if (m_seenUnread && !m_defaults.unreadable())
            if (const QStringList moved = seeReadable(); !moved.isEmpty())
                emit changed(moved, nullptr);
        noticeOutsideChanges(keys, false);
    });
    // A put-back is on disk (in the file, or kept for the next start): the record need not
    // name it any more.
    connect(&m_defaults.notifier(), &DefaultsNotifier::settled, this, [this] {
        // The file may read again without a value changing.
        const bool readable = m_overDefaults && !m_defaults.unreadable();
        if (m_lingering.isEmpty() && !readable)
            return;
        // Not in the middle of this owner's own work: once it is done.
        if (m_quiet > 0)
            return void(QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_overDefaults && !m_defaults.unreadable())
                        whenReadable();
                    dropSettledLingering();
                },
                Qt::QueuedConnection));
        if (readable)
            whenReadable();
        dropSettledLingering();
    });
    m_record = std::make_shared<RecordWrites>();
    putBackRunsLeftOpen();
}

SourceSettings::~SourceSettings()
{
    // What the runs still open wrote stays, as when they end; nothing is left to put back.
    for (const Key& key : std::as_const(m_keys))
        for (const Value& value : key.values)
            for (const Write& write : value.writes)
                if (write.run)
                    write.run->ended = true;
    settle();
    saveRecord();
}

SourceRun SourceSettings::begin(const QString& name, bool revocable)
{
    auto state = std::make_shared<SourceRun::State>();
    state->owner = this;
    state->name = name;
    state->id = QString::number(m_nextRun++);
    state->revocable = revocable;
    return SourceRun(std::move(state));
}

SourceRun SourceSettings::beginRun(const QString& name) { return begin(name, true); }

SourceRun SourceSettings::writer(const QString& name) { return begin(name, false); }

bool SourceSettings::owns(const SourceRun& run) const { return run.m_state && run.m_state->owner == this; }

void SourceSettings::follow(QObject* store, const QStringList& keys, std::function<void()> reload)
{
    // What the store read is what it shows until someone changes it.
    m_seenUnread = m_seenUnread || m_defaults.unreadable();
    for (const QString& key : keys)
        if (!m_seen.contains(key))
            m_seen.insert(key, m_defaults.value(key));
    connect(this, &SourceSettings::changed, store,
            [store, keys, reload = std::move(reload)](const QStringList& changed, const QObject* origin) {
                const auto followed = [&](const QString& key) { return keys.contains(key); };
                if (origin != store && std::any_of(changed.begin(), changed.end(), followed))
                    reload();
            });
}

QHash<QString, QVariant> SourceSettings::split(const QString& key, const QVariant& stored) const
{
    QHash<QString, QVariant> values;
    const SourceKey::Form form = source_keys::formOf(key);
    if (form == SourceKey::Form::value) {
        values.insert(kWhole, stored);
        return values;
    }
    // A value of another shape holds no items.
    if (form == SourceKey::Form::strings) {
        if (const std::optional<QSet<QString>> strings = stringsIn(stored))
            for (const QString& string : *strings)
                values.insert(string, QVariant::fromValue(QJsonValue(true)));
    } else if (const std::optional<QJsonObject> items = objectIn(stored)) {
        for (auto it = items->begin(); it != items->end(); ++it)
            values.insert(it.key(), QVariant::fromValue(QJsonValue(it.value())));
    }
    return values;
}

QVariant SourceSettings::joined(const QString& key, const QHash<QString, QVariant>& values) const
{
    const SourceKey::Form form = source_keys::formOf(key);
    if (form == SourceKey::Form::value)
        return values.value(kWhole);
    const auto held = m_keys.constFind(key);
    const QVariant original = held != m_keys.cend() ? held->original : QVariant();
    // The same items as before anyone wrote the key are the same bytes; no items at all
    // are what the key was then when it held none (absent, or a value of another shape).
    if (form == SourceKey::Form::strings) {
        QStringList strings;
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.value().isValid())
                strings << it.key();
        // Entries that are no string are left out once the key is written.
        const std::optional<QSet<QString>> was = stringsIn(original);
        const bool wasClean = stringsIn(original, true).has_value();
        if (held != m_keys.cend() && ((was && wasClean && *was == QSet<QString>(strings.begin(), strings.end())) ||
                                      (!was && strings.isEmpty())))
            return original;
        // A stable order keeps equal settings byte-identical on disk.
        strings.sort();
        return QJsonDocument(QJsonArray::fromStringList(strings)).toJson(QJsonDocument::Compact);
    }
    QJsonObject items;
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.value().isValid())
            items.insert(it.key(), it.value().toJsonValue());
    const std::optional<QJsonObject> was = objectIn(original);
    if (held != m_keys.cend() && was.value_or(QJsonObject()) == items && (was || items.isEmpty()))
        return original;
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

bool SourceSettings::sameStored(const QString& key, const QVariant& a, const QVariant& b) const
{
    if (!keyOfItems(key))
        return same(a, b);
    // Entries that are no string hold no item, but a value with them is another value.
    if (source_keys::formOf(key) == SourceKey::Form::strings && (!stringsIn(a, true) || !stringsIn(b, true)))
        return same(a, b);
    const QHash<QString, QVariant> x = split(key, a);
    const QHash<QString, QVariant> y = split(key, b);
    if (x.isEmpty() && y.isEmpty())
        return same(a, b);
    if (x.size() != y.size())
        return false;
    for (auto it = x.begin(); it != x.end(); ++it)
        if (!same(it.value(), y.value(it.key())))
            return false;
    return true;
}

bool SourceSettings::noticeOutsideChange(const QString& key)
{
    // The defaults of a file that cannot be read are no change anyone made.
    if (m_defaults.unreadable())
        return false;
    const QVariant now = m_defaults.value(key);
    bool noticed = false;
    if (const auto held = m_keys.find(key); held != m_keys.end()) {
        const QHash<QString, QVariant> parts = split(key, now);
        for (auto value = held->values.begin(); value != held->values.end(); ++value) {
            const QVariant current = parts.value(value.key());
            if (same(current, value->known))
                continue;
            value->writes.append(Write{nullptr, value->known});
            value->known = current;
            noticed = true;
        }
    }
    if (const auto seen = m_seen.find(key); seen != m_seen.end()) {
        noticed = noticed || !sameStored(key, *seen, now);
        *seen = now;
    } else {
        m_seen.insert(key, now);
    }
    if (noticed)
        log::info(logLifecycle(), QStringLiteral("%1 changed outside the program's writers").arg(key));
    return noticed;
}

QStringList SourceSettings::noticeOutsideChanges(const QStringList& keys, bool readAgain)
{
    if (readAgain) {
        {
            // What reading tells is looked at below.
            const QScopedValueRollback quiet(m_quiet, m_quiet + 1);
            m_defaults.reload();
        }
        if (m_overDefaults && !m_defaults.unreadable())
            whenReadable();
    }
    // Every key the stores show is looked at: the file was read whole. Keys of no source
    // are other stores' business (their own saves are no outside change of ours).
    QStringList looked = m_seen.keys() + m_keys.keys();
    for (const QString& key : keys)
        if (source_keys::find(key))
            looked << key;
    looked.removeDuplicates();
    QStringList noticed;
    for (const QString& key : std::as_const(looked))
        if (noticeOutsideChange(key))
            noticed << key;
    if (!noticed.isEmpty())
        emit changed(noticed, nullptr);
    return noticed;
}

void SourceSettings::look(const QStringList& keys) { noticeOutsideChanges(keys, true); }

void SourceSettings::watchFileFor(QObject* holder)
{
    // The defaults watch the file for everyone; what was saved by hand while nothing looked
    // is read before the pane shows.
    if (holder)
        look({});
}

bool SourceSettings::record(const SourceRun& run, const QString& key, const QHash<QString, QVariant>& after, bool whole,
                            const QObject* origin)
{
    if (!owns(run) || !run.isCurrent())
        return false;
    noticeOutsideChanges({key});
    // A store told of a change made outside may have ended the run.
    if (!run.isCurrent())
        return false;
    const QVariant stored = m_defaults.value(key);
    const QHash<QString, QVariant> before = split(key, stored);
    QHash<QString, QVariant> now = whole ? QHash<QString, QVariant>() : before;
    QStringList written = after.keys();
    if (whole)
        written += before.keys();
    written.removeDuplicates();
    for (auto it = after.begin(); it != after.end(); ++it)
        now.insert(it.key(), it.value());
    auto held = m_keys.find(key);
    if (held == m_keys.end())
        held = m_keys.insert(key, Key{{}, stored});
    // Every write counts, also one that stores what is there already.
    for (const QString& part : std::as_const(written)) {
        Value& history = held->values[part];
        if (history.writes.isEmpty() || history.writes.last().run != run.m_state)
            history.writes.append(Write{run.m_state, before.value(part)});
        history.known = now.value(part);
    }
    const QVariant value = joined(key, now);
    settle();
    // The record first: a program killed in between puts back a change never made, which
    // gives back the value that is there.
    saveRecord();
    // A save of what is there already is recorded, and leaves the file as it is (also a key
    // of items holding an entry that is no item: it goes only with a real change).
    const bool changesAnItem = std::any_of(written.cbegin(), written.cend(), [&](const QString& part) {
        return !same(before.value(part), now.value(part));
    });
    if ((!written.isEmpty() && !changesAnItem) || sameStored(key, stored, value))
        return true;
    store(key, value);
    emit changed({key}, origin);
    return true;
}

bool SourceSettings::write(const SourceRun& run, const QString& key, const QVariant& value, const QObject* origin)
{
    const QHash<QString, QVariant> after =
        keyOfItems(key) ? split(key, value) : QHash<QString, QVariant>{{kWhole, value}};
    return record(run, key, after, true, origin);
}

bool SourceSettings::put(const SourceRun& run, const QString& key, const QString& item, const QJsonValue& value,
                         const QObject* origin)
{
    const SourceKey::Form form = source_keys::formOf(key);
    if (form == SourceKey::Form::value)
        return false;
    const QJsonValue stored = form == SourceKey::Form::strings ? QJsonValue(true) : value;
    return record(run, key, {{item, QVariant::fromValue(stored)}}, false, origin);
}

bool SourceSettings::take(const SourceRun& run, const QString& key, const QString& item, const QObject* origin)
{
    if (!keyOfItems(key))
        return false;
    return record(run, key, {{item, QVariant()}}, false, origin);
}

bool SourceSettings::takeAll(const SourceRun& run, const QString& key, const QObject* origin)
{
    if (!keyOfItems(key) || !owns(run) || !run.isCurrent())
        return false;
    noticeOutsideChanges({key});
    QHash<QString, QVariant> none;
    for (const QString& item : split(key, m_defaults.value(key)).keys())
        none.insert(item, QVariant());
    return record(run, key, none, false, origin);
}

std::optional<QVariant> SourceSettings::takeBack(Value& value, const SourceRun::State* run)
{
    std::optional<QVariant> restored;
    for (qsizetype i = value.writes.size() - 1; i >= 0; --i) {
        if (value.writes.at(i).run.get() != run)
            continue;
        if (i == value.writes.size() - 1)
            restored = value.writes.at(i).before;
        else
            value.writes[i + 1].before = value.writes.at(i).before;
        value.writes.removeAt(i);
        // Two writes of one writer now next to each other are one: the value before the first.
        if (i > 0 && i < value.writes.size() && value.writes.at(i - 1).run == value.writes.at(i).run)
            value.writes.removeAt(i);
    }
    if (restored)
        value.known = *restored;
    return restored;
}

bool SourceSettings::giveBack(const QString& key, const SourceRun::State* run,
                              const std::function<bool(const QString&, const Value&)>& leaves)
{
    const auto held = m_keys.find(key);
    if (held == m_keys.end())
        return false;
    const QVariant stored = m_defaults.value(key);
    QHash<QString, QVariant> values = split(key, stored);
    bool back = false;
    for (auto value = held->values.begin(); value != held->values.end(); ++value) {
        if (!leaves(value.key(), *value))
            continue;
        if (const std::optional<QVariant> restored = takeBack(*value, run)) {
            // What goes back may be what is there already: no change of the key.
            back = back || !same(values.value(value.key()), *restored);
            values.insert(value.key(), *restored);
        }
    }
    if (!back)
        return false;
    // What goes back may be what is there already (a save of what was there): the file stays.
    const QVariant value = joined(key, values);
    if (sameStored(key, stored, value))
        return false;
    store(key, value);
    // Until what went back is on disk, the record keeps naming what the run wrote: a program
    // killed before that puts it back at the next start.
    if (m_defaults.unsettled(key))
        linger(key);
    return true;
}

void SourceSettings::dropSettledLingering()
{
    if (m_lingering.removeIf([this](const auto& entry) { return !m_defaults.unsettled(entry.key()); }) > 0)
        saveRecord();
}

void SourceSettings::linger(const QString& key)
{
    if (m_lingering.contains(key))
        return;
    const QJsonObject written = QJsonDocument::fromJson(m_recordBytes).object();
    for (const QJsonValue& entry : written.value(kKeys).toArray()) {
        if (entry.toObject().value(kKey).toString() != key)
            continue;
        m_lingering.insert(key, entry.toObject());
        for (const QJsonValue& run : written.value(kRuns).toArray())
            m_lingeringRuns.insert(run.toObject().value(kId).toString(), run.toObject());
        return;
    }
}

void SourceSettings::store(const QString& key, const QVariant& value)
{
    m_seen.insert(key, value);
    // Saved by the defaults' writer, after the record: it writes in order.
    const QScopedValueRollback quiet(m_quiet, m_quiet + 1);
    if (value.isValid())
        m_defaults.setValue(key, value);
    else
        m_defaults.remove(key);
}

void SourceSettings::putBack(const SourceRun& run)
{
    if (!owns(run) || run.m_state->ended)
        return;
    noticeOutsideChanges(m_keys.keys());
    QStringList changedKeys;
    const QStringList keys = m_keys.keys();
    for (const QString& key : keys)
        if (giveBack(key, run.m_state.get(), [](const QString&, const Value&) { return true; }))
            changedKeys << key;
    // The stores read what went back while the run still lasts, then it ends (and the
    // record with it: a program killed before that puts back what is back already).
    if (!changedKeys.isEmpty())
        emit changed(changedKeys, nullptr);
    finish(*run.m_state);
}

void SourceSettings::keepOnlyTicked(const SourceRun& run, const QString& key, const QSet<QString>& ticked,
                                    const QSet<QString>& takeOut)
{
    if (!owns(run) || !run.isCurrent() || !keyOfItems(key))
        return;
    noticeOutsideChanges({key});
    // Taken out first, as the run's: its own save of an item from before would otherwise
    // give the item back.
    QHash<QString, QVariant> taken;
    const QHash<QString, QVariant> stored = split(key, m_defaults.value(key));
    for (const QString& item : takeOut)
        if (!ticked.contains(item) && stored.contains(item))
            taken.insert(item, QVariant());
    if (!taken.isEmpty() && !record(run, key, taken, false, nullptr))
        return;
    if (!m_keys.contains(key))
        return;
    // An item taken out is as the step leaves it: unticked.
    const auto unticked = [&](const QString& item, const Value& value) {
        return !ticked.contains(item) && value.known.isValid();
    };
    const bool back = giveBack(key, run.m_state.get(), unticked);
    settle();
    saveRecord();
    if (back)
        emit changed({key}, nullptr);
}

std::optional<QVariant> SourceSettings::valueBefore(const SourceRun& run, const QString& key) const
{
    if (!owns(run))
        return std::nullopt;
    const auto held = m_keys.constFind(key);
    if (held == m_keys.cend())
        return std::nullopt;
    const auto value = held->values.constFind(kWhole);
    if (value == held->values.cend())
        return std::nullopt;
    for (const Write& write : value->writes)
        if (write.run == run.m_state)
            return write.before;
    return std::nullopt;
}

void SourceSettings::end(const SourceRun& run)
{
    if (owns(run) && !run.m_state->ended)
        finish(*run.m_state);
}

void SourceSettings::keepIfKilled(const SourceRun& run, bool keep)
{
    if (!owns(run) || run.m_state->ended || run.m_state->keptIfKilled == keep)
        return;
    run.m_state->keptIfKilled = keep;
    saveRecord();
}

void SourceSettings::finish(SourceRun::State& run)
{
    run.ended = true;
    settle();
    saveRecord();
    const QList<SourceRun::State::Ending> endings = std::exchange(run.endings, {});
    for (const SourceRun::State::Ending& ending : endings)
        if (ending.context && ending.action)
            ending.action();
}

void SourceSettings::settle()
{
    const auto settled = [](const Write& write) { return !write.run || !write.run->revocable || write.run->ended; };
    for (auto key = m_keys.begin(); key != m_keys.end();) {
        for (auto value = key->values.begin(); value != key->values.end();) {
            while (!value->writes.isEmpty() && settled(value->writes.first()))
                value->writes.removeFirst();
            value = value->writes.isEmpty() ? key->values.erase(value) : std::next(value);
        }
        key = key->values.isEmpty() ? m_keys.erase(key) : std::next(key);
    }
}

void SourceSettings::saveRecord()
{
    if (m_recordPath.isEmpty())
        return;
    if (m_lingering.isEmpty())
        m_lingeringRuns.clear();
    const QByteArray bytes = recordOf(m_lingering, m_lingeringRuns);
    m_recordBytes = bytes;
    // Over the defaults the record goes to the state folder (the one beside the file may
    // wait to be put back, and would be taken for writes over the file); over the file it
    // goes beside the file, and the other one goes.
    QList<std::pair<QString, QByteArray>> writes;
    const bool failed = m_record->failed.loadRelaxed();
    const auto hand = [&](const QString& path, bool blocked, QByteArray& onDisk, const QByteArray& wanted) {
        // Unchanged (a save of what was there already by a writer nobody puts back): on disk already.
        if (blocked || (onDisk == wanted && !failed))
            return;
        onDisk = wanted;
        writes.append({path, wanted});
    };
    if (m_overDefaults) {
        hand(m_unreadRecordPath, m_unreadRecordBlocked, m_unreadRecordOnDisk, bytes);
    } else {
        hand(m_recordPath, m_recordBlocked, m_recordOnDisk, bytes);
        hand(m_unreadRecordPath, m_unreadRecordBlocked, m_unreadRecordOnDisk, {});
    }
    if (writes.isEmpty())
        return;
    m_record->failed.storeRelaxed(0);
    // On the settings' own writer, in order with their saves: the record is on disk before
    // the change it guards.
    m_defaults.inOrder([writes, record = m_record] {
        QStringList errors;
        for (const auto& [path, bytes] : writes) {
            const QString name = QFileInfo(path).fileName();
            if (bytes.isEmpty()) {
                if (!QFile::remove(path) && QFileInfo::exists(path))
                    errors << QStringLiteral("%1 not saved: it cannot be removed").arg(name);
                continue;
            }
            if (!paths::ensureDir(QFileInfo(path).absolutePath())) {
                errors << QStringLiteral("%1 not saved: its folder cannot be made").arg(name);
                continue;
            }
            files::WriteOptions options;
            options.tempName = files::TempName::Hidden;
            options.newFileMode = 0600;
            if (const auto written = files::writeAtomically(path, bytes, options); !written)
                errors << QStringLiteral("%1 not saved: %2").arg(name, written.error());
        }
        const QString error = errors.join(QStringLiteral("; "));
        const QMutexLocker lock(&record->mutex);
        if (error.isEmpty()) {
            record->error.clear();
            return;
        }
        // The change still goes ahead; it cannot be put back after a kill. Said once.
        record->failed.storeRelaxed(1);
        if (std::exchange(record->error, error) != error)
            log::error(logLifecycle(), error);
    });
}

QByteArray SourceSettings::recordOf(const QHash<QString, QJsonObject>& lingering,
                                    const QHash<QString, QJsonObject>& lingeringRuns)
{
    QJsonArray runs;
    QSet<QString> listed;
    QJsonArray keys;
    QStringList names = m_keys.keys();
    for (auto it = lingering.cbegin(); it != lingering.cend(); ++it)
        if (!m_keys.contains(it.key()))
            names << it.key();
    names.sort();
    // What a put-back not on disk yet gives back: the values as the record last named them,
    // where the key's history names them no more.
    const auto lingeringValues = [&](const QString& key, const QSet<QString>& named) {
        QJsonArray values;
        for (const QJsonValue& value : lingering.value(key).value(kValues).toArray()) {
            if (named.contains(value.toObject().value(kItem).toString()))
                continue;
            for (const QJsonValue& write : value.toObject().value(kWrites).toArray()) {
                const QString id = write.toObject().value(kRun).toString();
                if (!id.isEmpty() && !listed.contains(id) && lingeringRuns.contains(id)) {
                    listed.insert(id);
                    runs.append(lingeringRuns.value(id));
                }
            }
            values.append(value);
        }
        return values;
    };
    for (const QString& key : std::as_const(names)) {
        if (!m_keys.contains(key)) {
            QJsonObject entry = lingering.value(key);
            entry.insert(kValues, lingeringValues(key, {}));
            keys.append(entry);
            continue;
        }
        const Key& held = m_keys[key];
        const bool items = keyOfItems(key);
        // The key as it stands once the change is made: the stored value with what the
        // history knows over it.
        QHash<QString, QVariant> last = split(key, m_defaults.value(key));
        for (auto value = held.values.cbegin(); value != held.values.cend(); ++value)
            last.insert(value.key(), value->known);
        QJsonObject entry{
            {kKey, key}, {kOriginal, encode(held.original, false)}, {kLast, encode(joined(key, last), false)}};
        if (items)
            entry.insert(kItems, formName(source_keys::formOf(key)));
        QStringList parts = held.values.keys();
        parts.sort();
        QJsonArray values;
        for (const QString& part : std::as_const(parts)) {
            const Value& value = held.values[part];
            QJsonArray writes;
            for (const Write& write : value.writes) {
                QJsonObject written{{kBefore, encode(write.before, items)}};
                // Writes that cannot be taken back any more are nobody's.
                if (write.run && write.run->revocable && !write.run->ended) {
                    written.insert(kRun, write.run->id);
                    if (!listed.contains(write.run->id)) {
                        listed.insert(write.run->id);
                        runs.append(QJsonObject{
                            {kId, write.run->id}, {kName, write.run->name}, {kKept, write.run->keptIfKilled}});
                    }
                }
                writes.append(written);
            }
            values.append(QJsonObject{{kItem, part}, {kKnown, encode(value.known, items)}, {kWrites, writes}});
        }
        if (lingering.contains(key))
            for (const QJsonValue& value : lingeringValues(key, QSet<QString>(parts.begin(), parts.end())))
                values.append(value);
        entry.insert(kValues, values);
        keys.append(entry);
    }
    // No run open: nothing to put back at the next start.
    if (keys.isEmpty())
        return {};
    return QJsonDocument(QJsonObject{{kRuns, runs}, {kKeys, keys}}).toJson(QJsonDocument::Indented);
}

std::optional<SourceSettings::LeftOpen> SourceSettings::readRecord(const QString& path, bool& blocked,
                                                                   QByteArray& onDisk)
{
    onDisk.clear();
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    // A record that cannot be used is kept aside, and the start goes on without it.
    const auto damaged = [&](const QString& why) -> std::optional<LeftOpen> {
        log::error(logLifecycle(), QStringLiteral("%1 %2; the runs it names are not put back").arg(name, why));
        const auto moved = files::moveAside(path, QDateTime::currentDateTimeUtc());
        if (!moved) {
            blocked = true;
            log::error(logLifecycle(), QStringLiteral("%1 could not be moved aside: %2; it is not written over")
                                           .arg(name, moved.error()));
            if (m_reportDamage)
                m_reportDamage(QStringLiteral("%1 %2; it could not be moved aside").arg(name, why));
            return std::nullopt;
        }
        const QString keptAs = QFileInfo(*moved).fileName();
        log::error(logLifecycle(), QStringLiteral("%1 kept as %2").arg(name, keptAs));
        if (m_reportDamage)
            m_reportDamage(QStringLiteral("%1 %2; kept as %3").arg(name, why, keptAs));
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return damaged(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    const QByteArray bytes = file.read(kMaxRecordBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return damaged(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    file.close();
    if (bytes.isEmpty())
        return damaged(QStringLiteral("is empty"));
    if (bytes.size() > kMaxRecordBytes)
        return damaged(QStringLiteral("is larger than %1 bytes").arg(kMaxRecordBytes));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return damaged(QStringLiteral("is not JSON (%1)").arg(error.errorString()));

    // Everything is read before anything is used: a record read in part is not used at all.
    const QString notARecord = QStringLiteral("is not a record of open runs");
    if (!document.isObject() || !document.object().value(kRuns).isArray() || !document.object().value(kKeys).isArray())
        return damaged(notARecord);
    LeftOpen record;
    QHash<QString, std::shared_ptr<SourceRun::State>> runs;
    for (const QJsonValue& entry : document.object().value(kRuns).toArray()) {
        const QString id = entry.toObject().value(kId).toString();
        if (!entry.isObject() || id.isEmpty() || !entry.toObject().value(kName).isString() || runs.contains(id))
            return damaged(notARecord);
        auto state = std::make_shared<SourceRun::State>();
        state->owner = this;
        state->name = entry.toObject().value(kName).toString();
        state->revocable = true;
        state->keptIfKilled = entry.toObject().value(kKept).toBool(false);
        runs.insert(id, state);
        record.runs << state;
    }
    for (const QJsonValue& entry : document.object().value(kKeys).toArray()) {
        const QJsonObject object = entry.toObject();
        const QString key = object.value(kKey).toString();
        if (!entry.isObject() || key.isEmpty() || record.keys.contains(key) || !object.value(kValues).isArray())
            return damaged(notARecord);
        // Read as it was written; a key the program now reads in another form is not its.
        const SourceKey::Form form = object.contains(kItems)
                                         ? formNamed(object.value(kItems).toString()).value_or(SourceKey::Form::value)
                                         : SourceKey::Form::value;
        if (form != source_keys::formOf(key))
            return damaged(notARecord);
        const bool items = form != SourceKey::Form::value;
        const std::optional<QVariant> original = decode(object.value(kOriginal), false);
        if (!original)
            return damaged(notARecord);
        // Not said by a record of an earlier version.
        if (object.contains(kLast)) {
            const std::optional<QVariant> last = decode(object.value(kLast), false);
            if (!last)
                return damaged(notARecord);
            record.last.insert(key, *last);
        }
        Key held{{}, *original};
        for (const QJsonValue& valueEntry : object.value(kValues).toArray()) {
            const QJsonObject value = valueEntry.toObject();
            const std::optional<QVariant> known = decode(value.value(kKnown), items);
            if (!valueEntry.isObject() || !value.value(kItem).isString() || !known || !value.value(kWrites).isArray())
                return damaged(notARecord);
            Value history{{}, *known};
            for (const QJsonValue& writeEntry : value.value(kWrites).toArray()) {
                const QJsonObject write = writeEntry.toObject();
                const std::optional<QVariant> before = decode(write.value(kBefore), items);
                const QJsonValue run = write.value(kRun);
                if (!writeEntry.isObject() || !before || (!run.isUndefined() && !runs.contains(run.toString())))
                    return damaged(notARecord);
                history.writes.append(Write{run.isUndefined() ? nullptr : runs.value(run.toString()), *before});
            }
            held.values.insert(value.value(kItem).toString(), history);
        }
        record.keys.insert(key, held);
    }
    onDisk = bytes;
    // Named anew: the runs of two records, and those begun since, stay apart.
    for (const std::shared_ptr<SourceRun::State>& run : std::as_const(record.runs))
        run->id = QString::number(m_nextRun++);
    return record;
}

QHash<QString, SourceSettings::Key> SourceSettings::landed(QHash<QString, Key> keys,
                                                          const QHash<QString, QVariant>& last) const
{
    // A change made over the defaults lands only where the file did not hold the key;
    // elsewhere the file's value stays, and so does one changed since.
    keys.removeIf([&](const auto& entry) {
        const QString& key = entry.key();
        const QVariant now = m_defaults.value(key);
        if (const auto said = last.constFind(key); said != last.cend())
            return !sameStored(key, *said, now);
        const QHash<QString, QVariant> parts = split(key, now);
        const QHash<QString, Value>& values = entry.value().values;
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            if (!same(parts.value(value.key()), value->known))
                return true;
        return false;
    });
    return keys;
}

void SourceSettings::continueWith(QHash<QString, Key>& into, QHash<QString, Key> later) const
{
    for (auto key = later.begin(); key != later.end(); ++key) {
        const auto held = into.find(key.key());
        if (held == into.end()) {
            into.insert(key.key(), *key);
            continue;
        }
        for (auto value = key->values.begin(); value != key->values.end(); ++value) {
            const auto earlier = held->values.find(value.key());
            if (earlier == held->values.end()) {
                held->values.insert(value.key(), *value);
                continue;
            }
            // The later writes began from another value than the earlier ones left: someone
            // else's change came in between.
            if (!value->writes.isEmpty() && !same(earlier->known, value->writes.first().before))
                earlier->writes.append(Write{nullptr, earlier->known});
            earlier->writes += value->writes;
            earlier->known = value->known;
        }
    }
}

void SourceSettings::putBackLeftOpen(QHash<QString, Key> keys, const QList<std::shared_ptr<SourceRun::State>>& runs)
{
    // The runs still open wrote after the runs left open.
    continueWith(keys, std::exchange(m_keys, {}));
    m_keys = std::move(keys);
    // What a put-back not on disk yet keeps naming.
    m_recordBytes = recordOf(m_lingering, m_lingeringRuns);
    // What was changed meanwhile, by hand or by the program before it ended, is another
    // writer's and stays.
    noticeOutsideChanges(m_keys.keys());
    for (const std::shared_ptr<SourceRun::State>& run : runs) {
        if (run->keptIfKilled) {
            log::info(logLifecycle(), QStringLiteral("%1 was finished when the program last ended; kept what it saved")
                                          .arg(run->name));
            end(SourceRun(run));
            continue;
        }
        log::info(logLifecycle(), QStringLiteral("%1 was left open when the program last ended; put back what it saved")
                                      .arg(run->name));
        putBack(SourceRun(run));
    }
    settle();
    saveRecord();
}

QStringList SourceSettings::seeReadable()
{
    // What the stores read over the defaults of a file that could not be read was nobody's
    // change: they read what it holds now, and nothing is taken as made outside.
    m_seenUnread = false;
    QStringList moved;
    for (auto seen = m_seen.begin(); seen != m_seen.end(); ++seen) {
        const QVariant now = m_defaults.value(seen.key());
        if (!sameStored(seen.key(), *seen, now)) {
            *seen = now;
            moved << seen.key();
        }
    }
    return moved;
}

void SourceSettings::whenReadable()
{
    m_overDefaults = false;
    // What the runs wrote over the defaults counts where the file took it.
    const QHash<QString, QVariant> shown = m_seen;
    const QStringList moved = seeReadable();
    m_keys = landed(std::move(m_keys), shown);
    std::optional<LeftOpen> leftOpen;
    if (std::exchange(m_leftOpenUnread, false))
        leftOpen = readRecord(m_recordPath, m_recordBlocked, m_recordOnDisk);
    if (!moved.isEmpty())
        emit changed(moved, nullptr);
    if (leftOpen)
        return putBackLeftOpen(std::move(leftOpen->keys), leftOpen->runs);
    settle();
    saveRecord();
}

void SourceSettings::putBackRunsLeftOpen()
{
    if (m_recordPath.isEmpty())
        return;
    m_overDefaults = m_defaults.unreadable();
    std::optional<LeftOpen> overFile;
    if (m_overDefaults)
        // What the file holds is not known: the runs recorded beside it go back once it can
        // be read, and that record is not written over meanwhile.
        m_leftOpenUnread = QFileInfo::exists(m_recordPath);
    else
        overFile = readRecord(m_recordPath, m_recordBlocked, m_recordOnDisk);
    std::optional<LeftOpen> overDefaults = readRecord(m_unreadRecordPath, m_unreadRecordBlocked, m_unreadRecordOnDisk);
    if (!overFile && !overDefaults)
        return;
    QHash<QString, Key> keys;
    QList<std::shared_ptr<SourceRun::State>> runs;
    if (overFile) {
        keys = std::move(overFile->keys);
        runs = overFile->runs;
    }
    if (overDefaults) {
        // Written over the defaults: still over them, every write counts (the same defaults
        // are read); over the file, those it took.
        continueWith(keys, m_overDefaults ? std::move(overDefaults->keys)
                                          : landed(std::move(overDefaults->keys), overDefaults->last));
        runs += overDefaults->runs;
    }
    putBackLeftOpen(std::move(keys), runs);
}

} // namespace velled
