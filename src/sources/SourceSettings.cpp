#include "sources/SourceSettings.h"

#include "files/Defaults.h"
#include "files/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <utility>

namespace velled {

struct SourceRun::State {
    QPointer<SourceSettings> owner;
    QString name;
    // May be put back (a run of the tour or of a Settings wizard).
    bool revocable = false;
    bool ended = false;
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

// Two values are the same setting: the settings file keeps no types, so a value read back
// from it is text where the one written was a Boolean or bytes.
bool same(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    // An item of a key of items.
    if (a.typeId() == QMetaType::QJsonValue || b.typeId() == QMetaType::QJsonValue)
        return a.typeId() == b.typeId() && a.toJsonValue() == b.toJsonValue();
    if (a == b)
        return true;
    return a.typeId() != b.typeId() && a.canConvert<QString>() && b.canConvert<QString>() && a.toString() == b.toString();
}

std::optional<QJsonObject> objectIn(const QVariant& stored)
{
    QByteArray bytes;
    if (stored.typeId() == QMetaType::QByteArray)
        bytes = stored.toByteArray();
    else if (stored.typeId() == QMetaType::QString)
        bytes = stored.toString().toUtf8();
    else
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

SourceSettings::SourceSettings(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {}

SourceSettings::~SourceSettings() = default;

SourceRun SourceSettings::begin(const QString& name, bool revocable)
{
    auto state = std::make_shared<SourceRun::State>();
    state->owner = this;
    state->name = name;
    state->revocable = revocable;
    return SourceRun(std::move(state));
}

SourceRun SourceSettings::beginRun(const QString& name) { return begin(name, true); }

SourceRun SourceSettings::writer(const QString& name) { return begin(name, false); }

bool SourceSettings::owns(const SourceRun& run) const { return run.m_state && run.m_state->owner == this; }

void SourceSettings::follow(QObject* store, const QStringList& keys, std::function<void()> reload)
{
    connect(this, &SourceSettings::changed, store,
            [store, keys, reload = std::move(reload)](const QStringList& changed, const QObject* origin) {
                const auto followed = [&](const QString& key) { return keys.contains(key); };
                if (origin != store && std::any_of(changed.begin(), changed.end(), followed))
                    reload();
            });
}

void SourceSettings::holdsItems(const QString& key) { m_itemKeys.insert(key); }

QHash<QString, QVariant> SourceSettings::split(const QString& key, const QVariant& stored) const
{
    QHash<QString, QVariant> values;
    if (!m_itemKeys.contains(key)) {
        values.insert(kWhole, stored);
        return values;
    }
    // A value that is no object holds no items.
    if (const std::optional<QJsonObject> items = objectIn(stored))
        for (auto it = items->begin(); it != items->end(); ++it)
            values.insert(it.key(), QVariant::fromValue(QJsonValue(it.value())));
    return values;
}

QVariant SourceSettings::joined(const QString& key, const QHash<QString, QVariant>& values) const
{
    if (!m_itemKeys.contains(key))
        return values.value(kWhole);
    QJsonObject items;
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.value().isValid())
            items.insert(it.key(), it.value().toJsonValue());
    // The same items as before anyone wrote the key are the same bytes; no items at all
    // are what the key was then when it held none (absent, or a value that is no object).
    const auto held = m_keys.constFind(key);
    if (held != m_keys.cend()) {
        const std::optional<QJsonObject> was = objectIn(held->original);
        if (was.value_or(QJsonObject()) == items && (was || items.isEmpty()))
            return held->original;
    }
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

void SourceSettings::noticeOutsideChanges(const QString& key)
{
    const auto it = m_keys.find(key);
    if (it == m_keys.end())
        return;
    const QHash<QString, QVariant> now = split(key, m_defaults.value(key));
    bool noticed = false;
    for (auto value = it->values.begin(); value != it->values.end(); ++value) {
        const QVariant current = now.value(value.key());
        if (same(current, value->known))
            continue;
        value->writes.append(Write{nullptr, value->known});
        value->known = current;
        noticed = true;
    }
    if (noticed)
        log::info(logLifecycle(), QStringLiteral("%1 changed outside the program's writers").arg(key));
}

bool SourceSettings::write(const SourceRun& run, const QString& key, const QVariant& value, const QObject* origin)
{
    if (!owns(run) || !run.isCurrent())
        return false;
    noticeOutsideChanges(key);
    const QVariant stored = m_defaults.value(key);
    const QHash<QString, QVariant> before = split(key, stored);
    const QHash<QString, QVariant> after = split(key, value);
    QStringList parts = before.keys() + after.keys();
    parts.removeDuplicates();
    for (const QString& part : std::as_const(parts)) {
        const QVariant was = before.value(part);
        const QVariant now = after.value(part);
        if (same(was, now))
            continue;
        auto keyIt = m_keys.find(key);
        if (keyIt == m_keys.end())
            keyIt = m_keys.insert(key, Key{{}, stored});
        Value& history = keyIt->values[part];
        if (history.writes.isEmpty() || history.writes.last().run != run.m_state)
            history.writes.append(Write{run.m_state, was});
        history.known = now;
    }
    // Saved even when nothing changed: a store saves on every call.
    if (value.isValid())
        m_defaults.setValue(key, value);
    else
        m_defaults.remove(key);
    settle();
    emit changed({key}, origin);
    return true;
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

void SourceSettings::store(const QString& key, const QHash<QString, QVariant>& values)
{
    const QVariant value = joined(key, values);
    if (value.isValid())
        m_defaults.setValue(key, value);
    else
        m_defaults.remove(key);
}

void SourceSettings::putBack(const SourceRun& run)
{
    if (!owns(run) || run.m_state->ended)
        return;
    QStringList changedKeys;
    const QStringList keys = m_keys.keys();
    for (const QString& key : keys) {
        noticeOutsideChanges(key);
        Key& held = m_keys[key];
        QHash<QString, QVariant> values = split(key, m_defaults.value(key));
        bool back = false;
        for (auto value = held.values.begin(); value != held.values.end(); ++value) {
            if (const std::optional<QVariant> restored = takeBack(*value, run.m_state.get())) {
                values.insert(value.key(), *restored);
                back = true;
            }
        }
        if (back) {
            store(key, values);
            changedKeys << key;
        }
    }
    // The stores read what went back while the run still lasts, then it ends.
    if (!changedKeys.isEmpty())
        emit changed(changedKeys, nullptr);
    finish(*run.m_state);
}

void SourceSettings::keepOnlyTicked(const SourceRun& run, const QString& key, const QSet<QString>& ticked)
{
    if (!owns(run) || !run.isCurrent() || !m_itemKeys.contains(key) || !m_keys.contains(key))
        return;
    noticeOutsideChanges(key);
    Key& held = m_keys[key];
    QHash<QString, QVariant> values = split(key, m_defaults.value(key));
    bool back = false;
    for (auto value = held.values.begin(); value != held.values.end(); ++value) {
        if (ticked.contains(value.key()))
            continue;
        if (const std::optional<QVariant> restored = takeBack(*value, run.m_state.get())) {
            values.insert(value.key(), *restored);
            back = true;
        }
    }
    if (!back)
        return;
    store(key, values);
    settle();
    emit changed({key}, nullptr);
}

void SourceSettings::end(const SourceRun& run)
{
    if (owns(run) && !run.m_state->ended)
        finish(*run.m_state);
}

void SourceSettings::finish(SourceRun::State& run)
{
    run.ended = true;
    settle();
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

} // namespace velled
