/*
 * Holds the configured Trello boards as a map by board id, read from one JSON setting in which
 * each board has an entry of its own. Changes go to the setting first; only when that write
 * reports success does reload() read the map anew, and it signals only a real difference. The map
 * is thus filled by load() alone. Writes from elsewhere arrive through the follow() callback,
 * which takes the same path.
 */
#include "sources/trello/TrelloBoardSources.h"

#include "files/Log.h"
#include "sources/SourceSettings.h"

#include <QJsonDocument>

#include <utility>

namespace velled {

namespace {

const QString kBoardId = QStringLiteral("boardId");
const QString kBoardName = QStringLiteral("boardName");
const QString kNextListIds = QStringLiteral("nextListIds");
const QString kWorkingListId = QStringLiteral("workingListId");
const QString kDoneListId = QStringLiteral("doneListId");
const QString kOwnerOnly = QStringLiteral("ownerOnly");
const QString kListNames = QStringLiteral("listNames");

QMap<QString, QString> stringMap(const QJsonValue& value)
{
    // All or nothing: one value that is not a string empties the whole map, so {a: "To do", b: 3}
    // gives no names at all.
    if (!value.isObject())
        return {};
    const QJsonObject object = value.toObject();
    QMap<QString, QString> out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

QJsonObject encode(const TrelloBoardSources::BoardConfig& config)
{
    QJsonObject listNames;
    for (auto it = config.listNames.cbegin(); it != config.listNames.cend(); ++it)
        listNames.insert(it.key(), it.value());
    QJsonObject object{
        {kBoardId, config.boardId},
        {kBoardName, config.boardName},
        {kNextListIds, QJsonArray::fromStringList(config.nextListIds)},
        {kOwnerOnly, config.ownerOnly},
        {kListNames, listNames},
    };
    // An unset list leaves its key out and is not written as null.
    if (config.workingListId)
        object.insert(kWorkingListId, *config.workingListId);
    if (config.doneListId)
        object.insert(kDoneListId, *config.doneListId);
    return object;
}

} // namespace

TrelloBoardSources::TrelloBoardSources(SourceSettings& settings, QObject* parent)
    : QObject(parent)
    , m_stored(settings, storageKey, logTrello())
{
    // load() and not reload(): nobody can be connected yet to hear of a change.
    load();
    settings.follow(this, ownedKeys(), [this] { reload(); });
}

void TrelloBoardSources::load()
{
    const auto stored = m_stored.readObject();
    if (!stored)
        return;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        const QJsonObject object = it.value().toObject();
        const auto boardId = StoredJsonSetting::optionalString(object, kBoardId);
        // toObject() turns anything but an object into an empty one, so both cases are caught here
        // and the reason tells them apart. Only this entry is skipped; the others still load.
        if (!it.value().isObject() || !boardId) {
            m_stored.dropEntry(it.key(), it.value().isObject() ? QStringLiteral("no boardId")
                                                               : QStringLiteral("not an object"));
            continue;
        }
        BoardConfig config;
        // The entry's key is the board's identity, not the boardId inside it.
        config.boardId = it.key();
        config.boardName = StoredJsonSetting::optionalString(object, kBoardName).value_or(QString());
        config.nextListIds = StoredJsonSetting::stringList(object.value(kNextListIds));
        config.workingListId = StoredJsonSetting::optionalString(object, kWorkingListId);
        config.doneListId = StoredJsonSetting::optionalString(object, kDoneListId);
        config.ownerOnly = object.value(kOwnerOnly).toBool(false);
        config.listNames = stringMap(object.value(kListNames));
        // Key A with boardId B loads as board A, and the entry handed over for the setting already
        // carries A.
        if (*boardId != it.key())
            m_stored.keyWins(it.key(), *boardId, encode(config));
        m_configs.insert(it.key(), config);
    }
}

void TrelloBoardSources::reload()
{
    // load() only inserts, so the map has to be emptied first or a removed board would stay. The
    // old map is kept for the comparison.
    const Configs before = std::exchange(m_configs, {});
    load();
    if (m_configs != before)
        emit configsChanged();
}

std::optional<TrelloBoardSources::BoardConfig> TrelloBoardSources::config(const QString& boardId) const
{
    const auto it = m_configs.constFind(boardId);
    if (it == m_configs.cend())
        return std::nullopt;
    return *it;
}

void TrelloBoardSources::addBoard(const SourceRun& run, const QString& boardId, const QString& boardName)
{
    m_stored.look();
    // A board stored already stays as it is (its name included): saved so, it is this run's too.
    QJsonValue entry;
    if (const auto stored = m_configs.constFind(boardId); stored != m_configs.cend()) {
        // The stored entry is preferred to a newly encoded one, since encode() writes only the
        // keys known here.
        entry = m_stored.entry(boardId).value_or(encode(*stored));
    } else {
        BoardConfig config;
        config.boardId = boardId;
        config.boardName = boardName;
        entry = encode(config);
    }
    if (m_stored.put(run, boardId, entry, this))
        reload();
}

void TrelloBoardSources::upsert(const SourceRun& run, const BoardConfig& config)
{
    // The config is encoded whole, not merged with the stored one: a caller changing one field
    // passes the others too.
    if (m_stored.put(run, config.boardId, encode(config), this))
        reload();
}

void TrelloBoardSources::removeBoard(const SourceRun& run, const QString& boardId)
{
    if (m_stored.take(run, boardId, this))
        reload();
}

} // namespace velled
